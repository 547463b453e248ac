// sectorium-cli read as a BBC user writes: names without "$.", drives in front of names,
// addresses with "&" or "0x", both sides of a .dsd, and verbs misspelt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/image_file.h"
#include "test_support.h"
#include "tests/support/cli.h"

namespace sectorium {
namespace {

using ::testing::HasSubstr;
using namespace sectorium::testing;

using test_support::CliResult;
using test_support::RunCli;

class CliHabitsTest : public ::testing::Test {
 protected:
  // GAMES.dsd: $.LOAD on side 0 (drive 0); B.SIDE1 and $.LOAD, other bytes, on side 1 (drive 2).
  // ONE.ssd: $.LOAD.
  void SetUp() override {
    auto disc = FormattedDisc();
    AddBytes(*disc, 0, "$.LOAD", Pattern(300, 1));
    AddBytes(*disc, 1, "B.SIDE1", Pattern(40, 2));
    AddBytes(*disc, 1, "$.LOAD", Pattern(20, 3));
    std::string error;
    ASSERT_TRUE(SaveImage(*disc, 0, Path("GAMES.dsd"), true, &error)) << error;
    ASSERT_TRUE(SaveImage(*disc, 0, Path("ONE.ssd"), true, &error)) << error;
  }

  // Each call gets its own process in the scratch folder with no extra environment, so nothing
  // from one run reaches the next except the image files on disc.
  CliResult Cli(std::vector<std::string> args) {
    return RunCli(std::move(args), {.dir = dir_.path(), .env = {}});
  }
  std::string Path(const std::string& name) { return dir_ / name; }
  // The hex dump of a file as --side and its full name give it.
  std::string Hex(int side, const std::string& name) {
    // The explicit form used as the reference: a full name plus --side. The short forms in the
    // case table must reproduce this output byte for byte.
    CliResult run = Cli({"view", "GAMES.dsd", name, "--as", "hex", "--side", std::to_string(side)});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
  }

