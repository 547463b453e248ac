// The trace text: time stamps, line ends, the hex dump, and the log file beside the window.
#include "serial/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"

namespace sectorium::serial {
namespace {

using test_support::ReadText;

// Keeps each append separately, so the tests can see how the text is split between calls.
struct RecordingView : TraceView {
  void AppendText(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

class TraceTest : public ::testing::Test {
 protected:
  test_support::ScratchDir dir_;
  // A fixed clock, so every expected line carries the same stamp.
  Trace trace_{[] { return std::string("12/12/2024 22:21:05"); }};
  RecordingView view_;
};

TEST_F(TraceTest, NotesAreStampedAndEndCrLf) {
  // Before Start, text is dropped rather than held back for later.
  trace_.AppendTrace("before the window opens\r");
  EXPECT_TRUE(view_.texts.empty());
  trace_.Start(&view_);
  trace_.AppendTrace("Waiting for Track CRC\r");
  // Each CR becomes CR LF, and the stamp goes only at the start of each call, so "b" has none.
  trace_.AppendTrace("a\rb\r");
  EXPECT_EQ(view_.texts, (std::vector<std::string>{"12/12/2024 22:21:05 Waiting for Track CRC\r\n",
                                                   "12/12/2024 22:21:05 a\r\nb\r\n"}));
}

TEST_F(TraceTest, DumpOfACommand) {
  trace_.Start(&view_);
  trace_.TraceDump("*DISC\r", Direction::kTx);
  ASSERT_EQ(view_.texts.size(), 1u);
  // Sixteen bytes to a row: six are shown, and ten missing bytes at three characters each give the
  // 30 spaces. The CR appears as "." in the text column.
  EXPECT_EQ(view_.texts[0], "12/12/2024 22:21:05 TX: 0000 : 2A 44 49 53 43 0D " +
                                std::string(30, ' ') + " *DISC.\r\n");
}

TEST_F(TraceTest, DumpOfALongerReplyWithHighBytes) {
  trace_.Start(&view_);
  std::string reply = "ABCDEFGHIJKLMNOP";
  // 0xC1 appears as "A", which is 0x41, while 0x7F, 0xFF and 0x1F appear as ".". The second row's
  // offset is 16, shown as 0010, and its 36 spaces stand for twelve missing bytes.
  reply += std::string("\xC1\x7F\xFF\x1F", 4);
  trace_.TraceDump(reply, Direction::kRx);
  ASSERT_EQ(view_.texts.size(), 2u);
  EXPECT_EQ(view_.texts[0],
            "12/12/2024 22:21:05 RX: 0000 : 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  "
            "ABCDEFGHIJKLMNOP\r\n");
  EXPECT_EQ(view_.texts[1],
            "12/12/2024 22:21:05 RX: 0010 : C1 7F FF 1F " + std::string(36, ' ') + " A...\r\n");
}

TEST_F(TraceTest, LogGetsExactlyTheWindowText) {
  const std::string log = dir_ / "xfer.log";
  std::string error;
  // The false argument keeps what the file holds; the test below shows that true empties it.
  ASSERT_TRUE(trace_.OpenLog(log, false, &error)) << error;
  trace_.AppendTrace("not yet\r");  // the window is closed: nothing is recorded anywhere
  trace_.Start(&view_);
  trace_.AppendTrace("one\r");
  trace_.TraceDump("Q", Direction::kTx);
  std::string window;
  for (const auto& t : view_.texts) window += t;
  EXPECT_EQ(ReadText(log), window);
  // Stop also closes the log, so the text after the next Start reaches only the window.
  trace_.Stop();  // closing the window closes the log
  EXPECT_FALSE(trace_.log_open());
  trace_.Start(&view_);
  trace_.AppendTrace("after\r");
  EXPECT_EQ(ReadText(log), window);
}

TEST_F(TraceTest, ReplaceOrAppendToAnExistingLog) {
  const std::string log = dir_ / "old.log";
  test_support::WriteText(log, "old text\n");
  std::string error;
  // A null view still turns tracing on, and the log gets the text.
  trace_.Start(nullptr);
  ASSERT_TRUE(trace_.OpenLog(log, false, &error));
  trace_.AppendTrace("more\r");
  EXPECT_EQ(ReadText(log), "old text\n12/12/2024 22:21:05 more\r\n");
  ASSERT_TRUE(trace_.OpenLog(log, true, &error));
  trace_.AppendTrace("fresh\r");
  EXPECT_EQ(ReadText(log), "12/12/2024 22:21:05 fresh\r\n");
}

TEST_F(TraceTest, LogFailuresAreReported) {
  std::string error;
  // A folder that does not exist makes OpenLog fail with an error text and leaves no log open.
  EXPECT_FALSE(trace_.OpenLog(dir_ / "no/such/folder/x.log", false, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(trace_.log_open());

  std::vector<std::string> reported;
  trace_.SetErrorReporter([&](const std::string& text) { reported.push_back(text); });
  // /dev/full opens, but every write to it fails; each failure goes to the reporter with the
  // system's text.
  ASSERT_TRUE(trace_.OpenLog("/dev/full", false, &error));
  trace_.Start(&view_);
  trace_.AppendTrace("lost\r");
  trace_.AppendTrace("lost too\r");
  EXPECT_EQ(view_.texts.size(), 2u) << "the window goes on";
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], "No space left on device");
}

}  // namespace
}  // namespace sectorium::serial
