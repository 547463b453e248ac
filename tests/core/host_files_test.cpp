/*
 * Checks how disc files and host files turn into each other. It covers the one-line side-file
 * (".INF") text that carries a file's name, load and exec addresses, length and lock, and the
 * mappings between host and disc names. It covers import through AddFile and ImportAttributes,
 * export through WriteEntry into an ExportFolder, and the private temporary-folder helpers. Export
 * and import run back to back, so a file written out and read in again must match its entry field
 * for field and byte for byte. Each test builds its own formatted disc and scratch folder, so no
 * state passes between tests.
 */
#include "core/host_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <tuple>

#include "test_support.h"

namespace sectorium {
namespace {

using ::testing::ElementsAre;
using namespace sectorium::testing;

// The name is padded to ten characters plus a space, then load, exec and length take six digits
// and a space each, and the lock character ends with a space: 11 + 7 + 7 + 7 + 2 = 34 characters
// for both names shown.
TEST(InfLineTest, WritesTheProgramsOwnLayout) {
  FileRow row{"$.BOOT", "L", "FF1900", "FF8023", "000123", "002"};
  EXPECT_EQ(FormatInfLine(row), "$.BOOT     FF1900 FF8023 000123 L ");
  row = {"$.LONGEST", " ", "000000", "000000", "000000", "003"};
  EXPECT_EQ(FormatInfLine(row), "$.LONGEST  000000 000000 000000   ");
  EXPECT_EQ(FormatInfLine(row).size(), 34u);
}

// Layout A reads fixed columns: load from index 11, exec from 18, length from 25 and the lock from
// 32.
TEST(InfLineTest, ReadsLayoutA) {
  std::optional<InfFields> f = ParseInfLine("$.BOOT     FF1900 FF8023 000123 L ");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->name, "$.BOOT");
  EXPECT_EQ(f->load, "FF1900");
  EXPECT_EQ(f->exec, "FF8023");
  EXPECT_EQ(f->length, "000123");
  EXPECT_EQ(f->lock, "L");
  // Thirty characters are enough; what is missing reads as nothing.
  f = ParseInfLine("$.SHORT    001900 008023 00012");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->length, "00012");
  EXPECT_EQ(f->lock, "");
}

// Layout B widens each address and the length to eight digits (columns 11, 20 and 29, lock from
// 38) and keeps only the last six, so "FFFF1900" gives "FF1900"; the lock text is kept whole, as
// "Locked".
TEST(InfLineTest, ReadsLayoutBAsTheLowSixDigits) {
  std::optional<InfFields> f = ParseInfLine("$.BOOT     FFFF1900 FFFF8023 00000123 Locked");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->name, "$.BOOT");
  EXPECT_EQ(f->load, "FF1900");
  EXPECT_EQ(f->exec, "FF8023");
  EXPECT_EQ(f->length, "000123");
  EXPECT_EQ(f->lock, "Locked");
  // Layout B needs no "." in position 2.
  f = ParseInfLine("BOOT       00001900 00008023 00000123 ");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->name, "BOOT");
  EXPECT_EQ(f->lock, "");
}

TEST(InfLineTest, WhenBothLayoutsFitLayoutBWins) {
  std::string line = "$.BOTH    ";
  for (int i = 0; line.size() < 45; ++i) line.push_back("0123456789ABCDEF"[i % 16]);
  // Spaces go at 0-based 10, 17, 19, 24, 28 and 37. Of these, 10, 17 and 24 are layout A's
  // separators and 10, 19, 28 and 37 are layout B's. The expected fields are B's columns cut to
  // their low six digits, so load is substr(13, 6), and A's spaces at 17 and 24 land inside B's
  // load and exec and are taken along.
  for (int pos : {11, 18, 20, 25, 29, 38}) line[pos - 1] = ' ';
  std::optional<InfFields> f = ParseInfLine(line);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->load, line.substr(13, 6));
  EXPECT_EQ(f->exec, line.substr(22, 6));
  EXPECT_EQ(f->length, line.substr(31, 6));
  EXPECT_EQ(f->lock, line.substr(38));
}

