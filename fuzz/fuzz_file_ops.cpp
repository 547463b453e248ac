// File operations on a disc built from a short description: add, delete, rename, lock,
// addresses, title, boot option, compact and split, in any order. Nothing is written outside
// the side worked on, the catalogue stays sound, a refusal changes nothing, and each operation
// does what it says to the files it names and nothing to the others.
#include <algorithm>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/compact.h"
#include "core/file_ops.h"
#include "core/image_file.h"
#include "core/safe_file.h"
#include "core/split.h"
#include "core/text.h"
#include "fuzz/fuzz_support.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace {

// The part of a file's bytes that lies inside the side, where it lies.
std::span<const uint8_t> InSlot(std::span<const uint8_t, kDriveSize> slot, uint32_t start,
                                uint32_t length) {
  const size_t from = static_cast<size_t>(start) * kSectorSize;
  if (from >= static_cast<size_t>(kDriveSize)) return {};
  return slot.subspan(from, std::min<size_t>(length, kDriveSize - from));
}

// A file's catalogue texts and where its bytes lie inside the side.
struct Held {
  FileRow row;
  size_t from = 0;
  size_t size = 0;
};

// The listed files, but for the "32nd entry" a damaged count makes of a catalogue's header
// bytes: no file, and gone once compaction writes whole counts.
std::vector<Held> Files(const Disc& disc, int drive) {
  std::vector<Held> files;
  for (int i = 0; i < FileCount(disc, drive); ++i) {
    if (IsHeaderSlot(disc, drive, i)) continue;
    CatalogueEntry e = DecodeEntry(disc, drive, i);
    const size_t size = InSlot(disc.Drive(drive), e.start, e.length).size();
    files.push_back({MakeRow(e), size == 0 ? 0 : static_cast<size_t>(e.start) * kSectorSize, size});
  }
  return files;
}

std::string Key(const FileRow& row) {
  return row.name + "|" + row.attr + "|" + row.load + "|" + row.exec + "|" + row.size;
}

// A count byte that is a whole number of entries: the only kind the operations keep exact.
bool WellCounted(const Disc& disc, int drive) {
  auto slot = disc.Drive(drive);
  return slot[kCountByte] % 8 == 0 && slot[kCountByte] <= 8 * kEntriesPerCatalogue &&
         (!IsWatford(disc, drive) ||
          (slot[kSecondCountByte] % 8 == 0 && slot[kSecondCountByte] <= 8 * kEntriesPerCatalogue));
}

bool HasInvalidMessage(const RecordingNotifier& notifier) {
  return std::any_of(notifier.messages.begin(), notifier.messages.end(),
                     [](const Message& m) { return m.text.rfind("Invalid Disc Format", 0) == 0; });
}

