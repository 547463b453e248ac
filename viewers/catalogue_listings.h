// A drive rather than a file: the *CAT and *EX listings and the map of free space.
#pragma once

#include <string>

#include "core/disc.h"
#include "viewers/view_sink.h"

namespace sectorium::viewers {

// The three header lines of *CAT: title and cycle number, drive and boot option, directories.
void ShowHeader(const Disc& disc, int drive, ViewSink& sink);
void ShowCat(const Disc& disc, int drive, ViewSink& sink);
void ShowEx(const Disc& disc, int drive, ViewSink& sink);
// Lists the drive's free-space table as ReadCatalogue last built it.
void ShowMap(const Disc& disc, int drive, ViewSink& sink);

}  // namespace sectorium::viewers