  ScratchDir dir_;
};

TEST_F(CliHabitsTest, NamesTakeTheDirectoryAndDriveAsTheDfsDoes) {
  struct Case {
    std::vector<std::string> args;  // after "view IMAGE", before "--as hex"
    int exit_code;
    int side;         // the file shown, when exit_code is 0
    std::string err;  // when it is not
  };
  // Drive 0 is side 0 and drive 2 is side 1. A name with no directory takes $, and with no drive
  // or --side it takes side 0. A name that is not found exits 1, and a drive the image cannot hold
  // exits 2. A not-found message echoes the drive only when one was typed: "SIDE1" gives
  // "$.SIDE1", while ":2.SIDE1" gives ":2.$.SIDE1".
  const Case cases[] = {
      {{"GAMES.dsd", "LOAD"}, 0, 0, ""},
      {{"GAMES.dsd", "load"}, 0, 0, ""},
      {{"GAMES.dsd", ":0.$.LOAD"}, 0, 0, ""},
      {{"GAMES.dsd", ":2.LOAD"}, 0, 1, ""},
      {{"GAMES.dsd", ":2.B.SIDE1"}, 0, 1, ""},
      {{"GAMES.dsd", "LOAD", "--side", "1"}, 0, 1, ""},
      {{"GAMES.dsd", ":2.LOAD", "--side", "1"}, 0, 1, ""},
      {{"GAMES.dsd", "SIDE1"}, 1, 0, "File $.SIDE1 Not Found\n"},
      {{"GAMES.dsd", ":2.SIDE1"}, 1, 0, "File :2.$.SIDE1 Not Found\n"},
      {{"GAMES.dsd", ":0.B.SIDE1"}, 1, 0, "File :0.B.SIDE1 Not Found\n"},
      // Drives 1 and 3 are the second drive, in no image; drive 2 is in no single-sided one.
      {{"GAMES.dsd", ":1.LOAD"},
       2,
       0,
       "Drive 1 is not in an image: a double-sided image holds drives 0 and 2\n"},
      {{"ONE.ssd", ":2.LOAD"}, 2, 0, ":2.LOAD: the image has only one side (drive 0)\n"},
      {{"GAMES.dsd", ":2.LOAD", "--side", "0"},
       2,
       0,
       ":2.LOAD: the drive is not the side --side 0 names\n"},
  };
  // Both references are taken before the loop, so a case that reads the wrong side's $.LOAD shows
  // up as a mismatch against the other side's dump.
  const std::string shown[] = {Hex(0, "$.LOAD"), Hex(1, "$.LOAD")};
  const std::string side1 = Hex(1, "B.SIDE1");
  for (const Case& c : cases) {
    std::vector<std::string> args = {"view"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--as", "hex"});
    CliResult run = Cli(args);
    // c.args[0] is the image, so c.args[1] is always the name typed.
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[1] << ": " << run.err;
    if (c.exit_code == 0) {
      // The side index alone cannot tell the two side-1 files apart, so a name ending in SIDE1 is
      // checked against the B.SIDE1 dump instead.
      EXPECT_EQ(run.out, c.args[1].ends_with("SIDE1") ? side1 : shown[c.side]) << c.args[1];
    } else {
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(run.out, "");
    }
  }
  // If the two $.LOAD dumps were equal, every side check above would pass without proving which
  // side was read.
  EXPECT_NE(shown[0], shown[1]);
}

TEST_F(CliHabitsTest, ChangesFollowTheDriveOfEachName) {
  // One lock call names files on both drives. Later, rename and delete act only on drive 2, so
  // side 1's $.LOAD is gone. Side 0's $.LOAD stays, locked by the unprefixed "LOAD".
  CliResult run = Cli({"lock", "GAMES.dsd", ":2.B.SIDE1", "LOAD"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  run = Cli({"rename", "GAMES.dsd", ":2.LOAD", ":2.GO"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  run = Cli({"delete", "GAMES.dsd", ":2.$.GO"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // A .dsd listing puts the side first. Lengths are 00012C = 300 and 000028 = 40 bytes, and both
  // files start at sector 002 on their own side.
  EXPECT_EQ(Cli({"cat", "--tsv", "GAMES.dsd"}).out,
            "0\t$.LOAD\tL\t000000\t000000\t00012C\t002\n"
            "1\tB.SIDE1\tL\t000000\t000000\t000028\t002\n");
}

TEST_F(CliHabitsTest, AddressesAreHexWithOrWithoutTheirPrefix) {
  struct Case {
    std::string load, exec;
    std::string shown;  // load and exec as cat shows them; empty: refused
    std::string err;
  };
  const Case cases[] = {
      // No prefix means hexadecimal, as *INFO shows addresses: 1900 is &1900.
      {"1900", "8023", "001900\t008023", ""},
      {"&1900", "&8023", "001900\t008023", ""},
      {"0x1900", "0X8023", "001900\t008023", ""},
      {"&2FFFF", "&FFFF1900", "02FFFF\tFF1900", ""},
      // The catalogue keeps 18 bits: &3xxxx and the I/O processor's &FFxxxx are one address.
      {"&3FFFF", "FF8023", "FFFFFF\tFF8023", ""},
      {"40000", "0", "", "Error: Load Address 40000 Is Over 18 Bits\n"},
      {"0", "&1234567", "", "Error: Exec Address &1234567 Is Over 18 Bits\n"},
      {"&19G0", "0", "", "Error: Load Address Contains Illegal Characters\n"},
  };
  for (const Case& c : cases) {
    // Addresses are reset to 0 before each case, so `before` is the same for every refused case
    // and a refusal can be proven to have written nothing.
    ASSERT_EQ(Cli({"addr", "ONE.ssd", "LOAD", "0", "0"}).exit_code, 0);
    const std::vector<uint8_t> before = ReadBytes(Path("ONE.ssd"));
    CliResult run = Cli({"addr", "ONE.ssd", "LOAD", c.load, c.exec});
    if (c.shown.empty()) {
      EXPECT_EQ(run.exit_code, 1) << c.load;
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(ReadBytes(Path("ONE.ssd")), before) << "nothing is cut and stored";
    } else {
      EXPECT_EQ(run.exit_code, 0) << c.load << ": " << run.err;
      // The space between the tabs is the attribute column of an unlocked file.
      EXPECT_THAT(Cli({"cat", "--tsv", "ONE.ssd"}).out, HasSubstr("$.LOAD\t \t" + c.shown + "\t"))
          << c.load;
    }
  }
}

TEST_F(CliHabitsTest, ExtractOfADsdWritesEachSideIntoItsOwnFolder) {
  // With no --side, a .dsd extracts each side into its own side0 or side1 folder, even though both
  // sides hold a $.LOAD.
  CliResult run = Cli({"extract", "GAMES.dsd", "out"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadBytes(Path("out/side0/$.LOAD")), Pattern(300, 1));
  EXPECT_EQ(ReadBytes(Path("out/side1/$.LOAD")), Pattern(20, 3));
  EXPECT_EQ(ReadBytes(Path("out/side1/B.SIDE1")), Pattern(40, 2));

  // Named files go to the folder of the drive each name gives: ":2.LOAD" goes to side1 and "LOAD"
  // goes to side0.
  run = Cli({"extract", "GAMES.dsd", "named", ":2.LOAD", "LOAD"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadBytes(Path("named/side1/$.LOAD")), Pattern(20, 3));
  EXPECT_EQ(ReadBytes(Path("named/side0/$.LOAD")), Pattern(300, 1));

  // With --side, only that side is extracted, straight into the folder with no side subfolder.
  run = Cli({"extract", "GAMES.dsd", "one", "--side", "1"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadBytes(Path("one/$.LOAD")), Pattern(20, 3));
  EXPECT_EQ(ReadBytes(Path("one/B.SIDE1")), Pattern(40, 2));
  EXPECT_FALSE(fs::exists(Path("one/side0")));
}

TEST_F(CliHabitsTest, SplitTakesSingleDsdFilesAndFolders) {
  fs::create_directories(Path("more"));
  fs::create_directories(Path("dest"));
  fs::copy_file(Path("GAMES.dsd"), Path("more/OTHER.DSD"));
  // split takes image files and folders in one call. Its progress lines on stderr number every
  // image found, here 2.
  CliResult run = Cli({"split", "GAMES.dsd", "more", "dest"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err,
            "Splitting File 1 of 2 (GAMES.dsd)\n"
            "Splitting File 2 of 2 (OTHER.DSD)\n");
  for (const char* name : {"dest/GAMES_A.ssd", "dest/OTHER_A.ssd"}) {
    // Side A of a split is expected to equal ONE.ssd, which was saved from the same disc's side 0.
    EXPECT_EQ(ReadBytes(Path(name)), ReadBytes(Path("ONE.ssd"))) << name;
  }
  EXPECT_TRUE(fs::exists(Path("dest/GAMES_B.ssd")));
  run = Cli({"split", "ONE.ssd", "dest"});
  // A single-sided input is a usage error, exit 2, not a refusal.
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "ONE.ssd is no .dsd image\n");
}

TEST_F(CliHabitsTest, AnUnknownVerbGetsTheNearestOnesSuggested) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case cases[] = {
      {{"cta", "ONE.ssd"}, "Unknown verb \"cta\": did you mean `cat`?"},
      {{"--side", "1", "extarct", "GAMES.dsd", "out"},
       "Unknown verb \"extarct\": did you mean `extract`?"},
      {{"ad", "ONE.ssd", "F"}, "Unknown verb \"ad\": did you mean `add` or `addr`?"},
      {{"mmb", "lst", "beeb.mmb"}, "Unknown verb \"lst\": did you mean `list`?"},
      {{"frobnicate"}, "Unknown verb \"frobnicate\""},
  };
  for (const Case& c : cases) {
    CliResult run = Cli(c.args);
    EXPECT_EQ(run.exit_code, 2);
    // Only the first line of stderr is compared; the usage text that follows is checked by the
    // next line.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
    EXPECT_THAT(run.err, HasSubstr("usage: sectorium-cli"));
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace sectorium
