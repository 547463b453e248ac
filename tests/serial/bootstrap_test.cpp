// Typing the far end's program into the BBC: the simulator takes lines at its BASIC prompt
// while the line runs at 1200 baud, and serves the protocol again once it is back at 19200.
#include "serial/bootstrap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QThread>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "serial/console.h"
#include "serial/qt_port.h"
#include "tests/serial/fakes.h"
#include "tests/serial/far_end.h"
#include "tests/support/files.h"

namespace sectorium::serial {
namespace {

using test_support::WaitUntil;
using testing::FarEnd;

// The far end here reads from the pseudo-terminal itself: no adapter holds bytes back.
constexpr Timeouts kTestTimeouts{.first_reply_ms = 5000,
                                 .next_byte_ms = 100,
                                 .length_byte_ms = 3000,
                                 .drain_ms = 300,
                                 .adapter_buffer_bytes = 16};

struct RecordingUi : BootstrapUi {
  void ShowProgress(int percent) override {
    progress.push_back(percent);
    if (on_progress) on_progress(percent);
  }
  void ShowMessage(const std::string& text, const std::string& title) override {
    messages.push_back(title + ": " + text);
  }
  std::vector<int> progress;
  std::vector<std::string> messages;
  std::function<void(int)> on_progress;
};

std::vector<std::string> Closing(bool aborted) {
  std::vector<std::string> lines;
  if (aborted) {
    lines.assign(kBootstrapAbortedLines.begin(), kBootstrapAbortedLines.end());
  } else {
    lines.assign(kBootstrapCompleteLines.begin(), kBootstrapCompleteLines.end());
  }
  lines.insert(lines.end(), kBootstrapFinalLines.begin(), kBootstrapFinalLines.end());
  return lines;
}

// The PC's port; after opening at 1200 baud it lets the far end see the rate before anything
// is written, as a long program would give it time to.
class WatchedPort : public Port {
 public:
  explicit WatchedPort(const FarEnd& far_end) : far_end_(far_end) {}
  QtSerialPort& inner() { return port_; }

  bool Open() override {
    if (!port_.Open()) return false;
    if (baud_ == kBootstrapBaud) WaitUntil([this] { return far_end_.AtBasicPrompt(); });
    return true;
  }
  void Close() override { port_.Close(); }
  bool IsOpen() const override { return port_.IsOpen(); }
  void SetBaudRate(int baud) override {
    baud_ = baud;
    port_.SetBaudRate(baud);
  }
  int BytesToRead() override { return port_.BytesToRead(); }
  int BytesToWrite() override { return port_.BytesToWrite(); }
  ModemLines Lines() override { return port_.Lines(); }
  bool Write(std::span<const uint8_t> bytes) override { return port_.Write(bytes); }
  int Read() override { return port_.Read(); }
  std::string Name() const override { return port_.Name(); }
  std::string Error() const override { return port_.Error(); }

  int baud() const { return baud_; }

 private:
  const FarEnd& far_end_;
  QtSerialPort port_;
  int baud_ = kNormalBaud;
};

class BootstrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(far_end_.Start(&error)) << error;
    port_.inner().SetDevice(far_end_.device());
  }
  void TearDown() override {
    port_.Close();
    far_end_.Stop();
  }
  std::string Write(const char* name, const std::string& text) {
    const std::string path = dir_ / name;
    test_support::WriteText(path, text);
    return path;
  }
  // The lines the BBC has been typed, once the last one expected has come.
  std::vector<std::string> Typed(size_t count) {
    WaitUntil([&] { return far_end_.stats().typed.size() >= count; });
    return far_end_.stats().typed;
  }

  test_support::ScratchDir dir_;
  FarEnd far_end_;
  WatchedPort port_{far_end_};
  QtPump pump_;
  Trace trace_;
  SerialLink link_{port_, pump_, trace_, kTestTimeouts};
  RecordingUi ui_;
};

TEST_F(BootstrapTest, TypesEachLineThenTheClosingLinesAndEndsAt19200) {
  // Every kind of line end, an empty line, and a last line without an end.
  const std::string path =
      Write("dfsxfer.bas", "10 REM Far end\r\n20 PRINT \"HI\"\r30 X=1\n\n40 END");
  EXPECT_EQ(SendBootstrap(link_, path, ui_), BootstrapResult::kSent);

  std::vector<std::string> expected = {"10 REM Far end", "20 PRINT \"HI\"", "30 X=1", "", "40 END"};
  for (const std::string& line : Closing(false)) expected.push_back(line);
  EXPECT_EQ(Typed(expected.size()), expected);
  EXPECT_TRUE(ui_.messages.empty());
  ASSERT_FALSE(ui_.progress.empty());
  EXPECT_EQ(ui_.progress.front(), 0);
  EXPECT_EQ(ui_.progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(ui_.progress.begin(), ui_.progress.end()));
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_EQ(port_.baud(), kNormalBaud);
  EXPECT_FALSE(link_.state().abort_transfer);

  // The next command opens the port again at 19200: the far end takes it as a command, not
  // as a line typed at the BASIC prompt.
  struct NoUi : ConsoleUi {
    void AppendOutput(const std::string& text) override { output += text; }
    void ShowMessage(const std::string& text, const std::string&) override { output += text; }
    std::string output;
  } console_ui;
  Console console(link_, console_ui);
  console.set_burst_wait_ms(100);
  console.RunCommand("HELLO");
  EXPECT_EQ(console_ui.output, "Did HELLO\n");
  EXPECT_EQ(far_end_.stats().typed.size(), expected.size());
}

