/*
 * Decodes a DFS side's catalogue once into a list of file extents, then answers which parts own a
 * given logical sector and turns sector lists into report text. The constructor fills a per-thread
 * scratch disc with the first sectors and reads the catalogue through the shared catalogue
 * readers. Of checks the catalogue range, then each extent, and falls back to free space or past
 * the end. SectorRangesText and GroupByOwner each sort and deduplicate their own copy of the
 * sectors; GroupByOwner asks Of once per distinct sector.
 */
#include "core/sector_owners.h"

#include <algorithm>
#include <memory>

#include "core/image_file.h"

namespace sectorium {

namespace {

// True only when every byte lies from space to '~'; an empty name passes.
bool Printable(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Names come from a damaged disc: anything not printable is shown as '?'.
std::string Shown(const std::string& name) {
  // Only the displayed copy changes; plausibility is judged on the raw name by Printable.
  std::string out = name;
  for (char& c : out) {
    if (c < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

}  // namespace

SectorOwners::SectorOwners(std::span<const uint8_t> first_sectors) {
  // The catalogue readers work on a whole disc but read only its catalogue bytes: one disc per
  // thread, of which only those bytes are ever written, saves zeroing 400 KB for each report.
  thread_local const std::unique_ptr<Disc> scratch = std::make_unique<Disc>();
  Disc* disc = scratch.get();
  const size_t n = std::min<size_t>(first_sectors.size(), 4 * kSectorSize);
  std::copy_n(first_sectors.begin(), n, disc->buffer.begin());
  // The scratch disc is reused by every report on this thread, so bytes past the input are zeroed
  // up to the catalogue's end; without this, a short input would read the previous report's
  // catalogue.
  std::fill(disc->buffer.begin() + n, disc->buffer.begin() + kCatalogueBytes, 0);
  catalogue_sectors_ = CatalogueSectors(*disc, 0);
  sector_count_ = SectorCount(*disc, 0);
  const int count = FileCount(*disc, 0);
  // Plausibility starts from the sector count and the count byte, and an entry below can only
  // clear it, never set it.
  plausible_ = sector_count_ <= kSectorsPerDrive && disc->buffer[kCountByte] % 8 == 0;
  for (int i = 0; i < count; ++i) {
    const CatalogueEntry entry = DecodeEntry(*disc, 0, i);
    plausible_ = plausible_ && Printable(entry.FullName()) && entry.directory != ' ';
    files_.push_back({Shown(entry.FullName()), entry.start, entry.sectors});
  }
}

std::vector<SectorOwner> SectorOwners::Of(int track, int sector) const {
  // With 10 sectors to a track, track 2 sector 3 is logical sector 23.
  return Of(track * kSectorsPerTrack + sector);
}

std::vector<SectorOwner> SectorOwners::Of(int logical_sector) const {
  std::vector<SectorOwner> owners;
  const uint32_t s = static_cast<uint32_t>(logical_sector);
  // A sector in the catalogue range that a damaged entry also claims is listed under both owners.
  if (logical_sector < catalogue_sectors_) owners.push_back({SectorOwner::Kind::kCatalogue, {}});
  for (const Extent& file : files_) {
    // Subtracting instead of adding start and length keeps a huge length from wrapping; a file at
    // 5 with 3 sectors owns 5, 6 and 7, and one with 0 sectors owns nothing.
    if (s >= file.start && s - file.start < file.sectors) {
      owners.push_back({SectorOwner::Kind::kFile, file.name});
    }
  }
  if (owners.empty()) {
    owners.push_back(
        {logical_sector < sector_count_ ? SectorOwner::Kind::kFree : SectorOwner::Kind::kPastEnd,
         {}});
  }
  return owners;
}

std::string OwnerText(const SectorOwner& owner) {
  switch (owner.kind) {
    case SectorOwner::Kind::kCatalogue:
      return "the catalogue";
    case SectorOwner::Kind::kFile:
      return owner.name;
    case SectorOwner::Kind::kFree:
      return "free space";
    case SectorOwner::Kind::kPastEnd:
      return "past the end of the disc";
  }
  return {};
}

std::string SectorRangesText(std::vector<int> sectors) {
  std::sort(sectors.begin(), sectors.end());
  sectors.erase(std::unique(sectors.begin(), sectors.end()), sectors.end());
  // Two hex digits up to 0xFF, three above: 0x15, 0x315.
  auto hex = [](int n) { return "0x" + Hex(static_cast<uint32_t>(n), n > 0xFF ? 3 : 2); };
  // Chosen after duplicates go, so {0x15, 0x15} reads "sector 0x15"; an empty list gives "sectors
  // " alone.
  std::string text = sectors.size() == 1 ? "sector " : "sectors ";
  for (size_t i = 0; i < sectors.size();) {
    // j moves to the end of a run of consecutive sectors: {0x16, 0x20, 0x15} gives "sectors
    // 0x15-0x16, 0x20".
    size_t j = i;
    while (j + 1 < sectors.size() && sectors[j + 1] == sectors[j] + 1) ++j;
    if (i > 0) text += ", ";
    text += hex(sectors[i]);
    if (j > i) text += "-" + hex(sectors[j]);
    i = j + 1;
  }
  return text;
}

std::vector<OwnedSectors> GroupByOwner(const SectorOwners& owners, std::vector<int> sectors) {
  std::sort(sectors.begin(), sectors.end());
  sectors.erase(std::unique(sectors.begin(), sectors.end()), sectors.end());
  std::vector<OwnedSectors> groups;
  for (int s : sectors) {
    // A sector with several owners joins each owner's group; owners compare by kind and shown
    // name, so two files whose shown names match share one group.
    for (const SectorOwner& owner : owners.Of(s)) {
      auto it = std::find_if(groups.begin(), groups.end(),
                             [&](const OwnedSectors& g) { return g.owner == owner; });
      if (it == groups.end()) {
        groups.push_back({owner, {s}});
      } else {
        it->sectors.push_back(s);
      }
    }
  }
  return groups;
}

}  // namespace sectorium
