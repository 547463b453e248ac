// The two serial ports (QSerialPort for the desktop program, termios for the command-line tool)
// held to one contract on a pseudo-terminal; the device names behind port numbers; the data
// files and the transfer sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "serial/data_files.h"
#include "serial/link.h"
#include "serial/posix_port.h"
#include "serial/qt_port.h"
#include "serial/reply.h"
#include "tests/serial/far_end.h"
#include "tests/support/files.h"

namespace sectorium::serial {
namespace {

// A bare pseudo-terminal: the test plays the far end by hand.
class RawPty {
 public:
  RawPty() {
    // The master end is the test's side of the line. The slave device named by ptsname is what the
    // port under test opens.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    device_ = ptsname(master_);
    // Keeping the slave open here lets Settings read the line after the port closes. Raw mode
    // stops the pseudo-terminal from translating or echoing bytes.
    keep_ = open(device_.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    tcgetattr(keep_, &tio);
    cfmakeraw(&tio);
    tcsetattr(keep_, TCSANOW, &tio);
  }
  ~RawPty() {
    close(keep_);
    close(master_);
  }
  const std::string& device() const { return device_; }
  // The line settings as the port left them.
  termios Settings() const {
    termios tio{};
    tcgetattr(keep_, &tio);
    return tio;
  }
  void Write(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The next `count` bytes, or what came of them before the test's patience ran out.
  std::string Read(size_t count) {
    std::string got;
    QElapsedTimer clock;
    clock.start();
    // Polls in 10 ms steps until enough bytes arrive or test_support::kPatience runs out, then
    // returns whatever came.
    while (got.size() < count && clock.elapsed() < test_support::kPatience.count()) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
        char buffer[256];
        // Each read asks for no more than what is still wanted, so later bytes stay in the master
        // for the next call.
        const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - got.size()));
        if (n > 0) got.append(buffer, static_cast<size_t>(n));
      }
    }
    return got;
  }

 private:
  int master_ = -1;
  int keep_ = -1;
  std::string device_;
};

// Maps each port type to the pump that drives it: QtSerialPort gets QtPump and PosixSerialPort
// gets PlainPump.
template <typename P>
struct PumpFor;
template <>
struct PumpFor<QtSerialPort> {
  using type = QtPump;
};
template <>
struct PumpFor<PosixSerialPort> {
  using type = PlainPump;
};

template <typename P>
class PortContract : public ::testing::Test {
 protected:
  using PortType = P;
  typename PumpFor<P>::type pump_;

  // Waits with event passes until the port has `n` bytes for us.
  bool WaitForBytes(Port& port, int n) {
    QElapsedTimer clock;
    clock.start();
    // Each pass sleeps for 1 ms and then processes events, which gives the Qt port a chance to
    // take in the bytes waiting on the line.
    while (port.BytesToRead() < n && clock.elapsed() < test_support::kPatience.count()) {
      pump_.Sleep1ms();
      pump_.ProcessEvents();
    }
    return port.BytesToRead() >= n;
  }
};

using Ports = ::testing::Types<QtSerialPort, PosixSerialPort>;
class PortNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, QtSerialPort> ? "Qt" : "Posix";
  }
};
TYPED_TEST_SUITE(PortContract, Ports, PortNames);

TYPED_TEST(PortContract, MovesBytesBothWaysOnAPseudoTerminal) {
  RawPty pty;
  typename TestFixture::PortType port(pty.device());
  EXPECT_FALSE(port.IsOpen());
  ASSERT_TRUE(port.Open()) << port.Error();
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.Name(), pty.device());

  const std::string all_bytes = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  // All 256 byte values are sent both ways, so any change to CR, LF, or a control byte would show
  // up as a mismatch.
  ASSERT_TRUE(port.Write(std::span(reinterpret_cast<const uint8_t*>(all_bytes.data()), 256)));
  EXPECT_EQ(pty.Read(all_bytes.size()), all_bytes) << "raw binary, no line-end translation";
  // After Write returns, nothing may still be queued in the port.
  EXPECT_EQ(port.BytesToWrite(), 0);

  pty.Write(all_bytes);
  ASSERT_TRUE(this->WaitForBytes(port, 256));
  EXPECT_EQ(port.BytesToRead(), 256);
  std::string got;
  // Read returns -1 once the buffer is empty, which ends the loop.
  for (int b; (b = port.Read()) >= 0;) got += static_cast<char>(b);
  EXPECT_EQ(got, all_bytes);
  EXPECT_EQ(port.Read(), -1);
  EXPECT_EQ(port.BytesToRead(), 0);

  // A pseudo-terminal has no modem lines to report.
  EXPECT_FALSE(port.Lines().reported);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Read(), -1);
  ASSERT_TRUE(port.Open()) << "reopens after a close";
}

