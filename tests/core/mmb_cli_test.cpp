// sectorium-cli on MMB archives: the disc verbs on FILE.mmb:N and the mmb verbs, run as a
// user runs them.
#include <gtest/gtest.h>

#include "core/mmb.h"
#include "test_support.h"
#include "tests/support/cli.h"

namespace sectorium {
namespace {

using namespace sectorium::testing;

using test_support::CliResult;
using test_support::RunCli;

// Each test gets its own ScratchDir; the CLI runs with that folder as its working directory, so
// bare names such as beeb.mmb resolve there.
class MmbCliTest : public ::testing::Test {
 protected:
  // Runs the tool in the scratch folder, with `extra_env` ("NAME=value") added to the
  // environment.
  CliResult Cli(std::vector<std::string> args, std::vector<std::string> extra_env = {}) {
    return RunCli(std::move(args), {.dir = dir_.path(), .env = std::move(extra_env)});
  }

  std::string Path(const std::string& name) { return dir_ / name; }

  // Runs a verb that must succeed: it must exit with 0 and write nothing to stderr, and a failure
  // reports the verb and its stderr.
  void Ok(const std::vector<std::string>& args) {
    CliResult run = Cli(args);
    ASSERT_EQ(run.exit_code, 0) << args[0] << ": " << run.err;
    ASSERT_EQ(run.err, "") << args[0];
  }

  // A new archive cut after its first `slots` slots, so that whole-file comparisons stay small.
  void MakeArchive(int slots = 4) {
    Ok({"mmb", "new", "beeb.mmb"});
    // Shrinks the full archive from "mmb new" to the table plus `slots` slots. The list output
    // still reports 511 slots, and marks entries past the file's end as cut short.
    fs::resize_file(Path("beeb.mmb"), kMmbTableSize + static_cast<uint64_t>(slots) * kMmbSlotSize);
  }

  // Puts an 80-track disc holding $.PROG into slot n.
  void PutDisc(int n, const std::string& title) {
    // --force lets src.ssd be rebuilt on every call; each disc's PROG carries a pattern seeded
    // with the slot number, so the slots differ.
    Ok({"new", "--force", "src.ssd", "80ssd"});
    WriteBytes(Path("PROG"), Pattern(700, static_cast<uint8_t>(n)));
    Ok({"add", "src.ssd", "PROG"});
    Ok({"title", "src.ssd", title});
    Ok({"mmb", "put", "beeb.mmb", std::to_string(n), "src.ssd"});
  }

