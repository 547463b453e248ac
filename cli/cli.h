// Shared pieces of sectorium-cli: the options every verb understands, the way messages reach
// the terminal, and the registry through which each verbs file adds its subcommands.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>
#include <string>

#include "core/disc.h"

namespace sectorium::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;
// receive: the whole image was written, but some sectors could not be read (see the report).
inline constexpr int kExitUnreadable = 3;

struct Options {
  int side = 0;             // --side 0|1
  bool sequential = false;  // --sequential: .dsd files side after side
  int exit_code = kExitOk;  // set by the verb that ran
  bool interleaved() const { return !sequential; }
};

// Prints each message on stderr; a title other than the program's own is put in front.
class StderrNotifier : public Notifier {
 public:
  using Notifier::Show;
  void Show(const std::string& text, const std::string& title) override {
    if (title != kAppTitle) std::cerr << title << ": ";
    std::cerr << text << '\n';
    ++count;
  }
  int count = 0;
};

// A verbs file registers a function that adds its subcommands to the app.
using VerbRegistrar = std::function<void(CLI::App& app, Options& options)>;
bool RegisterVerbs(VerbRegistrar registrar);

// Loads an image as the desktop program opens it (by its name, with the Interleaved option);
// "FILE.mmb:N" names disc N of an MMB archive. Prints the reason and returns false when it
// cannot be read. *sides is 1 or 2; *read_only tells a slot whose disc is not to be changed.
// With catalogues_only just the catalogue sectors are loaded (LoadCataloguesFrom).
bool OpenImage(Disc& disc, const std::string& path, const Options& options, Notifier& notifier,
               int* sides, bool* read_only = nullptr, bool catalogues_only = false);
// Checks that --side names a side the image has; prints a usage error otherwise.
bool CheckSide(const Options& options, int sides);
// Writes the image back: a file atomically, an archive's slot in place; prints the reason on
// failure.
bool SaveImage(Disc& disc, const std::string& path, const Options& options);

}  // namespace sectorium::cli
