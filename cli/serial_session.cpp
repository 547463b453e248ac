#include "cli/serial_session.h"

#include <iostream>
#include <optional>

#include "cli/interrupts.h"
#include "serial/posix_port.h"

namespace sectorium::cli {

namespace {

// The Abort button: noticed in the event passes of the serial waits, which have no event loop
// to run here.
class InterruptiblePump : public serial::PlainPump {
 public:
  void ProcessEvents() override {
    if (state_ != nullptr && watch_->presses() != seen_) {
      seen_ = watch_->presses();
      state_->abort_transfer = true;
    }
  }
  void Watch(serial::TransferState& state, const InterruptWatch& watch) {
    state_ = &state;
    watch_ = &watch;
    seen_ = 0;  // a new watch counts from none
  }

 private:
  serial::TransferState* state_ = nullptr;
  const InterruptWatch* watch_ = nullptr;
  int seen_ = 0;
};

}  // namespace

struct SerialSession::Parts {
  serial::PosixSerialPort port;
  InterruptiblePump pump;
  std::optional<InterruptWatch> watch;
};

SerialSession::SerialSession() : parts_(std::make_unique<Parts>()) {}

SerialSession::~SerialSession() {
  parts_->watch.reset();
  parts_->port.Close();
}

bool SerialSession::Open(const std::string& device, int baud) {
  parts_->port.SetDevice(device);
  parts_->port.SetBaudRate(baud);
  if (parts_->port.Open()) return true;
  std::cerr << "Cannot open " << device << ": " << parts_->port.Error() << '\n';
  return false;
}

serial::Port& SerialSession::port() { return parts_->port; }

serial::Pump& SerialSession::pump() { return parts_->pump; }

void SerialSession::WatchInterrupts(serial::TransferState& state, int presses) {
  parts_->watch.emplace(presses);
  parts_->pump.Watch(state, *parts_->watch);
}

bool SerialSession::interrupted() const {
  return parts_->watch.has_value() && parts_->watch->presses() > 0;
}

}  // namespace sectorium::cli
