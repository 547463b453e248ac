// Shared pieces of sectorium-cli: the options every verb understands, the one way refusals and
// messages reach the terminal, and the registry through which each verbs file adds its
// subcommands.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "core/disc.h"

namespace sectorium::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;
// receive: the whole image was written, but some sectors could not be read (see the report).
inline constexpr int kExitUnreadable = 3;

struct Options {
  int side = 0;                        // --side 0|1
  CLI::Option* side_option = nullptr;  // tells whether --side was given
  bool sequential = false;             // --sequential: .dsd files side after side
  int exit_code = kExitOk;             // set by the verb that ran
  bool interleaved() const { return !sequential; }
  bool side_given() const { return side_option != nullptr && side_option->count() > 0; }
};

// Every refusal of a verb: the reason as one line on stderr, and the verb's exit code.
void Refuse(Options& options, const std::string& reason, int exit_code = kExitRefused);
// The same when a message has given the reason already.
void Refuse(Options& options);

// A message as one line on stderr: a title other than the program's own is put in front.
void PrintMessage(const std::string& text, const std::string& title);

// Prints each message with PrintMessage, and counts them.
class StderrNotifier : public Notifier {
 public:
  using Notifier::Show;
  void Show(const std::string& text, const std::string& title) override {
    PrintMessage(text, title);
    ++count;
  }
  int count = 0;
};

// Refuses (exit 1, naming it) a path something already lies at, unless `force`: a verb
// replaces nothing a user has without --force.
bool RefuseInTheWay(Options& options, const std::string& path, bool force);

// A verbs file registers a function that adds its subcommands to the app.
using VerbRegistrar = std::function<void(CLI::App& app, Options& options)>;
bool RegisterVerbs(VerbRegistrar registrar);

}  // namespace sectorium::cli
