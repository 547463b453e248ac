// A file as plain text: CR ends a line, LF is dropped, everything else is shown as it is.
#pragma once

#include "core/disc.h"
#include "viewers/file_bytes.h"
#include "viewers/view_sink.h"

namespace sectorium::viewers {

void ShowText(const Disc& disc, const FileSource& file, ViewSink& sink);

}  // namespace sectorium::viewers
