// The protocol routines against a scripted port on a make-believe clock, so each timeout is
// checked at its real length.
#include "serial/link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "serial/crc.h"
#include "serial/packet.h"
#include "tests/serial/fakes.h"

namespace sectorium::serial {
namespace {

using testing::FakePump;
using testing::ScriptedPort;

// Collects every traced text into one string with no separator added, so a test can search the
// trace for one line or compare it whole; each traced line brings its own CR LF.
struct RecordingView : TraceView {
  void AppendText(const std::string& text) override { lines += text; }
  std::string lines;
};

// Each test gets a fake pump that holds the clock, a scripted port that delivers bytes at set
// times on that clock, and a link over both. Members are built in declaration order, so the pump
// must come before the port, and the port and trace before the link.
class LinkTest : public ::testing::Test {
 protected:
  // Nothing reaches view_ until a test calls this, so a test that never calls it sees an empty
  // trace.
  void TraceOn() { trace_.Start(&view_); }
  std::string Traced() const { return view_.lines; }

  FakePump pump_;
  ScriptedPort port_{pump_};
  // The stamp function makes every traced line begin "T ", which the expected trace texts rely on.
  Trace trace_{[] { return std::string("T"); }};
  RecordingView view_;
  SerialLink link_{port_, pump_, trace_};
};

// With a 200 ms interval, a byte at 150 ms is read and the timer is then off. With nothing
// waiting, the next read returns -1 exactly 200 ms later on the pump's clock and sets timed_out,
// which a later successful read clears.
TEST_F(LinkTest, ReadByteTimesOutAfterTheIntervalSetLast) {
  port_.Open();
  link_.state().SetInterval(200);
  port_.Arrive(150, "A");
  EXPECT_EQ(link_.ReadByte(), 'A');
  EXPECT_FALSE(link_.state().timer_enabled());
  const int64_t start = pump_.now;
  EXPECT_EQ(link_.ReadByte(), -1);
  EXPECT_EQ(pump_.now - start, 200);
  EXPECT_TRUE(link_.state().timed_out);
  EXPECT_FALSE(link_.state().timer_enabled());
  port_.Arrive(0, "B");  // already waiting: no wait, and the flag is cleared
  EXPECT_EQ(link_.ReadByte(), 'B');
  EXPECT_FALSE(link_.state().timed_out);
}

// Traced: "ab" at 9,990 ms; "c\r" at 10,189 ms, 199 ms later, stays in the reply; "next" at 10,390
// ms, 201 ms after that, is past the 200 ms gap and stays queued as 4 bytes.
TEST_F(LinkTest, AReplyEndsAtAGapOf200ms) {
  port_.Open();
  TraceOn();
  // 9,990 ms sits inside the wait for a reply's first byte, which in ReplyTimeoutsAndShortReplies
  // has run out by 10,001 ms.
  port_.Arrive(9990, "ab");
  port_.Arrive(9990 + 199, "c\r");
  port_.Arrive(9990 + 199 + 201, "next");
  std::string reply;
  EXPECT_TRUE(link_.ReceiveReply(reply));
  EXPECT_EQ(reply, "abc\r");
  EXPECT_EQ(port_.Waiting(), 4) << "the next burst stays for the next read";
  EXPECT_NE(Traced().find("RX: 0000 : 61 62 63 0D"), std::string::npos);
}

// A far end that announced CREND ends the replies of known form at their CR, and the PC stops
// reading there; everything else, and everything from a far end that did not announce it,
// still runs to the silence, so bytes that follow a CR within it stay part of the reply.
TEST_F(LinkTest, AReplyOfKnownFormEndsAtItsCrOnceAnnounced) {
  // One reading of a size command's reply: the far end's CREND ability, how the reply's end is
  // sought, what arrives at absolute times, and where reading must stop.
  struct Case {
    const char* name;
    bool cr_end;
    ReplyEnd end;
    std::vector<std::pair<int64_t, std::string>> arrivals;  // when, bytes
    std::string reply;
    int64_t ended_at;  // on the pump's clock
    int left;          // bytes left for the next read
  };
  const std::vector<std::pair<int64_t, std::string>> two_lines = {
      {100, "     12345"}, {150, "\r"}, {300, "more\r"}};
  // Traced: with CREND and kLine, reading ends at 150 and leaves "more\r", 5 bytes. A reply
  // without its CR ends at the silence, 100 + 200. Without CREND, or with kSilence, both lines run
  // together to 300 + 200 and nothing is left.
  const Case cases[] = {
      {"announced, known form", true, ReplyEnd::kLine, two_lines, "     12345\r", 150, 5},
      {"announced, an LF before the CR",
       true,
       ReplyEnd::kLine,
       {{40, "-----BBC-----PC-----\n\r"}, {100, "x"}},
       "-----BBC-----PC-----\n\r",
       40,
       1},
      {"announced, a reply that stops before its CR",
       true,
       ReplyEnd::kLine,
       {{100, "   123"}},
       "   123",
       100 + 200,
       0},
      {"not announced", false, ReplyEnd::kLine, two_lines, "     12345\rmore\r", 300 + 200, 0},
      {"announced, but a reply of free form", true, ReplyEnd::kSilence, two_lines,
       "     12345\rmore\r", 300 + 200, 0},
  };
  // Every case gets its own pump, port and link, so each clock starts at zero; only the fixture's
  // trace is shared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePump pump;
    ScriptedPort port(pump);
    SerialLink link(port, pump, trace_);
    link.set_abilities({.verify = true, .report = true, .cr_end = c.cr_end});
    for (const auto& [at, bytes] : c.arrivals) port.Arrive(at, bytes);
    // SendCommand opens the port itself, so no Open call is needed here.
    EXPECT_EQ(link.SendCommand("N\r", true, c.end), c.reply);
    EXPECT_EQ(pump.now, c.ended_at);
    EXPECT_EQ(port.Waiting(), c.left);
  }
}

// A reply of under three characters fails without a trace line, yet keeps what came. A reply that
// starts too late fails with a timeout line and an empty string.
TEST_F(LinkTest, ReplyTimeoutsAndShortReplies) {
  port_.Open();
  TraceOn();
  std::string reply;
  port_.Arrive(500, "OK");  // two characters are no reply, and are not traced
  EXPECT_FALSE(link_.ReceiveReply(reply));
  EXPECT_EQ(reply, "OK") << "what arrived is kept";
  EXPECT_EQ(Traced(), "");

  // Scheduled 10,001 ms after wherever the clock now stands, one past the first-byte wait, so this
  // read times out while the bytes stay queued.
  port_.Arrive(pump_.now + 10001, "late\r");
  EXPECT_FALSE(link_.ReceiveReply(reply));
  EXPECT_EQ(reply, "");
  EXPECT_EQ(Traced(), "T Timeout waiting for response\r\n");
  // The bytes that arrived during the failed wait are still waiting, so this read takes them at
  // once.
  EXPECT_TRUE(link_.ReceiveReply(reply)) << "three characters or more are a reply";
  EXPECT_EQ(reply, "late\r");
}

// Bytes that never pause never reach a gap, so the reply is cut at kMaxReplyLength and the 10
// beyond it stay queued.
TEST_F(LinkTest, AReplyThatNeverPausesIsCut) {
  port_.Open();
  port_.Arrive(0, std::string(kMaxReplyLength + 10, 'x'));
  std::string reply;
  EXPECT_TRUE(link_.ReceiveReply(reply));
  EXPECT_EQ(reply.size(), kMaxReplyLength);
  EXPECT_EQ(port_.Waiting(), 10);
}

// The fixture's port starts closed. SendCommand opens it, traces what it writes in hex, and
// returns the reply when one is asked for.
TEST_F(LinkTest, SendCommandOpensThePortDumpsAndReturnsTheReply) {
  TraceOn();
  port_.Arrive(30, "-----BBC-----PC-----\r");
  EXPECT_EQ(link_.SendCommand("*DISC\r", true), "-----BBC-----PC-----\r");
  EXPECT_TRUE(port_.IsOpen());
  EXPECT_EQ(port_.Written(), "*DISC\r");
  EXPECT_NE(Traced().find("TX: 0000 : 2A 44 49 53 43 0D"), std::string::npos);
  // Nothing is scheduled, so the wait runs out and the result is empty.
  EXPECT_EQ(link_.SendCommand("N\r", true), "") << "no reply";
  // With false, no reply is read; the command and its track number go out as one write.
  EXPECT_EQ(link_.SendCommand("G0\r1\r", false), "");
  EXPECT_EQ(port_.Written(), "*DISC\rN\rG0\r1\r");
}

// The write must wait until the line is free: both modem lines the case names up and no bytes left
// in the output queue. The pump's event hook frees the line at 50 ms, so the single write must
// land at 50 or later.
TEST_F(LinkTest, SendCommandWaitsForTheLineToBeFree) {
  struct Case {
    const char* name;
    ModemLines lines;
    int pending_out;
  };
  // Going by the case names, the second field of ModemLines is CTS and the third DSR.
  for (const Case& c :
       {Case{"CTS down", {true, false, true}, 0}, Case{"DSR down", {true, true, false}, 0},
        Case{"bytes still to send", {true, true, true}, 5}}) {
    FakePump pump;
    ScriptedPort port(pump);
    Trace trace;
    SerialLink link(port, pump, trace);
    port.lines = c.lines;
    port.pending_out = c.pending_out;
    // The pump calls this as its clock moves on; from 50 ms the line is free in every case.
    pump.on_events = [&](int64_t now) {
      if (now >= 50) {
        port.lines = {true, true, true};
        port.pending_out = 0;
      }
    };
    link.SendCommand("G0\r0\r", false);
    ASSERT_EQ(port.write_times.size(), 1u) << c.name;
    EXPECT_GE(port.write_times[0], 50) << c.name;
  }
}

// CTS and DSR stay down, so SendCommand waits. The abort set at 300 ms ends the wait with nothing
// written, and while abort_transfer stays set neither a command nor SendRaw writes anything.
TEST_F(LinkTest, AbortEndsTheWaitWithNothingWritten) {
  port_.lines = {true, false, false};
  pump_.on_events = [&](int64_t now) {
    if (now >= 300) link_.state().abort_transfer = true;
  };
  EXPECT_EQ(link_.SendCommand("*DISC\r", true), "");
  EXPECT_EQ(port_.Written(), "");
  EXPECT_EQ(link_.SendCommand("*DISC\r", true), "") << "while Abort stays set";
  link_.SendRaw(std::vector<uint8_t>{1, 2});
  EXPECT_EQ(port_.Written(), "");
}

// With all three fields false, the link counts the lines as held: both commands are written at
// time 0 with no wait. The note is traced exactly once, since find and rfind land on the same
// place.
TEST_F(LinkTest, LinesThatCannotBeReportedCountAsHeld) {
  TraceOn();
  port_.lines = {false, false, false};
  link_.SendCommand("N\r", false);
  link_.SendCommand("N\r", false);
  EXPECT_EQ(port_.Written(), "N\rN\r");
  EXPECT_EQ(port_.write_times, (std::vector<int64_t>{0, 0}));
  // Said once for each opening of the port.
  const std::string note = "/dev/ttyFAKE cannot report CTS and DSR; counting them as held";
  EXPECT_EQ(Traced().find(note), Traced().rfind(note));
  EXPECT_NE(Traced().find(note), std::string::npos);
}

// A failed open ends the command at once: the error text is kept for open_error and traced, and
// the clock never moves.
TEST_F(LinkTest, APortThatWillNotOpenGivesNoReply) {
  TraceOn();
  port_.open_fails = true;
  EXPECT_EQ(link_.SendCommand("*DISC\r", true), "");
  EXPECT_EQ(link_.open_error(), "No such device");
  EXPECT_NE(Traced().find("Cannot open /dev/ttyFAKE: No such device"), std::string::npos);
  EXPECT_EQ(pump_.now, 0) << "no waiting for a reply that cannot come";
}

// A byte pattern that varies along the track, so the encoding is not one long run. The returned
// CRC must equal Crc over the whole encoded packet as written.
TEST_F(LinkTest, SendPacketSendsEveryByteAndReturnsItsCrc) {
  TraceOn();
  TrackImage track;
  for (size_t i = 0; i < track.size(); ++i) track[i] = static_cast<uint8_t>(i * 7 + i / 3);
  const std::vector<uint8_t> packet = EncodePacket(track);
  EXPECT_EQ(link_.SendPacket(track), Crc(packet));
  EXPECT_EQ(port_.Written(), std::string(packet.begin(), packet.end()));
  // One pump pass per whole 128 bytes written, so events keep running during a long send; a
  // 300-byte packet, for example, would give two passes.
  EXPECT_EQ(pump_.event_passes, static_cast<int>(packet.size() / 128));
  // The traced size leaves out the packet's first two bytes, its length, which the failure cases
  // show sent low byte first.
  EXPECT_EQ(Traced(), "T Compressed Packet Size  " + std::to_string(packet.size() - 2) + "\r\n");
}

// abort_transfer is set at the first pump pass, which comes after the first 128 bytes, so no more
// bytes follow.
TEST_F(LinkTest, SendPacketStopsOnAbort) {
  TrackImage track;
  for (size_t i = 0; i < track.size(); ++i) track[i] = static_cast<uint8_t>(i);
  pump_.on_events = [&](int64_t) { link_.state().abort_transfer = true; };
  link_.SendPacket(track);
  EXPECT_EQ(port_.Written().size(), 128u);
}

// Each timing sits just inside its limit. The first length byte comes at 1,999 ms (2,001 fails
// below), the second 1,999 ms later, and the body 199 ms after that (a 201 ms gap fails below).
TEST_F(LinkTest, ReceivePacketLeavesTheCrcReplyAndTracesTheSize) {
  port_.Open();
  TraceOn();
  TrackImage track;
  track.fill(0x41);
  const std::vector<uint8_t> packet = EncodePacket(track);
  const std::string wire(packet.begin(), packet.end());
  port_.Arrive(1999, wire.substr(0, 1));
  port_.Arrive(1999 + 1999, wire.substr(1, 1));
  port_.Arrive(1999 + 1999 + 199, wire.substr(2));
  // The CRC reply comes with the body but is not read; it stays as 11 waiting bytes for the
  // caller.
  port_.Arrive(1999 + 1999 + 199, "     27721\r");
  TrackImage got{};
  uint16_t crc = 0;
  ASSERT_TRUE(link_.ReceivePacket(got, crc));
  EXPECT_EQ(got, track);
  EXPECT_EQ(crc, Crc(packet));
  EXPECT_EQ(port_.Waiting(), 11);
  // A track of one repeated byte value compresses to a 44-byte body, which is the size traced.
  EXPECT_EQ(Traced(), "T Compressed Packet Size  44\r\n");
}

// Each case must fail and leave exactly its trace lines; the size line appears only once both
// length bytes have been read and accepted.
TEST_F(LinkTest, ReceivePacketFailures) {
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, std::string>> arrivals;
    std::string note;
  };
  // Length bytes come low then high, so "\x02\x00" is 2. A high byte of 21 is refused before any
  // size is traced. ESC followed by 3 is an escape the decoder does not know. A 1-byte body
  // decodes to a 1-byte track, which is too short.
  const Case cases[] = {
      {"no first length byte", {{2001, "\x05"}}, "T Timeout waiting for response\r\n"},
      {"a body byte 201 ms late",
       {{0, std::string("\x02\x00", 2)}, {0, "A"}, {201, "B"}},
       "T Compressed Packet Size  2\r\nT Timeout waiting for response\r\n"},
      {"high length byte 21",
       {{0, std::string("\x00\x15", 2)}, {0, "xyz"}},
       "T Incorrect packet length received\r\n"},
      {"unknown escape",
       {{0, std::string("\x02\x00\x1B\x03", 4)}},
       "T Compressed Packet Size  2\r\nT Unknown ESCAPE sequence\r\n"},
      {"a short track",
       {{0, std::string("\x01\x00Z", 3)}},
       "T Compressed Packet Size  1\r\nT Track Decompression Failed - Track Length =  1\r\n"},
  };
  for (const Case& c : cases) {
    FakePump pump;
    ScriptedPort port(pump);
    Trace trace([] { return std::string("T"); });
    RecordingView view;
    trace.Start(&view);
    SerialLink link(port, pump, trace);
    port.Open();
    // Delays add up, so each arrival's time is the sum of the delays before it.
    int64_t at = 0;
    for (const auto& [delay, bytes] : c.arrivals) port.Arrive(at += delay, bytes);
    TrackImage track{};
    uint16_t crc = 0;
    EXPECT_FALSE(link.ReceivePacket(track, crc)) << c.name;
    EXPECT_EQ(view.lines, c.note) << c.name;
  }
}

