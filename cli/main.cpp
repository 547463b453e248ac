// sectorium-cli: every disc operation and view of Sectorium, for scripts and terminals.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace sectorium::cli {

namespace {
// A function-local static is constructed on first use. So the registrars exist whenever another
// file's static initializer calls RegisterVerbs, whatever the initialization order.
std::vector<VerbRegistrar>& Registrars() {
  static std::vector<VerbRegistrar> registrars;
  return registrars;
}
// Edits between two words, a swap of neighbours counting one: "cta" is one from "cat".
size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] holds the distance between the first i bytes of a and the first j bytes of b. Row and
  // column 0 count pure insertions and deletions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap costs one: for "cta" against "cat", the last cell takes d[1][1] + 1 = 0 + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The word where a verb was expected and is none, and the verbs it may have meant: those
// nearest to it in spelling (at most two edits away), and those it begins.
struct UnknownVerb {
  std::string word;
  std::vector<std::string> nearest;
};

// Replays argv along the subcommand tree: it skips options and --side's value, and steps into each
// verb it recognises. It stops at the first word that names no verb at its level.
std::optional<UnknownVerb> FindUnknownVerb(const CLI::App& app, int argc, char** argv) {
  const CLI::App* level = &app;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--side") {
      ++i;  // its value
      continue;
    }
    if (arg.starts_with("-")) continue;
    const auto verbs = level->get_subcommands([](const CLI::App*) { return true; });
    // A level with no subcommands means the word is an argument, not a misspelled verb.
    if (verbs.empty()) return std::nullopt;  // the verb's own arguments from here on
    const auto named = std::find_if(verbs.begin(), verbs.end(),
                                    [&](const CLI::App* verb) { return verb->check_name(arg); });
    if (named != verbs.end()) {
      level = *named;
      continue;
    }
    UnknownVerb unknown{arg, {}};
    // Keeps every verb tied at the smallest distance seen so far, clearing earlier ones when a
    // smaller distance turns up. A verb that starts with the word counts as distance 0, so "de"
    // gives only the verbs beginning with it.
    size_t best = 3;
    for (const CLI::App* verb : verbs) {
      const std::string& name = verb->get_name();
      const size_t distance = name.starts_with(arg) ? 0 : EditDistance(arg, name);
      if (distance < best) unknown.nearest.clear();
      if (distance <= best) {
        best = distance;
        unknown.nearest.push_back(name);
      }
    }
    return unknown;
  }
  return std::nullopt;
}

}  // namespace

// Returns true only so that a namespace-scope const bool can call it during static initialization.
bool RegisterVerbs(VerbRegistrar registrar) {
  Registrars().push_back(std::move(registrar));
  return true;
}

}  // namespace sectorium::cli

int main(int argc, char** argv) {
  using namespace sectorium::cli;
  CLI::App app{
      "sectorium-cli: Acorn DFS disc images (.ssd, .dsd, .img, and the discs of .mmb "
      "archives as FILE.mmb:N) from the command line",
      "sectorium-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "sectorium-cli " SECTORIUM_VERSION,
                       "Print the version and exit");
  app.footer(
      "Exit status: 0 done; 1 failed or refused (a file in the way of new, extract, mmb new "
      "or mmb get without --force, too); 2 a mistake in the command line; 3 receive: "
      "the image is complete but some sectors of the disc could not be read (see its report).");
  Options options;
  options.side_option =
      app.add_option("--side", options.side, "Side (drive) of a double-sided image to act on")
          ->check(CLI::Range(0, 1));
  app.add_flag("--sequential", options.sequential,
               ".dsd files hold side 0 then side 1 instead of interleaved tracks");
  // Every registered function adds its verbs to the same app and receives the same Options.
  for (auto& registrar : Registrars()) registrar(app, options);
  // Options of the main command may also follow the verb and its image.
  for (auto* sub : app.get_subcommands([](CLI::App*) { return true; })) sub->fallthrough();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // On a parse error, an unknown verb gets suggestions. Nearest {"cat", "add", "addr"} prints:
    // did you mean `cat`, `add` or `addr`?
    if (const auto unknown = FindUnknownVerb(app, argc, argv)) {
      std::string text = "Unknown verb \"" + unknown->word + '"';
      const size_t count = unknown->nearest.size();
      for (size_t i = 0; i < count; ++i) {
        text += i == 0 ? ": did you mean " : i + 1 == count ? " or " : ", ";
        text += '`' + unknown->nearest[i] + '`';
      }
      std::cerr << text << (count > 0 ? "?" : "") << '\n';
    } else {
      std::cerr << e.what() << '\n';
    }
    std::cerr << "usage: sectorium-cli [--side 0|1] [--sequential] VERB ARGS... (see --help)\n";
    // Every parse error ends with the usage line and exit 2, and no verb callback runs.
    return kExitUsage;
  }
  // The verb's callback set this; it stays 0 when nothing was refused.
  return options.exit_code;
}
