// The two things the serial protocol needs from its surroundings: a port to move bytes and a
// pump that keeps the program alive while it waits. The desktop program's wrap QSerialPort and
// the Qt event loop, the command-line tool's termios and a plain sleep; tests drive the same
// protocol code through a pseudo-terminal or a scripted double.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sectorium::serial {

// The link's rate; the bootstrap sender alone types at the BBC's keyboard rate.
inline constexpr int kNormalBaud = 19200;
inline constexpr int kBootstrapBaud = 1200;

// The modem lines as the port reports them. `reported` is false when the device cannot tell
// (a pseudo-terminal, an adapter without the lines wired).
struct ModemLines {
  bool reported = false;
  bool cts = false;
  bool dsr = false;
};

class Port {
 public:
  virtual ~Port() = default;
  // Opens with the configured baud rate, 8 data bits, no parity, one stop bit and RTS/CTS
  // handshaking. On failure returns false and Error() says why.
  virtual bool Open() = 0;
  // Leaves the line at the speed it was opened at.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Takes effect at the next Open (the port is closed and reopened by the caller to change it).
  virtual void SetBaudRate(int baud) = 0;
  virtual int BytesToRead() = 0;
  virtual int BytesToWrite() = 0;
  virtual ModemLines Lines() = 0;
  virtual bool Write(std::span<const uint8_t> bytes) = 0;
  // The next received byte 0-255, or -1 when none is waiting.
  virtual int Read() = 0;
  // The device name shown in messages and the reason of the last failure.
  virtual std::string Name() const = 0;
  virtual std::string Error() const = 0;
};

// Waiting on one thread: a short sleep, one pass of the event loop (where the user's clicks,
// such as Abort, are handled), and the monotonic clock the response timer counts on.
class Pump {
 public:
  virtual ~Pump() = default;
  virtual void Sleep1ms() = 0;
  virtual void ProcessEvents() = 0;
  virtual int64_t NowMs() = 0;
};

}  // namespace sectorium::serial