// Lines in neither fixed layout are split on spaces or tabs, and a quoted name may hold spaces.
// Short hex is padded to six digits, KEY=value tokens are passed over and "Locked" becomes "L". A
// two-digit attribute locks when bit 0x08 is set: 08 and 0A lock, 07 does not. A line that stops
// after exec, or puts "Locked" where the length would be, leaves length "".
TEST(InfLineTest, ReadsTheFieldsOfLinesOtherToolsWrite) {
  struct Case {
    const char* line;
    InfFields want;  // name, load, exec, length ("" keeps the host file's), lock
  };
  const Case cases[] = {
      {"$.ELITE FF1900 FF8023 000123 L CRC=1A2B", {"$.ELITE", "FF1900", "FF8023", "000123", "L"}},
      {"$.GAME  FFFF1900 FFFF8023 Locked", {"$.GAME", "FF1900", "FF8023", "", "L"}},
      {"\"$.MY FILE\" 1900 8023 100 L", {"$.MY FILE", "001900", "008023", "000100", "L"}},
      {"$.PROG 0E00 801F 2A0 OPT=3 TITLE=\"MY DISC\" CRC32=DEADBEEF",
       {"$.PROG", "000E00", "00801F", "0002A0", " "}},
      {"$.ATTR 1900 8023 100 08", {"$.ATTR", "001900", "008023", "000100", "L"}},
      {"$.ATTR 1900 8023 100 0A", {"$.ATTR", "001900", "008023", "000100", "L"}},
      {"$.ATTR 1900 8023 100 07", {"$.ATTR", "001900", "008023", "000100", " "}},
      {"$.ATTR 1900 8023 Locked", {"$.ATTR", "001900", "008023", "", "L"}},
      {"$.BARE\t1900\t8023", {"$.BARE", "001900", "008023", "", " "}},
      // A 32-bit address keeps the low 18 bits, the high pair written "FF" when both are set.
      {"$.WIDE 123F5678 0003FFFF 12345", {"$.WIDE", "FF5678", "FFFFFF", "012345", " "}},
      {"$.HOST FFFE1900 00028023 1", {"$.HOST", "021900", "028023", "000001", " "}},
      // Lines that only just miss layouts A and B.
      {"BOOT       00001900 00008023 00000123", {"BOOT", "001900", "008023", "000123", " "}},
      {"$.BOOT     FF1900 FF8023 0001", {"$.BOOT", "FF1900", "FF8023", "000001", " "}},
      {"$xBOOT     FF1900 FF8023 000123 L ", {"$xBOOT", "FF1900", "FF8023", "000123", "L"}},
  };
  // Traced: 0x123F5678 & 0x3FFFF is 0x35678, with bits 16 and 17 both set, so "FF5678"; 0xFFFE1900
  // keeps 0x21900 with only bit 17 set, so "021900"; "12345" pads to "012345".
  for (const Case& c : cases) {
    std::optional<InfFields> f = ParseInfLine(c.line);
    // The last three cases miss a fixed layout by one character: B's line lacks the space before
    // its lock, A's second line is 29 characters, and "$xBOOT" has no "." in position 2. Each is
    // read as free form instead.
    ASSERT_TRUE(f.has_value()) << c.line;
    EXPECT_EQ(std::tie(f->name, f->load, f->exec, f->length, f->lock),
              std::tie(c.want.name, c.want.load, c.want.exec, c.want.length, c.want.lock))
        << c.line;
  }
}

// Each line is rejected for one of these reasons: too few fields, a non-hex character where a
// number belongs, nine digits (one more than the eight-digit addresses accepted above), or a stray
// token after the lock, "=3" included.
TEST(InfLineTest, LinesThatFitNothingGiveNothing) {
  for (const char* line :
       {"", "$.BOOT", "$.BOOT 1900", "$.BOOT    xFF1900 FF8023 000123 L ",
        "$.BOOT     FF1900xFF8023 000123 L ", "$.BOOT 1900 80G3", "$.BOOT 123456789 8023",
        "$.BOOT 1900 8023 100 L stray", "$.BOOT 1900 8023 100 L =3", "not an inf line at all"}) {
    EXPECT_FALSE(ParseInfLine(line).has_value()) << line;
  }
}