  ScratchDir dir_;
};

TEST_F(MmbCliTest, DiscVerbsWorkOnASlotAndTheTableFollows) {
  Ok({"mmb", "new", "beeb.mmb"});
  // A new archive has the size of one full group, kMmbGroupSize.
  EXPECT_EQ(fs::file_size(Path("beeb.mmb")), kMmbGroupSize);
  CliResult run = Cli({"mmb", "list", "beeb.mmb"});
  // The boot discs start as 0 1 2 3.
  EXPECT_EQ(run.out, "beeb.mmb: 511 slots, boot discs 0 1 2 3\n");

  Ok({"new", "beeb.mmb:12", "80ssd"});
  WriteBytes(Path("ELITE"), Pattern(0x123, 1));
  Ok({"add", "beeb.mmb:12", "ELITE"});
  Ok({"title", "beeb.mmb:12", "GAMES"});
  Ok({"lock", "beeb.mmb:12", "$.ELITE"});

  run = Cli({"cat", "--tsv", "beeb.mmb:12"});
  // The size column 000123 is the file's 0x123 bytes, and the last column shows it starting at
  // sector 002.
  EXPECT_EQ(run.out, "0\t$.ELITE\tL\t000000\t000000\t000123\t002\n");
  run = Cli({"view", "beeb.mmb:12", "$.ELITE", "--as", "hex"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("0000"), std::string::npos);

  run = Cli({"mmb", "list", "--tsv", "beeb.mmb"});
  // With --tsv only the formatted slot is listed.
  EXPECT_EQ(run.out, "12\tread/write\tGAMES\n");

  // Out as a .ssd, in again elsewhere: the same disc, byte for byte.
  Ok({"mmb", "get", "beeb.mmb", "12", "out.ssd"});
  // "mmb get" writes the whole slot, kMmbSlotSize bytes, whatever the disc holds.
  auto slot = ReadBytes(Path("out.ssd"));
  ASSERT_EQ(slot.size(), static_cast<size_t>(kMmbSlotSize));
  Ok({"mmb", "put", "beeb.mmb", "400", "out.ssd"});
  Ok({"mmb", "get", "beeb.mmb", "400", "again.ssd"});
  EXPECT_EQ(ReadBytes(Path("again.ssd")), slot);
  Ok({"mmb", "lock", "beeb.mmb", "400"});
  // Sets the first two boot discs to 400 and 12; the last two keep 2 and 3.
  Ok({"mmb", "boot", "beeb.mmb", "400", "12"});
  run = Cli({"mmb", "list", "beeb.mmb"});
  EXPECT_EQ(run.out,
            "beeb.mmb: 511 slots, boot discs 400 12 2 3\n"
            "   12  read/write  GAMES\n"
            "  400  read-only   GAMES\n");
  // None of these verbs changes the archive's size.
  EXPECT_EQ(fs::file_size(Path("beeb.mmb")), kMmbGroupSize);
}

TEST_F(MmbCliTest, NothingOutsideTheSlotAskedForChanges) {
  MakeArchive();
  PutDisc(1, "ONE");
  PutDisc(2, "TWO");
  PutDisc(3, "THREE");
  // A snapshot of the whole archive, to prove that editing slot 2 touches nothing else.
  const auto before = ReadBytes(Path("beeb.mmb"));

  WriteBytes(Path("NEWFILE"), Pattern(3000, 7));
  Ok({"add", "beeb.mmb:2", "NEWFILE"});
  Ok({"delete", "beeb.mmb:2", "$.PROG"});
  Ok({"compact", "beeb.mmb:2"});
  Ok({"boot", "beeb.mmb:2", "3"});
  Ok({"title", "beeb.mmb:2", "CHANGED"});
  Ok({"mmb", "title", "beeb.mmb", "2", "RETITLED"});

  auto after = ReadBytes(Path("beeb.mmb"));
  ASSERT_EQ(after.size(), before.size());
  const size_t slot = MmbSlotOffset(2), entry = MmbEntryOffset(2);
  for (size_t i = 0; i < after.size(); ++i) {
    // Only slot 2's data and its 16-byte table entry may differ.
    bool inside = (i >= slot && i < slot + kMmbSlotSize) || (i >= entry && i < entry + 16);
    if (!inside && after[i] != before[i]) {
      ADD_FAILURE() << "byte " << i << " changed";
      break;
    }
  }
  CliResult run = Cli({"mmb", "list", "--tsv", "beeb.mmb"});
  EXPECT_EQ(run.out, "1\tread/write\tONE\n2\tread/write\tRETITLED\n3\tread/write\tTHREE\n");
  run = Cli({"cat", "--tsv", "beeb.mmb:2"});
  // After PROG is deleted and the disc compacted, NEWFILE's 3000 = 0xBB8 bytes move down to start
  // at sector 002.
  EXPECT_EQ(run.out, "0\t$.NEWFILE\t \t000000\t000000\t000BB8\t002\n");
}

TEST_F(MmbCliTest, ReadOnlySlotsAndUnfitImagesAreRefusedUnlessForced) {
  MakeArchive();
  PutDisc(0, "ZERO");
  Ok({"mmb", "lock", "beeb.mmb", "0"});
  Ok({"new", "forty.ssd", "40ssd"});
  Ok({"new", "both.dsd", "80dsd"});
  const auto before = ReadBytes(Path("beeb.mmb"));

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // A read-only slot and unfit images are refused; even "new --force" cannot replace a read-only
  // slot.
  const Case cases[] = {
      {{"add", "beeb.mmb:0", "PROG"}, "beeb.mmb:0: Disc 0 is read-only: unlock it to change it\n"},
      {{"title", "beeb.mmb:0", "X"}, "beeb.mmb:0: Disc 0 is read-only: unlock it to change it\n"},
      {{"new", "beeb.mmb:0", "80ssd"},
       "beeb.mmb:0 is in the way: the slot holds the disc \"ZERO\" (--force replaces it)\n"},
      {{"new", "--force", "beeb.mmb:0", "80ssd"},
       "Cannot write beeb.mmb:0: Disc 0 is read-only: unlock it to change it\n"},
      {{"mmb", "put", "beeb.mmb", "0", "src.ssd"},
       "beeb.mmb: Disc 0 is read-only (--force puts it in)\n"},
      {{"mmb", "put", "beeb.mmb", "1", "forty.ssd"},
       "beeb.mmb: forty.ssd is a disc of 400 sectors, not an 80-track one (--force puts it in)\n"},
      {{"mmb", "put", "beeb.mmb", "1", "both.dsd"},
       "beeb.mmb: both.dsd is a double-sided image (--force puts it in)\n"},
      {{"mmb", "remove", "beeb.mmb", "0"}, "beeb.mmb: Disc 0 is read-only: unlock it first\n"},
      {{"mmb", "title", "beeb.mmb", "0", "X"}, "beeb.mmb: Disc 0 is read-only: unlock it first\n"},
  };
  for (const Case& c : cases) {
    CliResult run = Cli(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(run.err, c.err);
  }
  // None of the refused commands may have written to the archive.
  EXPECT_EQ(ReadBytes(Path("beeb.mmb")), before);

  // A read-only slot is still there to read.
  CliResult run = Cli({"cat", "--tsv", "beeb.mmb:0"});
  EXPECT_EQ(run.exit_code, 0);
  // 0x2BC is PROG's 700 bytes.
  EXPECT_EQ(run.out, "0\t$.PROG\t \t000000\t000000\t0002BC\t002\n");

  // --force puts the 40-track image in, even into read-only slot 0.
  Ok({"mmb", "put", "--force", "beeb.mmb", "1", "forty.ssd"});
  Ok({"mmb", "put", "--force", "beeb.mmb", "0", "forty.ssd"});
  run = Cli({"mmb", "list", "--tsv", "beeb.mmb"});
  // forty.ssd has no title, so both titles are empty, and slot 0 stays read-only after the forced
  // put.
  EXPECT_EQ(run.out, "0\tread-only\t\n1\tread/write\t\n");
  Ok({"mmb", "unlock", "beeb.mmb", "0"});
  Ok({"add", "beeb.mmb:0", "PROG"});
}

TEST_F(MmbCliTest, EveryVerbWordsAnInvalidSlotAlike) {
  MakeArchive();
  PutDisc(0, "ZERO");
  // No verb writes this status byte: another program's archive may hold it.
  auto bytes = ReadBytes(Path("beeb.mmb"));
  // Marks slot 3 invalid by hand, since no verb writes this status.
  bytes[MmbEntryOffset(3) + kMmbStatusOffset] = kMmbInvalid;
  WriteBytes(Path("beeb.mmb"), bytes);

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"cat", "beeb.mmb:3"}, "Cannot read beeb.mmb:3: Disc 3 is marked invalid\n"},
      {{"mmb", "get", "beeb.mmb", "3", "x.ssd"},
       "beeb.mmb: Disc 3 is marked invalid: it holds no disc\n"},
  };
  for (const Case& c : cases) {
    CliResult run = Cli(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(ReadBytes(Path("beeb.mmb")), bytes);
  // A refused get creates no output file.
  EXPECT_FALSE(fs::exists(Path("x.ssd")));
}

TEST_F(MmbCliTest, BadArchivesAndNumbersGetAClearMessage) {
  MakeArchive(2);
  PutDisc(0, "ZERO");
  fs::create_directory(Path("folder.mmb"));
  WriteBytes(Path("short.mmb"), std::vector<uint8_t>(100, 0));
  // The system's text for a missing file, as it appears after the file name.
  const std::string missing = "No such file or directory";

  struct Case {
    std::vector<std::string> args;
    std::string err;
    int exit_code = 1;
  };
  // exit_code defaults to 1, the code for a refused operation.
  const Case cases[] = {
      {{"mmb", "list", "folder.mmb"}, "folder.mmb: Is a directory\n"},
      {{"mmb", "list", "none.mmb"}, "none.mmb: " + missing + "\n"},
      {{"mmb", "list", "short.mmb"},
       "short.mmb: Not an MMB archive: 100 bytes, too few for a disc table and one disc\n"},
      {{"cat", "folder.mmb:0"}, "Cannot read folder.mmb:0: Is a directory\n"},
      {{"cat", "beeb.mmb"},
       "Cannot read beeb.mmb: beeb.mmb is an MMB archive: name one of its discs, as in "
       "beeb.mmb:0\n"},
      {{"cat", "beeb.mmb:511"},
       "Cannot read beeb.mmb:511: There is no disc 511 (the archive holds discs 0 to 510)\n"},
      {{"cat", "beeb.mmb:5"}, "Cannot read beeb.mmb:5: Disc 5 is unformatted\n"},
      {{"new", "beeb.mmb", "80ssd"},
       "Cannot write beeb.mmb: beeb.mmb is an MMB archive: name one of its discs, as in "
       "beeb.mmb:0\n"},
      {{"mmb", "get", "beeb.mmb", "5", "x.ssd"},
       "beeb.mmb: Disc 5 is unformatted: it holds no disc\n"},
      {{"mmb", "get", "beeb.mmb", "0", "beeb.mmb"},
       "beeb.mmb: an MMB archive is no place for a single disc image\n"},
      {{"mmb", "restore", "beeb.mmb", "0"}, "beeb.mmb: Disc 0 holds a disc already\n"},
      {{"mmb", "boot", "beeb.mmb", "1", "511"},
       "beeb.mmb: There is no disc 511 (the archive holds discs 0 to 510)\n"},
      {{"mmb", "new", "beeb.mmb"},
       "beeb.mmb is in the way: it exists already (--force replaces it)\n"},
      {{"mmb", "title", "beeb.mmb", "0", "A.B"}, "Title A.B Contains Illegal Characters\n"},
  };
  const auto before = ReadBytes(Path("beeb.mmb"));
  for (const Case& c : cases) {
    CliResult run = Cli(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(ReadBytes(Path("beeb.mmb")), before);
  EXPECT_FALSE(fs::exists(Path("x.ssd")));
  // An invalid option value or too many arguments gives exit code 2, distinct from the refusals
  // above.
  EXPECT_EQ(Cli({"mmb", "new", "--groups", "0", "other.mmb"}).exit_code, 2);
  EXPECT_EQ(Cli({"mmb", "boot", "beeb.mmb", "1", "2", "3", "4", "5"}).exit_code, 2);
}

TEST_F(MmbCliTest, ListShowsFreeSlotsTruncationAndUnprintableTitles) {
  MakeArchive(2);
  PutDisc(0, "ZERO");
  PutDisc(1, "ONE");
  Ok({"mmb", "remove", "beeb.mmb", "1"});
  auto bytes = ReadBytes(Path("beeb.mmb"));
  const size_t entry3 = MmbEntryOffset(3);
  // A tab, a byte with its top bit set and a read-only status are written into entry 3, which lies
  // past the two slots the file holds.
  bytes[entry3] = 'A';
  bytes[entry3 + 1] = '\t';
  bytes[entry3 + 2] = 0xC1;
  bytes[entry3 + kMmbStatusOffset] = kMmbReadOnly;
  WriteBytes(Path("beeb.mmb"), bytes);

  CliResult run = Cli({"mmb", "list", "--tsv", "beeb.mmb"});
  // The expected text shows the tab and the top-bit byte escaped with "|", so the tab-separated
  // output stays parseable.
  EXPECT_EQ(run.out, "0\tread/write\tZERO\n3\tread-only\tA|I|!A\n");
  run = Cli({"mmb", "list", "--tsv", "--all", "beeb.mmb"});
  // --all also lists unformatted slots. Slot 1, removed, keeps its title ONE, and the comparison
  // stops before slot 4.
  EXPECT_EQ(run.out.substr(0, run.out.find("\n4\t")),
            "0\tread/write\tZERO\n1\tunformatted\tONE\n2\tunformatted\t\n3\tread-only\tA|I|!A");
  run = Cli({"mmb", "list", "beeb.mmb"});
  // The plain listing flags slot 3 because its data lies beyond the end of the shortened file.
  EXPECT_EQ(run.out,
            "beeb.mmb: 511 slots, boot discs 0 1 2 3\n"
            "    0  read/write  ZERO\n"
            "    3  read-only   A|I|!A        (cut short by the end of the file)\n");
  // restore brings the removed slot 1 back with its disc intact.
  Ok({"mmb", "restore", "beeb.mmb", "1"});
  run = Cli({"cat", "--tsv", "beeb.mmb:1"});
  EXPECT_EQ(run.out, "0\t$.PROG\t \t000000\t000000\t0002BC\t002\n");
}

TEST_F(MmbCliTest, EveryVerbRefusesAFileThatIsNoArchive) {
  // Random bytes, and a 200 KB single-sided image: neither is an MMB archive.
  std::vector<uint8_t> noise(kMmbTableSize + 2 * kMmbSlotSize);
  uint32_t seed = 7;
  // A fixed seed and a linear congruential step make the noise the same on every run.
  for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  WriteBytes(Path("noise.mmb"), noise);
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.PROG", Pattern(3000, 1));
  std::vector<uint8_t> image(disc->Drive(0).begin(), disc->Drive(0).end());
  WriteBytes(Path("disc.ssd"), image);
  Ok({"new", "src.ssd", "80ssd"});

  // Each archive verb, forced or not, must refuse both files with the "Not an MMB archive"
  // message.
  for (const std::string file : {"noise.mmb", "disc.ssd"}) {
    SCOPED_TRACE(file);
    const std::vector<std::vector<std::string>> verbs = {
        {"mmb", "list", file},
        {"mmb", "list", "--all", file},
        {"mmb", "get", file, "0", "x.ssd"},
        {"mmb", "put", file, "0", "src.ssd"},
        {"mmb", "put", "--force", file, "0", "src.ssd"},
        {"mmb", "remove", file, "0"},
        {"mmb", "restore", file, "0"},
        {"mmb", "lock", file, "0"},
        {"mmb", "unlock", file, "0"},
        {"mmb", "title", file, "0", "NEW"},
        {"mmb", "boot", file, "1"},
    };
    for (const auto& verb : verbs) {
      CliResult run = Cli(verb);
      EXPECT_EQ(run.exit_code, 1) << verb[1];
      EXPECT_EQ(run.out, "") << verb[1];
      // rfind at position 0 checks that stderr starts with the expected prefix.
      EXPECT_EQ(run.err.rfind(file + ": Not an MMB archive: ", 0), 0u) << run.err;
    }
  }
  // Named as an archive's disc, it is refused by the disc verbs alike.
  for (const std::vector<std::string>& verb :
       {std::vector<std::string>{"cat", "noise.mmb:0"}, {"title", "noise.mmb:0", "NEW"}}) {
    CliResult run = Cli(verb);
    EXPECT_EQ(run.exit_code, 1) << verb[0];
    EXPECT_EQ(run.out, "");
    // The disc verbs prefix the same refusal with "Cannot read" and the slot name.
    EXPECT_EQ(run.err.rfind("Cannot read noise.mmb:0: Not an MMB archive: ", 0), 0u) << run.err;
  }
  // No refused verb may alter either file or leave an x.ssd behind.
  EXPECT_EQ(ReadBytes(Path("noise.mmb")), noise);
  EXPECT_EQ(ReadBytes(Path("disc.ssd")), image);
  EXPECT_FALSE(fs::exists(Path("x.ssd")));
}

}  // namespace
}  // namespace sectorium
