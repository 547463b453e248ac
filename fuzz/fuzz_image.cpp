// Image files of each kind (.ssd, .dsd interleaved and side after side) as the program opens
// them: the full load and the listings' catalogue-only load agree, every side ends with a sound
// catalogue, the listings run, and a loaded image saved and loaded again keeps its catalogue
// and its files' bytes.
#include <cstring>
#include <string>
#include <vector>

#include "core/image_file.h"
#include "core/image_source.h"
#include "fuzz/fuzz_support.h"
#include "viewers/catalogue_listings.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace {

class CountingSink : public viewers::ViewSink {
 public:
  void ShowData(std::string_view data) override { text.append(data); }
  void SetCaption(const std::string&) override {}
  void SetFileName(const std::string&) override {}
  void CloseView() override {}
  bool StopRequested() const override { return false; }
  void SetStopRequested(bool) override {}
  viewers::TextAttributes& Attributes() override { return attributes; }
  void ShowMessage(const std::string&) override {}
  std::string text;
  viewers::TextAttributes attributes;
};

// Whether the file's bytes, as they lie on the side and cut where the slot ends, are the same
// on both discs. Compared in place: copying out up to 200 KB a file cost more than the load.
bool SameFileData(const Disc& a, const Disc& b, int drive, const CatalogueEntry& e) {
  const size_t from = static_cast<size_t>(e.start) * kSectorSize;
  if (from >= static_cast<size_t>(kDriveSize)) return true;
  const size_t n = std::min<size_t>(e.length, kDriveSize - from);
  return std::memcmp(a.Drive(drive).data() + from, b.Drive(drive).data() + from, n) == 0;
}

// The image file: for a double-sided one, each half of the description fills the first tracks
// of one side, where the kind of file puts them. The tracks between are holes: a side after
// side file is 200 KB long for a few kilobytes of description.
void WriteImage(const std::string& path, const std::vector<uint8_t>& description, bool double_sided,
                bool interleaved) {
  if (!double_sided) {
    const PlacedBytes whole[] = {{0, description}};
    WriteSparseFile(path, description.size(), whole);
    return;
  }
  const size_t half = description.size() / 2;
  std::vector<PlacedBytes> parts;
  size_t size = 0;
  for (int side = 0; side < 2; ++side) {
    const uint8_t* part = description.data() + side * half;
    for (size_t done = 0; done < half; done += kTrackSize) {
      const int track = static_cast<int>(done / kTrackSize);
      const size_t file_track = interleaved ? track * 2 + side : side * kTracksPerDrive + track;
      const size_t at = file_track * kTrackSize;
      const size_t n = std::min<size_t>(kTrackSize, half - done);
      parts.push_back({at, std::span<const uint8_t>(part + done, n)});
      size = std::max(size, at + n);
    }
  }
  WriteSparseFile(path, size, parts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int kind = input.ConsumeIntegralInRange(0, 3);
  const bool double_sided = kind >= 2;
  const bool interleaved = kind == 3;
  const std::vector<uint8_t> description = input.ConsumeRemainingBytes<uint8_t>();
  const std::string extension = kind == 0 ? ".ssd" : kind == 1 ? ".img" : ".dsd";
  const std::string path = ScratchPath("image" + extension);
  WriteImage(path, description, double_sided, interleaved);

  Disc& disc = SharedDisc(0);
  RecordingNotifier notifier;
  std::string error;
  OpenedImage opened = LoadImageFrom(disc, ImageSource::Parse(path), interleaved, notifier, &error);
  FUZZ_CHECK(opened.sides == (double_sided ? 2 : 1));
  FUZZ_CHECK(!disc.modified);
  for (int drive = 0; drive < kDriveCount; ++drive) CheckCatalogueSound(disc, drive);

  // The listings read only the catalogue sectors, and must see what the full load sees.
  Disc& listing = SharedDisc(1);
  RecordingNotifier listing_notifier;
  OpenedImage listed =
      LoadCataloguesFrom(listing, ImageSource::Parse(path), interleaved, listing_notifier, &error);
  FUZZ_CHECK(listed.sides == opened.sides);
  FUZZ_CHECK(listing_notifier.messages == notifier.messages);
  FUZZ_CHECK(listed.findings == opened.findings);
  for (int drive = 0; drive < opened.sides; ++drive) {
    FUZZ_CHECK(ViewOf(listing, drive) == ViewOf(disc, drive));
    CountingSink cat;
    viewers::ShowCat(listing, drive, cat);
    FUZZ_CHECK(cat.text.find(GetTitle(disc, drive)) == 0);
    CountingSink ex;
    viewers::ShowEx(listing, drive, ex);
    // One line per entry; a catalogue's directory character is shown as it is, CR included.
    const int listed = std::min(FileCount(disc, drive), 62);
    int line_ends = listed;
    for (int i = 0; i < listed; ++i) {
      if ((disc.Drive(drive)[EntryOffset(disc, drive, i) + 7] & 0x7F) == 13) ++line_ends;
    }
    FUZZ_CHECK(std::count(ex.text.begin(), ex.text.end(), '\r') <= line_ends);
    CountingSink map;
    viewers::ShowMap(listing, drive, map);
    std::string expected_map = "Address : Length\r";
    for (const FreeRun& run : disc.gaps[drive]) {
      expected_map += Hex(run.start, 6) + "  : " + Hex(run.length, 6) + "\r";
    }
    FUZZ_CHECK(map.text == expected_map);
  }

  // Saved and loaded again: the same catalogue, the same bytes in every file the image keeps.
  const std::string copy = ScratchPath("copy" + extension);
  FUZZ_CHECK(SaveImageTo(disc, 0, ImageSource::Parse(copy), interleaved, &error));
  Disc& again = SharedDisc(2);
  RecordingNotifier again_notifier;
  OpenedImage reloaded =
      LoadImageFrom(again, ImageSource::Parse(copy), interleaved, again_notifier, &error);
  FUZZ_CHECK(reloaded.sides == opened.sides);
  FUZZ_CHECK(again_notifier.messages.empty());
  for (int drive = 0; drive < opened.sides; ++drive) {
    FUZZ_CHECK(ViewOf(again, drive, false) == ViewOf(disc, drive, false));
    // Every listed file keeps its bytes, whatever the sector count says.
    for (int i = 0; i < FileCount(disc, drive); ++i) {
      if (IsHeaderSlot(disc, drive, i)) continue;
      CatalogueEntry e = DecodeEntry(disc, drive, i);
      FUZZ_CHECK(SameFileData(again, disc, drive, e));
    }
  }
  return 0;
}
