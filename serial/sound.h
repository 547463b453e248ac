// The program's data files and the transfer sound.
#pragma once

#include <string>

namespace sectorium::serial {

inline constexpr char kTransferSound[] = "xfer.wav";

// A data file of the program: beside the executable in a build tree, else in the installed
// share folder. Returns the path whether or not the file is there.
std::string DataFilePath(const std::string& name);

// Plays a wave file, waiting for its end when `synchronous`. True when playing started; a
// missing or unplayable file is otherwise silent.
bool PlayWaveFile(const std::string& path, bool synchronous);

}  // namespace sectorium::serial