// From the cases: a dot, space or underscore in position 2 marks a directory letter ("A_BOOK" to
// "A.BOOK"), otherwise "$." is put in front. Other spaces become "_", everything from the next dot
// on is dropped ("AB.C.D" keeps "AB"), and the name is cut to seven characters ("HELLOWORLD" to
// "HELLOWO").
TEST(ImportNameTest, TurnsHostNamesIntoDfsNames) {
  struct Case {
    const char* host;
    const char* dfs;
  };
  for (const Case& c :
       {Case{"my file.txt", "$.my_file"}, Case{"A_BOOK", "A.BOOK"}, Case{"ELITE.BAS", "$.ELITE"},
        Case{"HELLOWORLD", "$.HELLOWO"}, Case{"X.Y", "X.Y"}, Case{"$.A_B", "$.A_B"},
        Case{"A B", "A.B"}, Case{"AB.C.D", "$.AB"}, Case{"", "$."}}) {
    EXPECT_EQ(MakeDfsName(c.host), c.dfs) << c.host;
  }
}

// Without a side file, the host name "$.A_B" is used as is. Once "$.A_B.INF" exists, the second
// AddFile takes the name "$.A/B" and every attribute from its first line only, cutting layout B to
// six digits and "Locked" to "L".
TEST(ImportTest, SideFileGivesNameAndAttributes) {
  ScratchDir dir;
  WriteBytes(dir / "$.A_B", Pattern(0x40, 1));
  auto disc = FormattedDisc();
  RecordingNotifier notes;
  ASSERT_EQ(AddFile(*disc, 0, dir / "$.A_B", notes), kDone);
  EXPECT_THAT(Names(*disc, 0), ElementsAre("$.A_B"));

  WriteText(dir / "$.A_B.INF", "$.A/B      FFFF1900 00008023 00000040 Locked\r\nignored\r\n");
  ASSERT_EQ(AddFile(*disc, 0, dir / "$.A_B", notes), kDone);
  EXPECT_TRUE(notes.messages.empty());
  FileRow row = MakeRow(DecodeEntry(*disc, 0, FindEntry(*disc, 0, "$.A/B")));
  EXPECT_EQ(row.load, "FF1900");
  EXPECT_EQ(row.exec, "008023");
  EXPECT_EQ(row.size, "000040");
  EXPECT_EQ(row.attr, "L");
  EXPECT_EQ(FileBytes(*disc, 0, "$.A/B"), Pattern(0x40, 1));
}

// The side file is found in lower case and read as free form; with no length in the line, the
// entry takes the host file's own 0x200 bytes, shown as "000200".
TEST(ImportTest, SideFileOfAnotherToolGivesNameAndAttributes) {
  ScratchDir dir;
  WriteBytes(dir / "elite", Pattern(0x200, 4));
  WriteText(dir / "elite.inf", "$.ELITE\tFFFF1900 FFFF8023 Locked CRC=1A2B\n");
  auto disc = FormattedDisc();
  RecordingNotifier notes;
  ASSERT_EQ(AddFile(*disc, 0, dir / "elite", notes), kDone);
  EXPECT_TRUE(notes.messages.empty());
  ASSERT_THAT(Names(*disc, 0), ElementsAre("$.ELITE"));
  FileRow row = MakeRow(DecodeEntry(*disc, 0, 0));
  EXPECT_EQ(std::tie(row.load, row.exec, row.size, row.attr),
            std::make_tuple("FF1900", "FF8023", "000200", "L"))
      << "no length in the line: the host file's own";
  EXPECT_EQ(FileBytes(*disc, 0, "$.ELITE"), Pattern(0x200, 4));
}

