// Which parts of a DFS side own a sector: the catalogue, a file (or several, on a damaged
// catalogue whose files overlap), free space, or nothing at all past the side's last sector.
// A disc rescue names the files its unreadable sectors belong to with this.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/catalogue.h"

namespace sectorium {

struct SectorOwner {
  enum class Kind { kCatalogue, kFile, kFree, kPastEnd };
  Kind kind = Kind::kFree;
  std::string name;  // kFile: the full name, such as "$.ELITE", shown safely
  bool operator==(const SectorOwner&) const = default;
};

// The catalogue of one side, decoded once from the side's first sectors (2 for the standard
// catalogue, 4 for the 62-file one; shorter input counts the rest as zero bytes).
class SectorOwners {
 public:
  explicit SectorOwners(std::span<const uint8_t> first_sectors);

  // Every owner of the side's logical sector (track x 10 + sector); the catalogue first, then
  // files in catalogue order. A sector nobody owns is free space, or past the end when the
  // catalogue's sector count stops before it.
  std::vector<SectorOwner> Of(int track, int sector) const;
  std::vector<SectorOwner> Of(int logical_sector) const;

  // False when the bytes cannot be a DFS catalogue (a sector count past 80 tracks, an entry
  // count that is no multiple of 8, control characters in names): its names would be noise.
  bool looks_like_a_catalogue() const { return plausible_; }
  int catalogue_sectors() const { return catalogue_sectors_; }
  int sector_count() const { return sector_count_; }

 private:
  struct Extent {
    std::string name;
    uint32_t start;
    uint32_t sectors;
  };
  int catalogue_sectors_ = 2;
  int sector_count_ = 0;
  bool plausible_ = true;
  std::vector<Extent> files_;
};

// The owner as the report names it: "$.ELITE", "the catalogue", "free space", "past the end
// of the disc".
std::string OwnerText(const SectorOwner& owner);

// Logical sectors, sorted, as ranges in hex: "sector 0x15", "sectors 0x15-0x16, 0x20".
std::string SectorRangesText(std::vector<int> sectors);

struct OwnedSectors {
  SectorOwner owner;
  std::vector<int> sectors;  // logical sectors, ascending
};
// Groups logical sectors by owner, owners in the order of their first sector.
std::vector<OwnedSectors> GroupByOwner(const SectorOwners& owners, std::vector<int> sectors);

}  // namespace sectorium
