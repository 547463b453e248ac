/*
 * Holds everything a serial verb needs in one Parts object: the port, a pump that turns Ctrl+C
 * into the link's abort flag, the trace log and the link. Start opens the trace, then the device,
 * then builds the link over them and begins watching interrupts. The local pump compares the
 * watch's press count with the count it last saw and sets abort_transfer once for each change. The
 * destructor releases the watch, closes the port through the link when there is one, and then
 * closes the port itself.
 */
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
    // Example: if presses() goes from 0 to 1, abort is set once and seen_ becomes 1. Later passes
    // do nothing until the count changes again.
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

// Members are destroyed in reverse order, so the link, declared after the port, pump and trace it
// refers to, is destroyed before them.
struct SerialSession::Parts {
  serial::PosixSerialPort port;
  InterruptiblePump pump;
  serial::Trace trace;
  std::unique_ptr<serial::SerialLink> link;
  std::optional<InterruptWatch> watch;
};

SerialSession::SerialSession() : parts_(std::make_unique<Parts>()) {}

SerialSession::~SerialSession() {
  // The watch is released before any closing step runs.
  parts_->watch.reset();
  // Through the link, which waits until the last bytes written can have left the line.
  if (parts_->link) parts_->link->ClosePort();
  // This also covers a session that was only opened with Open and so has no link.
  parts_->port.Close();
}

bool SerialSession::Open(const std::string& device, int baud) {
  parts_->port.SetDevice(device);
  parts_->port.SetBaudRate(baud);
  if (parts_->port.Open()) return true;
  std::cerr << "Cannot open " << device << ": " << parts_->port.Error() << '\n';
  return false;
}

bool SerialSession::Start(const std::string& device, const std::string& trace_path, int baud,
                          int presses) {
  serial::Trace& trace = parts_->trace;
  if (!trace_path.empty()) {
    std::string error;
    // The trace is started before its log is opened, and this happens only when a path was given.
    trace.Start(nullptr);
    if (!trace.OpenLog(trace_path, true, &error)) {
      std::cerr << "Cannot open " << trace_path << ": " << error << '\n';
      return false;
    }
    trace.SetErrorReporter([trace_path](const std::string& text) {
      std::cerr << "Trace " << trace_path << ": " << text << '\n';
    });
  }
  // The log is opened before the device, so a bad log path fails without touching the device.
  if (!Open(device, baud)) return false;
  parts_->link = std::make_unique<serial::SerialLink>(parts_->port, parts_->pump, trace);
  parts_->link->SetBaudRate(baud);
  WatchInterrupts(parts_->link->state(), presses);
  return true;
}

serial::SerialLink& SerialSession::link() { return *parts_->link; }

serial::Trace& SerialSession::trace() { return parts_->trace; }

serial::Port& SerialSession::port() { return parts_->port; }

serial::Pump& SerialSession::pump() { return parts_->pump; }

void SerialSession::WatchInterrupts(serial::TransferState& state, int presses) {
  // emplace replaces any earlier watch, and Watch resets seen_ to 0 so that the new watch's count
  // is compared from zero.
  parts_->watch.emplace(presses);
  parts_->pump.Watch(state, *parts_->watch);
}

// This stays false until WatchInterrupts has run, and becomes true after the first press the watch
// counts.
bool SerialSession::interrupted() const {
  return parts_->watch.has_value() && parts_->watch->presses() > 0;
}

}  // namespace sectorium::cli
