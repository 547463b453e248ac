/*
 * Finds a named data file beside the running executable, through the /proc/self/exe link, and
 * otherwise under the build-time SECTORIUM_DATA_DIR.
 */
#include "viewers/data_files.h"

#include <filesystem>
#include <system_error>

namespace sectorium::viewers {

namespace fs = std::filesystem;

std::string DataFilePath(const std::string& name) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path beside = exe.parent_path() / name;
    if (fs::exists(beside, ec)) return beside.string();
  }
  return (fs::path(SECTORIUM_DATA_DIR) / name).string();
}

}  // namespace sectorium::viewers