TYPED_TEST(PortContract, OpensAtTheSetSpeedWithEightBitsNoParityAndHardwareHandshake) {
  RawPty pty;
  // The same pseudo-terminal is opened at two speeds in turn. Its settings are read from the kept
  // slave descriptor, so they show what each Open applied.
  for (const auto& [baud, speed] : {std::pair{19200, B19200}, std::pair{1200, B1200}}) {
    SCOPED_TRACE(baud);
    typename TestFixture::PortType port(pty.device());
    port.SetBaudRate(baud);
    ASSERT_TRUE(port.Open()) << port.Error();
    const termios tio = pty.Settings();
    EXPECT_EQ(cfgetospeed(&tio), speed);
    EXPECT_EQ(cfgetispeed(&tio), speed);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u) << "raw, no line discipline";
  }
}

TYPED_TEST(PortContract, APortThatCannotOpenSaysWhy) {
  typename TestFixture::PortType missing("/dev/sectorium-no-such-port");
  EXPECT_FALSE(missing.Open());
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(missing.Error().empty());
  typename TestFixture::PortType none("");
  EXPECT_FALSE(none.Open());
  EXPECT_EQ(none.Error(), "No serial device for this port number");
}

TYPED_TEST(PortContract, QuitAtExitIsTheLastThingSent) {
  testing::FarEnd far_end;
  std::string error;
  ASSERT_TRUE(far_end.Start(&error)) << error;
  typename TestFixture::PortType port(far_end.device());
  Trace trace;
  SerialLink link(port, this->pump_, trace);
  // The far end must acknowledge one command before the quit, which proves the link was up.
  EXPECT_TRUE(IsAcknowledgement(link.SendCommand("*DISC\r", true)));
  link.state().abort_transfer = true;  // as after an aborted transfer
  // The quit must still be sent while abort_transfer is set.
  link.SendQuitAndClose();
  EXPECT_FALSE(port.IsOpen());
  test_support::WaitUntil([&] { return far_end.stats().quits > 0; });
  EXPECT_EQ(far_end.stats().quits, 1);
  // A transfer still running when the program closes must not open the port again.
  link.state().abort_transfer = false;
  // Once SendQuitAndClose has run, a later command returns an empty reply. It neither reopens the
  // port nor reaches the far end, which still counts a single command.
  EXPECT_EQ(link.SendCommand("*DISC\r", true), "");
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(far_end.stats().commands.size(), 1u);
}

// A pseudo-terminal shows no device buffer, but the close still waits the time a USB adapter's
// own buffer takes at the port's speed, and every byte has reached the far end by then; the
// line keeps its speed.
TYPED_TEST(PortContract, ClosingWaitsUntilTheLastBytesHaveLeft) {
  RawPty pty;
  typename TestFixture::PortType port(pty.device());
  port.SetBaudRate(1200);
  ASSERT_TRUE(port.Open()) << port.Error();
  const std::string last = "*FX 2,0\r";
  ASSERT_TRUE(port.Write(std::span(reinterpret_cast<const uint8_t*>(last.data()), last.size())));
  QElapsedTimer clock;
  clock.start();
  port.Close();
  // 64 bytes of 10 bits each at 1,200 baud take 64 × 10 × 1000 / 1200 = 533 ms. Close must wait at
  // least that long.
  EXPECT_GE(clock.elapsed(), 64 * 10 * 1000 / 1200) << "64 bytes at 1200 baud";
  EXPECT_EQ(pty.Read(last.size()), last);
  // What an adapter still holds goes out at the speed it was written at.
  const termios after = pty.Settings();
  EXPECT_EQ(cfgetospeed(&after), B1200) << "closing leaves the line's speed";
}

