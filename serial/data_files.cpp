#include "serial/data_files.h"

#include <filesystem>
#include <system_error>

namespace sectorium::serial {

namespace fs = std::filesystem;

std::string DataFilePath(const std::string& name) {
  // The running executable's own path, with no toolkit needed to find it.
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path beside = exe.parent_path() / name;
    if (fs::exists(beside, error)) return beside.string();
  }
  return (fs::path(SECTORIUM_DATA_DIR) / name).string();
}

}  // namespace sectorium::serial
