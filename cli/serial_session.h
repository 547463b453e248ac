// The serial device as every serial verb opens it: a termios port (8 data bits, no parity, one
// stop bit, RTS/CTS handshaking), the waits' pump with Ctrl+C as the Abort button, the trace
// log the user asked for, and the link over them. No Qt, so the tool starts as fast as a plain
// program.
#pragma once

#include <memory>
#include <string>

#include "serial/link.h"
#include "serial/port.h"
#include "serial/trace.h"

namespace sectorium::cli {

class SerialSession {
 public:
  SerialSession();
  // Gives Ctrl+C its usual meaning back.
  ~SerialSession();
  SerialSession(const SerialSession&) = delete;
  SerialSession& operator=(const SerialSession&) = delete;

  // Opens `device` at `baud`. When it will not open, prints "Cannot open DEVICE: reason" on
  // stderr and returns false: said plainly here, where inside a transfer it would only show
  // as no reply.
  bool Open(const std::string& device, int baud = serial::kNormalBaud);
  serial::Port& port();
  serial::Pump& pump();

  // What every serial verb does first: starts the trace log `trace_path` (replaced; none when
  // empty), opens `device` at `baud`, makes the link and lets Ctrl+C abort it (`presses` as
  // WatchInterrupts). Prints why and returns false when the log or the device will not open.
  bool Start(const std::string& device, const std::string& trace_path,
             int baud = serial::kNormalBaud, int presses = 1);
  // Valid after a successful Start.
  serial::SerialLink& link();
  serial::Trace& trace();

  // From now on each Ctrl+C sets `state`'s AbortTransfer at the next event pass, up to
  // `presses` of them; the one after ends the program at once.
  void WatchInterrupts(serial::TransferState& state, int presses = 1);
  bool interrupted() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace sectorium::cli
