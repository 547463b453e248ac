#include "core/compact.h"

#include <algorithm>
#include <vector>

#include "core/catalogue.h"

namespace sectorium {

namespace {

struct Slot {
  int catalogue;
  int slot;
  uint32_t start;
  uint32_t length;
  uint32_t sectors;
};

}  // namespace

void CompactDrive(Disc& disc, int drive, Notifier& notifier) {
  auto bytes = disc.Drive(drive);
  // Taken before anything moves: a file whose bytes start with the 62-file marker may move to
  // sector 2 of a 31-file disc, and its bytes are no counts to rewrite.
  const bool watford = IsWatford(disc, drive);
  // Counts of a damaged catalogue may claim a 32nd slot, which overlays the header.
  const int listed_first = FirstCatalogueCount(disc, drive);
  const int c1 = std::min(listed_first, kEntriesPerCatalogue);
  // Count bytes that are no multiple of 8 can list more or fewer second-catalogue files than the
  // second count says (the total is rounded once): the files listed are the ones that move, and
  // the ones that end up listed.
  const int moved_second =
      std::clamp(FileCount(disc, drive) - listed_first, 0, kEntriesPerCatalogue);

  // Catalogue order is lowest start first on a well-kept disc. Taking the files in ascending
  // start order, reading from a copy of the side, keeps every file's bytes even on discs whose
  // entries are out of order or overlap.
  std::vector<Slot> files;
  for (int catalogue = 0; catalogue < 2; ++catalogue) {
    for (int k = (catalogue == 0 ? c1 : moved_second) - 1; k >= 0; --k) {
      CatalogueEntry e = DecodeEntry(disc, drive, catalogue == 0 ? k : listed_first + k);
      files.push_back({catalogue, k, e.start, e.length, e.sectors});
    }
  }
  std::stable_sort(files.begin(), files.end(),
                   [](const Slot& a, const Slot& b) { return a.start < b.start; });

  // Entries that overlap, or that a damaged catalogue claims, may together need more sectors
  // than the side has: packed back to back, the last of them would fall off the disc.
  uint32_t needed = CatalogueSectors(disc, drive);
  for (const Slot& f : files) needed += f.sectors;
  if (!files.empty() && needed > static_cast<uint32_t>(SectorCount(disc, drive))) {
    notifier.Show("Cannot Compact Disc : Files Do Not Fit On Disc");
    return;
  }

  const std::vector<uint8_t> before(bytes.begin(), bytes.end());
  uint32_t next = CatalogueSectors(disc, drive);
  for (const Slot& f : files) {
    if (f.start != next) {
      // Only the file's own bytes move, clipped to the side; the rest of the new last sector
      // keeps what was there.
      size_t from = static_cast<size_t>(f.start) * kSectorSize;
      size_t to = static_cast<size_t>(next) * kSectorSize;
      size_t n = f.length;
      n = std::min(n, from < before.size() ? before.size() - from : 0);
      n = std::min(n, to < bytes.size() ? bytes.size() - to : 0);
      std::copy_n(before.begin() + from, n, bytes.begin() + to);
      uint8_t* info = bytes.data() + SlotOffset(f.catalogue, f.slot) + kInfoOffset;
      info[7] = static_cast<uint8_t>(next & 0xFF);
      info[6] = static_cast<uint8_t>((info[6] & ~3) | ((next >> 8) & 3));
    }
    next += f.sectors;
  }

  if (watford && moved_second > 0 && c1 < kEntriesPerCatalogue) {
    const int c2 = moved_second;
    const int m = std::min(kEntriesPerCatalogue - c1, c2);
    auto copy_slot = [&](int from_offset, int to_offset) {
      std::copy_n(bytes.begin() + from_offset, 8, bytes.begin() + to_offset);
      std::copy_n(bytes.begin() + from_offset + kInfoOffset, 8, bytes.begin() + to_offset + kInfoOffset);
    };
    for (int k = c1 - 1; k >= 0; --k) copy_slot(SlotOffset(0, k), SlotOffset(0, k + m));
    for (int k = 0; k < m; ++k) {
      int from = SlotOffset(1, c2 - 1 - k);
      copy_slot(from, SlotOffset(0, m - 1 - k));
      std::fill_n(bytes.begin() + from, 8, 0);
      std::fill_n(bytes.begin() + from + kInfoOffset, 8, 0);
    }
    bytes[kCountByte] = static_cast<uint8_t>(kSlotBytes * (c1 + m));
    bytes[kSecondCountByte] = static_cast<uint8_t>(kSlotBytes * (c2 - m));
  } else {
    // Whole counts of the files that moved: an overfull count would go on listing a
    // catalogue's header bytes as a 32nd entry, whose "file" splits the free space again.
    bytes[kCountByte] = static_cast<uint8_t>(kSlotBytes * c1);
    if (watford) bytes[kSecondCountByte] = static_cast<uint8_t>(kSlotBytes * moved_second);
  }

  disc.modified = true;
  ReadCatalogue(disc, drive, notifier);
}

}  // namespace sectorium