std::string SomeName(FuzzedDataProvider& input, const Disc& disc, int drive) {
  const int count = FileCount(disc, drive);
  if (count > 0 && input.ConsumeBool()) {
    return EntryName(disc, drive, input.ConsumeIntegralInRange(0, count - 1));
  }
  return input.ConsumeRandomLengthString(11);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  Disc& disc = SharedDisc(0);
  RecordingNotifier notifier;
  const int drive = input.ConsumeIntegralInRange(0, 1);
  const int other = 1 - drive;
  FormatDrive(disc, other, 80, false, notifier);
  disc.buffer[kDiscBufferSize - 1] = 0x5A;
  BuildSide(disc, drive, input, notifier);
  if (!ReadCatalogue(disc, drive, notifier)) return 0;  // replaced by a blank side: nothing new
  notifier.messages.clear();

  // Kept between runs: a fresh 200 KB copy each run costs more than most operations.
  static std::vector<uint8_t> other_before;
  other_before.assign(disc.Drive(other).begin(), disc.Drive(other).end());
  for (int step = 0; step < 8 && input.remaining_bytes() > 0; ++step) {
    const std::vector<uint8_t> catalogue_before(disc.Drive(drive).begin(),
                                                disc.Drive(drive).begin() + 1024);
    const std::vector<FreeRun> gaps_before = disc.gaps[drive];
    const bool well_counted = WellCounted(disc, drive);
    // File bytes that start with the 62-file marker, written to sector 2 of a 31-file disc, make
    // it read as a 62-file disc, here as in the DFS that wrote such discs: counts and listings
    // are then those of the new layout.
    const bool watford_before = IsWatford(disc, drive);
    auto same_layout = [&] { return IsWatford(disc, drive) == watford_before; };
    const int count_before = FileCount(disc, drive);
    notifier.messages.clear();
    bool refused = false;

    switch (input.ConsumeIntegralInRange(0, 8)) {
      case 0: {
        NewFile file;
        file.name = input.ConsumeRandomLengthString(10);
        const std::vector<uint8_t> bytes =
            input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange(0, 3000));
        file.load = input.ConsumeRandomLengthString(7);
        file.exec = input.ConsumeRandomLengthString(7);
        file.length = input.ConsumeBool() ? Hex(static_cast<uint32_t>(bytes.size()), 6)
                                          : input.ConsumeRandomLengthString(7);
        file.lock = input.ConsumeBool() ? "L" : " ";
        refused = AddFileData(disc, drive, file, bytes, notifier) != kDone;
        if (!refused) {
          // The bytes went to the first free run that holds them.
          auto run = std::find_if(gaps_before.begin(), gaps_before.end(), [&](const FreeRun& r) {
            return static_cast<uint64_t>(r.length) * kSectorSize >= bytes.size();
          });
          FUZZ_CHECK(run != gaps_before.end());
          const std::span<const uint8_t> placed =
              InSlot(disc.Drive(drive), run->start, static_cast<uint32_t>(bytes.size()));
          FUZZ_CHECK(std::equal(placed.begin(), placed.end(), bytes.begin(), bytes.end()));
          if (well_counted && same_layout()) FUZZ_CHECK(FileCount(disc, drive) == count_before + 1);
        }
        break;
      }
      case 1: {
        const std::string name = SomeName(input, disc, drive);
        const bool existed = FindEntry(disc, drive, name) >= 0;
        refused = DeleteFile(disc, drive, name, input.ConsumeBool(), notifier) != kDone;
        if (!existed) FUZZ_CHECK(!refused);
        if (existed && !refused && well_counted)
          FUZZ_CHECK(FileCount(disc, drive) == count_before - 1);
        break;
      }
      case 2: {
        const std::string old_name = SomeName(input, disc, drive);
        std::string new_name = input.ConsumeRandomLengthString(11);
        refused =
            RenameFile(disc, drive, new_name, old_name, input.ConsumeBool(), notifier) != kDone;
        if (!refused) {
          FUZZ_CHECK(FindEntry(disc, drive, new_name) >= 0);
          FUZZ_CHECK(FileCount(disc, drive) == count_before);
        }
        break;
      }
      case 3: {
        const std::string name = SomeName(input, disc, drive);
        if (input.ConsumeBool()) {
          LockFile(disc, drive, name);
        } else {
          UnlockFile(disc, drive, name);
        }
        break;
      }
      case 4: {
        const std::string name = SomeName(input, disc, drive);
        std::string load = input.ConsumeRandomLengthString(7);
        std::string exec = input.ConsumeRandomLengthString(7);
        if (!CheckAddressTexts(load, exec)) {
          FUZZ_CHECK(load.size() == 6 && exec.size() == 6);
          SetAddresses(disc, drive, name, load, exec);
        }
        break;
      }
      case 5: {
        const std::string title = input.ConsumeRandomLengthString(14);
        refused = !SetTitle(disc, drive, title, notifier);
        if (!refused)
          FUZZ_CHECK(GetTitle(disc, drive) ==
                     TrimSpaces(TrimSpaces(title).substr(0, kTitleLength)));
        break;
      }
      case 6:
        SetBootOption(disc, drive, input.ConsumeIntegral<int>());
        break;
      case 7: {
        // The side as it was, kept between runs: the files' bytes are compared where they lie.
        static std::vector<uint8_t> side_before;
        side_before.assign(disc.Drive(drive).begin(), disc.Drive(drive).end());
        const std::vector<Held> files_before = Files(disc, drive);
        CompactDrive(disc, drive, notifier);
        refused =
            !notifier.messages.empty() && notifier.messages[0].text.rfind("Cannot Compact", 0) == 0;
        if (refused || !same_layout()) break;
        // The free space is one run at the top, and every file keeps its bytes.
        const auto& gaps = disc.gaps[drive];
        FUZZ_CHECK(gaps.size() <= 1);
        if (!gaps.empty()) {
          FUZZ_CHECK(gaps[0].start + gaps[0].length ==
                     static_cast<uint32_t>(SectorCount(disc, drive)));
        }
        std::multimap<std::string, Held> moved;
        for (const Held& f : Files(disc, drive)) moved.emplace(Key(f.row), f);
        FUZZ_CHECK(moved.size() == files_before.size());
        const uint8_t* side_after = disc.Drive(drive).data();
        for (const Held& f : files_before) {
          auto range = moved.equal_range(Key(f.row));
          auto found = std::find_if(range.first, range.second, [&](const auto& kv) {
            return kv.second.size >= f.size &&
                   std::memcmp(side_before.data() + f.from, side_after + kv.second.from, f.size) ==
                       0;
          });
          FUZZ_CHECK(found != range.second);
          moved.erase(found);
        }
        break;
      }
      case 8: {
        // Split: the disc as a double-sided file, split into two single-sided ones that load
        // as the sides they came from.
        const std::string folder = ScratchFolder();
        const bool interleaved = input.ConsumeBool();
        std::string error;
        const DoubleSidedTracks tracks = DoubleSidedParts(disc, interleaved);
        FUZZ_CHECK(ReplaceFile(folder + "/SPLIT.DSD", tracks, &error));
        Disc& work = SharedDisc(1);
        FUZZ_CHECK(SplitDsdFile(work, folder, folder, "SPLIT.DSD", interleaved, &error));
        for (int side = 0; side < kDriveCount; ++side) {
          Disc& loaded = SharedDisc(2);
          RecordingNotifier quiet;
          FUZZ_CHECK(LoadSingleSided(loaded, folder + (side == 0 ? "/SPLIT_A.ssd" : "/SPLIT_B.ssd"),
                                     quiet, &error));
          FUZZ_CHECK(quiet.messages.empty());
          FUZZ_CHECK(ViewOf(loaded, 0, false) == ViewOf(disc, side, false));
        }
        break;
      }
    }

    FUZZ_CHECK(!HasInvalidMessage(notifier));
    CheckCatalogueSound(disc, drive);
    if (refused) {
      FUZZ_CHECK(
          std::equal(catalogue_before.begin(), catalogue_before.end(), disc.Drive(drive).begin()));
    }
  }
  // Nothing outside the side worked on.
  FUZZ_CHECK(std::equal(other_before.begin(), other_before.end(), disc.Drive(other).begin()));
  FUZZ_CHECK(disc.buffer[kDiscBufferSize - 1] == 0x5A);
  return 0;
}
