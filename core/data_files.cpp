#include "core/data_files.h"

#include <filesystem>
#include <system_error>

namespace sectorium {

namespace fs = std::filesystem;

std::string DataFilePath(const std::string& name) {
  // The running executable's own path, with no toolkit needed to find it.
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path beside = exe.parent_path() / name;
    if (fs::exists(beside, error)) return beside.string();
    // Installed under another prefix than the build was made for (a package installs to /usr).
    const fs::path share = exe.parent_path().parent_path() / "share" / "sectorium" / name;
    if (fs::exists(share, error)) return share.string();
  }
  return (fs::path(SECTORIUM_DATA_DIR) / name).string();
}

}  // namespace sectorium
