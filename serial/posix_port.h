// A serial device driven through termios, and a pump that only sleeps: the Port and Pump of
// sectorium-cli, which has no event loop and must start without loading Qt.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "serial/port.h"

namespace sectorium::serial {

class PosixSerialPort : public Port {
 public:
  explicit PosixSerialPort(std::string device = {});
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;
  // Used from the next Open; the caller closes the port first.
  void SetDevice(const std::string& device) { device_ = device; }

  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0; }
  void SetBaudRate(int baud) override { baud_ = baud; }
  int BytesToRead() override;
  int BytesToWrite() override;
  ModemLines Lines() override;
  bool Write(std::span<const uint8_t> bytes) override;
  int Read() override;
  std::string Name() const override { return device_; }
  std::string Error() const override { return error_; }

 private:
  bool Fail(const std::string& what);
  // Moves what the device has received into `in_`, and as much of `out_` as the device takes.
  void TakeInput();
  void PushOutput();

  std::string device_;
  int baud_;
  int fd_ = -1;
  termios saved_{};
  std::string error_;
  std::vector<uint8_t> in_;
  size_t in_pos_ = 0;
  std::vector<uint8_t> out_;
  bool written_ = false;  // since the port was opened or last drained
};

// The termios speed of a baud rate; B0 for a rate the port does not offer.
speed_t BaudSpeed(int baud);

// Waits, within a limit, until the serial device behind `fd` has put on the wire every byte it
// was given, then for the time 64 bytes take at `baud` (at least 50 ms), which no driver can
// report. Before a port is closed: an adapter that loses its last bytes (the parting "Q") at
// the close would leave the far end waiting. Closing keeps the line's speed, and the link
// changes it only once a whole adapter buffer's worth can have left. `more` tells whether
// bytes wait outside the device still (and pushes them on); it may be empty.
void DrainDevice(int fd, int baud, const std::function<bool()>& more = {});

// No event loop to run: Ctrl+C and the like reach a waiting transfer through the flags a
// subclass checks in ProcessEvents.
class PlainPump : public Pump {
 public:
  void Sleep1ms() override;
  void ProcessEvents() override {}
  int64_t NowMs() override;

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace sectorium::serial
