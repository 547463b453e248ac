// Whole discs received from and sent to the far-end simulator over a pseudo-terminal, through
// the real QSerialPort adapter, with short timeouts so that faults cost little time. A late byte
// on a loaded machine makes the PC rightly ask for a track again, so the tests check the bytes,
// the order of the tracks and that each was confirmed once, never how many requests it took.
#include "serial/transfer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <cctype>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "serial/console.h"
#include "serial/link.h"
#include "serial/qt_port.h"
#include "serial/reply.h"
#include "tests/serial/far_end.h"
#include "tests/support/files.h"

namespace sectorium::serial {
namespace {

using testing::BadSector;
using testing::FarEnd;
using testing::FarEndOptions;
using testing::FarEndStats;
using testing::Fault;
using Kind = Fault::Kind;
using test_support::ReadBytes;
using test_support::WriteBytes;

constexpr int kTrack = 2560;

// A silent far end costs first_reply_ms, so that one stays moderate; a late byte only costs a
// retry. Long enough that a loaded machine still gets every first answer in time.
constexpr Timeouts kTestTimeouts{.first_reply_ms = 5000,
                                 .next_byte_ms = 100,
                                 .length_byte_ms = 3000,
                                 .drain_ms = 300,
                                 .report_byte_ms = 5000,
                                 .report_total_ms = 30000};

struct RecordingUi : TransferUi {
  void OpenProgress(const std::string& caption, const std::string& heading) override {
    captions.push_back(caption + " / " + heading);
  }
  void ShowTrack(const std::string& text) override {
    tracks.push_back(text);
    if (on_track) on_track(text);
  }
  void ShowProgress(int percent) override { progress.push_back(percent); }
  void CloseProgress() override { ++closes; }
  void ShowMessage(const std::string& text, const std::string& title) override {
    messages.push_back(title + ": " + text);
  }
  void ShowSystemError(const std::string& text) override { messages.push_back("! " + text); }
  void UnitConfirmed(int unit) override {
    confirmed.push_back(unit);
    if (on_confirmed) on_confirmed(unit);
  }

  std::vector<std::string> captions, tracks, messages;
  int AskTrackCount(const std::string& why) override {
    questions.push_back(why);
    return track_answer;
  }

  std::vector<std::string> questions;
  int track_answer = 0;
  std::vector<int> progress, confirmed;
  int closes = 0;
  std::function<void(const std::string&)> on_track;
  std::function<void(int)> on_confirmed;
};

// A disc with a bit of everything: runs, ESC bytes, noise, blank tracks.
std::vector<uint8_t> MakeImage(size_t tracks, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> image(tracks * kTrack);
  for (size_t t = 0; t < tracks; ++t) {
    uint8_t* track = image.data() + t * kTrack;
    switch (t % 4) {
      case 0:
        for (int i = 0; i < kTrack; ++i) track[i] = static_cast<uint8_t>(random());
        break;
      case 1:
        std::fill_n(track, kTrack, static_cast<uint8_t>(t % 3 ? 0xE5 : 27));
        break;
      case 2:
        for (int i = 0; i < kTrack; ++i) track[i] = static_cast<uint8_t>((i / 7) % 3 ? 27 : i);
        break;
      default:
        break;  // blank
    }
  }
  return image;
}

// A disc whose catalogue holds $.LOADER at sector 0x05, $.ELITE at 0x15-0x16 and $.GAME at
// 0x20, over the noise of MakeImage.
std::vector<uint8_t> MakeCataloguedImage(int tracks, unsigned seed) {
  std::vector<uint8_t> image = MakeImage(tracks, seed);
  std::fill_n(image.begin(), 512, 0);
  struct File {
    const char* name;
    int start;
    int length;
  };
  const File files[] = {{"GAME", 0x20, 0x100}, {"ELITE", 0x15, 0x200}, {"LOADER", 0x05, 0x100}};
  int i = 0;
  for (const File& f : files) {
    uint8_t* name = image.data() + 8 + 8 * i;
    std::fill_n(name, 7, ' ');
    std::copy_n(f.name, std::strlen(f.name), name);
    name[7] = '$';
    uint8_t* info = image.data() + 256 + 8 + 8 * i;
    info[4] = static_cast<uint8_t>(f.length & 0xFF);
    info[5] = static_cast<uint8_t>(f.length >> 8);
    info[7] = static_cast<uint8_t>(f.start);
    ++i;
  }
  const int sectors = tracks * 10;
  image[256 + 5] = static_cast<uint8_t>(8 * i);
  image[256 + 6] = static_cast<uint8_t>(sectors >> 8);
  image[256 + 7] = static_cast<uint8_t>(sectors & 0xFF);
  return image;
}

std::vector<uint8_t> Sector(const std::vector<uint8_t>& image, int sector) {
  return {image.begin() + sector * 256, image.begin() + (sector + 1) * 256};
}

std::vector<uint8_t> MarkerSector() {
  std::vector<uint8_t> sector(256);
  for (int i = 0; i < 256; ++i) sector[i] = "BAD!"[i % 4];
  return sector;
}

// Every sector of `got` equals `want` except those listed.
void ExpectSectorsEqualExcept(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                              const std::vector<int>& except) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t s = 0; s < want.size() / 256; ++s) {
    if (std::find(except.begin(), except.end(), static_cast<int>(s)) != except.end()) continue;
    EXPECT_EQ(Sector(got, static_cast<int>(s)), Sector(want, static_cast<int>(s)))
        << "sector " << s;
  }
}

// The tracks in the order they were served or written, each retry of the same track (a repeat
// straight after itself) counted once.
std::vector<std::pair<int, int>> Tracks(const std::vector<FarEndStats::Exchange>& exchanges) {
  std::vector<std::pair<int, int>> tracks;
  for (const auto& e : exchanges) {
    const std::pair<int, int> at{e.drive, e.track};
    if (tracks.empty() || tracks.back() != at) tracks.push_back(at);
  }
  return tracks;
}

std::vector<int> Sequence(int n) {
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[i] = i;
  return v;
}

struct TraceText : TraceView {
  void AppendText(const std::string& text) override { text_ += text; }
  std::string text_;
};

class TransferTest : public ::testing::Test {
 protected:
  // A table's cases each run as a test of their own: TearDown, then SetUp again.
  void SetUp() override { dir_ = std::make_unique<test_support::ScratchDir>(); }
  void TearDown() override {
    link_.reset();
    port_.reset();
    if (far_end_) far_end_->Stop();
    dir_.reset();
  }

  FarEnd& StartFarEnd(FarEndOptions options = {}) {
    far_end_ = std::make_unique<FarEnd>(options);
    return *far_end_;
  }
  SerialLink& Link() {
    std::string error;
    EXPECT_TRUE(far_end_->Start(&error)) << error;
    port_ = std::make_unique<QtSerialPort>(far_end_->device());
    link_ = std::make_unique<SerialLink>(*port_, pump_, trace_, kTestTimeouts);
    return *link_;
  }
  std::string Path(const char* name) const { return *dir_ / name; }

  std::unique_ptr<test_support::ScratchDir> dir_;
  std::unique_ptr<FarEnd> far_end_;
  std::unique_ptr<QtSerialPort> port_;
  QtPump pump_;
  Trace trace_;
  std::unique_ptr<SerialLink> link_;
  RecordingUi ui_;
};

