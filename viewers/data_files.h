// Where the program's data files are found at run time, without Qt, so that sectorium-cli and
// the renderers find them too.
#pragma once

#include <string>

#include "core/data_files.h"

namespace sectorium::viewers {

using sectorium::DataFilePath;

}  // namespace sectorium::viewers
