// MMB archives: the disc table, slot addressing, opening a slot as a disc and writing it back
// in place, and the archive operations.
#include "core/mmb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <fstream>

#include "core/image_file.h"
#include "core/image_source.h"
#include "test_support.h"

namespace sectorium {
namespace {

using ::testing::HasSubstr;
using namespace sectorium::testing;

// One disc-table entry to plant. The title is copied byte for byte with no terminator or padding,
// and the status defaults to read/write, so a row that gives only a title is a disc.
struct TableRow {
  std::string title;
  uint8_t status = kMmbReadWrite;
};

// A small archive: one group's table and the first `slots` slots, each filled with its own
// pattern (a truncated file, as the table has 511 entries). Unlisted entries are free.
std::vector<uint8_t> ArchiveBytes(const std::vector<TableRow>& rows, int slots) {
  // The table is followed by `slots` whole slots. With the fixture's default of 8 that is 8,192 +
  // 8 × 204,800 = 1,646,592 bytes, which is far short of a full group.
  std::vector<uint8_t> bytes(kMmbTableSize + static_cast<size_t>(slots) * kMmbSlotSize);
  // Each of the group's entries starts out unformatted, so any entry past the end of `rows` reads
  // as free.
  for (int i = 0; i < kMmbDiscsPerGroup; ++i) {
    bytes[MmbEntryOffset(i) + kMmbStatusOffset] = kMmbUnformatted;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    size_t at = MmbEntryOffset(static_cast<int>(i));
    // The title fills bytes 0 to 11 at most, because byte 12 is overwritten next. A 12-character
    // title such as TWELVECHARSX just fits.
    std::copy(rows[i].title.begin(), rows[i].title.end(), bytes.begin() + at);
    bytes[at + 12] = 0xA1;  // the unused bytes: whatever they hold must stay
    bytes[at + kMmbStatusOffset] = rows[i].status;
  }
  // Drive d's boot disc is byte d, the low byte, plus byte 4 + d, the high byte, as the tests that
  // poke bytes 5 and 6 show. The high bytes stay zero here, so drives 0 to 3 boot discs 1 to 4.
  for (int d = 0; d < kMmbBootDrives; ++d) bytes[d] = static_cast<uint8_t>(d + 1);
  for (int s = 0; s < slots; ++s) {
    // Each slot gets a pattern of its own, starting from 0x30 + s. A write that lands in the wrong
    // slot then shows up as a difference in the whole-file comparisons.
    auto pattern = Pattern(kMmbSlotSize, static_cast<uint8_t>(0x30 + s));
    std::copy(pattern.begin(), pattern.end(), bytes.begin() + MmbSlotOffset(s));
  }
  return bytes;
}

// The bytes of a disc holding the given files, as one slot.
std::vector<uint8_t> DiscImage(const std::string& title, const std::vector<std::string>& files) {
  // Files get sizes of 300, 400, 500 and so on, each with its own fill. EXPECT_TRUE records a
  // failed title without stopping, so the image is still returned.
  auto disc = FormattedDisc();
  RecordingNotifier quiet;
  EXPECT_TRUE(SetTitle(*disc, 0, title, quiet));
  for (size_t i = 0; i < files.size(); ++i) {
    AddBytes(*disc, 0, files[i], Pattern(300 + i * 100, static_cast<uint8_t>(i)));
  }
  // This copies drive 0's bytes out, so the returned image does not depend on `disc`, which is
  // destroyed on return.
  auto slot = disc->Drive(0);
  return std::vector<uint8_t>(slot.begin(), slot.end());
}

// The whole file but the byte ranges given, for comparing everything else.
std::vector<uint8_t> Outside(std::vector<uint8_t> bytes,
                             const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
  // Erase from the end so that earlier offsets stay valid.
  auto sorted = ranges;
  // Pairs compare by offset first, so a reverse sort visits the highest offset first.
  std::sort(sorted.rbegin(), sorted.rend());
  for (auto [at, size] : sorted) {
    // A range that starts past the end of a truncated file is skipped. A range that runs over the
    // end is clamped, so only the bytes that exist are removed.
    if (at >= bytes.size()) continue;
    bytes.erase(bytes.begin() + at, bytes.begin() + std::min<uint64_t>(at + size, bytes.size()));
  }
  return bytes;
}

// Slot n's byte range. For example, SlotRange(2) is {8,192 + 2 × 204,800 = 417,792, 204,800}.
std::pair<uint64_t, uint64_t> SlotRange(int n) { return {MmbSlotOffset(n), kMmbSlotSize}; }
// Entry n's byte range in the table. For example, EntryRange(2) starts at 16 + 2 × 16 = 48.
std::pair<uint64_t, uint64_t> EntryRange(int n) { return {MmbEntryOffset(n), kMmbEntrySize}; }

// Every test gets a fresh scratch directory, and its archives are built inside it.
class MmbTest : public ::testing::Test {
 protected:
  // The default name is always the same. Calling this again in one test overwrites the earlier
  // archive, which gives each loop case a fresh copy.
  std::string MakeArchive(const std::vector<TableRow>& rows, int slots = 8,
                          const std::string& name = "beeb.mmb") {
    std::string path = dir_ / name;
    WriteBytes(path, ArchiveBytes(rows, slots));
    return path;
  }

