#include "cli/cli.h"

#include <iostream>

namespace sectorium::cli {

void Refuse(Options& options, const std::string& reason, int exit_code) {
  std::cerr << reason << '\n';
  options.exit_code = exit_code;
}

void Refuse(Options& options) { options.exit_code = kExitRefused; }

void PrintMessage(const std::string& text, const std::string& title) {
  if (title != kAppTitle) std::cerr << title << ": ";
  std::cerr << text << '\n';
}

}  // namespace sectorium::cli
