#pragma once

#include "core/disc.h"

namespace sectorium {

// Moves every file down so that the files lie back to back after the catalogue and the free
// space is one run at the top; on a 62-file disc also fills the first catalogue from the
// second. Marks the image changed without stepping the cycle number. A side whose files cannot
// all lie back to back on it (overlapping or damaged entries) is refused with a message and
// left as it is.
void CompactDrive(Disc& disc, int drive, Notifier& notifier);

}  // namespace sectorium