  // A read that fails marks the test as failed but does not stop it. The caller then gets a
  // default-constructed entry.
  MmbEntry Entry(const std::string& path, int n) {
    MmbEntry entry;
    std::string error;
    EXPECT_TRUE(ReadMmbEntry(path, n, &entry, &error)) << error;
    return entry;
  }

  ScratchDir dir_;
};

// A slot suffix is taken only after a name ending in .mmb, with any letter case. Colons earlier in
// the path stay part of the path. An empty, non-digit or negative suffix, or a name that is not
// .mmb, leaves the whole text as the path with slot -1.
TEST(ImageSourceTest, ParsesASlotOnlyAfterAnMmbName) {
  struct Case {
    std::string text;
    std::string path;
    int slot;
  };
  const Case cases[] = {
      {"BEEB.MMB:12", "BEEB.MMB", 12},
      {"games/beeb.mmb:0", "games/beeb.mmb", 0},
      {"my:discs/Beeb.MmB:510", "my:discs/Beeb.MmB", 510},
      {"BEEB.MMB", "BEEB.MMB", -1},
      {"BEEB.MMB:", "BEEB.MMB:", -1},
      {"BEEB.MMB:1a", "BEEB.MMB:1a", -1},
      {"BEEB.MMB:-1", "BEEB.MMB:-1", -1},
      {"disc.ssd:3", "disc.ssd:3", -1},
      {"odd:name.ssd", "odd:name.ssd", -1},
      {"mmb:3", "mmb:3", -1},
      {"BEEB.MMB:99999999999999999999", "BEEB.MMB", INT_MAX},
  };
  for (const Case& c : cases) {
    ImageSource source = ImageSource::Parse(c.text);
    EXPECT_EQ(source.path, c.path) << c.text;
    EXPECT_EQ(source.slot, c.slot) << c.text;
    // The overflowing case is parsed as INT_MAX, so Text() cannot give back its 20-digit suffix.
    // The round trip is checked only for the other cases.
    if (c.slot != INT_MAX) {
      EXPECT_EQ(source.Text(), c.text);
    }
  }
}

// One group is an 8,192-byte table plus 511 slots of 204,800 bytes, which comes to 104,660,992
// bytes. Disc 511 is entry 0 of group 1, and disc 1023 is slot 1 of group 2.
TEST(MmbLayoutTest, SlotsAndEntriesOfEveryGroup) {
  EXPECT_EQ(kMmbGroupSize, 8192u + 511u * 204800u);
  EXPECT_EQ(MmbEntryOffset(0), 16u);
  EXPECT_EQ(MmbEntryOffset(510), 16u + 510u * 16u);
  EXPECT_EQ(MmbSlotOffset(0), 8192u);
  EXPECT_EQ(MmbSlotOffset(12), 8192u + 12u * 204800u);
  EXPECT_EQ(MmbSlotOffset(510) + kMmbSlotSize, kMmbGroupSize);
  EXPECT_EQ(MmbEntryOffset(511), kMmbGroupSize + 16u);
  EXPECT_EQ(MmbSlotOffset(511), kMmbGroupSize + 8192u);
  EXPECT_EQ(MmbSlotOffset(1023), 2 * kMmbGroupSize + 8192u + 204800u);
}

TEST_F(MmbTest, TableDecodesTitlesStatusesAndBootDiscs) {
  std::string path = MakeArchive({{"READONLY", kMmbReadOnly},
                                  {"TWELVECHARSX", kMmbReadWrite},
                                  {"GONE", kMmbUnformatted},
                                  {"BAD", kMmbInvalid}},
                                 3);
  // Boot disc of drive 1 has a high byte.
  auto bytes = ReadBytes(path);
  // Setting byte 5 gives drive 1 the high byte 0x01, so its boot disc becomes 0x01 × 256 + 2 =
  // 0x102.
  bytes[5] = 0x01;
  WriteBytes(path, bytes);

  MmbTable table;
  std::string error;
  ASSERT_TRUE(ReadMmbTable(path, &table, &error)) << error;
  // The file is smaller than one group, yet it counts as a single group of 511 entries.
  EXPECT_EQ(table.groups, 1);
  ASSERT_EQ(table.DiscCount(), 511);
  EXPECT_EQ(table.boot, (std::array<uint16_t, 4>{1, 0x102, 3, 4}));
  struct Want {
    std::string title;
    MmbState state;
    std::string status;
    bool holds, is_protected;
  };
  const Want want[] = {
      {"READONLY", MmbState::kReadOnly, "read-only", true, true},
      {"TWELVECHARSX", MmbState::kReadWrite, "read/write", true, false},
      {"GONE", MmbState::kUnformatted, "unformatted", false, false},
      {"BAD", MmbState::kInvalid, "invalid", false, false},
  };
  for (int i = 0; i < 4; ++i) {
    const MmbEntry& e = table.entries[i];
    EXPECT_EQ(e.number, i);
    EXPECT_EQ(e.title, want[i].title) << i;
    EXPECT_EQ(e.state(), want[i].state) << i;
    EXPECT_EQ(StatusText(e.status), want[i].status) << i;
    EXPECT_EQ(e.HoldsDisc(), want[i].holds) << i;
    EXPECT_EQ(e.Protected(), want[i].is_protected) << i;
  }
  // Slots 0-2 are whole, 3 and up lie past the end of the file.
  EXPECT_FALSE(table.entries[2].Truncated());
  EXPECT_EQ(table.entries[3].present, 0u);
  EXPECT_TRUE(table.entries[510].Free());
  // Entries 0 and 1 hold discs, and entry 2 is the first unformatted one. That makes it free, even
  // though the invalid entry 3 is not free.
  EXPECT_EQ(FirstFreeDisc(table), 2);
}

TEST_F(MmbTest, LaterGroupsAreReadWithTheirOwnNumbers) {
  std::string path = dir_ / "two.mmb";
  std::string error;
  // Two groups are created up front, so the file is two full groups long.
  ASSERT_TRUE(CreateMmb(path, 2, &error)) << error;
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), 2 * kMmbGroupSize);

