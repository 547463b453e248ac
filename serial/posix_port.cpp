#include "serial/posix_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace sectorium::serial {

speed_t BaudSpeed(int baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B0;
  }
}

namespace {

// Bytes handed to the device but not yet on the wire; 0 where the driver cannot tell.
int DeviceQueue(int fd) {
  int queued = 0;
  return ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 ? queued : 0;
}

}  // namespace

void DrainDevice(int fd, int baud, const std::function<bool()>& more) {
  if (fd < 0 || baud <= 0) return;
  // Bytes held back by CTS could wait for ever: allow twice their time on the wire, and half a
  // second more.
  auto pending = [&] { return (more && more()) || DeviceQueue(fd) > 0; };
  const int queued = DeviceQueue(fd);
  const auto give_up = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(500 + int64_t{queued} * 10 * 1000 * 2 / baud);
  while (pending() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The driver's queue is empty: tcdrain now waits only for the last byte leaving the UART.
  if (!pending()) tcdrain(fd);
  constexpr int kAdapterBuffer = 64;
  const int adapter_ms = std::max(50, kAdapterBuffer * 10 * 1000 / baud);
  std::this_thread::sleep_for(std::chrono::milliseconds(adapter_ms));
}

PosixSerialPort::PosixSerialPort(std::string device)
    : device_(std::move(device)), baud_(kNormalBaud) {}

PosixSerialPort::~PosixSerialPort() { Close(); }

bool PosixSerialPort::Fail(const std::string& what) {
  error_ = what;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return false;
}

bool PosixSerialPort::Open() {
  if (fd_ >= 0) return true;
  if (device_.empty()) return Fail("No serial device for this port number");
  const speed_t speed = BaudSpeed(baud_);
  if (speed == B0) return Fail("Unsupported baud rate " + std::to_string(baud_));
  fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return Fail(std::strerror(errno));
  // Two programs writing to one line would garble both transfers.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    return Fail(errno == EWOULDBLOCK ? "The port is in use by another program"
                                     : std::strerror(errno));
  }
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return Fail(std::strerror(errno));
  saved_ = tio;
  cfmakeraw(&tio);  // binary bytes both ways: 8 data bits, no parity, no translation
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CSIZE);
  tio.c_cflag |= CS8 | CLOCAL | CREAD | CRTSCTS;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) return Fail(std::strerror(errno));
  error_.clear();
  return true;
}

void PosixSerialPort::Close() {
  if (fd_ < 0) return;
  // Whatever is still queued (the parting "Q", the bootstrap's "*FX 2,0") leaves the wire
  // before the port shuts or its speed changes.
  if (written_) {
    DrainDevice(fd_, baud_, [this] {
      PushOutput();
      return !out_.empty();
    });
  }
  written_ = false;
  // The settings of before, but not their speed: bytes an adapter still holds must go out at
  // the speed they were written at. The link changes the speed at the next opening, once they
  // can have left.
  termios now{};
  if (tcgetattr(fd_, &now) == 0) {
    cfsetispeed(&saved_, cfgetispeed(&now));
    cfsetospeed(&saved_, cfgetospeed(&now));
  }
  tcsetattr(fd_, TCSANOW, &saved_);
  ::close(fd_);
  fd_ = -1;
  in_.clear();
  in_pos_ = 0;
  out_.clear();
}

void PosixSerialPort::TakeInput() {
  if (fd_ < 0) return;
  if (in_pos_ == in_.size()) {
    in_.clear();
    in_pos_ = 0;
  }
  uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      in_.insert(in_.end(), buffer, buffer + n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // nothing more now (EAGAIN), or a line that has gone away
    }
  }
}

void PosixSerialPort::PushOutput() {
  while (fd_ >= 0 && !out_.empty()) {
    const ssize_t n = ::write(fd_, out_.data(), out_.size());
    if (n > 0) {
      out_.erase(out_.begin(), out_.begin() + n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN) {
        // The device refuses bytes for good (unplugged): they can never go out.
        error_ = std::strerror(errno);
        out_.clear();
      }
      return;
    }
  }
}

int PosixSerialPort::BytesToRead() {
  TakeInput();
  return static_cast<int>(in_.size() - in_pos_);
}

int PosixSerialPort::BytesToWrite() {
  if (fd_ < 0) return 0;
  PushOutput();
  return static_cast<int>(out_.size()) + DeviceQueue(fd_);
}

ModemLines PosixSerialPort::Lines() {
  int bits = 0;
  if (fd_ < 0 || ioctl(fd_, TIOCMGET, &bits) != 0) return {};
  return {true, (bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0};
}

bool PosixSerialPort::Write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return false;
  error_.clear();
  written_ = true;
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  PushOutput();
  return error_.empty();
}

int PosixSerialPort::Read() {
  if (in_pos_ == in_.size()) TakeInput();
  if (in_pos_ == in_.size()) return -1;
  return in_[in_pos_++];
}

void PlainPump::Sleep1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

int64_t PlainPump::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

}  // namespace sectorium::serial
