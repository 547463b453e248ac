// Where an image comes from and goes back to: a whole image file, or one disc slot of an MMB
// archive ("BEEB.MMB:12"). Opening and saving both take it, so that saving picks the atomic
// whole-file write or the in-place slot write here and nowhere else.
#pragma once

#include <string>

#include "core/disc.h"
#include "core/findings.h"
#include "core/mmb.h"

namespace sectorium {

struct ImageSource {
  std::string path;  // the host file
  int slot = -1;     // the disc number in an MMB archive; -1 for a whole image file

  bool IsSlot() const { return slot >= 0; }
  // The text it was parsed from: the path, or the path, ":" and the disc number.
  std::string Text() const;

  // A text whose part before the last ':' ends in ".mmb" (any case) and whose part after it
  // is a decimal number names a slot; any other text is a plain path, ':' and all.
  static ImageSource Parse(const std::string& text);
};

// What opening found: the number of sides (0 when nothing was opened) and, for a slot, its
// table entry.
struct OpenedImage {
  int sides = 0;
  MmbEntry entry;
  // A slot whose disc is not to be changed (read-only, or an unknown status).
  bool read_only = false;
  // What the load found odd, for the user to be told once.
  Findings findings;
};

// Loads an image file as LoadImage does, or one slot of an archive into drive 0 (a
// truncated slot as far as the file holds it). An archive named without a slot, and a free
// slot, are refused with the reason in *error.
OpenedImage LoadImageFrom(Disc& disc, const ImageSource& source, bool interleaved,
                          Notifier& notifier, std::string* error);
// The same, reading and writing only the catalogue sectors (LoadImageCatalogues): for listings.
OpenedImage LoadCataloguesFrom(Disc& disc, const ImageSource& source, bool interleaved,
                               Notifier& notifier, std::string* error);

// Writes the image back: a whole file atomically (SaveImage), or drive `drive` into its slot
// in place with the slot's entry taking the disc's own title. A protected slot and an archive
// named without a slot are refused. The changed flag is cleared only on success.
bool SaveImageTo(Disc& disc, int drive, const ImageSource& source, bool interleaved,
                 std::string* error);

}  // namespace sectorium
