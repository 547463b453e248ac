#include "cli/cli.h"

#include <filesystem>
#include <iostream>

#include "core/text.h"

namespace sectorium::cli {

void Refuse(Options& options, const std::string& reason, int exit_code) {
  std::cerr << reason << '\n';
  options.exit_code = exit_code;
}

void Refuse(Options& options) { options.exit_code = kExitRefused; }

bool RefuseInTheWay(Options& options, const std::string& path, bool force) {
  std::error_code ec;
  if (force || !std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return false;
  Refuse(options, path + " is in the way: it exists already (--force replaces it)");
  return true;
}

void PrintMessage(const std::string& text, const std::string& title) {
  if (title != kAppTitle) std::cerr << title << ": ";
  // A message may name a file as its disc holds it: its control bytes are shown, not obeyed.
  // Bytes from 128 up stay, for the host's own names in UTF-8.
  std::cerr << VisibleControls(text) << '\n';
}

}  // namespace sectorium::cli
