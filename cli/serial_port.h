// How every serial verb reaches the BBC Micro: the device named with --port, opened one way
// for all of them, and waits in which Ctrl+C is the Abort button.
#pragma once

#include <csignal>
#include <memory>
#include <string>

#include "serial/link.h"
#include "serial/posix_port.h"

namespace sectorium::cli {

// Opens `device` at `baud` with 8 data bits, no parity, one stop bit and RTS/CTS handshaking.
// Prints "Cannot open DEVICE: reason" and returns null when it will not open: said plainly
// here, inside a transfer it would only show as a command without a reply.
std::unique_ptr<serial::Port> OpenSerialPort(const std::string& device,
                                             int baud = serial::kNormalBaud);

// The waits of a serial verb: a 1 ms sleep, and on Ctrl+C the watched link's Abort flag. While
// one exists, the first Ctrl+C asks the work to stop and a second ends the program at once.
class InterruptiblePump : public serial::PlainPump {
 public:
  InterruptiblePump();
  ~InterruptiblePump() override;
  InterruptiblePump(const InterruptiblePump&) = delete;
  InterruptiblePump& operator=(const InterruptiblePump&) = delete;

  void ProcessEvents() override;
  void Watch(serial::TransferState& state) { state_ = &state; }
  bool interrupted() const;

 private:
  serial::TransferState* state_ = nullptr;
  struct sigaction previous_ {};
};

}  // namespace sectorium::cli