TEST_F(TransferTest, ReceivesSingleSides) {
  struct Case {
    int tracks;
    int drive;
    bool ack_lf_cr;
    std::string capability_line;
    FarEndAbilities abilities;
  };
  const Case cases[] = {
      {40, 2, true, "#CAPS VERIFY REPORT", {.verify = true, .report = true}},
      {80,
       0,
       false,
       FarEndOptions{}.capability_line,
       {.verify = true, .report = true, .cr_end = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tracks);
    const std::vector<uint8_t> image = MakeImage(c.tracks, c.tracks);
    StartFarEnd({.ack_lf_cr = c.ack_lf_cr, .capability_line = c.capability_line})
        .LoadSide(c.drive, image);
    ui_ = RecordingUi();
    const std::string path = Path("side.ssd");
    ASSERT_TRUE(ReceiveSsd(Link(), c.drive, path, ui_).complete())
        << ::testing::PrintToString(ui_.messages);
    EXPECT_EQ(ReadBytes(path), image);
    EXPECT_EQ(ui_.confirmed, Sequence(c.tracks)) << "every track written once, in order";
    EXPECT_EQ(ui_.captions, (std::vector<std::string>{"Receive Disc Image / Receive In Progress"}));
    EXPECT_EQ(ui_.tracks.back(), "Receiving Track " + std::to_string(c.tracks - 1) + " of Drive " +
                                     std::to_string(c.drive));
    EXPECT_EQ(ui_.progress.back(), 100);
    EXPECT_EQ(ui_.closes, 1);
    const auto commands = far_end_->stats().commands;
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], "*DISC");
    EXPECT_EQ(commands[1], "?") << "the capability probe, just before the drive command";
    EXPECT_EQ(commands[2], "*DRIVE " + std::to_string(c.drive));
    EXPECT_EQ(commands[3], "N");
    EXPECT_EQ(link_->abilities(), c.abilities);
    TearDown();
    SetUp();
  }
}

TEST_F(TransferTest, ReceivesBothSidesInterleaved) {
  const std::vector<uint8_t> image = MakeImage(160, 3);
  StartFarEnd().LoadDsd(1, image);
  const std::string path = Path("disc.dsd");
  ASSERT_TRUE(ReceiveDsd(Link(), 1, path, ui_).complete()) << ::testing::PrintToString(ui_.messages);
  EXPECT_EQ(ReadBytes(path), image);
  EXPECT_EQ(ui_.confirmed, Sequence(160)) << "every unit written once, in order";
  std::vector<std::pair<int, int>> want;
  for (int u = 0; u < 160; ++u) want.push_back({u % 2 ? 3 : 1, u / 2});
  EXPECT_EQ(Tracks(far_end_->stats().requests), want) << "side 1, side 3, track by track";
  EXPECT_NE(std::find(ui_.tracks.begin(), ui_.tracks.end(), "Receiving Track 0 of Drive 3"),
            ui_.tracks.end());
}

TEST_F(TransferTest, SendsImages) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int drive;
    bool single_side;
    std::vector<std::pair<int, int>> tracks;  // (drive, track) each unit lands on
  };
  std::vector<uint8_t> short_file = MakeImage(1, 9);
  short_file.resize(2600, 0x77);  // 40 bytes past the track: not a whole sector
  const Case cases[] = {
      {"40-track side", MakeImage(40, 5), 1, true, {}},
      {"double-sided, six units",
       MakeImage(6, 6),
       0,
       false,
       {{0, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}}},
      {"part track", short_file, 3, true, {{3, 0}, {3, 1}}},
      {"empty file", {}, 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FarEnd& far_end = StartFarEnd();
    std::vector<uint8_t> noise = MakeImage(80, 77);  // what the far end's discs held before
    for (int d = 0; d < 4; ++d) far_end.LoadSide(d, noise);
    ui_ = RecordingUi();
    const std::string path = Path("image");
    WriteBytes(path, c.file);
    ASSERT_TRUE(SendImage(Link(), c.drive, c.single_side, path, ui_).complete())
        << ::testing::PrintToString(ui_.messages);
    const int units = static_cast<int>((c.file.size() + kTrack - 1) / kTrack);
    EXPECT_EQ(ui_.confirmed, Sequence(units));
    EXPECT_EQ(ui_.captions, (std::vector<std::string>{"Send Disc Image / Send In Progress"}));
    EXPECT_EQ(ui_.closes, 1);
    const auto stats = far_end.stats();
    // A track whose CRC came late is rightly sent again, straight away.
    const auto written = Tracks(stats.writes);
    ASSERT_EQ(static_cast<int>(written.size()), units);
    for (size_t u = 0; u < c.tracks.size(); ++u) EXPECT_EQ(written[u], c.tracks[u]) << u;
    if (c.single_side) {
      std::vector<uint8_t> want = c.file;
      want.resize(units * kTrack, 0);
      if (c.file.size() == 2600) {  // the last unit is all zeros: its 40 bytes are no sector
        EXPECT_TRUE(std::all_of(want.begin() + kTrack + 40, want.end(),
                                [](uint8_t b) { return b == 0x00; }));
        std::fill(want.begin() + kTrack, want.end(), 0);
      }
      const std::vector<uint8_t> side = far_end.Side(c.drive);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), side.begin())) << "the far end's disc";
    } else {
      const std::vector<uint8_t> disc = far_end.Dsd(c.drive);
      EXPECT_TRUE(std::equal(c.file.begin(), c.file.end(), disc.begin()));
    }
    if (c.file.empty()) {
      EXPECT_EQ(stats.commands, (std::vector<std::string>{"*DISC", "?", "*DRIVE 0", "V1"}));
    }
    TearDown();
    SetUp();
  }
}

// Tracks thick with ESC bytes escape to bodies longer than 2,815 bytes, whichever end codes them.
TEST_F(TransferTest, TracksOfEscapeBytesCrossBothWays) {
  std::vector<uint8_t> image(40 * kTrack);
  for (size_t i = 0; i < image.size(); ++i) {
    const size_t track = i / kTrack;
    image[i] = track % 2 ? ((i % 2) ? 0x41 : 27) : ((i % 4 == 3) ? 0x41 : 27);
  }
  // With the old limit these tracks were retried for ever; give up instead of hanging (with
  // room for the retries a loaded machine causes).
  auto give_up_after = [this](SerialLink& link, size_t tracks) {
    ui_.on_track = [this, &link, tracks](const std::string&) {
      if (ui_.tracks.size() > 3 * tracks + 20) link.state().abort_transfer = true;
    };
  };
  TraceText text;
  trace_.Start(&text);
  StartFarEnd().LoadSide(0, image);
  SerialLink& in = Link();
  give_up_after(in, 40);
  ASSERT_TRUE(ReceiveSsd(in, 0, Path("escapes.ssd"), ui_).complete())
      << ::testing::PrintToString(ui_.messages);
  EXPECT_EQ(ReadBytes(Path("escapes.ssd")), image);
  EXPECT_EQ(ui_.confirmed, Sequence(40));
  EXPECT_NE(text.text_.find("Compressed Packet Size  3840"), std::string::npos);
  TearDown();
  SetUp();

  text.text_.clear();
  ui_ = RecordingUi();
  FarEnd& far_end = StartFarEnd();
  const std::string path = Path("escapes.ssd");
  image.resize(4 * kTrack);
  WriteBytes(path, image);
  SerialLink& out = Link();
  give_up_after(out, 4);
  ASSERT_TRUE(SendImage(out, 0, true, path, ui_).complete())
      << ::testing::PrintToString(ui_.messages);
  EXPECT_EQ(ui_.confirmed, Sequence(4));
  const std::vector<uint8_t> side = far_end.Side(0);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), side.begin()));
  EXPECT_NE(text.text_.find("Compressed Packet Size  4480"), std::string::npos);
}

