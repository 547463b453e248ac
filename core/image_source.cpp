/*
 * Turns a source text into either a whole image file or one disc slot of an MMB archive, and sends
 * each open and save to the matching reader or writer. Parse splits off a trailing disc number
 * only after a name ending in .mmb, so every other path, colons included, stays a plain file. Open
 * serves both the full load and the catalogue-only load. For a slot it checks the entry, reads the
 * slot's bytes and places them as a single-sided disc in drive 0. SaveImageTo writes a slot's
 * bytes before its entry, so a failed write leaves a free slot free.
 */
#include "core/image_source.h"

#include <climits>

#include "core/catalogue.h"
#include "core/image_file.h"

namespace sectorium {

namespace {

// The refusal for an archive named with no disc number, when opened or saved: the archive as a
// whole is neither one image to load nor one image to write over.
std::string ArchiveWithoutSlot(const std::string& path) {
  return path + " is an MMB archive: name one of its discs, as in " + path + ":0";
}

}  // namespace

std::string ImageSource::Text() const {
  return IsSlot() ? path + ":" + std::to_string(slot) : path;
}

// Example: "BEEB.MMB:12" gives path "BEEB.MMB" and slot 12. "C:\games\x.ssd" (head "C"), "a.mmb:"
// (nothing after the colon) and "a.mmb:1x" (a non-digit) all stay whole paths with slot -1.
ImageSource ImageSource::Parse(const std::string& text) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) return {text, -1};
  std::string head = text.substr(0, colon);
  if (!IsMmbName(head)) return {text, -1};
  long long number = 0;
  for (size_t i = colon + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return {text, -1};
    // A number past any archive names no disc; it stays out of range without overflowing.
    number = std::min<long long>(number * 10 + (c - '0'), INT_MAX);
  }
  return {head, static_cast<int>(number)};
}

namespace {

OpenedImage Open(Disc& disc, const ImageSource& source, bool interleaved, bool catalogues_only,
                 Notifier& notifier, std::string* error) {
  OpenedImage opened;
  // A whole file. An .mmb path that reaches here had no disc number, and it is refused rather than
  // read as one image. Otherwise sides is 0 when the load fails, with *error set by the loader.
  if (!source.IsSlot()) {
    if (IsMmbName(source.path)) {
      if (error) *error = ArchiveWithoutSlot(source.path);
      return opened;
    }
    opened.sides = catalogues_only ? LoadImageCatalogues(disc, source.path, interleaved, notifier,
                                                         error, &opened.findings)
                                   : LoadImage(disc, source.path, interleaved, notifier, error,
                                               &opened.findings);
    return opened;
  }
  MmbEntry entry;
  // The entry read fails on a file that is no valid archive, or on a disc number past its groups.
  // A free slot is then refused for reading, while a locked one may still be read.
  if (!ReadMmbEntry(source.path, source.slot, &entry, error)) return opened;
  if (!SlotAllows(entry, SlotUse::kRead, error)) return opened;
  // Kept for the next open, as an image file's bytes are: a slot is 200 KB.
  thread_local std::vector<uint8_t> bytes;
  // A listing asks only for the catalogue bytes. A slot cut short by the file's end yields fewer
  // bytes, and the placing below copies as many as there are.
  if (!ReadMmbSlot(source.path, source.slot, &bytes, error,
                   catalogues_only ? kCatalogueBytes : kMmbSlotSize)) {
    return opened;
  }
  if (catalogues_only) {
    PlaceSingleSidedCatalogue(disc, bytes, notifier, &opened.findings);
  } else {
    // Both drives are formatted first, so drive 1, which a slot never fills, is blank and nothing
    // from an earlier image stays in either.
    FormatDrive(disc, 0, kTracksPerDrive, false, notifier);
    FormatDrive(disc, 1, kTracksPerDrive, false, notifier);
    PlaceSingleSided(disc, bytes);
    ReadPlacedCatalogues(disc, 1, notifier, &opened.findings);
  }
  opened.sides = 1;
  opened.entry = entry;
  // A protected slot still opens, but it is flagged so that the caller can keep it from being
  // changed.
  opened.read_only = entry.Protected();
  return opened;
}

}  // namespace

OpenedImage LoadImageFrom(Disc& disc, const ImageSource& source, bool interleaved,
                          Notifier& notifier, std::string* error) {
  return Open(disc, source, interleaved, false, notifier, error);
}

OpenedImage LoadCataloguesFrom(Disc& disc, const ImageSource& source, bool interleaved,
                               Notifier& notifier, std::string* error) {
  return Open(disc, source, interleaved, true, notifier, error);
}

bool SaveImageTo(Disc& disc, int drive, const ImageSource& source, bool interleaved,
                 std::string* error) {
  if (!source.IsSlot()) {
    if (IsMmbName(source.path)) {
      // Written as an image, the archive would be replaced by one disc.
      if (error) *error = ArchiveWithoutSlot(source.path);
      return false;
    }
    return SaveImage(disc, drive, source.path, interleaved, error);
  }
  MmbEntry entry;
  if (!ReadMmbEntry(source.path, source.slot, &entry, error)) return false;
  // kEdit lets a free slot be written, which turns it into a disc, but refuses a read-only slot or
  // one with an unknown status.
  if (!SlotAllows(entry, SlotUse::kEdit, error)) return false;
  // The slot first: until its entry says so, a free slot stays free.
  if (!WriteMmbSlot(source.path, source.slot, disc.Drive(drive), error)) return false;
  // The entry's title follows the disc's catalogue title. A free slot becomes read/write, while an
  // occupied slot keeps its status.
  entry.title = GetTitle(disc, drive);
  if (entry.Free()) entry.status = kMmbReadWrite;
  if (!WriteMmbEntry(source.path, entry, error)) return false;
  // Cleared only after both the slot and its entry are written.
  disc.modified = false;
  return true;
}

}  // namespace sectorium
