// "*" commands run on the simulated BBC over a pseudo-terminal: output in bursts, the
// acknowledgement marker, the error line and its message, and replies that fail.
#include "serial/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serial/qt_port.h"
#include "serial/reply.h"
#include "tests/serial/far_end.h"

namespace sectorium::serial {
namespace {

using testing::CommandScript;
using testing::FarEnd;
using testing::FarEndOptions;
using testing::Fault;
using Outcome = ConsoleResult::Outcome;

constexpr Timeouts kTestTimeouts{
    .first_reply_ms = 5000, .next_byte_ms = 100, .length_byte_ms = 3000, .drain_ms = 300};
// Well past the simulator's pause between bursts, so every burst is waited for even when a
// loaded machine wakes the simulator late.
constexpr int kBurstWaitMs = 1500;

const std::string kAck = std::string(kAckMarker);
const std::string kError = std::string(kErrorMarker);

struct RecordingUi : ConsoleUi {
  void AppendOutput(const std::string& text) override { bursts.push_back(text); }
  void ShowMessage(const std::string& text, const std::string& title) override {
    messages.push_back(title + ": " + text);
  }
  std::string Output() const {
    std::string all;
    for (const std::string& burst : bursts) all += burst;
    return all;
  }
  std::vector<std::string> bursts;
  std::vector<std::string> messages;
};

// The bursts shown are the ones sent, in order; a loaded machine may read two that came close
// together as one, but never splits one or loses a byte.
void ExpectBursts(const std::vector<std::string>& shown, const std::vector<std::string>& sent) {
  std::string all_shown, all_sent;
  for (const std::string& burst : shown) all_shown += burst;
  std::vector<size_t> ends;
  for (const std::string& burst : sent) ends.push_back((all_sent += burst).size());
  EXPECT_EQ(all_shown, all_sent);
  size_t at = 0;
  for (const std::string& burst : shown) {
    EXPECT_FALSE(burst.empty());
    at += burst.size();
    EXPECT_NE(std::find(ends.begin(), ends.end(), at), ends.end())
        << "a burst ends where none was sent: " << ::testing::PrintToString(shown);
  }
}

class ConsoleTest : public ::testing::Test {
 protected:
  void Start(FarEndOptions options = {}) {
    far_end_ = std::make_unique<FarEnd>(options);
    std::string error;
    ASSERT_TRUE(far_end_->Start(&error)) << error;
    port_.SetDevice(far_end_->device());
    console_.set_burst_wait_ms(kBurstWaitMs);
  }
  void TearDown() override {
    port_.Close();
    if (far_end_) far_end_->Stop();
  }

  std::unique_ptr<FarEnd> far_end_;
  QtSerialPort port_;
  QtPump pump_;
  Trace trace_;
  SerialLink link_{port_, pump_, trace_, kTestTimeouts};
  RecordingUi ui_;
  Console console_{link_, ui_};
};

TEST_F(ConsoleTest, OutputComesInBurstsAndEndsAtTheMarker) {
  Start();
  far_end_->ScriptCommand(
      "*CAT", {.bursts = {"Disc title\n\rDrive 0", "  Option 0\n\r", "$.BOOT\n\r" + kAck + "\r"}});
  const ConsoleResult result = console_.RunCommand("CAT");
  EXPECT_EQ(result.outcome, Outcome::kDone);
  EXPECT_FALSE(result.cut);
  ExpectBursts(ui_.bursts, {"Disc title\nDrive 0", "  Option 0\n", "$.BOOT\n"});
  EXPECT_TRUE(ui_.messages.empty());

  // Whatever follows the marker in a later burst is still shown; an empty box sends "*".
  far_end_->ScriptCommand("*", {.bursts = {"Done\r" + kAck + "\r", "Late\r"}});
  ui_.bursts.clear();
  console_.RunCommand("");
  EXPECT_EQ(ui_.Output(), "Done\nLate\n");
  EXPECT_EQ(far_end_->stats().commands.back(), "*");
}

TEST_F(ConsoleTest, TheErrorLineFetchesTheBbcsMessage) {
  struct Case {
    std::string reply;
    std::optional<std::string> message;
    Outcome outcome;
    std::string shown;  // in the pane
    std::string said;   // in the message box
  };
  const Case cases[] = {
      {kError + "\r", "Bad command\n\r", Outcome::kBbcError, "", "* Command Error: Bad command"},
      {kError + "\n\r", "File not found\r", Outcome::kBbcError, "",
       "* Command Error: File not found"},
      // Only CR or LF CR end the error line; with CR LF it is output like any other.
      {kError + "\r\n", std::nullopt, Outcome::kDone, kError + "\n", ""},
      // The error line, then no message.
      {kError + "\r", "", Outcome::kBbcError, "", "* Command Error: Problem sending * Command"},
      // Two characters are no reply at all.
      {"ab", std::nullopt, Outcome::kNoReply, "", "* Command Error: Problem sending * Command"},
  };
  Start();
  for (const Case& c : cases) {
    far_end_->ScriptCommand("*X", {.bursts = {c.reply}, .error_message = c.message});
    ui_.bursts.clear();
    ui_.messages.clear();
    const ConsoleResult result = console_.RunCommand("X");
    EXPECT_EQ(result.outcome, c.outcome) << c.reply;
    EXPECT_EQ(ui_.Output(), c.shown) << c.reply;
    EXPECT_EQ(ui_.messages,
              c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said})
        << c.reply;
    // The next command finds the line clean.
    link_.DrainInput();
  }
}

TEST_F(ConsoleTest, NoReplyAndAPortThatWillNotOpen) {
  Start();
  far_end_->AddFault({.kind = Fault::Kind::kSilence, .command = '*'});
  EXPECT_EQ(console_.RunCommand("HELP").outcome, Outcome::kNoReply);
  EXPECT_EQ(ui_.messages, std::vector<std::string>{"* Command Error: Problem sending * Command"});

  port_.Close();
  port_.SetDevice("/dev/sectorium-no-such-port");
  ui_.messages.clear();
  EXPECT_EQ(console_.RunCommand("HELP").outcome, Outcome::kNoReply);
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_TRUE(ui_.messages[0].starts_with("Sectorium: ")) << ui_.messages[0];
  EXPECT_EQ(ui_.messages[1], "* Command Error: Problem sending * Command");
}

TEST_F(ConsoleTest, AnAbortLeftByATransferDoesNotSilenceTheConsole) {
  Start();
  link_.state().abort_transfer = true;
  EXPECT_EQ(console_.RunCommand("HELLO").outcome, Outcome::kDone);
  EXPECT_EQ(ui_.Output(), "Did HELLO\n");
}

TEST_F(ConsoleTest, AReplyThatNeverPausesIsCutAtTheReplyBound) {
  Start();
  // However long a busy machine keeps the simulator from writing, the stream has no pause.
  link_.set_timeouts(
      {.first_reply_ms = 5000, .next_byte_ms = 2000, .length_byte_ms = 3000, .drain_ms = 300});
  far_end_->ScriptCommand("*DUMP", {.bursts = {std::string(3 * kMaxReplyLength, 'x')}});
  const ConsoleResult result = console_.RunCommand("DUMP");
  EXPECT_TRUE(result.cut);
  EXPECT_EQ(result.outcome, Outcome::kDone);
  // The console stopped there: the rest of the stream was not taken as more bursts.
  EXPECT_EQ(ui_.Output(), std::string(kMaxReplyLength, 'x'));
}

}  // namespace
}  // namespace sectorium::serial