// FindSideFile tries ".INF" before ".inf" and returns "" when neither exists, so once "data.INF"
// is written its name wins.
TEST(ImportTest, UpperCaseSideFileIsPreferredToLowerCase) {
  ScratchDir dir;
  WriteBytes(dir / "data", {1, 2});
  WriteText(dir / "data.inf", "$.LOWER    001900 008023 000002  ");
  EXPECT_EQ(ImportAttributes(dir / "data", 2).name, "$.LOWER");
  WriteText(dir / "data.INF", "$.UPPER    001900 008023 000002  ");
  EXPECT_EQ(ImportAttributes(dir / "data", 2).name, "$.UPPER");
  EXPECT_EQ(FindSideFile(dir / "data"), dir / "data.INF");
  EXPECT_EQ(FindSideFile(dir / "other"), "");
}

// When the side file can't be parsed, or its path is a folder, the entry falls back to host
// defaults. The name comes from the host file name, load and exec are zero, the length is the
// given size (0x1234 as "001234") and the lock is " ".
TEST(ImportTest, UnreadableSideFileLeavesTheHostDefaults) {
  ScratchDir dir;
  WriteBytes(dir / "PROG", Pattern(0x1234, 1));
  WriteText(dir / "PROG.INF", "not an inf line at all");
  NewFile file = ImportAttributes(dir / "PROG", 0x1234);
  EXPECT_EQ(file.name, "$.PROG");
  EXPECT_EQ(file.load, "000000");
  EXPECT_EQ(file.exec, "000000");
  EXPECT_EQ(file.length, "001234");
  EXPECT_EQ(file.lock, " ");
  // A side file that is a folder is no side file.
  fs::remove(dir / "PROG.INF");
  fs::create_directory(dir / "PROG.INF");
  EXPECT_EQ(ImportAttributes(dir / "PROG", 0x1234).name, "$.PROG");
}

// "  spaced name  " is trimmed, its inner space becomes "_" and the result is cut to seven
// characters, "spaced_".
TEST(ImportTest, TrimsAndCutsTheHostName) {
  ScratchDir dir;
  WriteBytes(dir / "  spaced name  ", {1});
  EXPECT_EQ(ImportAttributes(dir / "  spaced name  ", 1).name, "$.spaced_");
}

// Only a final ".inf" in any case counts: the dot is required ("INF" and "x_INF" fail) and nothing
// may follow it ("x.INFO").
TEST(ImportTest, InfPathTestIgnoresCase) {
  EXPECT_TRUE(IsInfPath("x.INF"));
  EXPECT_TRUE(IsInfPath("x.inf"));
  EXPECT_TRUE(IsInfPath(".Inf"));
  EXPECT_FALSE(IsInfPath("INF"));
  EXPECT_FALSE(IsInfPath("x.INFO"));
  EXPECT_FALSE(IsInfPath("x_INF"));
}

// The side file is handed over first, then its data file; the disc ends with one "$.GAME", so
// passing the ".INF" itself adds no second entry.
TEST(ImportTest, FileDroppedWithItsSideFileIsAddedOnce) {
  ScratchDir dir;
  WriteBytes(dir / "GAME", Pattern(10, 1));
  WriteText(dir / "GAME.INF", "$.GAME     001900 008023 00000A L ");
  auto disc = FormattedDisc();
  RecordingNotifier notes;
  for (const char* name : {"GAME.INF", "GAME"}) {
    ASSERT_EQ(AddFile(*disc, 0, dir / name, notes), kDone) << name;
  }
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_THAT(Names(*disc, 0), ElementsAre("$.GAME"));
}

