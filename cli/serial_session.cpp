#include "cli/serial_session.h"

#include <csignal>
#include <iostream>

#include "serial/posix_port.h"

namespace sectorium::cli {

namespace {

volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t presses_allowed = 1;

void OnInterrupt(int) {
  interrupts = interrupts + 1;
  if (interrupts >= presses_allowed) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
  }
}

// The Abort button: noticed in the event passes of the serial waits, which have no event loop
// to run here.
class InterruptiblePump : public serial::PlainPump {
 public:
  void ProcessEvents() override {
    if (state_ != nullptr && interrupts != seen_) {
      seen_ = interrupts;
      state_->abort_transfer = true;
    }
  }
  void Watch(serial::TransferState& state) {
    state_ = &state;
    seen_ = interrupts;
  }

 private:
  serial::TransferState* state_ = nullptr;
  std::sig_atomic_t seen_ = 0;
};

}  // namespace

struct SerialSession::Parts {
  serial::PosixSerialPort port;
  InterruptiblePump pump;
  serial::Trace trace;
  std::unique_ptr<serial::SerialLink> link;
  bool watching = false;
  struct sigaction previous {};
};

SerialSession::SerialSession() : parts_(std::make_unique<Parts>()) {}

SerialSession::~SerialSession() {
  if (parts_->watching) sigaction(SIGINT, &parts_->previous, nullptr);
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
    trace.Start(nullptr);
    if (!trace.OpenLog(trace_path, true, &error)) {
      std::cerr << "Cannot open " << trace_path << ": " << error << '\n';
      return false;
    }
    trace.SetErrorReporter([trace_path](const std::string& text) {
      std::cerr << "Trace " << trace_path << ": " << text << '\n';
    });
  }
  if (!Open(device, baud)) return false;
  parts_->link = std::make_unique<serial::SerialLink>(parts_->port, parts_->pump, trace);
  WatchInterrupts(parts_->link->state(), presses);
  return true;
}

serial::SerialLink& SerialSession::link() { return *parts_->link; }

serial::Trace& SerialSession::trace() { return parts_->trace; }

serial::Port& SerialSession::port() { return parts_->port; }

serial::Pump& SerialSession::pump() { return parts_->pump; }

void SerialSession::WatchInterrupts(serial::TransferState& state, int presses) {
  interrupts = 0;
  presses_allowed = presses;
  parts_->pump.Watch(state);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, parts_->watching ? nullptr : &parts_->previous);
  parts_->watching = true;
}

bool SerialSession::interrupted() const { return interrupts > 0; }

}  // namespace sectorium::cli