// The far ends a PC meets: this release's, which ends its replies at their CR; the release
// before, which announced no CREND; and one that knows only the plain protocol.
struct FarEndKind {
  const char* name;
  FarEndOptions options;
};
std::vector<FarEndKind> FarEndKinds() {
  return {{"the program's own far end", {}},
          {"a far end of the release before", {.capability_line = "#CAPS VERIFY REPORT"}},
          {"a far end of the plain protocol", {.parts_only = true}}};
}

// Whatever the far end announced (the program's own far end, whose replies end at their CR; one
// that still wants the silence after each; one that knows only the plain protocol and never
// hears of "V" or "#" lines from this side), line faults cost a retry each and never a wrong
// or missing track.
TEST_F(TransferTest, ReceiveRecoversFromEveryFaultWithoutWritingATrackTwice) {
  for (const FarEndKind& kind : FarEndKinds()) {
    SCOPED_TRACE(kind.name);
    const bool parts_only = kind.options.parts_only;
    const std::vector<uint8_t> image = MakeImage(40, 11);
    FarEnd& far_end = StartFarEnd(kind.options);
    far_end.LoadSide(0, image);
    const std::pair<Kind, int> faults[] = {
        {Kind::kDropPacketByte, 2},     {Kind::kCorruptPacketByte, 4},
        {Kind::kWrongCrc, 6},           {Kind::kSilence, 8},
        {Kind::kCutPacket, 10},         {Kind::kCorruptReply, 12},
        {Kind::kCorruptPacketByte, 13}, {Kind::kLoseTrackLine, 15},
    };
    for (const auto& [kind, track] : faults) far_end.AddFault({kind, 'G', track});
    TraceText text;
    trace_.Start(&text);
    ui_ = RecordingUi();
    const std::string path = Path("faults.ssd");
    ASSERT_TRUE(ReceiveSsd(Link(), 0, path, ui_).complete())
        << ::testing::PrintToString(ui_.messages);
    EXPECT_EQ(ReadBytes(path), image);
    EXPECT_EQ(ui_.confirmed, Sequence(40));
    std::vector<int> asked(40, 0);
    const std::vector<std::string> commands = far_end.stats().commands;
    for (const std::string& command : commands) {
      // A request whose track line was lost took the next line ("*DRIVE 0") for it.
      if (command.starts_with("G0 ") && std::isdigit(static_cast<unsigned char>(command[3]))) {
        ++asked[std::stoi(command.substr(3))];
      }
      EXPECT_FALSE(command.starts_with("V")) << "receiving never needs verification set";
    }
    EXPECT_NE(std::find(commands.begin(), commands.end(), "G0 *DRIVE 0"), commands.end());
    for (int t = 0; t < 40; ++t) {
      // (The request that lost its track line is counted above as "G0 *DRIVE 0".)
      const bool faulted = std::any_of(std::begin(faults), std::end(faults), [t](const auto& f) {
        return f.second == t && f.first != Kind::kLoseTrackLine;
      });
      // A faulted track is asked for again; a busy machine may cause a retry of its own.
      EXPECT_GE(asked[t], faulted ? 2 : 1) << "track " << t;
    }
    EXPECT_EQ(link_->abilities().report, !parts_only);
    for (const char* note :
         {"Reading Track 6 of Drive 0", "Mismatch in CRC", "Timeout waiting for response",
          "Waiting for Track CRC", "Received Track CRC of  ", "My CRC =  ",
          "Compressed Packet Size  ", "TX: 0000 : 2A 44 49 53 43 0D", "In step again",
          "TX: 0000 : 2A 44 52 49 56 45 20 30 0D", "cannot report CTS and DSR; counting them as held"}) {
      EXPECT_NE(text.text_.find(note), std::string::npos) << note;
    }
    trace_.Stop();
    TearDown();
    SetUp();
  }
}

TEST_F(TransferTest, SendRecoversFromEveryFault) {
  for (const FarEndKind& kind : FarEndKinds()) {
    SCOPED_TRACE(kind.name);
    const bool parts_only = kind.options.parts_only;
    const std::vector<uint8_t> image = MakeImage(8, 12);
    FarEnd& far_end = StartFarEnd(kind.options);
    const std::pair<Kind, int> faults[] = {
        {Kind::kSilence, 1},          {Kind::kCorruptReply, 2},
        {Kind::kDropIncomingByte, 3}, {Kind::kCorruptIncomingByte, 4},
        {Kind::kWrongCrc, 5},
    };
    for (const auto& [kind, track] : faults) far_end.AddFault({kind, 'g', track});
    TraceText text;
    trace_.Start(&text);
    ui_ = RecordingUi();
    const std::string path = Path("image.ssd");
    WriteBytes(path, image);
    const TransferResult result = SendImage(Link(), 0, true, path, ui_);
    ASSERT_TRUE(result.complete()) << ::testing::PrintToString(ui_.messages);
    EXPECT_EQ(ui_.confirmed, Sequence(8));
    const std::vector<uint8_t> side = far_end.Side(0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), side.begin()));
    // After each exchange that got no answer: no acknowledgement (twice), no CRC.
    size_t cancels = 0;
    for (size_t at = 0; (at = text.text_.find("TX: 0000 : 1B 02 ", at)) != std::string::npos;
         ++at) {
      ++cancels;
    }
    EXPECT_GE(cancels, 3u);
    EXPECT_NE(text.text_.find("Received no reply for disc 0 track 1 from BBC"), std::string::npos);
    EXPECT_NE(text.text_.find("Sending Track 7 of Drive 0"), std::string::npos);
    EXPECT_NE(text.text_.find("Mismatch in CRC"), std::string::npos);
    const std::vector<std::string> commands = far_end.stats().commands;
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "V1"), parts_only ? 0 : 1)
        << "verification is asked of a far end that announced it, and only of that one";
    EXPECT_EQ(result.notes, parts_only ? std::vector<std::string>{kNoVerifyNote}
                                       : std::vector<std::string>{});
    trace_.Stop();
    TearDown();
    SetUp();
  }
}

TEST_F(TransferTest, AbortKeepsThePartialImagePaddedToItsSize) {
  struct Case {
    const char* name;
    int abort_after;  // confirmed units; -1: while the first track is on its way
    size_t received;
  };
  const std::vector<uint8_t> image = MakeImage(40, 4);
  for (const Case& c :
       {Case{"during the first track", -1, 0}, Case{"after three tracks", 2, 3 * kTrack}}) {
    SCOPED_TRACE(c.name);
    StartFarEnd().LoadSide(0, image);
    ui_ = RecordingUi();
    SerialLink& link = Link();
    // As the progress window's Abort button: sets the flag, which the loop sees next track.
    if (c.abort_after < 0) {
      ui_.on_track = [&](const std::string&) { link.state().abort_transfer = true; };
    } else {
      ui_.on_confirmed = [&](int unit) {
        if (unit == c.abort_after) link.state().abort_transfer = true;
      };
    }
    const std::string path = Path("partial.ssd");
    const TransferResult result = ReceiveSsd(link, 0, path, ui_);
    EXPECT_EQ(result.outcome, TransferResult::Outcome::kAborted);
    const std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_EQ(file.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + c.received, file.begin()));
    EXPECT_EQ(std::string(file.begin() + c.received, file.begin() + c.received + 8), "BAD!BAD!");
    EXPECT_EQ(std::string(file.end() - 4, file.end()), "BAD!");
    EXPECT_NE(result.report.Text().find("Not received: drive 0 tracks " +
                                        std::to_string(c.received / kTrack) + "-39"),
              std::string::npos)
        << result.report.Text();
    EXPECT_EQ(ui_.closes, 1);
    TearDown();
    SetUp();
  }
}