// Characters a host folder can't hold ('/', control codes, NUL, DEL) become "_". A name made only
// of dots, or an empty one, becomes that many underscores, at least one. A name with other
// characters keeps its dots ("a/../b" to "a_.._b"), and "*?" is kept. The checks after each
// mapping state rules every result must keep: no "/" and never "." or "..".
TEST(MapHostNameTest, GivesAPlainNameInsideTheFolder) {
  struct Case {
    std::string dfs;
    std::string host;
  };
  for (const Case& c :
       {Case{"$.A/B", "$.A_B"}, Case{"$.!BOOT", "$.!BOOT"}, Case{".", "_"}, Case{"..", "__"},
        Case{"...", "___"}, Case{"/..", "_.."}, Case{"$.A\x01", "$.A_"}, Case{"$.\x7F", "$._"},
        Case{std::string("$.\0X", 4), "$._X"}, Case{"", "_"}, Case{"a/../b", "a_.._b"},
        Case{"$.*?", "$.*?"}}) {
    std::string host = MapHostName(c.dfs);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(host.find('/'), std::string::npos);
    EXPECT_NE(host, ".");
    EXPECT_NE(host, "..");
  }
}

// WriteEntry returns the path of the data file it wrote and adds a side file holding
// FormatInfLine's text plus "\r\n". Length "000123" is hex, so 291 bytes are written; an empty
// entry still leaves a zero-byte file.
TEST(WriteEntryTest, WritesDataAndSideFile) {
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.BOOT", Pattern(0x123, 3), "L", "FF1900", "FF8023");
  AddBytes(*disc, 1, "$.EMPTY", {});
  ScratchDir dir;
  std::string error;
  ExportFolder to(dir.path());
  EXPECT_EQ(WriteEntry(*disc, 0, MakeRow(DecodeEntry(*disc, 0, 0)), to, &error), dir / "$.BOOT")
      << error;
  EXPECT_EQ(ReadBytes(dir / "$.BOOT"), Pattern(291, 3));
  EXPECT_EQ(ReadText(dir / "$.BOOT.INF"), "$.BOOT     FF1900 FF8023 000123 L \r\n");

  ASSERT_FALSE(WriteEntry(*disc, 1, MakeRow(DecodeEntry(*disc, 1, 0)), to, &error).empty())
      << error;
  EXPECT_TRUE(fs::exists(dir / "$.EMPTY"));
  EXPECT_EQ(fs::file_size(dir / "$.EMPTY"), 0u);
  EXPECT_EQ(ReadText(dir / "$.EMPTY.INF"), "$.EMPTY    000000 000000 000000   \r\n");
}

// "$.A/B" goes out as host file "$.A_B", but its side file keeps "$.A/B". Importing both data and
// side files therefore gives back the same names, attributes, addresses, sizes and bytes.
TEST(WriteEntryTest, ExportedFilesImportAgainUnchanged) {
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.A/B", Pattern(700, 1), "L", "FF1900", "008023");
  AddBytes(*disc, 0, "X.PROG", Pattern(5, 2));
  ScratchDir dir;
  std::string error;
  ExportFolder to(dir.path());
  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(WriteEntry(*disc, 0, MakeRow(DecodeEntry(*disc, 0, i)), to, &error).empty());
  }
  EXPECT_TRUE(fs::exists(dir / "$.A_B"));
  EXPECT_EQ(ReadText(dir / "$.A_B.INF").substr(0, 10), "$.A/B     ");

  auto copy = FormattedDisc();
  RecordingNotifier notes;
  for (const char* name : {"$.A_B", "$.A_B.INF", "X.PROG", "X.PROG.INF"}) {
    ASSERT_EQ(AddFile(*copy, 0, dir / name, notes), kDone) << name;
  }
  for (int i = 0; i < 2; ++i) {
    FileRow a = MakeRow(DecodeEntry(*disc, 0, i));
    FileRow b = MakeRow(DecodeEntry(*copy, 0, FindEntry(*copy, 0, a.name)));
    EXPECT_EQ(std::tie(a.name, a.attr, a.load, a.exec, a.size),
              std::tie(b.name, b.attr, b.load, b.exec, b.size));
    EXPECT_EQ(FileBytes(*copy, 0, a.name), FileBytes(*disc, 0, a.name));
  }
}