// Bursts 999 ms apart never leave a whole second of silence, so all twelve bytes are dropped and
// DrainInput returns a second after the last, at 2,998 ms.
TEST_F(LinkTest, DrainInputEndsAfterASecondOfSilence) {
  port_.Open();
  port_.Arrive(0, "junk");
  port_.Arrive(999, "more");
  port_.Arrive(999 + 999, "last");
  link_.DrainInput();
  EXPECT_EQ(port_.Waiting(), 0);
  EXPECT_EQ(pump_.now, 999 + 999 + 1000);
}

// A quit on a port never opened writes nothing and opens nothing. On an open port it writes "Q"
// and closes, even with abort_transfer set, and leaves that flag set.
TEST_F(LinkTest, QuitIsSentEvenAfterAnAbort) {
  link_.SendQuitAndClose();
  EXPECT_EQ(port_.opens, 0) << "a closed port is not opened just to say goodbye";
  port_.Open();
  link_.state().abort_transfer = true;
  link_.SendQuitAndClose();
  EXPECT_EQ(port_.Written(), "Q");
  EXPECT_FALSE(port_.IsOpen());
  // The program is ending: a transfer still running is stopped without waiting, and nothing
  // follows the "Q".
  EXPECT_TRUE(link_.state().abort_transfer);
  link_.state().abort_transfer = false;  // as a send's abort steps do before the cancel
  // After the quit, the cancel, a reply read and a drain all do nothing: no more is written, the
  // port stays closed and the clock stays at 0.
  EXPECT_EQ(link_.SendCommand("\x1B\x02", false), "");
  std::string reply;
  EXPECT_FALSE(link_.ReceiveReply(reply));
  link_.DrainInput();
  EXPECT_EQ(port_.Written(), "Q");
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_EQ(pump_.now, 0);
}