// With QUEUE the far end holds track 2 when the abort comes: the cancel makes it forget it.
TEST_F(TransferTest, AbortWhileSendingCancelsTheExchange) {
  for (const bool queue : {false, true}) {
    SCOPED_TRACE(queue ? "queued" : "today's exchange");
    FarEnd& far_end = StartFarEnd({.queue = queue});
    SerialLink& link = Link();
    ui_ = RecordingUi();
    // A retry on a loaded machine may send a cancel of its own before the abort.
    int cancels_before = -1;
    ui_.on_confirmed = [&](int unit) {
      if (unit != 1) return;
      link.state().abort_transfer = true;
      cancels_before = far_end.stats().cancels;
    };
    const std::string path = Path("image.ssd");
    WriteBytes(path, MakeImage(10, 1));
    EXPECT_FALSE(SendImage(link, 0, true, path, ui_).complete());
    EXPECT_EQ(ui_.confirmed, (std::vector<int>{0, 1}));
    EXPECT_FALSE(link.state().abort_transfer) << "cleared so that the cancel could go out";
    ASSERT_GE(cancels_before, 0);
    for (int i = 0; i < 2000 && far_end.stats().cancels == cancels_before; ++i) {
      QThread::msleep(5);
    }
    EXPECT_EQ(far_end.stats().cancels, cancels_before + 1);
    EXPECT_EQ(Tracks(far_end.stats().writes), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
    if (queue) {
      // Asked to write what it held, it has nothing: the answer to "j" with an empty queue.
      EXPECT_TRUE(IsAcknowledgement(link.SendCommand("j\r", true, ReplyEnd::kLine)));
      EXPECT_EQ(Tracks(far_end.stats().writes),
                (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
    }
    TearDown();
    SetUp();
  }
}

TEST_F(TransferTest, RefusalsBeforeTheFirstTrack) {
  struct Case {
    const char* name;
    FarEndOptions options;
    bool send;
    std::string message;
  };
  const Case cases[] = {
      {"*DISC refused", {.refuse_disc = true}, false, "GetDisc Error: Problems changing to DFS"},
      {"*DRIVE refused", {.refuse_drive = true}, false, "GetDisc Error: Problems setting drive 1"},
      {"no size",
       {.silent_size = true},
       false,
       "GetDisc Error: Problems reading size of disc in drive 1: the BBC did not answer"},
      {"odd size",
       {.size_reply = "     51200\r"},
       false,
       "GetDisc Error: Unknown Disc Size: the catalogue of drive 1 gives 51200 bytes"},
      {"a report from a far end that announced none",
       {.size_reply = "#F 1 0 1 0E\r", .parts_only = true},
       false,
       "GetDisc Error: Problems reading size of disc in drive 1: the BBC answered \"#F 1 0 1 "
       "0E\""},
      {"*DRIVE refused when sending",
       {.refuse_drive = true},
       true,
       "GetDisc Error: Problems setting drive 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartFarEnd(c.options);
    ui_ = RecordingUi();
    const std::string path = Path("out.ssd");
    if (c.send) {
      WriteBytes(path, MakeImage(2, 1));
      EXPECT_FALSE(SendImage(Link(), 1, true, path, ui_).complete());
    } else {
      EXPECT_FALSE(ReceiveSsd(Link(), 1, path, ui_).complete());
      EXPECT_FALSE(std::filesystem::exists(path)) << "no file before the size is known";
    }
    EXPECT_EQ(ui_.messages, (std::vector<std::string>{c.message}));
    EXPECT_TRUE(ui_.captions.empty());
    TearDown();
    SetUp();
  }
}

TEST_F(TransferTest, APortThatWillNotOpenAndAFileThatWillNot) {
  QtSerialPort port("/dev/sectorium-no-such-port");
  SerialLink link(port, pump_, trace_, kTestTimeouts);
  EXPECT_FALSE(ReceiveDsd(link, 0, Path("x.dsd"), ui_).complete());
  EXPECT_EQ(ui_.messages, (std::vector<std::string>{"GetDisc Error: Problems changing to DFS"}));

  StartFarEnd();
  ui_ = RecordingUi();
  EXPECT_FALSE(SendImage(Link(), 0, true, Path("missing.ssd"), ui_).complete());
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0], "! " + Path("missing.ssd") + ": No such file or directory");
  ui_ = RecordingUi();
  EXPECT_FALSE(ReceiveSsd(*link_, 0, Path("no/such/folder/x.ssd"), ui_).complete());
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_TRUE(ui_.messages[0].starts_with("! ")) << ui_.messages[0];
  // A full disc stops the receive at the first track instead of passing for success.
  ui_ = RecordingUi();
  EXPECT_FALSE(ReceiveSsd(*link_, 0, "/dev/full", ui_).complete());
  EXPECT_EQ(ui_.messages, (std::vector<std::string>{"! /dev/full: No space left on device"}));
  EXPECT_TRUE(ui_.confirmed.empty());
  EXPECT_EQ(ui_.closes, 1);
}

TEST_F(TransferTest, ReceivingOverALongerFileLeavesExactlyTheImage) {
  const std::vector<uint8_t> image = MakeImage(40, 8);
  StartFarEnd().LoadSide(0, image);
  const std::string path = Path("old.ssd");
  WriteBytes(path, MakeImage(80, 2));
  ASSERT_TRUE(ReceiveSsd(Link(), 0, path, ui_).complete());
  EXPECT_EQ(ReadBytes(path), image);
}

// Once the far end has announced CREND, no reply of known form waits out the silence after
// it. Here that silence is a minute from the size query and the verification command on (the
// "*" commands before them still wait it out), so a single such wait would take the minute.
TEST_F(TransferTest, RepliesOfKnownFormEndAtTheirCr) {
  constexpr int kSilenceMs = 60000;
  struct LongSilenceAfterSelection : TraceView {
    void AppendText(const std::string& text) override {
      const size_t at = text.find("TX: 0000 : ");
      if (link == nullptr || at == std::string::npos) return;
      const std::string first = text.substr(at + 11, 2);  // "*" and "?" select the drive
      Timeouts timeouts = kTestTimeouts;
      if (first != "2A" && first != "3F") timeouts.next_byte_ms = kSilenceMs;
      link->set_timeouts(timeouts);
    }
    SerialLink* link = nullptr;
  } hook;
  FarEnd& far_end = StartFarEnd({.ack_lf_cr = true});
  const std::vector<uint8_t> disc = MakeImage(40, 31);
  far_end.LoadSide(0, disc);
  SerialLink& link = Link();
  hook.link = &link;
  trace_.Start(&hook);
  QElapsedTimer clock;
  clock.start();

  ASSERT_TRUE(ReceiveSsd(link, 0, Path("in.ssd"), ui_).complete())
      << ::testing::PrintToString(ui_.messages);
  EXPECT_TRUE(link.abilities().cr_end);
  EXPECT_EQ(link.timeouts().next_byte_ms, kSilenceMs);
  EXPECT_EQ(ReadBytes(Path("in.ssd")), disc);
  EXPECT_EQ(ui_.confirmed, Sequence(40));

  ui_ = RecordingUi();
  const std::vector<uint8_t> image = MakeImage(3, 32);
  WriteBytes(Path("out.ssd"), image);
  ASSERT_TRUE(SendImage(link, 1, true, Path("out.ssd"), ui_).complete())
      << ::testing::PrintToString(ui_.messages);
  EXPECT_EQ(ui_.confirmed, Sequence(3));
  const std::vector<uint8_t> side = far_end.Side(1);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), side.begin()));
  const std::vector<std::string> commands = far_end.stats().commands;
  EXPECT_NE(std::find(commands.begin(), commands.end(), "V1"), commands.end());
  EXPECT_LT(clock.elapsed(), kSilenceMs) << "a reply waited out the silence";
  trace_.Stop();
}