TEST(WriteEntryTest, FilesWhoseHostNamesCollideAllComeBack) {
  struct Case {
    const char* dfs;
    const char* host;
  };
  // In export order: each later file whose host name is taken gets the next free "~n".
  const Case cases[] = {
      {"$.A/B", "$.A_B"}, {"$.A_B", "$.A_B~2"},   {"$.A_B~2", "$.A_B~2~2"},
      {"B.A/B", "B.A_B"}, {"$.R.T/X", "$.R.T_X"}, {"$.R.T_X", "$.R~2.T_X"},
  };
  auto disc = FormattedDisc();
  // tag numbers the entries 1 to 6, giving each a size of 100 + tag, its own fill and a lock on
  // odd tags, so no two files match.
  uint8_t tag = 0;
  for (const Case& c : cases) {
    ++tag;
    AddBytes(*disc, 0, c.dfs, Pattern(100 + tag, tag), tag % 2 ? "L" : " ", "FF1900");
  }
  ScratchDir dir;
  WriteText(dir / "$.A_B~2", "left from before: overwritten, as any file of the folder is");
  // "$.A_B" finds its host name taken by "$.A/B" and gets "$.A_B~2". "$.A_B~2" then finds its own
  // name taken and gets "$.A_B~2~2", and "$.R.T_X" gets "~2" before ".T_X". The file already
  // sitting at "$.A_B~2" doesn't count as taken.
  ExportFolder to(dir.path());
  for (const Case& c : cases) {
    std::string error;
    const FileRow row = MakeRow(DecodeEntry(*disc, 0, FindEntry(*disc, 0, c.dfs)));
    EXPECT_EQ(WriteEntry(*disc, 0, row, to, &error), dir / c.host) << c.dfs << error;
    EXPECT_EQ(ReadText(dir / (std::string(c.host) + ".INF")), FormatInfLine(row) + "\r\n");
  }

  // Re-importing every file in the folder returns all six entries only because each side file
  // carries the disc name.
  auto copy = FormattedDisc();
  RecordingNotifier notes;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    ASSERT_EQ(AddFile(*copy, 0, entry.path(), notes), kDone) << entry.path();
  }
  EXPECT_TRUE(notes.messages.empty());
  ASSERT_EQ(Names(*copy, 0).size(), std::size(cases));
  for (const Case& c : cases) {
    const int i = FindEntry(*copy, 0, c.dfs);
    ASSERT_GE(i, 0) << c.dfs;
    FileRow a = MakeRow(DecodeEntry(*disc, 0, FindEntry(*disc, 0, c.dfs)));
    FileRow b = MakeRow(DecodeEntry(*copy, 0, i));
    EXPECT_EQ(std::tie(a.name, a.attr, a.load, a.size), std::tie(b.name, b.attr, b.load, b.size));
    EXPECT_EQ(FileBytes(*copy, 0, c.dfs), FileBytes(*disc, 0, c.dfs)) << c.dfs;
  }
}

// The link makes "$.a_b" lead to "$.A_B". Once "$.A/B" is written there, "$.a_b" counts as taken
// even though the strings differ. The second file goes to "$.a_b~2", its side file still names it
// "$.a_b", and the first file's bytes stay intact.
TEST(WriteEntryTest, CollisionsAreJudgedByTheHostsOwnNames) {
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.A/B", Pattern(10, 1));
  AddBytes(*disc, 0, "$.a_b", Pattern(20, 2));
  ScratchDir dir;
  // A link stands in for a folder that folds case: there, "$.a_b" names the file just written
  // as "$.A_B".
  fs::create_symlink("$.A_B", dir / "$.a_b");
  ExportFolder to(dir.path());
  std::string error;
  for (const char* name : {"$.A/B", "$.a_b"}) {
    ASSERT_FALSE(
        WriteEntry(*disc, 0, MakeRow(DecodeEntry(*disc, 0, FindEntry(*disc, 0, name))), to, &error)
            .empty())
        << error;
  }
  EXPECT_EQ(ReadBytes(dir / "$.A_B"), Pattern(10, 1));
  EXPECT_EQ(ReadBytes(dir / "$.a_b~2"), Pattern(20, 2));
  EXPECT_EQ(ReadText(dir / "$.a_b~2.INF").substr(0, 10), "$.a_b     ");
}

