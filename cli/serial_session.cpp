#include "cli/serial_session.h"

#include <QCoreApplication>
#include <csignal>
#include <iostream>

#include "serial/qt_port.h"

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

// The Abort button: noticed in the event passes of the serial waits.
class InterruptiblePump : public serial::QtPump {
 public:
  void ProcessEvents() override {
    QtPump::ProcessEvents();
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
  std::unique_ptr<QCoreApplication> app;
  serial::QtSerialPort port;
  InterruptiblePump pump;
  bool watching = false;
  struct sigaction previous {};
};

SerialSession::SerialSession() : parts_(std::make_unique<Parts>()) {
  static int argc = 1;
  static char name[] = "sectorium-cli";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) {
    parts_->app = std::make_unique<QCoreApplication>(argc, argv);
  }
}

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
