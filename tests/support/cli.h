// sectorium-cli run as a user runs it: the arguments as a list (no shell in between), in a
// working folder, with more environment, its output caught, its standard output on a terminal
// when asked; started and waited for separately for the tests that interrupt it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace sectorium::test_support {

// The tool built with the tests.
const std::string& CliPath();

struct CliOptions {
  fs::path dir;                  // working folder; empty: the test's own
  std::vector<std::string> env;  // "NAME=value", added to the test's environment
  bool terminal = false;         // standard output on a pseudo-terminal (raw: no LF to CR LF)
};

struct CliResult {
  int exit_code = -1;  // 128 + the signal when it was killed by one
  std::string out;
  std::string err;
};

class CliProcess {
 public:
  // Starts the tool with `args` after its name; standard input is empty.
  explicit CliProcess(std::vector<std::string> args, const CliOptions& options = {});
  ~CliProcess();  // an unfinished run is killed
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // As Ctrl+C at the terminal.
  void Interrupt();
  // Waits for the end and gathers the output (once).
  CliResult Wait();

 private:
  ScratchDir output_;
  pid_t pid_ = -1;
  int terminal_ = -1;  // our end of its terminal
  CliResult result_;
  bool waited_ = false;
};

CliResult RunCli(std::vector<std::string> args, const CliOptions& options = {});

}  // namespace sectorium::test_support