TEST_F(BootstrapTest, AnEmptyProgramSendsOnlyTheClosingLines) {
  const std::string path = Write("empty.bas", "");
  EXPECT_EQ(SendBootstrap(link_, path, ui_), BootstrapResult::kSent);
  EXPECT_EQ(Typed(6), Closing(false));
}

TEST_F(BootstrapTest, CancelStopsAfterTheLineAndSendsTheAbortedClosing) {
  std::string program;
  for (int n = 10; n <= 500; n += 10)
    program += std::to_string(n) + " PRINT " + std::to_string(n) + "\r";
  const std::string path = Write("long.bas", program);
  // As the Cancel button, clicked once the third line has gone.
  ui_.on_progress = [&](int) {
    if (ui_.progress.size() == 4) link_.state().abort_transfer = true;
  };
  EXPECT_EQ(SendBootstrap(link_, path, ui_), BootstrapResult::kAborted);

  std::vector<std::string> expected = {"10 PRINT 10", "20 PRINT 20", "30 PRINT 30"};
  for (const std::string& line : Closing(true)) expected.push_back(line);
  EXPECT_EQ(Typed(expected.size()), expected);
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_FALSE(link_.state().abort_transfer);
}

TEST_F(BootstrapTest, AProgramThatCannotBeReadSendsNothing) {
  for (const std::string& path : {dir_ / "missing.bas", dir_.path().string()}) {
    ui_.messages.clear();
    EXPECT_EQ(SendBootstrap(link_, path, ui_), BootstrapResult::kRefused);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_TRUE(ui_.messages[0].starts_with("Sectorium: Cannot read " + path + ": "))
        << ui_.messages[0];
  }
  EXPECT_NE(ui_.messages[0].find("Is a directory"), std::string::npos);
  EXPECT_FALSE(port_.IsOpen());
  QThread::msleep(50);
  EXPECT_EQ(far_end_.stats().bytes_in, 0);
}

TEST_F(BootstrapTest, APortThatWillNotOpenIsSaidPlainly) {
  port_.inner().SetDevice(dir_ / "no-such-tty");
  const std::string path = Write("p.bas", "10 END\r");
  EXPECT_EQ(SendBootstrap(link_, path, ui_), BootstrapResult::kRefused);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_TRUE(ui_.messages[0].starts_with("Sectorium: Cannot open " + (dir_ / "no-such-tty")))
      << ui_.messages[0];
  EXPECT_TRUE(ui_.progress.empty());
  EXPECT_EQ(port_.baud(), kNormalBaud);
}

// However fast the port takes the program, the line carries it at 1200 baud, and a USB adapter
// may hold a buffer's worth more than its driver shows: the line goes back to 19200 only once
// every byte can have left, or the last lines ("*FX 2,0") would arrive as garbage.
TEST(BootstrapTiming, TheLineGoesBackTo19200OnlyOnceEveryByteCanHaveLeft) {
  testing::FakePump pump;
  testing::ScriptedPort port(pump);
  Trace trace;
  SerialLink link(port, pump, trace);
  test_support::ScratchDir dir;
  std::string program;
  for (int n = 10; n <= 1000; n += 10) program += std::to_string(n) + " PRINT \"A LINE\"\r";
  const std::string path = dir / "p.bas";
  test_support::WriteText(path, program);
  RecordingUi ui;
  ASSERT_EQ(SendBootstrap(link, path, ui), BootstrapResult::kSent);
  const std::string typed = port.Written();
  EXPECT_TRUE(typed.ends_with("*FX 2,0\r"));
  EXPECT_FALSE(port.IsOpen());
  ASSERT_EQ(port.open_rates.size(), 1u);
  EXPECT_EQ(port.open_rates[0].second, kBootstrapBaud);
  EXPECT_EQ(port.baud_rate, kNormalBaud) << "for the next opening";

  // The next command, at once.
  link.SendCommand("*DISC\r", false);
  ASSERT_EQ(port.open_rates.size(), 2u);
  EXPECT_EQ(port.open_rates[1].second, kNormalBaud);
  const int64_t wire_ms = static_cast<int64_t>(typed.size() + 1024) * 10 * 1000 / 1200;
  EXPECT_GE(port.open_rates[1].first - port.write_times.front(), wire_ms);
}

}  // namespace
}  // namespace sectorium::serial
