// Naming what owns a sector from a side's catalogue, as a disc rescue reports it.
#include "core/sector_owners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalogue.h"

namespace sectorium {
namespace {

using Kind = SectorOwner::Kind;

// A 400-sector side with $.ELITE at 0x15-0x16, B.GAME at 0x20 and, overlapping it on a
// damaged disc, $.OVER at 0x20-0x21.
std::vector<uint8_t> Catalogue(bool watford = false) {
  // Four zeroed sectors: each name sits at 8 + 8 * i in sector 0, and each file's length and start
  // sit at 256 + 8 + 8 * i in sector 1, with the start's high bits left 0.
  std::vector<uint8_t> bytes(4 * kSectorSize, 0);
  struct File {
    const char* name;
    char dir;
    int start;
    int length;
  };
  // $.ELITE's 0x200 bytes fill sectors 0x15-0x16, $.OVER's 0x1FF bytes round up to 0x20-0x21, and
  // B.GAME's 0x80 bytes take 0x20 alone.
  const File files[] = {
      {"OVER", '$', 0x20, 0x1FF}, {"GAME", 'B', 0x20, 0x80}, {"ELITE", '$', 0x15, 0x200}};
  int i = 0;
  for (const File& f : files) {
    uint8_t* name = bytes.data() + 8 + 8 * i;
    const std::string text = std::string(f.name) + std::string(7, ' ');
    std::copy_n(text.begin(), 7, name);
    name[7] = static_cast<uint8_t>(f.dir);
    uint8_t* info = bytes.data() + 256 + 8 + 8 * i;
    info[4] = static_cast<uint8_t>(f.length & 0xFF);
    info[5] = static_cast<uint8_t>(f.length >> 8);
    info[7] = static_cast<uint8_t>(f.start);
    ++i;
  }
  // Byte 261 holds eight times the file count, 24 for these three, and bytes 262-263 carry 400 as
  // 0x01 and 0x90.
  bytes[256 + 5] = static_cast<uint8_t>(8 * i);
  bytes[256 + 6] = 400 >> 8;
  bytes[256 + 7] = 400 & 0xFF;
  if (watford) std::fill_n(bytes.begin() + 512, 8, 0xAA);
  return bytes;
}

TEST(SectorOwnersTest, NamesTheCatalogueFilesFreeSpaceAndThePastEnd) {
  const SectorOwners owners(Catalogue());
  struct Case {
    int track, sector;
    std::vector<SectorOwner> want;
  };
  // With 10 sectors a track, track 2 sector 1 is sector 21 (0x15) and track 40 sector 0 is sector
  // 400, the first past the side's end; a sector that two files claim lists both.
  const Case cases[] = {
      {0, 1, {{Kind::kCatalogue, ""}}},
      {0, 2, {{Kind::kFree, ""}}},
      {2, 1, {{Kind::kFile, "$.ELITE"}}},
      {2, 2, {{Kind::kFile, "$.ELITE"}}},
      {2, 3, {{Kind::kFree, ""}}},
      {3, 1, {{Kind::kFree, ""}}},
      {3, 2, {{Kind::kFile, "$.OVER"}, {Kind::kFile, "B.GAME"}}},
      {3, 3, {{Kind::kFile, "$.OVER"}}},
      {39, 9, {{Kind::kFree, ""}}},
      {40, 0, {{Kind::kPastEnd, ""}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(owners.Of(c.track, c.sector), c.want) << c.track << "/" << c.sector;
  }
  // The 62-file catalogue takes four sectors.
  EXPECT_EQ(SectorOwners(Catalogue(true)).Of(0, 3),
            (std::vector<SectorOwner>{{Kind::kCatalogue, ""}}));
}

TEST(SectorOwnersTest, GroupsSectorsByOwnerAsRanges) {
  const SectorOwners owners(Catalogue());
  // Unsorted and repeated sectors go in, and each owner comes out once with its sectors sorted and
  // merged into ranges; 0x20 appears under both files that claim it.
  const std::vector<OwnedSectors> groups =
      GroupByOwner(owners, {0x16, 0x15, 0x01, 0x20, 0x15, 0x30});
  std::vector<std::string> lines;
  for (const OwnedSectors& g : groups)
    lines.push_back(OwnerText(g.owner) + ": " + SectorRangesText(g.sectors));
  EXPECT_EQ(lines, (std::vector<std::string>{"the catalogue: sector 0x01",
                                             "$.ELITE: sectors 0x15-0x16", "$.OVER: sector 0x20",
                                             "B.GAME: sector 0x20", "free space: sector 0x30"}));
  // Ranges sort numerically and use at least two hex digits, so 3, 4 and 5 become 0x03-0x05.
  EXPECT_EQ(SectorRangesText({0x31F, 3, 4, 5, 9}), "sectors 0x03-0x05, 0x09, 0x31F");
}

TEST(SectorOwnersTest, AGarbledCatalogueNamesSafely) {
  std::vector<uint8_t> bytes = Catalogue();
  bytes[8] = 0x07;        // a bell in the first name
  bytes[256 + 5] = 0xFF;  // more entries than there are
  // Even when looks_like_a_catalogue is false, Of still names an owner and every name byte must be
  // printable; a 10-byte buffer, shorter than one sector, must not crash.
  const SectorOwners owners(bytes);
  EXPECT_FALSE(owners.looks_like_a_catalogue());
  EXPECT_TRUE(SectorOwners(Catalogue()).looks_like_a_catalogue());
  const std::vector<SectorOwner> got = owners.Of(2, 1);
  ASSERT_FALSE(got.empty());
  for (const SectorOwner& o : got) {
    for (char ch : o.name) EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
  }
  EXPECT_NO_FATAL_FAILURE(SectorOwners(std::vector<uint8_t>(10, 0xFF)).Of(0, 0));
}

}  // namespace
}  // namespace sectorium