  // The first 16 bytes of a later group's table are unused: they are no boot table.
  std::vector<uint8_t> junk(16, 0x77);
  {
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // This seeks to group 1's table and overwrites the 16 bytes that sit where group 0 keeps its
    // boot table. The boot discs read later are still 0 to 3.
    std::fseek(f, static_cast<long>(kMmbGroupSize), SEEK_SET);
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
  }
  // This re-reads group 0's table from disk each time it is called.
  auto first_table = [&path] {
    std::vector<uint8_t> bytes(kMmbTableSize);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), kMmbTableSize);
    return bytes;
  };
  const auto group0 = first_table();
  // Disc 600 is entry 89 of group 1 (600 − 511), so this put must leave group 0's table
  // byte-identical.
  ASSERT_TRUE(PutMmbDisc(path, 600, DiscImage("SIX HUNDRED", {"$.A"}), "d.ssd", false, &error))
      << error;
  EXPECT_EQ(first_table(), group0) << "a disc of group 1 leaves group 0 alone";

  MmbTable table;
  ASSERT_TRUE(ReadMmbTable(path, &table, &error)) << error;
  EXPECT_EQ(table.groups, 2);
  EXPECT_EQ(table.DiscCount(), 1022);
  EXPECT_EQ(table.boot, (std::array<uint16_t, 4>{0, 1, 2, 3}));
  EXPECT_EQ(table.entries[600].title, "SIX HUNDRED");
  EXPECT_EQ(table.entries[600].state(), MmbState::kReadWrite);
  // Entry 89 of group 0 shares its position within the group with disc 600, yet it stays
  // unformatted.
  EXPECT_EQ(table.entries[89].state(), MmbState::kUnformatted);  // the same entry of group 0
  // A freshly created archive holds no discs, so disc 0 is free.
  EXPECT_EQ(FirstFreeDisc(table), 0);

  auto disc = NewDisc();
  RecordingNotifier notes;
  OpenedImage opened = LoadImageFrom(*disc, ImageSource::Parse(path + ":600"), true, notes, &error);
  ASSERT_EQ(opened.sides, 1) << error;
  EXPECT_EQ(GetTitle(*disc, 0), "SIX HUNDRED");
  EXPECT_EQ(Names(*disc, 0), (std::vector<std::string>{"$.A"}));

  // A null entry pointer is passed because only the range check is wanted. The limit 1021 is 2 ×
  // 511 − 1.
  EXPECT_FALSE(ReadMmbEntry(path, 1022, nullptr, &error));
  EXPECT_EQ(error, "There is no disc 1022 (the archive holds discs 0 to 1021)");
  // CreateMmb refuses an existing path and reports the system's text for that case.
  EXPECT_FALSE(CreateMmb(path, 1, &error)) << "an existing file is never replaced";
  EXPECT_EQ(error, "File exists");
}

TEST_F(MmbTest, OpenEditSaveChangesOnlyTheSlotAndItsEntry) {
  // Four discs are listed but only 6 slots are written. Slot 2 is filled with a real disc just
  // below, and everything is compared against that state.
  std::string path = MakeArchive({{"ONE"}, {"TWO"}, {"THREE"}, {"FOUR"}}, 6);
  std::string error;
  ASSERT_TRUE(
      PutMmbDisc(path, 2, DiscImage("GAMES", {"$.ELITE", "$.!BOOT"}), "games.ssd", false, &error))
      << error;
  const auto before = ReadBytes(path);

  auto disc = NewDisc();
  RecordingNotifier notes;
  const ImageSource source = ImageSource::Parse(path + ":2");
  OpenedImage opened = LoadImageFrom(*disc, source, true, notes, &error);
  ASSERT_EQ(opened.sides, 1) << error;
  EXPECT_FALSE(opened.read_only);
  // Opening a read/write disc with a valid catalogue produces no notices.
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_EQ(Names(*disc, 0), (std::vector<std::string>{"$.!BOOT", "$.ELITE"}));

  AddBytes(*disc, 0, "$.NEW", Pattern(1000, 9));
  ASSERT_TRUE(SetTitle(*disc, 0, "RENAMED", notes));
  ASSERT_TRUE(disc->modified);
  // A successful save clears `modified`. The refused and failed saves in later tests keep it set.
  ASSERT_TRUE(SaveImageTo(*disc, 0, source, true, &error)) << error;
  EXPECT_FALSE(disc->modified);

  const auto after = ReadBytes(path);
  ASSERT_EQ(after.size(), before.size());
  // Apart from slot 2 and its entry, every byte of the file is unchanged, and so is its size.
  EXPECT_EQ(Outside(after, {SlotRange(2), EntryRange(2)}),
            Outside(before, {SlotRange(2), EntryRange(2)}));
  // The slot holds exactly the first kMmbSlotSize bytes of the edited buffer.
  EXPECT_TRUE(std::equal(disc->buffer.begin(), disc->buffer.begin() + kMmbSlotSize,
                         after.begin() + MmbSlotOffset(2)));
  MmbEntry entry = Entry(path, 2);
  EXPECT_EQ(entry.title, "RENAMED");
  EXPECT_EQ(entry.state(), MmbState::kReadWrite);
  // PutMmbDisc and the save both rewrote entry 2, yet byte 12, planted by ArchiveBytes, survives.
  EXPECT_EQ(after[MmbEntryOffset(2) + 12], 0xA1) << "unused entry bytes are kept";

  // Opened again, it is the disc that was saved.
  auto again = NewDisc();
  // The save rewrote the catalogue, so a new load sees the added file along with the two old ones.
  ASSERT_EQ(LoadImageFrom(*again, source, true, notes, &error).sides, 1);
  EXPECT_EQ(Names(*again, 0), (std::vector<std::string>{"$.NEW", "$.!BOOT", "$.ELITE"}));
}