TEST_F(TransferTest, OneTrackAtTheRealPaceWithTheRealTimeouts) {
  StartFarEnd({.bytes_per_second = 1920, .packet_gap_ms = 500});
  SerialLink& link = Link();
  link.set_timeouts(Timeouts{});
  const std::string path = Path("one.ssd");
  WriteBytes(path, MakeImage(1, 21));
  ASSERT_TRUE(SendImage(link, 0, true, path, ui_).complete());
  EXPECT_EQ(ui_.confirmed, (std::vector<int>{0}));
}

// The letters of the track commands a send used ("g", or "h" and "j"), in order of first use.
std::string TrackCommandLetters(const std::vector<std::string>& commands) {
  std::string letters;
  for (const std::string& command : commands) {
    const char c = command.empty() ? 0 : command[0];
    if ((c == 'g' || c == 'h' || c == 'j') && letters.find(c) == std::string::npos) {
      letters += c;
    }
  }
  return letters;
}

// A far end that announced QUEUE takes each packet while it writes the track before; one that
// announced less is sent exactly today's "g" exchange. Either way every track lands once, in
// order, and a unit is confirmed only once the far end said it was written.
TEST_F(TransferTest, QueuedSendsOnlyWhereAnnounced) {
  struct Case {
    const char* name;
    FarEndOptions options;
    int units;
    int drive;
    bool single_side;
    std::string letters;
  };
  const Case cases[] = {
      {"QUEUE, a single side", {.queue = true}, 40, 1, true, "hj"},
      {"QUEUE, both sides", {.queue = true}, 12, 0, false, "hj"},
      {"today's far end", {}, 5, 0, true, "g"},
      // Its two answers to one packet could not be told apart without their CRs.
      {"QUEUE without CREND",
       {.capability_line = "#CAPS VERIFY REPORT", .queue = true},
       5,
       0,
       true,
       "g"},
      {"the plain protocol", {.parts_only = true, .queue = true}, 5, 2, true, "g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FarEnd& far_end = StartFarEnd(c.options);
    const std::vector<uint8_t> noise = MakeImage(80, 77);  // what the far end's discs held before
    for (int d = 0; d < 4; ++d) far_end.LoadSide(d, noise);
    ui_ = RecordingUi();
    TraceText text;
    trace_.Start(&text);
    const std::vector<uint8_t> image = MakeImage(c.units, c.units);
    const std::string path = Path("image");
    WriteBytes(path, image);
    ASSERT_TRUE(SendImage(Link(), c.drive, c.single_side, path, ui_).complete())
        << ::testing::PrintToString(ui_.messages);
    EXPECT_EQ(ui_.confirmed, Sequence(c.units));
    const FarEndStats stats = far_end.stats();
    std::vector<std::pair<int, int>> want;
    for (int u = 0; u < c.units; ++u) {
      const TrackAddress at = UnitAddress(c.drive, !c.single_side, u);
      want.push_back({at.drive, at.track});
    }
    // A track written again straight after itself is a retry on a busy machine, and harmless.
    EXPECT_EQ(Tracks(stats.writes), want);
    const std::vector<uint8_t> disc = c.single_side ? far_end.Side(c.drive) : far_end.Dsd(c.drive);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), disc.begin())) << "the far end's disc";
    EXPECT_EQ(TrackCommandLetters(stats.commands), c.letters);
    if (c.letters == "hj") {
      EXPECT_EQ(stats.commands.back(), "j") << "the last track is written on its own";
      ASSERT_FALSE(stats.requests.empty());
      const FarEndStats::Exchange last = stats.requests.back();
      EXPECT_EQ(std::make_pair(last.drive, last.track), want.back());
      EXPECT_NE(text.text_.find("Waiting for Track 0 of Drive " + std::to_string(c.drive) +
                                " to be written"),
                std::string::npos);
      EXPECT_NE(text.text_.find("Sending Track 1 of Drive " + std::to_string(c.drive)),
                std::string::npos);
    } else {
      EXPECT_EQ(text.text_.find("to be written"), std::string::npos);
    }
    trace_.Stop();
    TearDown();
    SetUp();
  }
}

// The cancel after each fault also makes the far end forget the track it holds; the send goes
// on from the first track not yet written, and the disc still ends up exactly the image.
TEST_F(TransferTest, AQueuedSendRecoversFromLineFaults) {
  const std::vector<uint8_t> image = MakeImage(10, 13);
  FarEnd& far_end = StartFarEnd({.queue = true});
  far_end.LoadSide(0, MakeImage(80, 78));
  const Fault faults[] = {
      {Kind::kSilence, 'h', 1},              // no acknowledgement, a track queued
      {Kind::kCorruptReply, 'h', 2},         // a damaged acknowledgement
      {Kind::kDropIncomingByte, 'h', 3},     // a short packet: its CRC comes back inverted
      {Kind::kCorruptIncomingByte, 'h', 4},  // a damaged packet, taken as whole
      {Kind::kWrongCrc, 'h', 5},             // a good packet, its CRC line damaged
      {Kind::kCorruptReply, 'W', 6},         // track 6 written, its "#W" line damaged
      {Kind::kWrongWrittenTrack, 'W', 7},    // track 7 written, its "#W" naming track 8
      {Kind::kSilence, 'j', -1},             // the last track's "j" unanswered
  };
  for (const Fault& fault : faults) far_end.AddFault(fault);
  TraceText text;
  trace_.Start(&text);
  const std::string path = Path("image.ssd");
  WriteBytes(path, image);
  const TransferResult result = SendImage(Link(), 0, true, path, ui_);
  ASSERT_TRUE(result.complete()) << ::testing::PrintToString(ui_.messages);
  EXPECT_EQ(ui_.confirmed, Sequence(10));
  const std::vector<uint8_t> side = far_end.Side(0);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), side.begin()));
  const FarEndStats stats = far_end.stats();
  std::vector<std::pair<int, int>> want;
  for (int t = 0; t < 10; ++t) want.push_back({0, t});
  EXPECT_EQ(Tracks(stats.writes), want);
  EXPECT_GE(stats.cancels, 8) << "one cancel for each fault at least";
  EXPECT_EQ(TrackCommandLetters(stats.commands), "hj");
  for (const char* note : {"Received no reply for disc 0 track 1 from BBC", "Mismatch in CRC",
                           "Not a write result", "The result is for another track",
                           "Waiting for Track 9 of Drive 0 to be written",
                           "Track 9 of Drive 0 written"}) {
    EXPECT_NE(text.text_.find(note), std::string::npos) << note;
  }
  trace_.Stop();
}

