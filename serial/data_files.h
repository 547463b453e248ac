// Where the program's data files are found at run time: the transfer sound, the far end's program.
#pragma once

#include <string>

namespace sectorium::serial {

inline constexpr char kTransferSound[] = "xfer.wav";
// The far end's program, typed into the BBC by the bootstrap sender.
inline constexpr char kBootstrapProgram[] = "dfsxfer.bas";

// A data file of the program: beside the executable in a build tree, else in the installed
// share folder. Returns the path whether or not the file is there.
std::string DataFilePath(const std::string& name);

}  // namespace sectorium::serial
