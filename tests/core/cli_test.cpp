// sectorium-cli's disc verbs, run as a user runs them.
#include "tests/support/cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/image_file.h"
#include "test_support.h"

namespace sectorium {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace sectorium::testing;

using test_support::CliResult;
using test_support::RunCli;

// Each test runs in a fresh scratch folder. MakeDisc must run before any test that reads disc.ssd.
class DiscCliTest : public ::testing::Test {
 protected:
  // Runs the tool in the scratch folder, with `extra_env` ("NAME=value") added to the
  // environment.
  CliResult Cli(std::vector<std::string> args, std::vector<std::string> extra_env = {}) {
    return RunCli(std::move(args), {.dir = dir_.path(), .env = std::move(extra_env)});
  }

  std::string Path(const std::string& name) { return dir_ / name; }

  // A single-sided image holding $.ELITE (0x123 bytes) and a locked $.!BOOT from an .INF.
  void MakeDisc() {
    ASSERT_EQ(Cli({"new", "disc.ssd", "80ssd"}).exit_code, 0);
    WriteBytes(Path("ELITE.BAS"), Pattern(0x123, 1));
    WriteBytes(Path("BOOT"), Pattern(0x20, 2));
    // The .INF line gives the disc name, the load, exec and length in hex, and L for locked. It
    // ends in CR LF, and extract is later expected to write the same line back.
    WriteText(Path("BOOT.INF"), "$.!BOOT    FF1900 FF8023 000020 L \r\n");
    // BOOT.INF and BOOT together are expected to add one file, $.!BOOT. ELITE.BAS, which has no
    // .INF, becomes $.ELITE with zero addresses.
    CliResult run = Cli({"add", "disc.ssd", "ELITE.BAS", "BOOT.INF", "BOOT"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // An empty stderr shows that the add ran without warnings.
    ASSERT_EQ(run.err, "");
  }

  ScratchDir dir_;
};

TEST_F(DiscCliTest, CatListsADamagedCatalogueAsTheWindowDoes) {
  MakeDisc();
  std::vector<uint8_t> image = ReadBytes(Path("disc.ssd"));
  // Entry 1 ($.ELITE): a top bit on its first letter and a return after "EL".
  image[16] |= 0x80;
  // After the top bit is set on 'E' and CR is put after "EL", the name lists as "$.EL" with a
  // blank attribute. The top bit of a name letter is not shown, and the CR ends the name.
  image[16 + 2] = '\r';
  WriteBytes(Path("disc.ssd"), image);
  EXPECT_EQ(Cli({"cat", "--tsv", "disc.ssd"}).out,
            "0\t$.!BOOT\tL\tFF1900\tFF8023\t000020\t004\n"
            "0\t$.EL\t \t000000\t000000\t000123\t002\n");
  // A name starting with NUL ends the listing.
  image[16] = 0;
  WriteBytes(Path("disc.ssd"), image);
  EXPECT_EQ(Cli({"cat", "--tsv", "disc.ssd"}).out, "0\t$.!BOOT\tL\tFF1900\tFF8023\t000020\t004\n");
}

TEST_F(DiscCliTest, NewAddCatAndExtract) {
  CliResult run = Cli({"new", "blank.ssd", "40ssd"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  // A 40-track blank disc is saved as just its two catalogue sectors, 2 × 256 = 512 bytes.
  EXPECT_EQ(ReadBytes(Path("blank.ssd")).size(), 512u);

  MakeDisc();
  run = Cli({"cat", "--tsv", "disc.ssd"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out,
            "0\t$.!BOOT\tL\tFF1900\tFF8023\t000020\t004\n"
            "0\t$.ELITE\t \t000000\t000000\t000123\t002\n");
  run = Cli({"cat", "disc.ssd"});
  EXPECT_EQ(run.exit_code, 0);
  // 80 tracks of 10 sectors hold 204800 bytes. Used space is 5 sectors: 2 for the catalogue, 2 for
  // $.ELITE (0x123 = 291 bytes) and 1 for $.!BOOT. That gives 1280 bytes used and 204800 − 1280 =
  // 203520 free.
  EXPECT_THAT(run.out, HasSubstr("Drive 0 : 2 file(s),  203520 Bytes Free,  1280 Bytes Used\n"));

  // The lower-case name still finds $.!BOOT. Only the named file and its .INF are written.
  run = Cli({"extract", "disc.ssd", "out", "$.!boot"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadBytes(Path("out/$.!BOOT")), Pattern(0x20, 2));
  EXPECT_EQ(ReadText(Path("out/$.!BOOT.INF")), "$.!BOOT    FF1900 FF8023 000020 L \r\n");
  EXPECT_FALSE(fs::exists(Path("out/$.ELITE")));
  run = Cli({"extract", "disc.ssd", "all"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadBytes(Path("all/$.ELITE")), Pattern(0x123, 1));
  // An unlocked file's .INF has blanks where the L would be.
  EXPECT_EQ(ReadText(Path("all/$.ELITE.INF")), "$.ELITE    000000 000000 000123   \r\n");
}

TEST_F(DiscCliTest, ExtractKeepsFilesWhoseHostNamesCollide) {
  ASSERT_EQ(Cli({"new", "disc.ssd", "80ssd"}).exit_code, 0);
  WriteBytes(Path("one"), Pattern(0x30, 1));
  WriteText(Path("one.INF"), "$.A/B      FF1900 FF8023 000030 L \r\n");
  WriteBytes(Path("two"), Pattern(0x40, 2));
  WriteText(Path("two.INF"), "$.A_B      001900 008023 000040   \r\n");
  ASSERT_EQ(Cli({"add", "disc.ssd", "one", "two"}).exit_code, 0);

  // Extracted in catalogue order: $.A_B, the later file, comes first.
  CliResult run = Cli({"extract", "disc.ssd", "out"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadBytes(Path("out/$.A_B")), Pattern(0x40, 2));
  EXPECT_EQ(ReadBytes(Path("out/$.A_B~2")), Pattern(0x30, 1));
  EXPECT_EQ(ReadText(Path("out/$.A_B~2.INF")), "$.A/B      FF1900 FF8023 000030 L \r\n");

  ASSERT_EQ(Cli({"new", "again.ssd", "80ssd"}).exit_code, 0);
  // Adding the later file first reproduces the original catalogue order. The names come from the
  // .INF files, so the listings must match exactly.
  run = Cli({"add", "again.ssd", "out/$.A_B~2", "out/$.A_B"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string listing = Cli({"cat", "--tsv", "disc.ssd"}).out;
  EXPECT_THAT(listing, HasSubstr("$.A/B\tL\tFF1900"));
  EXPECT_EQ(Cli({"cat", "--tsv", "again.ssd"}).out, listing);
}

// Scripts run the tool once per image, so a disc verb must not pay for loading Qt. The dynamic
// loader names every library it brings in while the verb runs.
TEST_F(DiscCliTest, DiscAndViewVerbsLoadNoQtLibrary) {
  MakeDisc();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"cat", "disc.ssd"}, {"view", "disc.ssd", "$.ELITE", "--as", "hex"}}) {
    // LD_DEBUG=files makes the dynamic loader trace every library it opens to stderr, which
    // run.err captures.
    CliResult run = Cli(args, {"LD_DEBUG=files"});
    EXPECT_EQ(run.exit_code, 0) << args[0];
    EXPECT_THAT(run.out, HasSubstr(args[0] == "cat" ? "$.ELITE" : "0000 "));
    // The trace must be present; without it, the two absence checks below would pass vacuously.
    EXPECT_THAT(run.err, HasSubstr("file=libc.so")) << "the loader's list is there to read";
    EXPECT_THAT(run.err, Not(HasSubstr("libQt"))) << args[0];
    EXPECT_THAT(run.err, Not(HasSubstr("libicu"))) << args[0];
  }
}

TEST_F(DiscCliTest, RefusalsExitOneWithTheMessageAndLeaveTheImage) {
  MakeDisc();
  WriteText(Path("MY-TEXT"), "x");
  const auto image = ReadBytes(Path("disc.ssd"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Every refusal must exit 1 and print exactly its message, with no stdout, and leave disc.ssd
  // byte-identical to `image`.
  for (const Case& c : std::vector<Case>{
           {{"add", "disc.ssd", "ELITE.BAS"}, "File $.ELITE Already Exists\n"},
           {{"delete", "--protect-locked", "disc.ssd", "$.!BOOT"},
            "Cannot Delete Locked File : $.!BOOT\n"},
           {{"rename", "--protect-locked", "disc.ssd", "$.!BOOT", "$.GO"},
            "Cannot Rename Locked File : $.!BOOT\n"},
           {{"rename", "disc.ssd", "$.ELITE", "elite"}, "$.elite Already Exists\n"},
           {{"rename", "disc.ssd", "$.ELITE", "$.A:B"}, "File $.A:B Contains Illegal Characters\n"},
           {{"rename", "disc.ssd", "$.ELITE", "AB.CD"},
            "File AB.CD Does Not Contain A Valid Directory Name\n"},
           {{"delete", "disc.ssd", "$.NONE"}, "File $.NONE Not Found\n"},
           {{"title", "disc.ssd", "MY-DISC"}, "Title MY-DISC Contains Illegal Characters\n"},
           {{"addr", "disc.ssd", "$.ELITE", "1234567", "0"},
            "Error: Load Address 1234567 Is Over 18 Bits\n"},
           {{"addr", "disc.ssd", "$.ELITE", "0", ""}, "Error: Exec Address Is Wrong Length\n"},
           {{"addr", "disc.ssd", "$.ELITE", "19G0", "0"},
            "Error: Load Address Contains Illegal Characters\n"},
           {{"addr", "disc.ssd", "$.ELITE", "1900", "8023G"},
            "Error: Exec Address Contains Illegal Characters\n"}}) {
    CliResult run = Cli(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.args[0];
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadBytes(Path("disc.ssd")), image) << c.err;
  }
}

TEST_F(DiscCliTest, AddStopsAtTheFirstRefusalKeepingEarlierFiles) {
  MakeDisc();
  WriteText(Path("FIRST"), "1");
  WriteText(Path("THIRD"), "3");
  // Files are added in the order given. FIRST is written, ELITE.BAS is refused, and THIRD is never
  // reached, even though the run fails.
  CliResult run = Cli({"add", "disc.ssd", "FIRST", "ELITE.BAS", "THIRD"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "File $.ELITE Already Exists\n");
  run = Cli({"cat", "--tsv", "disc.ssd"});
  EXPECT_THAT(run.out, HasSubstr("$.FIRST"));
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr("$.THIRD")));
}

TEST_F(DiscCliTest, ChangesReachTheImage) {
  MakeDisc();
  // The order matters: lock must name $.GAME after the rename, and compact runs after the delete
  // so it can move $.GAME down to sector 2.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"addr", "disc.ssd", "$.ELITE", "ff1900", "8023"},
                                             {"rename", "disc.ssd", "$.ELITE", "GAME"},
                                             {"lock", "disc.ssd", "$.GAME"},
                                             {"unlock", "disc.ssd", "$.!BOOT"},
                                             {"title", "disc.ssd", "GAMES"},
                                             {"boot", "disc.ssd", "3"},
                                             {"delete", "disc.ssd", "$.!BOOT"},
                                             {"compact", "disc.ssd"}}) {
    CliResult run = Cli(args);
    EXPECT_EQ(run.exit_code, 0) << args[0] << ": " << run.err;
  }
  CliResult run = Cli({"cat", "--tsv", "disc.ssd"});
  // The lower-case "ff1900" is read as hex and shown as FF1900. Exec 8023 with no prefix becomes
  // 008023.
  EXPECT_EQ(run.out, "0\t$.GAME\tL\tFF1900\t008023\t000123\t002\n");
  run = Cli({"cat", "disc.ssd"});
  EXPECT_THAT(run.out, HasSubstr("Side 0  Title \"GAMES\"  Boot 3 (Exec)  Cycle 08\n"));
  // After compaction the image is saved only up to its last used sector: 2 catalogue sectors plus
  // the 2 sectors of $.GAME, 4 × 256 bytes.
  EXPECT_EQ(ReadBytes(Path("disc.ssd")).size(), 4u * 256);
}

TEST_F(DiscCliTest, UsageErrorsExitTwo) {
  MakeDisc();
  const auto image = ReadBytes(Path("disc.ssd"));
  // The cases include a --side past the image's sides and a --side 1 on a single-sided image. They
  // also include a boot option past 3, disc kinds that do not match the file extension, and a new
  // name made only of spaces.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"frobnicate"},
                                             {"cat"},
                                             {"add", "disc.ssd"},
                                             {"--side", "2", "cat", "disc.ssd"},
                                             {"--side", "1", "delete", "disc.ssd", "$.ELITE"},
                                             {"boot", "disc.ssd", "4"},
                                             {"new", "other.ssd", "80track"},
                                             {"new", "other.ssd", "80dsd"},
                                             {"new", "other.dsd", "40ssd"},
                                             {"rename", "disc.ssd", "$.ELITE", "  "}}) {
    CliResult run = Cli(args);
    EXPECT_EQ(run.exit_code, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(run.err, "");
  }
  // A usage error changes no image and creates no file.
  EXPECT_EQ(ReadBytes(Path("disc.ssd")), image);
  EXPECT_FALSE(fs::exists(Path("other.ssd")));
  EXPECT_FALSE(fs::exists(Path("other.dsd")));
}

TEST_F(DiscCliTest, OptionsMayFollowTheImage) {
  // The option after the image is taken the same as before the verb. --sequential stores side 1
  // after the whole of side 0.
  ASSERT_EQ(Cli({"new", "two.dsd", "80dsd", "--sequential"}).exit_code, 0);
  WriteBytes(Path("SIDEONE"), Pattern(600, 4));
  CliResult run = Cli({"add", "two.dsd", "SIDEONE", "--side", "1", "--sequential"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  run = Cli({"--sequential", "cat", "--tsv", "two.dsd"});
  // 000258 = 600 bytes. The leading 1 is the side.
  EXPECT_EQ(run.out, "1\t$.SIDEONE\t \t000000\t000000\t000258\t002\n");
  // Stored side after side: side 1 starts half way through the file.
  std::vector<uint8_t> bytes = ReadBytes(Path("two.dsd"));
  // 409600 bytes is two sides of 80 tracks × 10 sectors × 256 bytes.
  ASSERT_EQ(bytes.size(), 409600u);
  // Offset 8 of side 1's first sector is the first letter of its first catalogue name. The file's
  // data starts at sector 2, 512 bytes in.
  EXPECT_EQ(bytes[kDriveSize + 8], 'S');
  EXPECT_EQ(bytes[kDriveSize + 2 * 256], Pattern(600, 4)[0]);
  run = Cli({"extract", "two.dsd", "out", "$.SIDEONE", "--sequential", "--side", "1"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadBytes(Path("out/$.SIDEONE")), Pattern(600, 4));
}

TEST_F(DiscCliTest, InvalidCatalogueIsShownButNeverSavedOver) {
  std::vector<uint8_t> image(1024, 0);
  // The sector count is spread over two bytes: (0x03 << 8) | 0xFF = 1023. The catalogue check then
  // fails on this 4-sector file.
  image[262] = 0x03;
  image[263] = 0xFF;  // 1,023 sectors
  WriteBytes(Path("bad.ssd"), image);
  WriteText(Path("F"), "f");
  CliResult run = Cli({"add", "bad.ssd", "F"});
  EXPECT_EQ(run.exit_code, 1);
  // A refused write names the image as unchanged, and a plain cat fails the same way with nothing
  // listed.
  EXPECT_EQ(run.err, "Invalid Disc Format For Drive 0\nbad.ssd was not changed\n");
  EXPECT_EQ(ReadBytes(Path("bad.ssd")), image);
  run = Cli({"cat", "--tsv", "bad.ssd"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "Invalid Disc Format For Drive 0\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(DiscCliTest, CompactionThatCannotFitIsRefused) {
  auto disc = FormattedDisc(40);
  // Both 250-sector files claim sector 100. Packed, they would need 2 + 500 = 502 sectors, more
  // than the 400 of a 40-track side, so compaction must fail and leave the bytes alone.
  PutRawCatalogue(*disc, 0, {{'$', "B", 100, 250 * 256}, {'$', "A", 100, 250 * 256}});
  std::string error;
  ASSERT_TRUE(SaveImage(*disc, 0, Path("over.ssd"), true, &error)) << error;
  const auto image = ReadBytes(Path("over.ssd"));
  CliResult run = Cli({"compact", "over.ssd"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "Cannot Compact Disc : Files Do Not Fit On Disc\n");
  EXPECT_EQ(ReadBytes(Path("over.ssd")), image);
}

TEST_F(DiscCliTest, SplitWritesEachSide) {
  fs::create_directories(Path("src"));
  fs::create_directories(Path("dest"));
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.ZERO", Pattern(1000, 1));
  AddBytes(*disc, 1, "$.ONE", Pattern(2000, 2));
  std::string error;
  ASSERT_TRUE(SaveImage(*disc, 0, Path("src/GAMES.dsd"), true, &error)) << error;
  CliResult run = Cli({"split", "src", "dest"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "Splitting File 1 of 1 (GAMES.dsd)\n");
  // Each side is saved only up to its last used sector. Side 0 has 2 catalogue sectors plus 4 for
  // 1000 bytes, which is 6. Side 1 has 2 plus 8 for 2000 bytes, which is 10.
  EXPECT_EQ(ReadBytes(Path("dest/GAMES_A.ssd")).size(), 6u * 256);
  EXPECT_EQ(ReadBytes(Path("dest/GAMES_B.ssd")).size(), 10u * 256);
  // A destination folder that does not exist is a usage error.
  EXPECT_EQ(Cli({"split", "src", "missing"}).exit_code, 2);
}

TEST_F(DiscCliTest, FilesInTheWayAreKeptUnlessForced) {
  MakeDisc();
  const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
  struct Case {
    std::vector<std::string> args;  // --force is added for the second run
    std::string in_the_way;         // holds `mine` before the run
    std::string written;            // a file the forced run writes
    std::vector<std::string> before = {};
  };
  const Case cases[] = {
      {{"new", "old.ssd", "80ssd"}, "old.ssd", "old.ssd"},
      {{"extract", "disc.ssd", "out"}, "out/$.ELITE.INF", "out/$.!BOOT"},
      {{"mmb", "new", "beeb.mmb"}, "beeb.mmb", "beeb.mmb"},
      {{"mmb", "get", "beeb.mmb", "0", "got.ssd"},
       "got.ssd",
       "got.ssd",
       {"mmb", "put", "beeb.mmb", "0", "disc.ssd"}},
  };
  // Each case first runs its `before` setup. It then puts `mine` where the verb would write,
  // expects a refusal, and reruns with --force.
  for (const Case& c : cases) {
    if (!c.before.empty()) {
      CliResult run = Cli(c.before);
      ASSERT_EQ(run.exit_code, 0) << run.err;
    }
    fs::create_directories(fs::path(Path(c.in_the_way)).parent_path());
    WriteBytes(Path(c.in_the_way), mine);
    CliResult run = Cli(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.args[0];
    EXPECT_EQ(run.err, c.in_the_way + " is in the way: it exists already (--force replaces it)\n");
    EXPECT_EQ(ReadBytes(Path(c.in_the_way)), mine) << c.args[0];
    // For extract, the blocking file is $.ELITE.INF. $.!BOOT is still not written, so every target
    // is checked before any file is written.
    if (c.written != c.in_the_way) {
      EXPECT_FALSE(fs::exists(Path(c.written))) << "nothing is written when one file is in the way";
    }

    std::vector<std::string> forced = c.args;
    forced.push_back("--force");
    run = Cli(forced);
    EXPECT_EQ(run.exit_code, 0) << c.args[0] << ": " << run.err;
    EXPECT_NE(ReadBytes(Path(c.in_the_way)), mine) << c.args[0];
    EXPECT_TRUE(fs::exists(Path(c.written))) << c.args[0];
  }
  EXPECT_EQ(ReadText(Path("out/$.ELITE.INF")), "$.ELITE    000000 000000 000123   \r\n");
  // After the forced run, old.ssd is a freshly made disc with an empty catalogue.
  EXPECT_EQ(Cli({"cat", "--tsv", "old.ssd"}).out, "");
  // After the forced run, the mmb put and get round trip gives back a catalogue identical to
  // disc.ssd's.
  EXPECT_EQ(Cli({"cat", "--tsv", "got.ssd"}).out, Cli({"cat", "--tsv", "disc.ssd"}).out);
}

// A disc whose catalogue holds escape sequences and a bell, in a name and in the title.
class HostileDiscTest : public DiscCliTest {
 protected:
  void SetUp() override {
    auto disc = FormattedDisc();
    // The entry is directory $, a name of escape and bell bytes, start sector 2 and length 9.
    PutRawCatalogue(*disc, 0, {{'$', "\x1b]0;X\x07", 2, 9}});
    // The 9 bytes are A, ESC, "[2J", B, BEL, DEL and CR, matching the length in the catalogue
    // entry.
    const std::string text = "A\x1b[2JB\x07\x7f\r";
    std::copy(text.begin(), text.end(), disc->Drive(0).begin() + 2 * kSectorSize);
    const std::string title = "\x1b[31mRED";
    // TitleOffset(k) gives the catalogue byte holding title character k.
    for (size_t k = 0; k < title.size(); ++k) disc->Drive(0)[TitleOffset(k)] = title[k];
    std::string error;
    ASSERT_TRUE(SaveImage(*disc, 0, Path("hostile.ssd"), true, &error)) << error;
  }
};

TEST_F(HostileDiscTest, NamesAndTitlesReachTheTerminalVisibly) {
  // Stored control bytes are listed visibly: ESC shows as "|[" and BEL as "|G".
  const std::string name = "$.|[]0;X|G";
  EXPECT_EQ(Cli({"cat", "--tsv", "hostile.ssd"}).out,
            "0\t" + name + "\t \t000000\t000000\t000009\t002\n");
  CliResult run = Cli({"cat", "hostile.ssd"});
  EXPECT_THAT(run.out, HasSubstr("Title \"|[[31mRED\""));
  EXPECT_THAT(run.out, HasSubstr("  " + name + ' '));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"cat", "hostile.ssd"}, {"view", "hostile.ssd", "--as", "cat"}}) {
    // `terminal = true` makes the run's output go to a terminal. No raw ESC, BEL or DEL may get
    // through there, while the visible forms must.
    run = RunCli(args, {.dir = dir_.path(), .env = {}, .terminal = true});
    EXPECT_EQ(run.exit_code, 0) << args[0] << run.err;
    EXPECT_EQ(run.out.find_first_of("\x07\x1b\x7f"), std::string::npos) << run.out;
    EXPECT_THAT(run.out, HasSubstr("|[")) << args[0];
  }
}

TEST_F(HostileDiscTest, MessagesNamingTheFileShowItsControlBytes) {
  // The lower-case x still finds the stored upper-case X, but the message shows the stored name
  // with visible control bytes.
  const std::string raw = "$.\x1b]0;x\x07";  // as typed, found whatever its case
  ASSERT_EQ(Cli({"lock", "hostile.ssd", raw}).exit_code, 0);
  CliResult run = Cli({"delete", "--protect-locked", "hostile.ssd", raw});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "Cannot Delete Locked File : $.|[]0;X|G\n");
}

TEST_F(HostileDiscTest, ViewAsTextShowsControlBytesOnlyOnATerminal) {
  // Named by its own bytes, as a script reading the catalogue might.
  const std::vector<std::string> args = {"view", "hostile.ssd", "$.\x1b]0;X\x07", "--as", "text"};
  CliResult piped = Cli(args);
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  // Piped output keeps the file's control bytes raw; only the final CR comes out as a newline.
  EXPECT_EQ(piped.out, "A\x1b[2JB\x07\x7f\n");
  CliResult shown = RunCli(args, {.dir = dir_.path(), .env = {}, .terminal = true});
  // On a terminal, DEL shows as "|?" alongside ESC as "|[" and BEL as "|G".
  EXPECT_EQ(shown.out, "A|[[2JB|G|?\n");
}

TEST_F(DiscCliTest, ASectorCountShortOfTheFilesNeverLosesOne) {
  // Two files at sectors 2-4 and 5-9, under counts that foreign tools write.
  for (int sector_count : {0, 6}) {
    SCOPED_TRACE(sector_count);
    auto disc = FormattedDisc();
    PutRawCatalogue(*disc, 0, {{'$', "ONE", 2, 3 * 256 - 5}, {'$', "TWO", 5, 5 * 256}});
    // This byte also carries the high bits of the sector count, so it is zeroed to leave the count
    // exactly sector_count.
    disc->Drive(0)[kBootByte] = 0;
    disc->Drive(0)[kSectorsLowByte] = static_cast<uint8_t>(sector_count);
    const auto one = FileBytes(*disc, 0, "$.ONE");
    const auto two = FileBytes(*disc, 0, "$.TWO");
    std::string error;
    const std::string warning = "short.ssd: Side 0: sector count " +
                                std::to_string(sector_count) +
                                " but its files reach sector 9\n";
    const std::vector<std::vector<std::string>> verbs = {
        {"title", "short.ssd", "NEW"},     {"boot", "short.ssd", "3"},
        {"lock", "short.ssd", "$.TWO"},    {"addr", "short.ssd", "$.TWO", "1900", "8023"},
        {"rename", "short.ssd", "$.ONE", "$.UNO"}, {"delete", "short.ssd", "$.ONE"},
    };
    for (const auto& verb : verbs) {
      SCOPED_TRACE(verb[0]);
      // The short image is saved afresh for each verb, so each verb starts from the same foreign
      // catalogue.
      ASSERT_TRUE(SaveImage(*disc, 0, Path("short.ssd"), true, &error)) << error;
      CliResult run = Cli(verb);
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(run.err, warning);
      auto back = NewDisc();
      RecordingNotifier notes;
      ASSERT_EQ(LoadImage(*back, Path("short.ssd"), true, notes, &error), 1) << error;
      // Each verb only warns and succeeds. The image still spans all 10 sectors, and every file
      // that was not deleted reads back unchanged.
      EXPECT_EQ(ReadBytes(Path("short.ssd")).size(), 10u * kSectorSize);
      EXPECT_EQ(FileBytes(*back, 0, "$.TWO"), two);
      if (verb[0] == "rename") {
        EXPECT_EQ(FileBytes(*back, 0, "$.UNO"), one);
      } else if (verb[0] != "delete") {
        EXPECT_EQ(FileBytes(*back, 0, "$.ONE"), one);
      }
    }
  }
}

TEST_F(DiscCliTest, AnImageLargerThanItsKindIsToldAndNeverWrittenBack) {
  // Both sides of a disc, each with a file, written under a single-sided name.
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.SIDE0", Pattern(3000, 1));
  AddBytes(*disc, 1, "$.SIDE1", Pattern(3000, 2));
  const auto both = DoubleSidedBytes(*disc, true);
  ASSERT_EQ(both.size(), 409600u);
  WriteBytes(Path("two.ssd"), both);
  // 409,600 bytes is two full 80-track sides, so a .ssd of that size is flagged.
  const std::string warning = "two.ssd: holds 409,600 bytes: a double-sided image named .ssd?\n";

  CliResult run = Cli({"cat", "--tsv", "two.ssd"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, warning);
  for (const std::vector<std::string>& verb :
       {std::vector<std::string>{"title", "two.ssd", "NEW"}, {"boot", "two.ssd", "1"},
        {"delete", "two.ssd", "$.SIDE0"}, {"compact", "two.ssd"}}) {
    run = Cli(verb);
    EXPECT_EQ(run.exit_code, 1) << verb[0];
    // Reading goes ahead with a warning, but every verb that writes is refused. Saving as .ssd
    // would drop side 1.
    EXPECT_EQ(run.err, warning +
                           "two.ssd was not changed: it holds 409,600 bytes: a double-sided image "
                           "named .ssd? Written over, it would be cut short: save the image under "
                           "another name\n");
  }
  EXPECT_EQ(ReadBytes(Path("two.ssd")), both);

  // A 40-track double-sided image is exactly what its name says.
  auto forty = FormattedDisc(40);
  AddBytes(*forty, 0, "$.F", Pattern(500, 3));
  std::vector<uint8_t> image = DoubleSidedBytes(*forty, true);
  // Two 40-track sides are 2 × 40 × 10 × 256 = 204800 bytes, the size of one 80-track side. Size
  // alone cannot flag this image, so it is written to without a warning.
  image.resize(204800);
  WriteBytes(Path("forty.dsd"), image);
  run = Cli({"title", "forty.dsd", "FORTY"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
}

TEST_F(DiscCliTest, AnUnreadableCatalogueOrHostFileIsAFailure) {
  // Bytes from no disc at all: its catalogue fails the check.
  std::vector<uint8_t> noise(20000);
  uint32_t seed = 99;
  // The fixed seed makes the noise the same on every run.
  for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  auto check = NewDisc();
  std::copy(noise.begin(), noise.end(), check->buffer.begin());
  // Checks the precondition that the noise really fails the catalogue check, so the failures below
  // come from that check.
  ASSERT_FALSE(CatalogueIsValid(*check, 0));
  WriteBytes(Path("noise.ssd"), noise);
  for (const std::vector<std::string>& verb :
       {std::vector<std::string>{"cat", "noise.ssd"}, {"cat", "--tsv", "noise.ssd"},
        {"extract", "noise.ssd", "out"}}) {
    CliResult run = Cli(verb);
    EXPECT_EQ(run.exit_code, 1) << verb[0];
    EXPECT_EQ(run.out, "") << verb[0];
    EXPECT_EQ(run.err, "Invalid Disc Format For Drive 0\n") << verb[0];
  }
  // A failed extract creates no output folder.
  EXPECT_FALSE(fs::exists(Path("out")));

  // A double-sided image with one readable side lists that side and still fails.
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.GOOD", Pattern(100, 1));
  auto image = DoubleSidedBytes(*disc, true);
  // Side 1's catalogue starts one track into the file, so its sector-count bytes are at kTrackSize
  // + 262 and kTrackSize + 263.
  image[kTrackSize + 262] = 0x03;
  image[kTrackSize + 263] = 0xFF;  // side 1 claims 1,023 sectors
  WriteBytes(Path("half.dsd"), image);
  CliResult run = Cli({"cat", "--tsv", "half.dsd"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "0\t$.GOOD\t \t000000\t000000\t000064\t002\n");
  EXPECT_EQ(run.err, "Invalid Disc Format For Drive 1\n");

  // add names every host file it cannot take before it writes anything.
  MakeDisc();
  const auto before = ReadBytes(Path("disc.ssd"));
  fs::create_directory(Path("FOLDER"));
  fs::create_symlink(Path("nowhere"), Path("DANGLING"));
  WriteBytes(Path("NEWFILE"), Pattern(10, 4));
  // Every host file is checked before anything is written. The folder stops the add, and NEWFILE,
  // though valid, is not added.
  run = Cli({"add", "disc.ssd", "NEWFILE", "FOLDER"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "Cannot add FOLDER: it is a folder\n");
  run = Cli({"add", "disc.ssd", "NEWFILE", "DANGLING"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "Cannot add DANGLING: No such file or directory\n");
  EXPECT_EQ(ReadBytes(Path("disc.ssd")), before);
}

}  // namespace
}  // namespace sectorium