class RescueTest : public TransferTest {
 protected:
  // After every failure the link must still serve the next command cleanly.
  void ExpectNextCommandClean() {
    struct Output : ConsoleUi {
      void AppendOutput(const std::string& text) override { output += text; }
      void ShowMessage(const std::string& text, const std::string&) override { output += text; }
      std::string output;
    } ui;
    Console console(*link_, ui);
    console.set_burst_wait_ms(300);
    const ConsoleResult result = console.RunCommand("CAT");
    EXPECT_EQ(result.outcome, ConsoleResult::Outcome::kDone);
    EXPECT_EQ(ui.output, "Did CAT\n");
  }
};

TEST_F(RescueTest, ReceivingAFailingDisc) {
  struct Case {
    const char* name;
    std::vector<BadSector> bad;
    TransferResult::Outcome outcome;
    std::vector<int> damaged;  // sectors that differ from the disc: 0E keeps bytes, else marker
    std::vector<std::string> report;
  };
  using O = TransferResult::Outcome;
  const Case cases[] = {
      {"bad sectors in a file",
       {{0, 2, 1, 0x0E, -1}, {0, 2, 2, 0x18, -1}},
       O::kCompleteWithUnreadable,
       {0x15, 0x16},
       {"Unreadable sectors: 2",
        "drive 0 track 2 sector 1 (sector 0x15): Disk fault 0E (data CRC error) after 5 tries; "
        "the bytes the drive delivered are kept",
        "drive 0 track 2 sector 2 (sector 0x16): Disk fault 18 (sector not found) after 5 tries; "
        "filled with \"BAD!\"",
        "Files on drive 0:", "  $.ELITE: sectors 0x15-0x16 unreadable"}},
      {"a bad sector on track 0 outside the catalogue",
       {{0, 0, 5, 0x0C, -1}},
       O::kCompleteWithUnreadable,
       {0x05},
       {"Disk fault 0C (ID CRC error)", "  $.LOADER: sector 0x05 unreadable"}},
      {"a sector that fails twice, then reads",
       {{0, 3, 2, 0x0E, 2}},
       O::kComplete,
       {},
       {"Read only after retries: 1", "drive 0 track 3 sector 2 (sector 0x20): read at try 2",
        "  $.GAME: sector 0x20 read only after retries"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> image = MakeCataloguedImage(40, 31);
    FarEnd& far_end = StartFarEnd();
    far_end.LoadSide(0, image);
    for (const BadSector& bad : c.bad) far_end.AddBadSector(bad);
    ui_ = RecordingUi();
    const std::string path = Path("rescued.ssd");
    const TransferResult result = ReceiveSsd(Link(), 0, path, ui_);
    EXPECT_EQ(result.outcome, c.outcome) << ::testing::PrintToString(ui_.messages);
    EXPECT_TRUE(ui_.messages.empty()) << ::testing::PrintToString(ui_.messages);
    const std::vector<uint8_t> file = ReadBytes(path);
    ExpectSectorsEqualExcept(file, image, c.damaged);
    for (size_t i = 0; i < c.bad.size() && i < c.damaged.size(); ++i) {
      std::vector<uint8_t> want = Sector(image, c.damaged[i]);
      if (c.bad[i].code == 0x0E) {
        want[0] ^= 0xFF;  // as the drive delivered it
      } else {
        want = MarkerSector();
      }
      EXPECT_EQ(Sector(file, c.damaged[i]), want) << "sector " << c.damaged[i];
    }
    const std::string text = result.report.Text();
    for (const std::string& line : c.report) {
      EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    }
    EXPECT_EQ(ui_.confirmed, Sequence(40));
    ExpectNextCommandClean();
    TearDown();
    SetUp();
  }
}

TEST_F(RescueTest, AnUnreadableCatalogueAsksForTheTrackCount) {
  for (int answer : {80, 0}) {
    SCOPED_TRACE(answer);
    const std::vector<uint8_t> image = MakeCataloguedImage(80, 5);
    FarEnd& far_end = StartFarEnd();
    far_end.LoadSide(1, image);
    far_end.AddBadSector({1, 0, 1, 0x0E, -1});
    ui_ = RecordingUi();
    ui_.track_answer = answer;
    const std::string path = Path("nocat.ssd");
    const TransferResult result = ReceiveSsd(Link(), 1, path, ui_);
    const std::string why =
        "The catalogue of drive 1 cannot be read (track 0 sector 1: Disk fault 0E (data CRC "
        "error)), so the size of the disc is unknown";
    EXPECT_EQ(ui_.questions, std::vector<std::string>{why});
    if (answer == 80) {
      EXPECT_EQ(result.outcome, TransferResult::Outcome::kCompleteWithUnreadable);
      ExpectSectorsEqualExcept(ReadBytes(path), image, {1});
      EXPECT_NE(
          result.report.Text().find(
              "The catalogue of drive 1 could not be read, so the files there cannot be named"),
          std::string::npos)
          << result.report.Text();
    } else {
      EXPECT_EQ(result.outcome, TransferResult::Outcome::kFailed);
      EXPECT_EQ(ui_.messages, std::vector<std::string>{"GetDisc Error: " + why});
      EXPECT_FALSE(std::filesystem::exists(path));
    }
    ExpectNextCommandClean();
    TearDown();
    SetUp();
  }
}

TEST_F(RescueTest, AnEmptyDriveEndsAtOnce) {
  for (bool dsd : {false, true}) {
    SCOPED_TRACE(dsd);
    FarEndOptions options;
    options.not_ready[1] = true;
    StartFarEnd(options);
    ui_ = RecordingUi();
    const std::string path = Path("empty.img");
    QElapsedTimer timer;
    timer.start();
    const TransferResult result =
        dsd ? ReceiveDsd(Link(), 1, path, ui_) : ReceiveSsd(Link(), 1, path, ui_);
    EXPECT_EQ(result.outcome, TransferResult::Outcome::kFailed);
    EXPECT_EQ(ui_.messages, std::vector<std::string>{
                                "GetDisc Error: No disc in drive 1 (or the drive is not ready)"});
    EXPECT_LT(timer.elapsed(), 10000) << "no waiting for a disc";
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing received, nothing kept";
    ExpectNextCommandClean();
    TearDown();
    SetUp();
  }
}

TEST_F(RescueTest, EveryRetryHasALimit) {
  struct Case {
    Fault fault;
    std::string trouble;
  };
  const Case cases[] = {
      {{Kind::kSilence, 'G', 3, 99}, "the BBC stopped answering"},
      {{Kind::kCorruptPacketByte, 'G', 3, 99}, "the track kept arriving damaged"},
      {{Kind::kWrongCrc, 'G', 3, 99}, "the CRC kept failing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trouble);
    const std::vector<uint8_t> image = MakeImage(40, 2);
    FarEnd& far_end = StartFarEnd();
    far_end.LoadSide(0, image);
    far_end.AddFault(c.fault);
    ui_ = RecordingUi();
    const std::string path = Path("limit.ssd");
    const TransferResult result = ReceiveSsd(Link(), 0, path, ui_);
    EXPECT_EQ(result.outcome, TransferResult::Outcome::kFailed);
    EXPECT_EQ(ui_.messages,
              std::vector<std::string>{"GetDisc Error: Drive 0 track 3: " + c.trouble +
                                       " (5 attempts). The image keeps what was received, "
                                       "padded to its full size: " +
                                       path});
    int asked = 0;
    for (const std::string& command : far_end.stats().commands) asked += command == "G0 3";
    EXPECT_EQ(asked, kTrackAttempts);
    const std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_EQ(file.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 3 * kTrack, file.begin()));
    for (int s = 30; s < 400; ++s) EXPECT_EQ(Sector(file, s), MarkerSector()) << s;
    EXPECT_NE(result.report.Text().find("Not received: drive 0 tracks 3-39"), std::string::npos);
    ExpectNextCommandClean();
    TearDown();
    SetUp();
  }
}

TEST_F(RescueTest, ARecoveryThatStopsComingIsGivenUp) {
  FarEnd& far_end = StartFarEnd();
  far_end.LoadSide(0, MakeImage(40, 3));
  far_end.AddBadSector({0, 1, 4, 0x0E, -1});
  far_end.AddFault({Kind::kSilentRecovery, 'G', 1, 99});
  const TransferResult result = ReceiveSsd(Link(), 0, Path("stall.ssd"), ui_);
  EXPECT_EQ(result.outcome, TransferResult::Outcome::kFailed);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_TRUE(
      ui_.messages[0].starts_with("GetDisc Error: Drive 0 track 1: the BBC stopped "
                                  "answering while reading the track sector by sector"))
      << ui_.messages[0];
  ExpectNextCommandClean();
}

TEST_F(RescueTest, SendingToADiscThatFails) {
  struct Case {
    const char* name;
    FarEndOptions options;
    Fault fault;
    std::string message;
    int failing_track;
    size_t packets_taken;  // whole packets the far end took, the failing track's included
    int handshakes;        // "g" commands for the failing track
  };
  FarEndOptions protect;
  protect.write_protected = true;
  FarEndOptions empty;
  empty.not_ready[0] = true;
  const Fault none{Kind::kSilence, 'x', -1, 0};
  const Case cases[] = {
      {"write-protected", protect, none, "The disc in drive 0 is write-protected", 0, 0, 1},
      {"empty drive", empty, none, "No disc in drive 0 (or the drive is not ready)", 0, 0, 1},
      {"a failed write",
       {},
       {Kind::kWriteFails, 'g', 2, 1, 0x18},
       "Writing track 2 of drive 0 failed: Disk fault 18 (sector not found)",
       2,
       3,
       1},
      {"a track that reads back differently",
       {},
       {Kind::kVerifyMismatch, 'g', 1, 1},
       "Drive 0 track 1 sector 3: what was read back after writing differs from what was sent",
       1,
       2,
       1},
      {"no acknowledgement",
       {},
       {Kind::kSilence, 'g', 1, 99},
       "Drive 0 track 1: the BBC stopped answering (5 attempts)",
       1,
       1,
       kTrackAttempts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FarEnd& far_end = StartFarEnd(c.options);
    far_end.AddFault(c.fault);
    ui_ = RecordingUi();
    const std::string path = Path("out.ssd");
    WriteBytes(path, MakeImage(4, 8));
    const TransferResult result = SendImage(Link(), 0, true, path, ui_);
    EXPECT_EQ(result.outcome, TransferResult::Outcome::kFailed);
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"GetDisc Error: " + c.message});
    EXPECT_EQ(ui_.closes, 1);
    const testing::FarEndStats stats = far_end.stats();
    EXPECT_EQ(stats.writes_tried.size(), c.packets_taken);
    const std::string failing = "g0 " + std::to_string(c.failing_track);
    EXPECT_EQ(std::count(stats.commands.begin(), stats.commands.end(), failing), c.handshakes);
    ExpectNextCommandClean();
    TearDown();
    SetUp();
  }
}

TEST_F(RescueTest, VerificationIsSetOnlyWhereTheFarEndAnnouncedIt) {
  struct Case {
    bool verify;
    bool parts_only;
    const char* third;  // the command after "*DRIVE"
    TransferResult::Outcome outcome;
  };
  using O = TransferResult::Outcome;
  const Case cases[] = {
      {true, false, "V1", O::kFailed},
      {false, false, "V0", O::kComplete},
      {true, true, "g2 0", O::kComplete},  // it cannot verify, and is not asked to
      {false, true, "g2 0", O::kComplete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.verify ? "verify" : "no verify") +
                 (c.parts_only ? ", plain protocol" : ""));
    FarEnd& far_end = StartFarEnd({.parts_only = c.parts_only});
    far_end.AddFault({Kind::kVerifyMismatch, 'g', 0, 1});
    ui_ = RecordingUi();
    const std::string path = Path("out.ssd");
    WriteBytes(path, MakeImage(2, 8));
    const TransferResult result = SendImage(Link(), 2, true, path, ui_, {.verify = c.verify});
    EXPECT_EQ(result.outcome, c.outcome) << ::testing::PrintToString(ui_.messages);
    const std::vector<std::string> commands = far_end.stats().commands;
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[3], c.third);
    EXPECT_EQ(result.notes.size(), c.verify && c.parts_only ? 1u : 0u);
    TearDown();
    SetUp();
  }
}

