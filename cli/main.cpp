// sectorium-cli: every disc operation and view of Sectorium, for scripts and terminals.
#include <CLI/CLI.hpp>
#include <iostream>
#include <vector>

#include "cli/cli.h"

namespace sectorium::cli {

namespace {
std::vector<VerbRegistrar>& Registrars() {
  static std::vector<VerbRegistrar> registrars;
  return registrars;
}
}  // namespace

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
  app.footer(
      "Exit status: 0 done; 1 failed or refused; 2 a mistake in the command line; 3 receive: "
      "the image is complete but some sectors of the disc could not be read (see its report).");
  Options options;
  app.add_option("--side", options.side, "Side (drive) of a double-sided image to act on")
      ->check(CLI::Range(0, 1));
  app.add_flag("--sequential", options.sequential,
               ".dsd files hold side 0 then side 1 instead of interleaved tracks");
  for (auto& registrar : Registrars()) registrar(app, options);
  // Options of the main command may also follow the verb and its image.
  for (auto* sub : app.get_subcommands([](CLI::App*) { return true; })) sub->fallthrough();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << e.what() << '\n'
              << "usage: sectorium-cli [--side 0|1] [--sequential] VERB ARGS... (see --help)\n";
    return kExitUsage;
  }
  return options.exit_code;
}