TEST_F(MmbTest, SavingIntoAFreeSlotMakesItADisc) {
  std::string path = MakeArchive({{"ONE"}}, 4);
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.X", Pattern(10, 1));
  std::string error;
  // Slot 3 is unformatted because only row 0 is listed. Saving a disc into it is allowed, and it
  // marks the entry read/write.
  ASSERT_TRUE(SaveImageTo(*disc, 0, ImageSource::Parse(path + ":3"), true, &error)) << error;
  EXPECT_EQ(Entry(path, 3).state(), MmbState::kReadWrite);
}

TEST_F(MmbTest, EntryTitleAndDiscTitleMayDisagreeUntilTheDiscIsSaved) {
  std::string path = MakeArchive({{"OLDNAME"}}, 2);
  std::string error;
  ASSERT_TRUE(PutMmbDisc(path, 0, DiscImage("DISCNAME", {}), "x.ssd", false, &error));
  // The entry is changed behind the disc's back.
  ASSERT_TRUE(WriteMmbEntry(path, {0, "OLDNAME", kMmbReadWrite}, &error)) << error;
  MmbTable table;
  ASSERT_TRUE(ReadMmbTable(path, &table, &error));
  EXPECT_EQ(table.entries[0].title, "OLDNAME");

  auto disc = NewDisc();
  RecordingNotifier notes;
  ASSERT_EQ(LoadImageFrom(*disc, ImageSource{path, 0}, true, notes, &error).sides, 1);
  EXPECT_EQ(GetTitle(*disc, 0), "DISCNAME");
  ASSERT_TRUE(SaveImageTo(*disc, 0, ImageSource{path, 0}, true, &error)) << error;
  // Loading reads the title from the disc's catalogue, not from the entry. Saving then copies that
  // title into the entry.
  EXPECT_EQ(Entry(path, 0).title, "DISCNAME");
}

TEST_F(MmbTest, TruncatedSlotOpensAsWhatIsThere) {
  std::string path = MakeArchive({{"WHOLE"}, {"CUT"}, {"GONE"}}, 2);
  std::string error;
  ASSERT_TRUE(PutMmbDisc(path, 1, DiscImage("CUT", {"$.FIRST"}), "a.ssd", false, &error));
  // The file now ends 1,000 bytes into slot 1, inside the first file's data.
  auto bytes = ReadBytes(path);
  // Slot 1 starts at 212,992, so the file is cut to 213,992 bytes.
  bytes.resize(MmbSlotOffset(1) + 1000);
  WriteBytes(path, bytes);

  // `present` counts only the bytes of the slot that exist in the file.
  EXPECT_EQ(Entry(path, 1).present, 1000u);
  auto disc = NewDisc();
  RecordingNotifier notes;
  ASSERT_EQ(LoadImageFrom(*disc, ImageSource{path, 1}, true, notes, &error).sides, 1) << error;
  EXPECT_EQ(Names(*disc, 0), (std::vector<std::string>{"$.FIRST"}));
  // The buffer starts with the 1,000 bytes that exist, and the rest of the slot is read as zeros.
  EXPECT_TRUE(std::equal(bytes.begin() + MmbSlotOffset(1), bytes.end(), disc->buffer.begin()));
  EXPECT_TRUE(std::all_of(disc->buffer.begin() + 1000, disc->buffer.begin() + kMmbSlotSize,
                          [](uint8_t b) { return b == 0; }));
  // A slot wholly past the end opens as a blank disc; reading never grew the file.
  ASSERT_EQ(LoadImageFrom(*disc, ImageSource{path, 2}, true, notes, &error).sides, 1) << error;
  EXPECT_EQ(FileCount(*disc, 0), 0);
  EXPECT_EQ(ReadBytes(path).size(), bytes.size());
}

