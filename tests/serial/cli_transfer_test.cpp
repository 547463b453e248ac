// sectorium-cli's receive and send verbs run as a separate process against the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/far_end_cli.h"

namespace sectorium::serial {
namespace {

using testing::BadSector;
using testing::FarEnd;
using test_support::ReadText;
using test_support::WaitUntil;

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  // Byte i is the low 8 bits of (i*31) XOR (i>>9). For i = 600 that is 168 XOR 1 = 169. The i>>9
  // term changes every 512 bytes, so a track copied to the wrong place shows up as different
  // bytes.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
  return bytes;
}

using CliTransferTest = test_support::FarEndCliTest;

TEST_F(CliTransferTest, SendsWithATrace) {
  // Two tracks of 2560 bytes each, that is ten 256-byte sectors per track.
  const std::vector<uint8_t> image = Pattern(2 * 2560);
  test_support::WriteBytes(Path("two.ssd"), image);
  const test_support::CliResult run =
      Run({"send", "--port", port(), "--drive", "1", "--trace", Path("t.log"), Path("two.ssd")});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<uint8_t> side = far_end_.Side(1);
  // Only the length of the sent image is compared. The side starts out larger and stays zero
  // beyond it.
  EXPECT_TRUE(std::equal(image.begin(), image.end(), side.begin()));
  EXPECT_NE(run.err.find("Sending Track 1 of Drive 1  100%"), std::string::npos) << run.err;
  const std::string trace = ReadText(Path("t.log"));
  // The trace must hold both a hex dump of the bytes sent and the text lines received, including
  // the CRC exchange.
  for (const char* text : {"TX: 0000 : 2A 44 49 53 43 0D", " Sending Track 1 of Drive 1\r\n",
                           " My CRC =  ", " Waiting for Track CRC\r\n"}) {
    EXPECT_NE(trace.find(text), std::string::npos) << text;
  }
}

TEST_F(CliTransferTest, CtrlCAbortsAReceiveAndKeepsThePartialImage) {
  // A full 80-track side, so the receive is still running when the interrupt comes.
  far_end_.LoadSide(0, Pattern(80 * 2560));
  auto tool = Start({"receive", "--port", port(), "--drive", "0", Path("part.ssd")});
  // Two tracks served; the file itself appears only when the receive ends.
  EXPECT_TRUE(WaitUntil([&] { return far_end_.stats().requests.size() >= 2; }));
  tool->Interrupt();
  const test_support::CliResult run = tool->Wait();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("Aborted"), std::string::npos) << run.err;
  const auto size = std::filesystem::file_size(Path("part.ssd"));
  // 80 × 2560 = 204,800 bytes, whatever the number of tracks received before the abort.
  EXPECT_EQ(size, 80u * 2560) << "what was received, padded to the disc's size";
}