// Stale bytes are dropped (and traced) before the command goes out; bytes that come after it
// are its reply.
TEST_F(LinkTest, StaleInputIsDiscardedBeforeEachCommand) {
  // 11 stale bytes at time 0 are read off, counted and dumped in hex before "*CAT\r" goes out;
  // "Did CAT\r" at 40 ms is the reply.
  port_.Open();
  TraceOn();
  port_.Arrive(0, "    204800\r");
  port_.Arrive(40, "Did CAT\r");
  EXPECT_EQ(link_.SendCommand("*CAT\r", true), "Did CAT\r");
  EXPECT_NE(Traced().find("T Discarded 11 bytes that arrived before the command\r\n"
                          "T RX: 0000 : 20 20 20 20 32 30 34 38 30 30 0D"),
            std::string::npos)
      << Traced();
}

// One packet and one recovery line for drive 0, track 7. The line's ten code/tries fields make
// sector 2 fail with 0E after 5 tries and sector 9 succeed on its third try. Each case's arrivals
// are delays from the one before.
TEST_F(LinkTest, ReceiveTrackTellsPacketsFromReports) {
  TrackImage track;
  // Each 256-byte stretch of the track holds its own index.
  for (size_t i = 0; i < track.size(); ++i) track[i] = static_cast<uint8_t>(i / 256);
  const std::vector<uint8_t> packet = EncodePacket(track);
  const std::string wire(packet.begin(), packet.end());
  const std::string line = " 0 7 00/1 00/1 0E/5 00/1 00/1 00/1 00/1 00/1 18/5 00/3\r";
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, std::string>> arrivals;  // delay, bytes
    TrackReply::Kind kind;
    bool recovery;
    int keep_alives;
  };
  const Case cases[] = {
      {"a packet", {{0, wire}}, TrackReply::Kind::kPacket, false, 0},
      {"a recovery report, keep-alives 1.9 s apart, then the packet",
       {{0, "#R."}, {1900, "."}, {1900, "."}, {0, line}, {0, wire}},
       TrackReply::Kind::kPacket,
       true,
       3},
      {"a fatal report", {{0, "#F 0 7 255 10\r"}}, TrackReply::Kind::kFatal, false, 0},
      {"a damaged report", {{0, "#F 0 7 2x5 10\r"}}, TrackReply::Kind::kFailed, false, 0},
      {"a recovery that stops", {{0, "#R.."}}, TrackReply::Kind::kFailed, false, 2},
      {"a damaged packet after the report",
       {{0, "#R"}, {0, line}, {0, wire.substr(0, 40)}},
       TrackReply::Kind::kFailed,
       true,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePump pump;
    ScriptedPort port(pump);
    Trace trace;
    Timeouts timeouts;
    // Keep-alives 1.9 s apart stay inside this 2,000 ms gap allowed between a report's bytes.
    timeouts.report_byte_ms = 2000;
    SerialLink link(port, pump, trace, timeouts);
    // Only report is set, so "#R" and "#F" are read as reports rather than as packet bytes.
    link.set_abilities({.report = true});
    port.Open();
    int64_t at = 0;
    for (const auto& [delay, bytes] : c.arrivals) port.Arrive(at += delay, bytes);
    TrackImage got{};
    uint16_t crc = 0;
    int keep_alives = 0;
    // The callback gets the running count of keep-alive dots and the test keeps the last: 3 for
    // "#R." and two more dots, 2 for "#R..".
    const TrackReply reply = link.ReceiveTrack(got, crc, [&](int n) { keep_alives = n; });
    EXPECT_EQ(reply.kind, c.kind);
    // A damaged packet after a good recovery line still fails, but the parsed report is kept.
    EXPECT_EQ(reply.recovery.has_value(), c.recovery);
    EXPECT_EQ(keep_alives, c.keep_alives);
    if (c.kind == TrackReply::Kind::kPacket) {
      EXPECT_EQ(got, track);
      EXPECT_EQ(crc, Crc(packet)) << "the report is not part of the packet's CRC";
    }
    if (c.recovery) {
      EXPECT_EQ(reply.recovery->track, 7);
      EXPECT_EQ(reply.recovery->sectors[2].code, 0x0E);
      EXPECT_EQ(reply.recovery->sectors[9].tries, 3);
    }
    if (c.kind == TrackReply::Kind::kFatal) {
      EXPECT_EQ(reply.fatal->code, 0x10);
    }
  }
}