TEST_F(MmbTest, ProtectedSlotsOpenButRefuseToBeSavedUntilUnlocked) {
  std::string path = MakeArchive({{"LOCKED", kMmbReadOnly}}, 2);
  for (int n : {0}) {
    SCOPED_TRACE(n);
    std::string error;
    auto disc = NewDisc();
    RecordingNotifier notes;
    const ImageSource source{path, n};
    OpenedImage opened = LoadImageFrom(*disc, source, true, notes, &error);
    ASSERT_EQ(opened.sides, 1) << error;
    EXPECT_TRUE(opened.read_only);
    // Forcing `modified` makes the save attempt a real one. A refusal must then keep the flag set
    // and leave the file byte-identical.
    disc->modified = true;
    const auto before = ReadBytes(path);
    EXPECT_FALSE(SaveImageTo(*disc, 0, source, true, &error));
    EXPECT_EQ(error, "Disc 0 is read-only: unlock it to change it");
    EXPECT_TRUE(disc->modified);
    EXPECT_EQ(ReadBytes(path), before);

    // Unlocking changes only the status, and the same source can then be saved.
    ASSERT_TRUE(LockMmbDisc(path, n, false, &error)) << error;
    EXPECT_EQ(Entry(path, n).status, kMmbReadWrite);
    EXPECT_TRUE(SaveImageTo(*disc, 0, source, true, &error)) << error;
  }
}

TEST_F(MmbTest, BadArchivesAndDiscNumbersAreRefusedWithAReason) {
  // Slot 0 holds a disc, slot 1 is unformatted and slot 2 is invalid.
  std::string good = MakeArchive({{"ONE"}, {"GONE", kMmbUnformatted}, {"BAD", kMmbInvalid}}, 2);
  std::string folder = dir_ / "folder.mmb";
  fs::create_directory(folder);
  std::string shorty = dir_ / "short.mmb";
  // The file is one byte short of the 8,192-byte table.
  WriteBytes(shorty, std::vector<uint8_t>(kMmbTableSize - 1, 0));
  std::string fifo = dir_ / "pipe.mmb";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Unreadable whoever asks, root included.
  std::string loop = dir_ / "loop.mmb";
  // The link points at itself, so opening it fails whatever the permissions are.
  fs::create_symlink(loop, loop);

  struct Case {
    std::string text;
    std::string error;
    // For the unformatted and invalid slots only the load is checked, because a save into them is
    // not expected to fail.
    bool save_refused = true;  // a free slot takes a disc
  };
  const Case cases[] = {
      {folder + ":0", "Is a directory"},
      {dir_ / "missing.mmb:0", "No such file or directory"},
      {shorty + ":0", "Not an MMB archive: 8,191 bytes, too few for a disc table and one disc"},
      {fifo + ":0", "Not a regular file"},
      {loop + ":0", "Too many levels of symbolic links"},
      {good + ":511", "There is no disc 511 (the archive holds discs 0 to 510)"},
      {good + ":1", "Disc 1 is unformatted", false},
      {good + ":2", "Disc 2 is marked invalid", false},
      {good, good + " is an MMB archive: name one of its discs, as in " + good + ":0"},
  };
  for (const Case& c : cases) {
    auto disc = FormattedDisc();
    AddBytes(*disc, 0, "$.KEEP", Pattern(5, 1));
    RecordingNotifier notes;
    std::string error;
    EXPECT_EQ(LoadImageFrom(*disc, ImageSource::Parse(c.text), true, notes, &error).sides, 0)
        << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    if (c.save_refused) {
      EXPECT_FALSE(SaveImageTo(*disc, 0, ImageSource::Parse(c.text), true, &error)) << c.text;
      EXPECT_EQ(error, c.error) << c.text;
    }
  }
  // None of the failed calls touched the paths. The directory remains, no missing file was created
  // and the short file kept its length.
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(fs::exists(dir_ / "missing.mmb"));
  EXPECT_EQ(ReadBytes(shorty).size(), static_cast<size_t>(kMmbTableSize - 1));
}

TEST_F(MmbTest, UnreadableArchiveSaysWhy) {
  // The superuser is not held back by file mode bits, so the expected error could not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  std::string path = MakeArchive({{"ONE"}}, 1);
  ::chmod(path.c_str(), 0);
  MmbTable table;
  std::string error;
  EXPECT_FALSE(ReadMmbTable(path, &table, &error));
  EXPECT_EQ(error, "Permission denied");
}

// A write the system refuses part-way (here past a file size limit) is reported, and the
// disc stays changed so that nothing is lost.
TEST_F(MmbTest, FailedSlotWriteReportsTheReason) {
  // Disc 1 is listed, but its slot lies past the 212,992-byte end of the file. Saving there must
  // grow the file by a whole slot.
  std::string path = MakeArchive({{"ONE"}, {"TWO"}}, 1);
  auto disc = FormattedDisc();
  AddBytes(*disc, 0, "$.X", Pattern(10, 1));
  const auto before = ReadBytes(path);

  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  // A limit of 217,088 bytes lets the write start but stops it 4,096 bytes into slot 1.
  limit.rlim_cur = before.size() + 4096;
  // When SIGXFSZ is ignored, going over the limit makes the write fail with EFBIG instead of
  // killing the test process.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string error;
  bool saved = SaveImageTo(*disc, 0, ImageSource{path, 1}, true, &error);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(error, "File too large");
  EXPECT_TRUE(disc->modified);
  EXPECT_EQ(Entry(path, 1).title, "TWO") << "the entry is written only after its slot";
  auto after = ReadBytes(path);
  // Only the old length is compared, because the partial write may leave the file longer. Every
  // old byte, including entry 1, is unchanged.
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
}

