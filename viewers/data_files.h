// Where the program's data files are found at run time, without Qt, so that sectorium-cli and
// the renderers find them too.
#pragma once

#include <string>

namespace sectorium::viewers {

// A data file of the program: beside the running executable in a build tree, else in the
// installed share folder. Returns the path whether or not the file is there.
std::string DataFilePath(const std::string& name);

}  // namespace sectorium::viewers