// A far end that announced no reports gets the plain protocol's reading: "#" and "F" are a
// packet's length bytes, and the high one is too large.
TEST_F(LinkTest, ReportsCountOnlyFromAFarEndThatAnnouncedThem) {
  // The fixture's link has no abilities set, so "#" and "F" are taken as the low and high length
  // bytes, and the high one is refused.
  port_.Open();
  TraceOn();
  port_.Arrive(0, "#F 0 7 255 10\r");
  TrackImage track{};
  uint16_t crc = 0;
  const TrackReply reply = link_.ReceiveTrack(track, crc);
  EXPECT_EQ(reply.kind, TrackReply::Kind::kFailed);
  EXPECT_FALSE(reply.fatal.has_value());
  EXPECT_NE(Traced().find("Incorrect packet length received"), std::string::npos) << Traced();
}

// One dot a second for 400 s: each is inside the byte gap, so only the report's overall limit ends
// it, which the clock places between 300 and 302 s.
TEST_F(LinkTest, ARecoveryReportHasATimeLimitAndAbortEndsIt) {
  link_.set_abilities({.report = true});
  port_.Open();
  // Keep-alives that never stop would hold the transfer for ever.
  port_.Arrive(0, "#R");
  for (int64_t t = 1000; t < 400000; t += 1000) port_.Arrive(t, ".");
  TrackImage track{};
  uint16_t crc = 0;
  EXPECT_EQ(link_.ReceiveTrack(track, crc).kind, TrackReply::Kind::kFailed);
  EXPECT_GE(pump_.now, 300000);
  EXPECT_LT(pump_.now, 302000);

  // A fresh pump and port, so the clock starts at zero. abort_transfer is set at 10 s during a
  // recovery that has sent only "#R.", and it must be noticed within 200 ms.
  FakePump pump;
  ScriptedPort port(pump);
  SerialLink link(port, pump, trace_);
  link.set_abilities({.report = true});
  port.Open();
  port.Arrive(0, "#R.");
  pump.on_events = [&](int64_t now) {
    if (now >= 10000) link.state().abort_transfer = true;
  };
  EXPECT_EQ(link.ReceiveTrack(track, crc).kind, TrackReply::Kind::kAborted);
  EXPECT_LT(pump.now, 10200) << "Abort is seen while the far end is still at work";
}