TEST_F(CliTransferTest, RefusalsAndMistakes) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  const Case cases[] = {
      {{"receive", "--port", "/dev/sectorium-no-such-port", "--drive", "0", Path("a.ssd")},
       1,
       "Cannot open /dev/sectorium-no-such-port: "},
      {{"receive", "--port", port(), "--dsd", "--drive", "2", Path("a.dsd")},
       2,
       "--drive 2: a double-sided disc is in drive 0 or 1"},
      {{"receive", "--port", port(), "--drive", "4", Path("a.ssd")}, 2, "--drive"},
      {{"receive", "--port", port(), "--drive", "0", Path("no/such/dir/a.ssd")},
       1,
       "no/such/dir/a.ssd: No such file or directory"},
  };
  for (const Case& c : cases) {
    const test_support::CliResult run = Run(c.args);
    // Every case has at least six arguments; the sixth identifies the failing case in the message.
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[5];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// A side whose catalogue holds $.ELITE at sectors 0x15-0x16.
std::vector<uint8_t> CataloguedSide(int tracks) {
  // The file's own sectors 0x14 to 0x19 keep the pattern, so the byte checks below compare real
  // data.
  std::vector<uint8_t> image = Pattern(static_cast<size_t>(tracks) * 2560);
  // The first two sectors, the catalogue, are cleared before the entries are written in.
  std::fill_n(image.begin(), 512, 0);
  std::copy_n("ELITE  $", 8, image.begin() + 8);
  image[256 + 8 + 5] = 0x02;  // length 0x200
  image[256 + 8 + 7] = 0x15;  // start sector
  image[256 + 5] = 8;
  // The disc's sector count is tracks × 10, split into a high and a low byte. 40 tracks give 400 =
  // 0x190, stored as 0x01 then 0x90.
  image[256 + 6] = static_cast<uint8_t>(tracks * 10 >> 8);
  image[256 + 7] = static_cast<uint8_t>(tracks * 10 & 0xFF);
  return image;
}

// Each fault ends with its exit status, message, image and report, and the link still serves
// the next command.
TEST_F(CliTransferTest, RescueRowsEndWithTheirStatusAndLeaveTheLinkClean) {
  struct Case {
    const char* name;
    std::vector<BadSector> bad;
    std::vector<std::string> extra_args;
    int exit_code;
    std::string message;                   // on stderr
    std::vector<std::string> report_text;  // in the report file and on stdout
    int tracks;                            // of the disc; 0: no image is written
  };
  // BadSector fields are drive, track, sector, code and times, and times -1 never runs out. Track
  // 2, sector 1 is absolute sector 2*10+1 = 21 = 0x15, and sector 2 is 0x16, exactly the file's
  // two sectors.
  const Case cases[] = {
      {"unreadable sectors in a file",
       {{0, 2, 1, 0x0E, -1}, {0, 2, 2, 0x18, -1}},
       {},
       3,
       "",
       {"Receive: complete, with unreadable sectors", "$.ELITE: sectors 0x15-0x16 unreadable"},
       40},
      {"a catalogue that cannot be read, no --tracks",
       {{0, 0, 0, 0x18, -1}},
       {},
       1,
       "Give --tracks 40 or --tracks 80",
       {"Receive: failed: The catalogue of drive 0 cannot be read (track 0 sector 0: Disk fault "
        "18 (sector not found))"},
       0},
      {"a catalogue that cannot be read, --tracks 40",
       {{0, 0, 0, 0x18, -1}},
       {"--tracks", "40"},
       3,
       "",
       {"The catalogue of drive 0 could not be read, so the files there cannot be named"},
       40},
      {"a sound disc", {}, {}, 0, "", {"Every sector was read at the first attempt."}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults and output files are reset for each row, so one case cannot leak into the next.
    far_end_.ClearFaults();
    std::filesystem::remove(Path("disc.ssd"));
    std::filesystem::remove(Path("report.txt"));
    // The no-image row still needs a disc to read from, so it gets 40 tracks.
    const std::vector<uint8_t> image = CataloguedSide(c.tracks == 0 ? 40 : c.tracks);
    far_end_.LoadSide(0, image);
    for (const BadSector& bad : c.bad) far_end_.AddBadSector(bad);
    std::vector<std::string> args = {"receive", "--port",   far_end_.device(),  "--drive",
                                     "0",       "--report", Path("report.txt"), Path("disc.ssd")};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    const test_support::CliResult run = Run(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    const std::string report = ReadText(Path("report.txt"));
    for (const std::string& text : c.report_text) {
      EXPECT_NE(report.find(text), std::string::npos) << text << "\nin:\n" << report;
    }
    // Rows that end with exit status 3 must also print the report's last line on stdout.
    if (c.exit_code == 3) {
      EXPECT_NE(run.out.find(c.report_text.back()), std::string::npos) << run.out;
    }
    if (c.tracks == 0) {
      EXPECT_FALSE(std::filesystem::exists(Path("disc.ssd")));
    } else {
      const std::string got = ReadText(Path("disc.ssd"));
      ASSERT_EQ(got.size(), c.tracks * 2560u);
      // The good sectors of the file's own track arrive byte for byte.
      EXPECT_EQ(got.substr(0x14 * 256, 256),
                std::string(image.begin() + 0x14 * 256, image.begin() + 0x15 * 256));
      EXPECT_EQ(got.substr(0x17 * 256, 3 * 256),
                std::string(image.begin() + 0x17 * 256, image.begin() + 0x1A * 256));
    }
    // After each row, including the failed ones, a plain command must still get the simulator's
    // default "Did CAT" reply.
    const test_support::CliResult cat = Run({"oscli", "--port", port(), "CAT"});
    EXPECT_EQ(cat.exit_code, 0) << cat.err;
    EXPECT_EQ(cat.out, "Did CAT\n");
  }
}

TEST_F(CliTransferTest, SendStopsAtAWriteProtectedDisc) {
  testing::FarEndOptions options;
  options.write_protected = true;
  // This far end runs on its own pseudo-terminal, so the tool is pointed at its device and not at
  // the fixture's.
  FarEnd far_end(options);
  std::string error;
  ASSERT_TRUE(far_end.Start(&error)) << error;
  test_support::WriteBytes(Path("two.ssd"), Pattern(2 * 2560));
  const test_support::CliResult run =
      Run({"send", "--port", far_end.device(), "--drive", "1", "--no-verify", Path("two.ssd")});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("The disc in drive 1 is write-protected"), std::string::npos) << run.err;
  const auto commands = far_end.stats().commands;
  // The "g" request is refused because of write protection, so no track packet is ever sent.
  // Commands are logged with CR shown as a space.
  EXPECT_EQ(commands, (std::vector<std::string>{"*DISC", "?", "*DRIVE 1", "V0", "g1 0"}));
  EXPECT_TRUE(far_end.stats().writes.empty());
  // Stopping it here closes its pseudo-terminal before the test ends; the destructor's second Stop
  // then does nothing more.
  far_end.Stop();
}

}  // namespace
}  // namespace sectorium::serial