TEST_F(MmbTest, ArchiveOperationsFollowTheSlotStatus) {
  // 0 read/write, 1 read-only, 2 free, 3 invalid.
  const std::vector<TableRow> rows = {{"RW", kMmbReadWrite},
                                      {"RO", kMmbReadOnly},
                                      {"FREE", kMmbUnformatted},
                                      {"INV", kMmbInvalid}};
  struct Case {
    std::string op;
    int disc;
    uint8_t status_after;  // the status when done; on refusal, the one it had
    std::string error;     // empty when it is done
  };
  // Restore accepts an invalid slot as well as an unformatted one. Lock refuses an invalid slot,
  // and every refusal leaves the status as it was.
  const Case cases[] = {
      {"remove", 0, kMmbUnformatted, ""},
      {"remove", 1, kMmbReadOnly, "Disc 1 is read-only: unlock it first"},
      {"remove", 2, kMmbUnformatted, "Disc 2 is unformatted"},
      {"restore", 2, kMmbReadWrite, ""},
      {"restore", 3, kMmbReadWrite, ""},
      {"restore", 0, kMmbReadWrite, "Disc 0 holds a disc already"},
      {"lock", 0, kMmbReadOnly, ""},
      {"lock", 3, kMmbInvalid, "Disc 3 is marked invalid"},
      {"unlock", 1, kMmbReadWrite, ""},
      {"unlock", 2, kMmbUnformatted, "Disc 2 is unformatted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op + " " + std::to_string(c.disc));
    // A fresh archive is made for each case, so one case's change cannot affect the next.
    std::string path = MakeArchive(rows, 5);
    const auto before = ReadBytes(path);
    std::string error;
    bool done = c.op == "remove"    ? RemoveMmbDisc(path, c.disc, &error)
                : c.op == "restore" ? RestoreMmbDisc(path, c.disc, &error)
                                    : LockMmbDisc(path, c.disc, c.op == "lock", &error);
    EXPECT_EQ(done, c.error.empty());
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Entry(path, c.disc).status, c.status_after);
    EXPECT_EQ(Entry(path, c.disc).title, rows[c.disc].title);
    // Only the status byte of that entry may differ.
    auto after = ReadBytes(path);
    // The entry's old status byte is copied back into `after`. Equality then proves that no other
    // byte changed.
    after[MmbEntryOffset(c.disc) + kMmbStatusOffset] = before[MmbEntryOffset(c.disc) + 15];
    EXPECT_EQ(after, before);
  }
}

// Disc 1 is read-only, and disc 2 is free because it is not listed.
TEST_F(MmbTest, RetitleWritesTheCatalogueTitleAndTheEntryOnly) {
  std::string path = MakeArchive({{"OLD"}, {"RO", kMmbReadOnly}}, 3);
  std::string error;
  ASSERT_TRUE(PutMmbDisc(path, 0, DiscImage("OLD", {"$.F"}), "a.ssd", false, &error));
  const auto before = ReadBytes(path);
  RecordingNotifier notes;
  ASSERT_TRUE(RetitleMmbDisc(path, 0, "NEW TITLE", notes, &error)) << error;
  auto after = ReadBytes(path);
  // Only the first 512 bytes of the slot, which hold the catalogue, and the entry may differ.
  EXPECT_EQ(Outside(after, {{MmbSlotOffset(0), 512}, EntryRange(0)}),
            Outside(before, {{MmbSlotOffset(0), 512}, EntryRange(0)}));
  EXPECT_EQ(Entry(path, 0).title, "NEW TITLE");
  auto disc = NewDisc();
  ASSERT_EQ(LoadImageFrom(*disc, {path, 0}, true, notes, &error).sides, 1);
  EXPECT_EQ(GetTitle(*disc, 0), "NEW TITLE");

  // An illegal title is reported through the notifier, and the call fails.
  EXPECT_FALSE(RetitleMmbDisc(path, 0, "BAD.TITLE", notes, &error));
  EXPECT_EQ(Texts(notes),
            (std::vector<std::string>{"Title BAD.TITLE Contains Illegal Characters"}));
  EXPECT_FALSE(RetitleMmbDisc(path, 1, "X", notes, &error));
  EXPECT_EQ(error, "Disc 1 is read-only: unlock it first");
  EXPECT_FALSE(RetitleMmbDisc(path, 2, "X", notes, &error));
  EXPECT_EQ(error, "Disc 2 is unformatted");
  // After the three refusals, everything outside the allowed bytes is still as it was before the
  // first retitle.
  EXPECT_EQ(Outside(ReadBytes(path), {{MmbSlotOffset(0), 512}, EntryRange(0)}),
            Outside(before, {{MmbSlotOffset(0), 512}, EntryRange(0)}));
}