// The probe goes with "*DRIVE d": a far end that knows it answers first, one that does not
// answers only the drive command, and costs no wait of its own.
TEST_F(LinkTest, TheCapabilityProbeRidesWithTheDriveCommand) {
  // The probe and the drive command go out together; the result is whether the drive command was
  // acknowledged, and the abilities are checked only then.
  const std::string ack = "-----BBC-----PC-----\r";
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, std::string>> arrivals;  // when, bytes
    bool acknowledged;
    FarEndAbilities abilities;
  };
  const Case cases[] = {
      {"no answer to the probe", {{30, ack}}, true, {}},
      {"a line and the acknowledgement in one burst",
       {{30, "#CAPS VERIFY REPORT\r" + ack}},
       true,
       {.verify = true, .report = true}},
      {"a line, a pause, the acknowledgement; an unknown word passed over",
       {{30, "#CAPS REPORT SPEED4\r"}, {2000, ack}},
       true,
       {.report = true}},
      {"every word this program knows",
       {{30, "#CAPS VERIFY REPORT CREND\r" + ack}},
       true,
       {.verify = true, .report = true, .cr_end = true}},
      {"a line with no abilities", {{30, "#CAPS\r" + ack}}, true, {}},
      {"a damaged line counts for nothing", {{30, "#CAPS VER\x06FY\r" + ack}}, true, {}},
      {"a line with no acknowledgement", {{30, "#CAPS VERIFY\r"}}, false, {}},
      {"an error line", {{30, "-----BBCerror1-----PC-----\r"}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePump pump;
    ScriptedPort port(pump);
    SerialLink link(port, pump, trace_);
    // Set before the probe, so each case shows the probe's answer replacing them: with no answer,
    // or with a damaged line, all of them are cleared.
    link.set_abilities({.verify = true, .report = true});  // from a probe before
    for (const auto& [at, bytes] : c.arrivals) port.Arrive(at, bytes);
    EXPECT_EQ(link.ProbeAndSelectDrive(2), c.acknowledged);
    if (c.acknowledged) {
      EXPECT_EQ(link.abilities(), c.abilities);
    }
    EXPECT_EQ(port.Written(), "?\r*DRIVE 2\r");
    EXPECT_EQ(port.BytesToRead(), 0) << "nothing left to pass for the next reply";
    // One burst at 30 ms must end by 430 ms, so the probe adds no reply wait of its own.
    if (c.arrivals.size() == 1 && c.acknowledged) {
      EXPECT_LE(pump.now, 30 + 400) << "one reply's wait, as \"*DRIVE\" alone";
    }
  }
}

// After a failed track the far end may still be sending; everything up to the acknowledgement
// of "*DRIVE d" is dropped. A far end that read the command as the end of an earlier one stays
// silent, and is asked again, within a limit.
TEST_F(LinkTest, ResynchronisingWithTheDriveCommand) {
  // The link drops everything up to the acknowledgement. With no acknowledgement it asks again,
  // three times in all before it gives up.
  const std::string ack = "-----BBC-----PC-----\r";
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, std::string>> arrivals;
    bool in_step;
    std::string written;
  };
  const std::string twice = "*DRIVE 1\r*DRIVE 1\r";
  const Case cases[] = {
      {"the rest of a packet, its CRC, the acknowledgement",
       {{5, std::string("\x1B\x00\xFF\x00", 4) + "abc"}, {900, "   27721\r" + ack}},
       true,
       "*DRIVE 1\r"},
      {"a track sent for the command, then silence",
       {{5, "packet"}, {20, "   12345\r"}, {10000 + 300, ack}},
       true,
       twice},
      {"silence", {}, false, twice + "*DRIVE 1\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePump pump;
    ScriptedPort port(pump);
    SerialLink link(port, pump, trace_);
    port.Open();
    for (const auto& [at, bytes] : c.arrivals) port.Arrive(at, bytes);
    EXPECT_EQ(link.Resynchronise(1), c.in_step);
    EXPECT_EQ(port.Written(), c.written);
    EXPECT_EQ(port.BytesToRead(), 0);
    if (!c.in_step) {
      // Each of the three askings waits its full first-reply time.
      EXPECT_GE(pump.now, 3 * Timeouts{}.first_reply_ms);
    }
  }
}

// The line's speed never changes before every byte written can have left it: their time at
// its rate from the first, and an adapter's buffer more. Closing waits only for the driver's
// queue, and leaves the speed; the opening at the new one waits for the rest.
TEST_F(LinkTest, TheLineChangesSpeedOnlyOnceEveryByteCanHaveLeft) {
  // At 1,200 baud, five lines of 101 bytes go out; the change to 19,200 then closes the port only
  // once the driver's queue has emptied, after 1,500 ms.
  link_.SetBaudRate(1200);
  const std::string line(100, 'x');
  for (int i = 0; i < 5; ++i) link_.SendCommand(line + "\r", false);
  const int64_t first = port_.write_times.front();
  port_.pending_out = 50;  // the driver's queue, emptied later
  pump_.on_events = [&](int64_t now) {
    if (now > 1500) port_.pending_out = 0;
  };
  link_.SetBaudRate(19200);
  ASSERT_EQ(port_.close_times.size(), 1u);
  EXPECT_GT(port_.close_times[0], 1500) << "after the queue emptied";
  link_.SendCommand("*DISC\r", false);
  ASSERT_EQ(port_.open_rates.size(), 2u);
  EXPECT_EQ(port_.open_rates[1].second, 19200);
  // The reopening waits for every byte plus a 1,024-byte adapter buffer, at ten bits a byte: (505
  // + 1024) × 10 × 1000 / 1200 is 12,741 ms after the first write, in integer division.
  EXPECT_GE(port_.open_rates[1].first - first, (5 * 101 + 1024) * 10 * 1000 / 1200);
  EXPECT_GT(pump_.event_passes, 1000) << "the windows stay live meanwhile";

  // At the same speed there is nothing to wait for.
  link_.ClosePort();
  const int64_t closed = pump_.now;
  link_.SendCommand("*DISC\r", false);
  EXPECT_EQ(port_.open_rates.back().first, closed);
}

// A capability line is "#CAPS" followed by single-space-separated uppercase words. The words may
// come in any order, unknown ones are passed over, and a word counts only when whole. Any other
// spacing, case, prefix or trailing character makes the line unreadable, which is nullopt rather
// than no abilities.
TEST(CapabilityLineTest, WordsAndDamage) {
  EXPECT_EQ(ParseCapabilityLine("#CAPS VERIFY REPORT"),
            (FarEndAbilities{.verify = true, .report = true}));
  EXPECT_EQ(ParseCapabilityLine("#CAPS REPORT X2 VERIFY"),
            (FarEndAbilities{.verify = true, .report = true}));
  EXPECT_EQ(ParseCapabilityLine("#CAPS CREND VERIFY REPORT"),
            (FarEndAbilities{.verify = true, .report = true, .cr_end = true}));
  EXPECT_EQ(ParseCapabilityLine("#CAPS CREND"), (FarEndAbilities{.cr_end = true}));
  EXPECT_FALSE(ParseCapabilityLine("#CAPS VERIFY REPORT")->cr_end);
  EXPECT_FALSE(ParseCapabilityLine("#CAPS CRENDX CR")->cr_end) << "only the whole word";
  EXPECT_EQ(ParseCapabilityLine("#CAPS VERIFY REPORT CREND QUEUE"),
            (FarEndAbilities{.verify = true, .report = true, .cr_end = true, .queue = true}));
  EXPECT_EQ(ParseCapabilityLine("#CAPS QUEUE"), (FarEndAbilities{.queue = true}));
  EXPECT_FALSE(ParseCapabilityLine("#CAPS VERIFY REPORT CREND")->queue);
  EXPECT_FALSE(ParseCapabilityLine("#CAPS QUEUED XQUEUE QUEU")->queue) << "only the whole word";
  EXPECT_EQ(ParseCapabilityLine("#CAPS"), FarEndAbilities{});
  for (const char* damaged : {"#CAPS  VERIFY", "#CAPS VERIFY ", "#CAPSVERIFY", "#CAPS verify",
                              "#CAPS VERIFY\n", "#CAP VERIFY"}) {
    EXPECT_FALSE(ParseCapabilityLine(damaged).has_value()) << damaged;
  }
}

// A written line is "#W", then drive 0 to 3 and track 0 to 79 in plain decimal, one space apart,
// ended by CR with an LF allowed before or after it. Anything else, including another kind of
// report, gives nullopt.
TEST(WrittenLineTest, DriveAndTrackOrNothing) {
  struct Case {
    std::string text;
    std::optional<WrittenTrack> want;
  };
  const Case cases[] = {
      {"#W 0 5\r", WrittenTrack{0, 5}},
      {"#W 3 79\n\r", WrittenTrack{3, 79}},
      {"#W 1 0\r\n", WrittenTrack{1, 0}},
      {"#W 0 5", std::nullopt},  // no CR: cut off
      {"#W 4 5\r", std::nullopt},
      {"#W 0 80\r", std::nullopt},
      {"#W 0 005\r", std::nullopt},
      {"#W  0 5\r", std::nullopt},
      {"#W 0 5 \r", std::nullopt},
      {"#W 0\r", std::nullopt},
      {"#W 0 5 7\r", std::nullopt},
      {"#w 0 5\r", std::nullopt},
      {"#F 0 5 255 18\r", std::nullopt},
      {"     12345\r", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWrittenLine(c.text), c.want) << ::testing::PrintToString(c.text);
  }
}

// A fatal report carries drive 0-3, track 0-79, sector 0-9 or 255, and a two-digit hex result in
// either case that is not 00, ended as the written line is.
TEST(FarReportTest, FatalReports) {
  struct Case {
    std::string text;
    std::optional<FatalReport> want;
  };
  const Case cases[] = {
      {"#F 1 0 255 10\r", FatalReport{1, 0, 255, 0x10}},
      {"#F 3 79 9 0E\n\r", FatalReport{3, 79, 9, 0x0E}},
      {"#F 0 2 4 ff\r\n", FatalReport{0, 2, 4, 0xFF}},
      {"#F 4 0 255 10\r", std::nullopt},  // no drive 4
      {"#F 0 80 255 10\r", std::nullopt},
      {"#F 0 0 10 10\r", std::nullopt},  // sectors are 0-9 or 255
      {"#F 0 0 255 1\r", std::nullopt},
      {"#F 0 3 255 00\r", std::nullopt},  // a failure with the result of a good read
      {"#F 0 0 255 10", std::nullopt},  // unfinished
      {"#F 0 0 255 10 7\r", std::nullopt},
      {"#F0 0 255 10\r", std::nullopt},
      {"    204800\r", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<FatalReport> got = ParseFatalReport(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->drive, c.want->drive);
      EXPECT_EQ(got->track, c.want->track);
      EXPECT_EQ(got->sector, c.want->sector);
      EXPECT_EQ(got->code, c.want->code);
    }
  }
  // 0E has a name of its own; other results fall back to the controller's result in hex.
  EXPECT_EQ(FaultText(0x0E), "Disk fault 0E (data CRC error)");
  EXPECT_EQ(FaultText(0x08), "Disk fault 08 (controller result &08)");
}

// A recovery line has a leading space, drive, track and exactly ten code/tries pairs. A missing
// pair, a try count of 0, a pair without its slash or a non-numeric track each make it unreadable,
// as does an empty line.
TEST(FarReportTest, RecoveryLines) {
  const std::optional<RecoveryReport> good =
      ParseRecoveryLine(" 2 40 00/1 00/1 00/1 00/1 00/1 0C/5 00/2 00/1 00/1 18/5");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->drive, 2);
  EXPECT_EQ(good->track, 40);
  EXPECT_EQ(good->sectors[5].code, 0x0C);
  EXPECT_EQ(good->sectors[6].tries, 2);
  for (const char* bad : {" 2 40 00/1 00/1 00/1 00/1 00/1 0C/5 00/2 00/1 00/1",
                          " 2 40 00/1 00/1 00/1 00/1 00/1 0C/5 00/2 00/1 00/1 18/0",
                          " 2 40 00/1 00/1 00/1 00/1 00/1 0C5 00/2 00/1 00/1 18/5",
                          " 2 x 00/1 00/1 00/1 00/1 00/1 0C/5 00/2 00/1 00/1 18/5", ""}) {
    EXPECT_FALSE(ParseRecoveryLine(bad)) << bad;
  }
}

}  // namespace
}  // namespace sectorium::serial