// A queued track's failed write is answered in its "#W" slot, after the next track's packet
// (or after "j" for the last); the send ends there with today's message, the tracks before it
// written and confirmed.
TEST_F(RescueTest, AQueuedWriteThatFailsEndsTheSendAsToday) {
  struct Case {
    const char* name;
    FarEndOptions options;
    Fault fault;
    int failing_track;
    std::string message;
  };
  FarEndOptions protect;
  protect.write_protected = true;
  const Fault none{Kind::kSilence, 'x', -1, 0};
  const Case cases[] = {
      {"a failed write in the middle",
       {},
       {Kind::kWriteFails, 'g', 2, 1, 0x18},
       2,
       "Writing track 2 of drive 0 failed: Disk fault 18 (sector not found)"},
      {"a middle track that reads back differently",
       {},
       {Kind::kVerifyMismatch, 'g', 1, 1},
       1,
       "Drive 0 track 1 sector 3: what was read back after writing differs from what was sent"},
      {"a failed write of the last track",
       {},
       {Kind::kWriteFails, 'g', 3, 1, 0x0C},
       3,
       "Writing track 3 of drive 0 failed: Disk fault 0C (ID CRC error)"},
      {"write-protected", protect, none, 0, "The disc in drive 0 is write-protected"},
  };
  const std::vector<uint8_t> image = MakeImage(4, 8);
  for (const Case& c : cases) {
    for (const bool queue : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (queue ? ", queued" : ", today's exchange"));
      FarEndOptions options = c.options;
      options.queue = queue;
      FarEnd& far_end = StartFarEnd(options);
      const std::vector<uint8_t> before = MakeImage(80, 79);
      far_end.LoadSide(0, before);
      far_end.AddFault(c.fault);
      ui_ = RecordingUi();
      const std::string path = Path("out.ssd");
      WriteBytes(path, image);
      const TransferResult result = SendImage(Link(), 0, true, path, ui_);
      EXPECT_EQ(result.outcome, TransferResult::Outcome::kFailed);
      EXPECT_EQ(ui_.messages, std::vector<std::string>{"GetDisc Error: " + c.message});
      EXPECT_EQ(ui_.confirmed, Sequence(c.failing_track));
      EXPECT_EQ(ui_.closes, 1);
      const std::vector<uint8_t> side = far_end.Side(0);
      const size_t good = static_cast<size_t>(c.failing_track) * kTrack;
      EXPECT_TRUE(std::equal(image.begin(), image.begin() + good, side.begin()))
          << "the tracks before it written";
      EXPECT_TRUE(std::equal(before.begin() + good + kTrack, before.end(),
                             side.begin() + good + kTrack))
          << "nothing after it touched";
      const FarEndStats stats = far_end.stats();
      if (queue && c.failing_track > 0) {
        // The report came in the slot of the track's write: after the next packet, or after
        // "j" for the last track.
        ASSERT_FALSE(stats.requests.empty());
        const FarEndStats::Exchange last = stats.requests.back();
        const bool is_last = c.failing_track == 3;
        EXPECT_EQ(last.command, is_last ? 'j' : 'h');
        EXPECT_EQ(last.track, is_last ? 3 : c.failing_track + 1);
      }
      EXPECT_EQ(TrackCommandLetters(stats.commands).find(queue ? 'g' : 'h'), std::string::npos);
      ExpectNextCommandClean();
      TearDown();
      SetUp();
    }
  }
}

