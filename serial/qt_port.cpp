#include "serial/qt_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include "serial/posix_port.h"

namespace sectorium::serial {

std::string PortDevice(int number, const std::string& chosen_device) {
  if (!chosen_device.empty()) return chosen_device;
  if (number < 1) return {};
  return "/dev/ttyS" + std::to_string(number - 1);
}

std::vector<std::string> UsbAdapters(const QString& dev_dir) {
  QDir dir(dev_dir);
  const QStringList names =
      dir.entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                    QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  std::vector<std::string> devices;
  for (const QString& name : names) devices.push_back(dir.filePath(name).toStdString());
  std::sort(devices.begin(), devices.end());
  return devices;
}

namespace {

// Best effort: a device that will not take it is refused by QSerialPort's own opening, and one
// another program holds is left alone.
void SetLineSpeed(const std::string& device, int baud) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  termios tio{};
  const speed_t speed = BaudSpeed(baud);
  if (speed != B0 && tcgetattr(fd, &tio) == 0 &&
      (cfgetospeed(&tio) != speed || cfgetispeed(&tio) != speed)) {
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    tcsetattr(fd, TCSANOW, &tio);
  }
  ::close(fd);
}

}  // namespace

QtSerialPort::QtSerialPort(std::string device) : device_(std::move(device)) {}

bool QtSerialPort::Open() {
  if (port_.isOpen()) return true;
  if (device_.empty()) {
    error_ = "No serial device for this port number";
    return false;
  }
  port_.setPortName(QString::fromStdString(device_));
  port_.setBaudRate(baud_);
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::HardwareControl);
  // QSerialPort puts back at its close the settings it found at its opening. Found at the speed
  // it opens at, they leave the line's speed as it is: bytes an adapter still holds must go out
  // at the speed they were written at. The link changes it at the next opening, once they can
  // have left.
  SetLineSpeed(device_, baud_);
  if (!port_.open(QIODevice::ReadWrite)) {
    error_ = port_.errorString().toStdString();
    port_.clearError();
    return false;
  }
  error_.clear();
  return true;
}

void QtSerialPort::Close() {
  if (!port_.isOpen()) return;
  // Whatever is still queued (the parting "Q", the bootstrap's "*FX 2,0") leaves the wire
  // before the port shuts or its speed changes.
  if (written_) {
    DrainDevice(static_cast<int>(port_.handle()), baud_, [this] {
      if (port_.bytesToWrite() > 0) port_.waitForBytesWritten(1);
      port_.flush();
      return port_.bytesToWrite() > 0;
    });
  }
  written_ = false;
  port_.close();
  port_.clearError();
}

int QtSerialPort::BytesToRead() {
  return port_.isOpen() ? static_cast<int>(port_.bytesAvailable()) : 0;
}

int QtSerialPort::BytesToWrite() {
  return port_.isOpen() ? static_cast<int>(port_.bytesToWrite()) : 0;
}

ModemLines QtSerialPort::Lines() {
  if (!port_.isOpen()) return {};
  port_.clearError();
  const QSerialPort::PinoutSignals pins = port_.pinoutSignals();
  if (port_.error() != QSerialPort::NoError) {
    port_.clearError();
    return {};
  }
  return {true, pins.testFlag(QSerialPort::ClearToSendSignal),
          pins.testFlag(QSerialPort::DataSetReadySignal)};
}

bool QtSerialPort::Write(std::span<const uint8_t> bytes) {
  if (!port_.isOpen()) return false;
  written_ = true;
  const qint64 n =
      port_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  // Hand the bytes to the device now rather than at the next event pass.
  port_.flush();
  return n == static_cast<qint64>(bytes.size());
}

int QtSerialPort::Read() {
  char c = 0;
  if (!port_.isOpen() || !port_.getChar(&c)) return -1;
  return static_cast<uint8_t>(c);
}

void QtPump::Sleep1ms() { QThread::msleep(1); }

void QtPump::ProcessEvents() { QCoreApplication::processEvents(); }

}  // namespace sectorium::serial
