// Where the program's data files are found at run time: the transfer sound, the far end's program.
#pragma once

#include <string>

#include "core/data_files.h"

namespace sectorium::serial {

inline constexpr char kTransferSound[] = "xfer.wav";
// The far end's program, typed into the BBC by the bootstrap sender.
inline constexpr char kBootstrapProgram[] = "dfsxfer.bas";

using sectorium::DataFilePath;

}  // namespace sectorium::serial
