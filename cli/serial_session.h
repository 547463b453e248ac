// The serial device as every serial verb opens it: the application object the port's event
// passes need, the port itself, and the waits' pump, with Ctrl+C as the Abort button.
#pragma once

#include <memory>
#include <string>

#include "serial/link.h"
#include "serial/port.h"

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

  // From now on each Ctrl+C sets `state`'s AbortTransfer at the next event pass, up to
  // `presses` of them; the one after ends the program at once.
  void WatchInterrupts(serial::TransferState& state, int presses = 1);
  bool interrupted() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace sectorium::cli