TEST_F(MmbTest, PutChecksTheImageUnlessForced) {
  std::string path = MakeArchive({{"RW"}, {"RO", kMmbReadOnly}}, 3);
  auto good = DiscImage("GOOD", {"$.A"});
  // The cut image is shorter than a slot and is padded with zeros when it is put. The title check
  // at the end still finds GOOD, because the catalogue is kept.
  std::vector<uint8_t> trimmed(good.begin(), good.begin() + 2 * kSectorSize + 512);
  auto forty = FormattedDisc(40);
  // Only the first 512 bytes of the 40-track disc are taken, and its catalogue gives 400 sectors.
  std::vector<uint8_t> forty_bytes(forty->buffer.begin(), forty->buffer.begin() + 512);
  std::vector<uint8_t> broken = good;
  broken[kSectorsLowByte] = 0x21;  // 801 sectors: more than any disc has

  struct Case {
    std::string name;
    std::vector<uint8_t> image;
    int disc;
    std::string error;
  };
  // Disc 2 is free here, and it lies inside the 3 written slots.
  const std::vector<Case> cases = {
      {"good.ssd", good, 0, ""},
      {"trimmed.ssd", trimmed, 2, ""},
      {"good.ssd", good, 1, "Disc 1 is read-only"},
      {"both.dsd", good, 0, "both.dsd is a double-sided image"},
      {"big.ssd", std::vector<uint8_t>(kMmbSlotSize + 1), 0,
       "big.ssd is larger than an 80-track single-sided disc"},
      {"forty.ssd", forty_bytes, 0, "forty.ssd is a disc of 400 sectors, not an 80-track one"},
      {"broken.ssd", broken, 0, "broken.ssd holds no valid DFS catalogue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = ReadBytes(path);
    std::string error;
    EXPECT_EQ(PutMmbDisc(path, c.disc, c.image, c.name, false, &error), c.error.empty());
    EXPECT_EQ(error, c.error);
    auto after = ReadBytes(path);
    // Whether a put succeeds or fails, only that disc's slot and entry may change. A refusal
    // leaves the whole file identical.
    EXPECT_EQ(Outside(after, {SlotRange(c.disc), EntryRange(c.disc)}),
              Outside(before, {SlotRange(c.disc), EntryRange(c.disc)}));
    if (c.error.empty()) {
      std::vector<uint8_t> slot(after.begin() + MmbSlotOffset(c.disc),
                                after.begin() + MmbSlotOffset(c.disc) + kMmbSlotSize);
      std::vector<uint8_t> want = c.image;
      want.resize(kMmbSlotSize, 0);
      EXPECT_EQ(slot, want);
      // The entry's title comes from the image's catalogue, not from the file name.
      EXPECT_EQ(Entry(path, c.disc).title, "GOOD");
      EXPECT_EQ(Entry(path, c.disc).status, kMmbReadWrite);
    } else {
      EXPECT_EQ(after, before);
    }
  }
  std::string error;
  // Forced, a locked slot takes the image and stays locked.
  ASSERT_TRUE(PutMmbDisc(path, 1, forty_bytes, "forty.ssd", true, &error)) << error;
  EXPECT_EQ(Entry(path, 1).status, kMmbReadOnly);
}

TEST_F(MmbTest, FormatFillsAFreeSlotWithABlankDisc) {
  std::string path = MakeArchive({{"RW"}}, 3);
  std::string error;
  RecordingNotifier notes;
  // Slot 1 is free, so it can be formatted. The blank disc has 800 sectors and loads without
  // notices.
  ASSERT_TRUE(FormatMmbDisc(path, 1, "BLANK", notes, &error)) << error;
  EXPECT_EQ(Entry(path, 1).title, "BLANK");
  EXPECT_EQ(Entry(path, 1).status, kMmbReadWrite);
  auto disc = NewDisc();
  ASSERT_EQ(LoadImageFrom(*disc, {path, 1}, true, notes, &error).sides, 1);
  EXPECT_EQ(SectorCount(*disc, 0), 800);
  EXPECT_TRUE(notes.messages.empty());
  // Slot 0 already holds a disc, so formatting it is refused.
  EXPECT_FALSE(FormatMmbDisc(path, 0, "X", notes, &error));
  EXPECT_EQ(error, "Disc 0 holds a disc already");
}

TEST_F(MmbTest, BootDiscsAreSetInTheFirstTable) {
  std::string path = MakeArchive({}, 1);
  std::string error;
  const uint16_t two[] = {300, 7};
  // Two values set drives 0 and 1 and leave drives 2 and 3 alone. Disc 300 needs a high byte of 1.
  ASSERT_TRUE(WriteMmbBoot(path, two, &error)) << error;
  MmbTable table;
  ASSERT_TRUE(ReadMmbTable(path, &table, &error));
  EXPECT_EQ(table.boot, (std::array<uint16_t, 4>{300, 7, 3, 4}));
  const uint16_t out_of_range[] = {1, 511};
  // With one group, disc 511 is out of range. The whole write is refused, so drive 0 still boots
  // disc 300.
  EXPECT_FALSE(WriteMmbBoot(path, out_of_range, &error));
  EXPECT_EQ(error, "There is no disc 511 (the archive holds discs 0 to 510)");
  ASSERT_TRUE(ReadMmbTable(path, &table, &error));
  EXPECT_EQ(table.boot[0], 300);
}

TEST_F(MmbTest, TheLastDiscOfTheLargestArchiveLiesPastFourGigabytes) {
  // Sparse: the slots take no room until a disc is put in.
  std::string path = dir_ / "huge.mmb";
  std::string error;
  // The slots take no space until a disc is put in, because the file is sparse.
  ASSERT_TRUE(CreateMmb(path, kMmbMaxGroups, &error)) << error;
  const int last = kMmbMaxGroups * kMmbDiscsPerGroup - 1;
  const uint64_t group = 8192 + 511ull * 204800;
  // The offset is worked out here without MmbSlotOffset, as 64-bit arithmetic, so that a 32-bit
  // wrap inside the library would show.
  const uint64_t at = (kMmbMaxGroups - 1) * group + 8192 + 510ull * 204800;
  ASSERT_GT(at, 1ull << 32);
  ASSERT_TRUE(PutMmbDisc(path, last, DiscImage("LAST", {"$.END"}), "d.ssd", false, &error))
      << error;

  std::ifstream in(path, std::ios::binary);
  std::vector<char> title(8);
  in.seekg(static_cast<std::streamoff>(at));
  in.read(title.data(), 8);
  EXPECT_EQ(std::string(title.begin(), title.begin() + 4), "LAST");
  // Entry 510 of the last group starts 16 + 510 × 16 = 8,176 bytes into that group.
  in.seekg(static_cast<std::streamoff>((kMmbMaxGroups - 1) * group + 16 + 510 * 16));
  in.read(title.data(), 8);
  EXPECT_EQ(std::string(title.begin(), title.begin() + 4), "LAST");

  MmbTable table;
  ASSERT_TRUE(ReadMmbTable(path, &table, &error)) << error;
  EXPECT_EQ(table.DiscCount(), last + 1);
  EXPECT_EQ(table.entries[last].title, "LAST");
  auto disc = NewDisc();
  RecordingNotifier notes;
  ASSERT_EQ(LoadImageFrom(*disc, ImageSource{path, last}, true, notes, &error).sides, 1) << error;
  EXPECT_EQ(Names(*disc, 0), (std::vector<std::string>{"$.END"}));
}

TEST_F(MmbTest, FullArchiveHasNoFreeSlot) {
  // All 511 entries hold discs, but only one slot is written. FirstFreeDisc goes by status alone.
  std::vector<TableRow> rows(kMmbDiscsPerGroup, TableRow{"X", kMmbReadWrite});
  std::string path = MakeArchive(rows, 1);
  MmbTable table;
  std::string error;
  ASSERT_TRUE(ReadMmbTable(path, &table, &error));
  EXPECT_EQ(FirstFreeDisc(table), -1);
}

TEST_F(MmbTest, AFileThatIsNoArchiveIsRefusedByEveryReadAndWrite) {
  // Returns a copy of the bytes with one byte changed, so `archive` itself stays intact.
  auto with_byte = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  const auto archive = ArchiveBytes({{"ONE"}, {"TWO"}}, 2);
  std::vector<uint8_t> random(kMmbTableSize + 3 * kMmbSlotSize);
  uint32_t seed = 12345;
  // This fills the buffer from a fixed-seed generator, so the bytes are the same on every run.
  for (uint8_t& b : random) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string why;
  };
  // 0x41 is no known status and is shown in hex. Byte 6 is drive 2's high byte, so drive 2 boots
  // 0x203 = 515. A bare slot, or one byte short of table plus one slot, is too small.
  const Case cases[] = {
      {"status", with_byte(archive, MmbEntryOffset(3) + kMmbStatusOffset, 0x41),
       "the status byte of disc 3 is &41"},
      {"boot", with_byte(archive, 6, 0x02),  // drive 2 boots disc 0x203
       "drive 2 boots disc 515, but the archive holds discs 0 to 510"},
      {"image", std::vector<uint8_t>(kMmbSlotSize, 0),
       "204,800 bytes, too few for a disc table and one disc"},
      {"short", std::vector<uint8_t>(archive.begin(), archive.begin() + MmbSlotOffset(1) - 1),
       "212,991 bytes, too few for a disc table and one disc"},
      {"random", random, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ / (c.name + ".mmb");
    WriteBytes(path, c.bytes);
    // Every call must fail, with an error that starts with the prefix and the reason.
    const auto check = [&](bool done, const std::string& error) {
      EXPECT_FALSE(done);
      EXPECT_THAT(error, ::testing::StartsWith("Not an MMB archive: " + c.why));
    };
    std::string error;
    MmbTable table;
    check(ReadMmbTable(path, &table, &error), error);
    MmbEntry entry;
    check(ReadMmbEntry(path, 0, &entry, &error), error);
    auto disc = FormattedDisc();
    RecordingNotifier notes;
    // A load returns 0 sides on failure, so `sides != 0` is its success value.
    check(LoadImageFrom(*disc, ImageSource{path, 0}, true, notes, &error).sides != 0, error);
    check(SaveImageTo(*disc, 0, ImageSource{path, 0}, true, &error), error);
    check(RemoveMmbDisc(path, 0, &error), error);
    check(RestoreMmbDisc(path, 0, &error), error);
    check(LockMmbDisc(path, 0, true, &error), error);
    check(RetitleMmbDisc(path, 0, "NEW", notes, &error), error);
    check(FormatMmbDisc(path, 0, "NEW", notes, &error), error);
    // Even a forced put does not get past the archive check.
    check(PutMmbDisc(path, 0, DiscImage("PUT", {}), "p.ssd", true, &error), error);
    const uint16_t boot[] = {1};
    check(WriteMmbBoot(path, boot, &error), error);
    EXPECT_TRUE(notes.messages.empty());
    // No call wrote anything, not even to a file that was refused part-way through its checks.
    EXPECT_EQ(ReadBytes(path), c.bytes);
  }
}

}  // namespace
}  // namespace sectorium