// These raw entries combine to "..", "..." and "/.ETC". Directory '.' with name "" gives "..",
// written as "__"; '.' with "." gives "...", written as "___"; and '/' gives "_.ETC". All six
// results must be plain files inside "out".
TEST(WriteEntryTest, HostileNamesStayInsideTheFolder) {
  auto disc = FormattedDisc();
  PutRawCatalogue(*disc, 0, {{'.', "", 10, 5}, {'.', ".", 11, 6}, {'/', "ETC", 12, 7}});
  ScratchDir dir;
  fs::create_directory(dir / "out");
  std::string error;
  ExportFolder to(dir / "out");
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(WriteEntry(*disc, 0, MakeRow(DecodeEntry(*disc, 0, i)), to, &error).empty())
        << error;
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "out")) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("_.ETC", "_.ETC.INF", "__", "__.INF", "___", "___.INF"));
  // The side file keeps the name as it is on the disc.
  EXPECT_EQ(ReadText(dir / "out/__.INF").substr(0, 11), ".." + std::string(9, ' '));
  // The scratch folder still holds only "out", so nothing was written beside or above it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The buffer is filled with 0x11 so bytes read from it stand apart from zero fill. The row's last
// field acts as a start in 256-byte sectors, 0x3FF, with length 0x3FFFF; on side 1 none of that
// range lies in the buffer, so all 0x3FFFF bytes come out zero.
TEST(WriteEntryTest, LengthBeyondTheBufferReadsAsZeros) {
  auto disc = FormattedDisc();
  std::fill(disc->buffer.begin(), disc->buffer.end(), 0x11);
  ScratchDir dir;
  std::string error;
  FileRow row{"$.FAR", " ", "000000", "000000", "03FFFF", "3FF"};
  ExportFolder first(dir.path());
  ASSERT_FALSE(WriteEntry(*disc, 1, row, first, &error).empty()) << error;
  std::vector<uint8_t> data = ReadBytes(dir / "$.FAR");
  ASSERT_EQ(data.size(), 0x3FFFFu);
  EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0; }));
  // On side 0 the same row reaches into the second slot, then past the buffer.
  ExportFolder second(dir.path());
  ASSERT_FALSE(WriteEntry(*disc, 0, row, second, &error).empty()) << error;
  data = ReadBytes(dir / "$.FAR");
  // Bytes from 0x3FF * 256 up to kDiscBufferSize come from the buffer as 0x11; the rest of the
  // length is zero.
  const size_t in_buffer = kDiscBufferSize - 0x3FF * 256;
  EXPECT_TRUE(
      std::all_of(data.begin(), data.begin() + in_buffer, [](uint8_t b) { return b == 0x11; }));
  EXPECT_TRUE(std::all_of(data.begin() + in_buffer, data.end(), [](uint8_t b) { return b == 0; }));
}

// A folder that doesn't exist makes WriteEntry return "" and put a reason in error.
TEST(WriteEntryTest, UnwritableFolderIsReported) {
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.A", {1});
  ScratchDir dir;
  std::string error;
  ExportFolder to(dir / "missing");
  EXPECT_EQ(WriteEntry(*disc, 0, MakeRow(DecodeEntry(*disc, 0, 0)), to, &error), "");
  EXPECT_FALSE(error.empty());
}

