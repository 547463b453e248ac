// Where the program's data files (the teletext font, the transfer sound, the far end's program)
// are found at run time, without Qt, so that the program, sectorium-cli and the tests agree.
#pragma once

#include <string>

namespace sectorium {

// A data file of the program: beside the executable in a build tree, else in the share folder
// of the prefix the executable is installed in, else in the one the build was configured for.
// Returns the path whether or not the file is there.
std::string DataFilePath(const std::string& name);

}  // namespace sectorium
