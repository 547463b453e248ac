/*
 * Opens a serial device and turns Ctrl+C into a flag for serial waits. OpenSerialPort reports a
 * device that will not open on stderr and returns null. InterruptiblePump installs a SIGINT
 * handler that only sets a flag, and ProcessEvents moves that flag into the watched transfer's
 * abort_transfer on its next pass; the destructor puts the previous handler back.
 */
#include "cli/serial_port.h"

#include <iostream>

namespace sectorium::cli {

namespace {
volatile std::sig_atomic_t interrupted_flag = 0;
void OnInterrupt(int) { interrupted_flag = 1; }
}  // namespace

std::unique_ptr<serial::Port> OpenSerialPort(const std::string& device, int baud) {
  auto port = std::make_unique<serial::PosixSerialPort>(device);
  port->SetBaudRate(baud);
  if (port->Open()) return port;
  std::cerr << "Cannot open " << device << ": " << port->Error() << '\n';
  return nullptr;
}

InterruptiblePump::InterruptiblePump() {
  // The flag is cleared so that a press left over from an earlier pump does not abort the new one.
  interrupted_flag = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;  // a second Ctrl+C ends the program at once
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous_);
}

// The previous handler is restored, so Ctrl+C keeps its earlier meaning after the pump ends.
InterruptiblePump::~InterruptiblePump() { sigaction(SIGINT, &previous_, nullptr); }

void InterruptiblePump::ProcessEvents() {
  if (interrupted_flag && state_ != nullptr) state_->abort_transfer = true;
}

bool InterruptiblePump::interrupted() const { return interrupted_flag != 0; }

}  // namespace sectorium::cli