// A receive over an image the user already has replaces it only once it has ended; one that
// fails leaves it exactly as it was and keeps what came in IMAGE.partial.
TEST_F(RescueTest, AReceiveThatFailsLeavesAnExistingImageAsItWas) {
  struct Case {
    const char* name;
    bool existing;
    bool parts_only;
    bool empty_drive;  // else the BBC falls silent at track 3
  };
  const Case cases[] = {
      {"silent at track 3, over an image", true, false, false},
      {"silent at track 3, plain protocol, over an image", true, true, false},
      {"an empty drive, over an image", true, false, true},
      {"silent at track 3, no image before", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> image = MakeImage(160, 6);
    FarEndOptions options{.parts_only = c.parts_only};
    if (c.empty_drive) {
      options.not_ready[0] = true;
    } else {
      options.fall_silent_at_track = 3;
    }
    StartFarEnd(options).LoadDsd(0, image);
    ui_ = RecordingUi();
    const std::string path = Path("disc.dsd");
    const std::string partial = path + ".partial";
    const std::vector<uint8_t> old = MakeImage(80, 99);
    if (c.existing) WriteBytes(path, old);
    SerialLink& link = Link();
    Timeouts quick = kTestTimeouts;
    quick.first_reply_ms = quick.length_byte_ms = 1500;
    link.set_timeouts(quick);
    const TransferResult result = ReceiveDsd(link, 0, path, ui_);
    EXPECT_EQ(result.outcome, TransferResult::Outcome::kFailed);
    ASSERT_EQ(ui_.messages.size(), 1u);
    if (c.existing) {
      EXPECT_EQ(ReadBytes(path), old) << "the image from before, byte for byte";
    }
    if (c.empty_drive) {
      EXPECT_EQ(ui_.messages[0], "GetDisc Error: No disc in drive 0 (or the drive is not ready)");
      EXPECT_FALSE(std::filesystem::exists(partial));
      EXPECT_TRUE(result.kept_path.empty());
    } else {
      const std::string kept = c.existing ? partial : path;
      EXPECT_EQ(result.kept_path, kept);
      EXPECT_TRUE(ui_.messages[0].ends_with(kept)) << ui_.messages[0];
      if (c.existing) {
        EXPECT_NE(ui_.messages[0].find(path + " is unchanged"), std::string::npos)
            << ui_.messages[0];
      } else {
        EXPECT_FALSE(std::filesystem::exists(partial));
      }
      const std::vector<uint8_t> got = ReadBytes(kept);
      ASSERT_EQ(got.size(), image.size());
      EXPECT_TRUE(std::equal(image.begin(), image.begin() + 6 * kTrack, got.begin()))
          << "tracks 0-2 of both sides";
      EXPECT_EQ(Sector(got, 60), MarkerSector());
    }
    // Nothing else is left beside it: no half-written temporary.
    std::set<std::string> want, files;
    if (c.existing) want.insert(path);
    if (!result.kept_path.empty()) want.insert(result.kept_path);
    for (const auto& entry : std::filesystem::directory_iterator(dir_->path())) {
      files.insert(entry.path().string());
    }
    EXPECT_EQ(files, want);
    TearDown();
    SetUp();
  }
}

TEST_F(RescueTest, ACompleteReceiveReplacesTheImageAndLeavesNothingBeside) {
  const std::vector<uint8_t> image = MakeImage(40, 17);
  StartFarEnd().LoadSide(0, image);
  const std::string path = Path("disc.ssd");
  WriteBytes(path, MakeImage(80, 1));
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  const TransferResult result = ReceiveSsd(Link(), 0, path, ui_);
  ASSERT_TRUE(result.complete()) << ::testing::PrintToString(ui_.messages);
  EXPECT_EQ(result.kept_path, path);
  EXPECT_EQ(ReadBytes(path), image);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read)
      << "the image keeps its permissions";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_->path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A drive slow to answer (or a busy machine) makes the PC ask for a track again; the first
// answer still comes, and each must be matched to its own request, never to the next track's.
TEST_F(RescueTest, ATrackThatComesLateIsNeverWrittenAsTheNext) {
  const std::vector<uint8_t> image = MakeImage(40, 21);
  // Each read takes longer than the PC's look for stale input after a track, so the second
  // answer to track 5 comes after the request for track 6 has gone.
  FarEnd& far_end = StartFarEnd(
      {.late_reply_ms = kTestTimeouts.length_byte_ms + 1500, .track_read_ms = 300});
  far_end.LoadSide(0, image);
  far_end.AddFault({Kind::kLateTrack, 'G', 5, 1});
  TraceText text;
  trace_.Start(&text);
  const std::string path = Path("late.ssd");
  const TransferResult result = ReceiveSsd(Link(), 0, path, ui_);
  ASSERT_EQ(result.outcome, TransferResult::Outcome::kComplete)
      << ::testing::PrintToString(ui_.messages);
  EXPECT_EQ(ReadBytes(path), image);
  EXPECT_EQ(ui_.confirmed, Sequence(40));
  EXPECT_NE(text.text_.find("In step again after discarding"), std::string::npos) << text.text_;
  ExpectNextCommandClean();
}

TEST_F(RescueTest, ALateAnswerNeverBecomesTheNextCommandsOutput) {
  FarEnd& far_end = StartFarEnd({.late_reply_ms = kTestTimeouts.first_reply_ms + 2500});
  far_end.AddFault({Kind::kLateReply, 'N', -1, 1});
  TraceText text;
  trace_.Start(&text);
  const TransferResult result = ReceiveSsd(Link(), 0, Path("late.ssd"), ui_);
  EXPECT_EQ(result.outcome, TransferResult::Outcome::kFailed);
  EXPECT_EQ(ui_.messages, std::vector<std::string>{"GetDisc Error: Problems reading size of disc "
                                                   "in drive 0: the BBC did not answer"});
  // The late size arrives while nothing is asked.
  for (int i = 0; i < 3000 && far_end.stats().replies < 3; ++i) QThread::msleep(10);
  // ...and has reached this side before the next command is written.
  for (int i = 0; i < 3000 && port_->BytesToRead() < 11; ++i) {
    pump_.ProcessEvents();
    QThread::msleep(10);
  }
  ExpectNextCommandClean();
  EXPECT_NE(text.text_.find("Discarded 11 bytes that arrived before the command"),
            std::string::npos)
      << text.text_;
}

}  // namespace
}  // namespace sectorium::serial