// Points the system temporary folder somewhere else for one test.
class TmpDirOverride {
 public:
  // Remembers any earlier TMPDIR so the destructor can put it back, or unset it when there was
  // none.
  explicit TmpDirOverride(const std::string& path) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~TmpDirOverride() {
    if (old_)
      setenv("TMPDIR", old_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  // Empty when TMPDIR was unset before the override.
  std::optional<std::string> old_;
};

// GetTempFolder makes "sectorium-<uid>" under TMPDIR with mode 0700 and returns it with a trailing
// "/"; a second call after chmod 0777 sets the mode back.
TEST(TempAreaTest, PrivateFolderIsOwnerOnly) {
  ScratchDir dir;
  TmpDirOverride tmp(dir.path());
  const std::string mine = (dir.path() / ("sectorium-" + std::to_string(getuid()))).string();
  EXPECT_EQ(GetTempFolder(), mine + "/");
  struct stat st;
  ASSERT_EQ(lstat(mine.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Opened up by someone: closed again.
  chmod(mine.c_str(), 0777);
  EXPECT_EQ(GetTempFolder(), mine + "/");
  ASSERT_EQ(lstat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A directory link or a plain file at the folder's path makes GetTempFolder return "" rather than
// use it.
TEST(TempAreaTest, PlantedLinkOrFileIsRefused) {
  ScratchDir dir;
  TmpDirOverride tmp(dir.path());
  const std::string mine = (dir.path() / ("sectorium-" + std::to_string(getuid()))).string();
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", mine);
  EXPECT_EQ(GetTempFolder(), "");
  fs::remove(mine);
  WriteText(mine, "");
  EXPECT_EQ(GetTempFolder(), "");
}

// A folder owned by another user (uid 65534 here) is refused; handing it over needs chown and so
// root, otherwise the test skips.
TEST(TempAreaTest, SomeoneElsesFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  ScratchDir dir;
  TmpDirOverride tmp(dir.path());
  const std::string mine = (dir.path() / ("sectorium-" + std::to_string(getuid()))).string();
  ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
  ASSERT_EQ(chown(mine.c_str(), 65534, 65534), 0);
  EXPECT_EQ(GetTempFolder(), "");
}

// TempRoot starts at counter and skips each number whose path exists, a link included. temp_0 is a
// folder and temp_1 a link, so it returns temp_2 and leaves counter at 3. At 65535 it uses that
// number and the uint16_t counter wraps to 0.
TEST(TempAreaTest, TempRootCountsPastExistingFolders) {
  ScratchDir dir;
  const std::string temp = dir.path().string() + "/";
  fs::create_directories(dir / "dfs_temp/temp_0");
  fs::create_directory_symlink(dir.path(), dir / "dfs_temp/temp_1");
  uint16_t counter = 0;
  EXPECT_EQ(TempRoot(temp, counter), temp + "dfs_temp/temp_2");
  EXPECT_EQ(counter, 3);
  EXPECT_FALSE(fs::exists(dir / "dfs_temp/temp_2")) << "the folder is not made here";
  EXPECT_EQ(TempRoot(temp, counter), temp + "dfs_temp/temp_3");
  counter = 65535;
  EXPECT_EQ(TempRoot(temp, counter), temp + "dfs_temp/temp_65535");
  EXPECT_EQ(counter, 0);
}

// DeleteTree removes the tree and deletes links as links, following neither "link" nor
// "file_link", so "precious" under "keep" survives. symlink_status makes a leftover dangling link
// count as present.
TEST(TempAreaTest, DeleteTreeRemovesLinksWithoutFollowingThem) {
  ScratchDir dir;
  fs::create_directories(dir / "keep/inner");
  WriteText(dir / "keep/inner/precious", "x");
  fs::create_directories(dir / "dfs_temp/temp_0/sub");
  WriteText(dir / "dfs_temp/temp_0/$.A", "a");
  WriteText(dir / "dfs_temp/temp_0/sub/b", "b");
  fs::create_directory_symlink(dir / "keep", dir / "dfs_temp/temp_0/link");
  fs::create_symlink(dir / "keep/inner/precious", dir / "dfs_temp/file_link");

  DeleteTree(dir / "dfs_temp");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dfs_temp")));
  EXPECT_EQ(ReadText(dir / "keep/inner/precious"), "x");

  // Given a link itself, it removes the link only.
  fs::create_directory_symlink(dir / "keep", dir / "link");
  DeleteTree(dir / "link");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
  EXPECT_EQ(ReadText(dir / "keep/inner/precious"), "x");
  // A path that doesn't exist returns without throwing.
  DeleteTree(dir / "not-there");
}

}  // namespace
}  // namespace sectorium
