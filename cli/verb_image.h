// The disc image a verb names on its command line: loaded as the desktop program opens it (by
// its name, with the Interleaved option; "FILE.mmb:N" names disc N of an MMB archive) and
// written back, each refusal said on stderr and kept as the exit code.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "core/disc.h"

namespace sectorium::cli {

// An image loaded for a verb.
struct VerbImage {
  VerbImage();                       // into a buffer of its own
  explicit VerbImage(Disc& shared);  // into `shared`, reused from image to image
  std::unique_ptr<Disc> owned;
  Disc* disc;
  int sides = 0;  // 1 or 2
  // Sides whose catalogue could not be read: loading put a blank disc there.
  std::array<bool, kDriveCount> invalid{};
};

// Loads `path` to read it; messages from loading (an invalid catalogue) and what loading found
// odd (a sector count short of the files, a file larger than its kind) go to stderr. Refuses
// an image it cannot read, a --side the image lacks and a --side whose catalogue is invalid
// (a blank listing would pass for the disc's). With catalogues_only just the catalogue sectors
// are loaded, for listings, and no side is refused for its catalogue: the caller skips it.
bool LoadVerbImage(const std::string& path, Options& options, VerbImage* image,
                   bool catalogues_only = false);

// A change to the image (to the side --side names, or to the sides its names give); true when
// the image is to be written back.
using ImageChange = std::function<bool(VerbImage& image, StderrNotifier& notifier)>;
// Loads `path`, runs `change` on it with a notifier that prints on stderr, and writes the image
// back when the change asks. Besides LoadVerbImage's refusals it refuses an image whose loading
// gave messages (writing it would replace the damaged side by the blank one loading put in its
// place), a file larger than its kind (written back, it would lose bytes) and an archive slot
// whose disc is not to be changed.
void ChangeVerbImage(const std::string& path, Options& options, const ImageChange& change);

// Writes `disc` as `path`: a file atomically, an archive's slot in place.
bool SaveVerbImage(Disc& disc, const std::string& path, Options& options);

// A file a verb names, found on its image.
struct VerbFile {
  int side = 0;
  int index = -1;
  std::string name;  // as the catalogue holds it
};

// Finds the file `text` names as the DFS reads it: "LOAD" is "$.LOAD", and a drive in front
// (":0.", ":2.") names the side of a double-sided image, else --side does. Refused, with
// nothing returned, when the side has no such file ("File NAME Not Found"), and (exit 2) for a
// drive that is no side of the image or another side than --side gives.
std::optional<VerbFile> FindVerbFile(const VerbImage& image, const std::string& text,
                                     Options& options);

}  // namespace sectorium::cli