TEST(PosixSerialPort, RefusesADeviceAnotherProgramHolds) {
  RawPty pty;
  PosixSerialPort first(pty.device()), second(pty.device());
  ASSERT_TRUE(first.Open()) << first.Error();
  // The second port fails while the first holds the device, with the message below, and opens once
  // the first is closed.
  EXPECT_FALSE(second.Open());
  EXPECT_EQ(second.Error(), "The port is in use by another program");
  first.Close();
  EXPECT_TRUE(second.Open()) << second.Error();
}

TEST(PortDevice, NumbersAndChosenDevices) {
  const struct {
    int number;
    const char* chosen;
    const char* device;
  } cases[] = {
      {1, "", "/dev/ttyS0"}, {4, "", "/dev/ttyS3"}, {7, "", "/dev/ttyS6"},
      {0, "", ""},           {-3, "", ""},          {2, "/dev/ttyUSB0", "/dev/ttyUSB0"},
  };
  for (const auto& c : cases) EXPECT_EQ(PortDevice(c.number, c.chosen), c.device) << c.number;
}

TEST(UsbAdapters, FindsUsbAndAcmDevicesInOrder) {
  const test_support::ScratchDir scratch;
  const std::filesystem::path& dir = scratch.path();
  // The plain serial port, the bare tty and usbmon0 are decoys. Only ttyACM and ttyUSB names
  // count, and they come back sorted by name.
  for (const char* name : {"ttyUSB1", "ttyS0", "ttyACM0", "ttyUSB0", "tty", "usbmon0"}) {
    test_support::WriteText(dir / name, "x");
  }
  const std::vector<std::string> found = UsbAdapters(QString::fromStdString(dir.string()));
  EXPECT_EQ(found, (std::vector<std::string>{(dir / "ttyACM0").string(), (dir / "ttyUSB0").string(),
                                             (dir / "ttyUSB1").string()}));
}

TEST(TransferSound, ShipsAShortWaveFile) {
  std::ifstream wav(std::string(SECTORIUM_SOURCE_DIR) + "/resources/xfer.wav", std::ios::binary);
  ASSERT_TRUE(wav);
  char header[44];
  ASSERT_TRUE(wav.read(header, sizeof header));
  EXPECT_EQ(std::string(header, 4), "RIFF");
  EXPECT_EQ(std::string(header + 8, 8), "WAVEfmt ");
  uint32_t rate = 0, bytes_per_second = 0, data_size = 0;
  // In the 44-byte WAV header, offset 24 holds the sample rate, 28 the bytes per second and 40 the
  // data size.
  std::memcpy(&rate, header + 24, 4);
  std::memcpy(&bytes_per_second, header + 28, 4);
  std::memcpy(&data_size, header + 40, 4);
  EXPECT_GT(rate, 8000u);
  // The data must last less than two seconds of playback.
  EXPECT_LT(data_size, 2 * bytes_per_second) << "a chime, not a song";
}

TEST(DataFilePath, BesideTheExecutableElseTheInstalledShareFolder) {
  const std::filesystem::path exe_dir =
      std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::filesystem::path share = exe_dir.parent_path() / "share" / "sectorium";
  // The process id makes the name unique, so no copy exists at first and the lookup falls back to
  // SECTORIUM_DATA_DIR.
  const std::string name = "sectorium-data-" + std::to_string(getpid()) + ".bin";
  EXPECT_EQ(DataFilePath(name), std::filesystem::path(SECTORIUM_DATA_DIR) / name);
  // As a package installs it: bin/ and share/sectorium/ under one prefix.
  std::filesystem::create_directories(share);
  test_support::WriteText(share / name, "x");
  // The share folder beside bin/ wins over the built-in data directory. A copy next to the
  // executable wins over both.
  EXPECT_EQ(DataFilePath(name), (share / name).string());
  test_support::WriteText(exe_dir / name, "x");
  EXPECT_EQ(DataFilePath(name), (exe_dir / name).string());
  // The files are removed so later runs start with neither copy present.
  std::filesystem::remove(exe_dir / name);
  std::filesystem::remove(share / name);
}

}  // namespace
}  // namespace sectorium::serial
