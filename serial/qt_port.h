// The real serial port (QSerialPort) and the Qt event loop as the protocol's Port and Pump, and
// how a port number or a USB adapter turns into a host device.
#pragma once

#include <QElapsedTimer>
#include <QSerialPort>
#include <QString>
#include <string>
#include <vector>

#include "serial/port.h"

namespace sectorium::serial {

// Port number n is /dev/ttyS<n-1>, unless the user chose another device (a USB adapter),
// which then wins. A number below 1 has no device.
std::string PortDevice(int number, const std::string& chosen_device);

// The USB serial adapters present now (ttyUSB*, ttyACM* below `dev_dir`), sorted by name.
std::vector<std::string> UsbAdapters(const QString& dev_dir = QStringLiteral("/dev"));

class QtSerialPort : public Port {
 public:
  explicit QtSerialPort(std::string device = {});
  // Used from the next Open; the caller closes the port first.
  void SetDevice(const std::string& device) { device_ = device; }
  const std::string& device() const { return device_; }

  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return port_.isOpen(); }
  void SetBaudRate(int baud) override { baud_ = baud; }
  int BytesToRead() override;
  int BytesToWrite() override;
  ModemLines Lines() override;
  bool Write(std::span<const uint8_t> bytes) override;
  int Read() override;
  std::string Name() const override { return device_; }
  std::string Error() const override { return error_; }

 private:
  QSerialPort port_;
  std::string device_;
  int baud_ = kNormalBaud;
  std::string error_;
  bool written_ = false;  // since the port was opened
};

class QtPump : public Pump {
 public:
  QtPump() { clock_.start(); }
  void Sleep1ms() override;
  void ProcessEvents() override;
  int64_t NowMs() override { return clock_.elapsed(); }

 private:
  QElapsedTimer clock_;
};

}  // namespace sectorium::serial
