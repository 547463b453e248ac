// Images of any size and content, and catalogues that no DFS would write: every operation
// must finish, stay inside DiscBuffer and keep the bytes of the files the catalogue lists.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/compact.h"
#include "core/file_ops.h"
#include "core/host_files.h"
#include "core/image_file.h"
#include "test_support.h"

namespace sectorium {
namespace {

using namespace sectorium::testing;

// The free-space table is ordered, disjoint and inside the usable part of the side.
void ExpectSaneFreeSpace(const Disc& disc, int drive) {
  const auto& gaps = disc.gaps[drive];
  uint32_t previous_end = CatalogueSectors(disc, drive);
  for (const FreeRun& run : gaps) {
    EXPECT_GE(run.start, previous_end);
    EXPECT_GT(run.length, 0u);
    previous_end = run.start + run.length;
  }
  EXPECT_LE(previous_end, static_cast<uint32_t>(std::max(SectorCount(disc, drive), 4)));
  EXPECT_LE(FreeSectors(disc, drive), static_cast<uint32_t>(kSectorsPerDrive));
}

// Every listed file whose bytes lie inside the side, after the catalogue, keyed by its name
// slot and length.
// Keys that occur twice are left out: they cannot be told apart afterwards.
std::map<std::string, std::vector<uint8_t>> FilesOnSide(const Disc& disc, int drive) {
  std::map<std::string, std::vector<uint8_t>> files;
  std::map<std::string, int> seen;
  for (int i = 0; i < FileCount(disc, drive); ++i) {
    CatalogueEntry e = DecodeEntry(disc, drive, i);
    const uint8_t* name = disc.Drive(drive).data() + EntryOffset(disc, drive, i);
    std::string key(reinterpret_cast<const char*>(name), 8);
    key += "/" + std::to_string(e.length);
    if (++seen[key] > 1) {
      files.erase(key);
      continue;
    }
    // A file laid over the catalogue changes with it; one past the side has no bytes of its own.
    const size_t from = static_cast<size_t>(e.start) * kSectorSize;
    if (e.start < static_cast<uint32_t>(CatalogueSectors(disc, drive))) continue;
    if (from + e.length > kDriveSize) continue;
    auto d = disc.Drive(drive);
    files[key] = std::vector<uint8_t>(d.begin() + from, d.begin() + from + e.length);
  }
  return files;
}

void ExpectFilesKept(const std::map<std::string, std::vector<uint8_t>>& before, const Disc& disc,
                     int drive, const char* what) {
  const auto after = FilesOnSide(disc, drive);
  for (const auto& [key, bytes] : before) {
    auto it = after.find(key);
    if (it == after.end()) continue;  // moved off the side's end can't be, but is not our point
    EXPECT_TRUE(it->second == bytes) << what << ": the bytes of " << key.substr(0, 7) << " changed";
  }
}

// What a user can do with an opened side: list it, export it, add, rename, lock, delete and
// compact, save it. Nothing may crash, and files the catalogue lists keep their bytes. Counts
// the sides whose compaction moved files, so that a run shows it did reach that far.
void ExerciseSide(Disc& disc, int drive, std::mt19937& random, const std::string& export_to,
                  int* compacted = nullptr) {
  RecordingNotifier notes;
  ASSERT_TRUE(ReadCatalogue(disc, drive, notes));
  ExpectSaneFreeSpace(disc, drive);
  const int count = FileCount(disc, drive);
  ASSERT_GE(count, 0);
  ASSERT_LE(count, 64);
  for (int i = 0; i < count; ++i) {
    FileRow row = MakeRow(DecodeEntry(disc, drive, i));
    EXPECT_EQ(row.load.size(), 6u);
    EXPECT_EQ(row.sector.size(), 3u);
    FindEntry(disc, drive, row.name);
  }
  EXPECT_FALSE(DriveSummary(disc, drive).empty());
  GetTitle(disc, drive);
  if (!export_to.empty()) {
    ExportFolder to(export_to);
    for (int i = 0; i < std::min(count, 3); ++i) {
      std::string error;
      EXPECT_FALSE(
          WriteEntry(disc, drive, MakeRow(DecodeEntry(disc, drive, i)), to, &error).empty())
          << error;
    }
  }

  auto files = FilesOnSide(disc, drive);
  std::vector<uint8_t> data(random() % 3000, static_cast<uint8_t>(random()));
  NewFile file{"$.R" + std::to_string(random() % 1000), "FF1900", "000000",
               Hex(static_cast<uint32_t>(data.size()), 6), " "};
  AddFileData(disc, drive, file, data, notes);
  ExpectSaneFreeSpace(disc, drive);
  ExpectFilesKept(files, disc, drive, "add");

  if (FileCount(disc, drive) > 0) {
    const std::string first = EntryName(disc, drive, 0);
    std::string new_name = "$.NEW" + std::to_string(random() % 100);
    RenameFile(disc, drive, new_name, first, true, notes);
    LockFile(disc, drive, new_name);
    SetAddresses(disc, drive, new_name, "123456", "FFFFFF");
    DeleteFile(disc, drive, EntryName(disc, drive, FileCount(disc, drive) - 1), true, notes);
    ExpectSaneFreeSpace(disc, drive);
  }
  SetTitle(disc, drive, "ROBUST", notes);
  SetBootOption(disc, drive, static_cast<int>(random() % 4));

  files = FilesOnSide(disc, drive);
  notes.messages.clear();
  CompactDrive(disc, drive, notes);
  if (compacted && notes.messages.empty() && !files.empty()) ++*compacted;
  ExpectSaneFreeSpace(disc, drive);
  ExpectFilesKept(files, disc, drive, "compact");

  std::vector<uint8_t> single = SingleSidedBytes(disc, drive);
  EXPECT_GE(single.size(), 256u);
  EXPECT_LE(single.size(), static_cast<size_t>(kDriveSize));
  EXPECT_EQ(single.size() % 256, 0u);
}

std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Random catalogues mostly fail the sector-count and length checks; nudge some towards
// catalogues that pass them so that the later steps see odd but accepted entries.
void MakePlausible(Disc& disc, int drive, std::mt19937& random) {
  auto d = disc.Drive(drive);
  if (random() % 2) {
    d[262] = static_cast<uint8_t>((d[262] & 0xFC) | (random() % 3));
  } else {
    d[262] = static_cast<uint8_t>((d[262] & 0xFC) | 3);  // 800 sectors
    d[263] = 0x20;
  }
  if (random() % 2) std::fill(d.begin() + 512, d.begin() + 520, 0xAA);
  const bool small_files = random() % 2;
  for (int slot = 0; slot < 32; ++slot) {
    for (int catalogue = 0; catalogue < 2; ++catalogue) {
      uint8_t* info = d.data() + SlotOffset(catalogue, slot) + 256;
      if (small_files || random() % 4) info[6] &= 0xCF;  // lengths below 64K
      if (small_files) info[5] &= 0x07;  // or 2K, so that most such sides can be compacted
    }
  }
  if (random() % 3 == 0) d[8 + 8 * (random() % 31) + 7] &= 0x80;  // a NUL directory
}

TEST(RobustnessTest, ImageFilesOfAnySize) {
  std::mt19937 random(1234);
  ScratchDir dir;
  fs::create_directory(dir / "export");
  for (size_t size : {0, 1, 255, 256, 261, 262, 263, 512, 102400, 204800, 204801, 409600, 409601,
                      409602, 500000}) {
    for (int content = 0; content < 3; ++content) {
      std::vector<uint8_t> image = content == 0   ? std::vector<uint8_t>(size, 0)
                                   : content == 1 ? std::vector<uint8_t>(size, 0xFF)
                                                  : RandomBytes(random, size);
      for (const char* name : {"image.ssd", "image.dsd"}) {
        SCOPED_TRACE(std::string(name) + " of " + std::to_string(size) + " bytes, content " +
                     std::to_string(content));
        WriteBytes(dir / name, image);
        auto disc = NewDisc();
        RecordingNotifier notes;
        std::string error;
        const int sides = LoadImage(*disc, dir / name, random() % 2, notes, &error);
        ASSERT_GT(sides, 0) << error;
        for (const Message& m : notes.messages) {
          EXPECT_EQ(m.text.rfind("Invalid Disc Format For Drive ", 0), 0u) << m.text;
        }
        for (int drive = 0; drive < sides; ++drive) {
          ExerciseSide(*disc, drive, random, dir / "export");
        }
        // What was saved loads again to the same catalogue (a side too small to hold its own
        // catalogue sectors is saved as its first sector only).
        const std::string saved = dir / (std::string("saved.") + (sides == 2 ? "dsd" : "ssd"));
        ASSERT_TRUE(SaveImage(*disc, 0, saved, true, &error)) << error;
        auto again = NewDisc();
        notes.messages.clear();
        ASSERT_EQ(LoadImage(*again, saved, true, notes, &error), sides);
        EXPECT_TRUE(notes.messages.empty());
        for (int drive = 0; drive < sides; ++drive) {
          const int catalogue = CatalogueSectors(*disc, drive) * kSectorSize;
          if (sides == 1 && SectorCount(*disc, drive) * kSectorSize < catalogue) continue;
          EXPECT_TRUE(std::equal(disc->Drive(drive).begin(), disc->Drive(drive).begin() + catalogue,
                                 again->Drive(drive).begin()))
              << "drive " << drive;
        }
      }
    }
  }
}

TEST(RobustnessTest, RandomCataloguesInMemory) {
  std::mt19937 random(20240611);
  ScratchDir dir;
  int compacted = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto disc = NewDisc();
    const bool double_sided = round % 2;
    std::vector<uint8_t> image = RandomBytes(random, random() % (kDiscBufferSize + 2000));
    if (double_sided) {
      PlaceDoubleSided(*disc, image, random() % 2);
    } else {
      PlaceSingleSided(*disc, image);
    }
    if (round % 4 < 3) {
      MakePlausible(*disc, 0, random);
      MakePlausible(*disc, 1, random);
    }
    RecordingNotifier notes;
    // Each drive alone: the one a single-sided image hides is never validated or shown.
    for (int drive = 0; drive < (double_sided ? 2 : 1); ++drive) {
      ReadCatalogue(*disc, drive, notes);
      ExerciseSide(*disc, drive, random, round % 50 == 0 ? dir.path().string() : "", &compacted);
      if (HasFatalFailure()) return;
    }
    EXPECT_EQ(DoubleSidedBytes(*disc, round % 3 == 0).size(), 409600u);
  }
  EXPECT_GT(compacted, 50) << "too few sides reached compaction to show anything";
}

TEST(RobustnessTest, EntriesPointingPastTheSide) {
  auto disc = FormattedDisc();
  // Start sectors up to 1,023, lengths up to 204,800, both catalogues claimed full.
  std::fill(disc->Drive(0).begin() + 512, disc->Drive(0).begin() + 520, 0xAA);
  for (int catalogue = 0; catalogue < 2; ++catalogue) {
    for (int slot = 0; slot < 31; ++slot) {
      PutRawEntry(*disc, 0, catalogue, slot,
                  {'$', "F" + std::to_string(catalogue * 31 + slot), 1023u - slot * 7u,
                   204800u - slot * 1000u});
    }
  }
  disc->Drive(0)[261] = 255;
  disc->Drive(0)[773] = 255;
  RecordingNotifier notes;
  ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
  EXPECT_EQ(FileCount(*disc, 0), 64);
  std::mt19937 random(7);
  ScratchDir dir;
  ExerciseSide(*disc, 0, random, dir.path().string());
}

TEST(RobustnessTest, HiddenSideWithAHugeSectorCountSavesAtMostOneSide) {
  auto disc = FormattedDisc();
  // A single-sided image longer than one side leaves whatever it had in the hidden slot.
  auto side = disc->Drive(1);
  side[262] = 0x03;
  side[263] = 0xFF;  // 1,023 sectors
  side[261] = 8;
  PutRawEntry(*disc, 1, 0, 0, {'$', "TOP", 800, 256});
  std::vector<uint8_t> bytes = SingleSidedBytes(*disc, 1);
  EXPECT_LE(bytes.size(), static_cast<size_t>(kDriveSize));
}

TEST(RobustnessTest, EmptySideCompactsToNothing) {
  auto disc = NewDisc();  // sector count 0, no files
  RecordingNotifier notes;
  ASSERT_TRUE(ReadCatalogue(*disc, 0, notes));
  CompactDrive(*disc, 0, notes);
  EXPECT_TRUE(notes.messages.empty());
  EXPECT_TRUE(disc->gaps[0].empty());
  // Both catalogue sectors, though no sector is "used": the second holds the sector count.
  EXPECT_EQ(SingleSidedBytes(*disc, 0).size(), 512u);
}

}  // namespace
}  // namespace sectorium
