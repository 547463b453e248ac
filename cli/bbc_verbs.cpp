// The verbs that work the BBC Micro itself: typing the far end's transfer program into it, and
// running "*" commands on it through that program.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/serial_session.h"
#include "serial/bootstrap.h"
#include "serial/console.h"
#include "serial/data_files.h"
#include "serial/link.h"

namespace sectorium::cli {
namespace {

// The bootstrap window's progress bar as one line on stderr, redrawn in place.
class BootstrapLine : public serial::BootstrapUi {
 public:
  // name is shown on the progress line; RunBootstrap passes the program's path.
  explicit BootstrapLine(std::string name) : name_(std::move(name)) {}
  // Ends a progress line that is still open, so later output starts on a fresh line.
  ~BootstrapLine() override {
    if (shown_) std::cerr << '\n';
  }
  void ShowProgress(int percent) override {
    shown_ = true;
    std::cerr << '\r' << "Sending " << name_ << "  " << percent << "%   " << std::flush;
  }
  // Breaks off any progress line first and clears shown_, so the destructor adds no second newline
  // unless progress is drawn again.
  void ShowMessage(const std::string& text, const std::string& title) override {
    if (shown_) std::cerr << '\n';
    shown_ = false;
    PrintMessage(text, title);
  }

 private:
  std::string name_;
  bool shown_ = false;
};

// Output to stdout as it comes; messages to stderr.
class ConsoleLines : public serial::ConsoleUi {
 public:
  // Flushed per piece so the BBC's output shows as it arrives, not when the buffer fills.
  void AppendOutput(const std::string& text) override { std::cout << text << std::flush; }
  void ShowMessage(const std::string& text, const std::string& title) override {
    PrintMessage(text, title);
  }
};

struct BootstrapArgs {
  std::string port, file, trace;
};

int RunBootstrap(const BootstrapArgs& args) {
  SerialSession session;
  // An empty --file falls back to the program's own data file.
  const std::string path =
      args.file.empty() ? serial::DataFilePath(serial::kBootstrapProgram) : args.file;
  // The first Ctrl+C is Cancel, and the closing lines still go out; a second one skips them
  // (a line that cannot be delivered waits for ever otherwise), a third ends the program.
  if (!session.Start(args.port, args.trace, serial::kBootstrapBaud, 2)) return kExitRefused;
  serial::SerialLink& link = session.link();
  std::cerr << "Type at the BBC: <BREAK>  *BASIC  *FX 7,4  *FX 8,4  *FX 2,1  (Ctrl+C cancels)\n";
  serial::BootstrapResult result;
  {
    BootstrapLine ui(path);
    result = serial::SendBootstrap(link, path, ui);
  }
  switch (result) {
    case serial::BootstrapResult::kSent:
      return kExitOk;
    case serial::BootstrapResult::kAborted:
      std::cerr << "Aborted\n";
      return kExitRefused;
    // kRefused prints nothing here and, like any other value, ends with kExitRefused.
    case serial::BootstrapResult::kRefused:
      break;
  }
  return kExitRefused;
}

struct OscliArgs {
  std::string port, trace;
  std::vector<std::string> commands;
};

int RunOscli(const OscliArgs& args) {
  SerialSession session;
  if (!session.Start(args.port, args.trace)) return kExitRefused;
  ConsoleLines ui;
  serial::Console console(session.link(), ui);
  // Commands run in order, and the first one that fails, is cut or is interrupted ends the verb;
  // the later ones are never run.
  for (const std::string& command : args.commands) {
    const serial::ConsoleResult result = console.RunCommand(command);
    if (result.cut) {
      // Cut output may stop mid-line, so stdout gets a newline before the note on stderr.
      std::cout << '\n';
      std::cerr << "The output of *" << command << " was cut after " << serial::kMaxReplyLength
                << " bytes without a pause\n";
    }
    // Checked after each command and before its outcome, so an interrupt is reported as Aborted
    // whatever the command returned.
    if (session.interrupted()) {
      std::cerr << "Aborted\n";
      return kExitRefused;
    }
    // A cut reply fails the verb even when the command otherwise completed.
    if (result.outcome != serial::ConsoleResult::Outcome::kDone || result.cut) {
      return kExitRefused;
    }
  }
  return kExitOk;
}

void AddVerbs(CLI::App& app, Options& options) {
  // Static because CLI11 keeps references to these fields and fills them while parsing, after
  // AddVerbs has returned; the callbacks then read them.
  static BootstrapArgs bootstrap_args;
  static OscliArgs oscli_args;

  auto* bootstrap = app.add_subcommand(
      "bootstrap", "Type the transfer program into a BBC Micro at 1200 baud (see --help)");
  bootstrap->footer(
      "On the BBC first press BREAK and type *BASIC, *FX 7,4, *FX 8,4 and *FX 2,1; then SAVE "
      "\"DFSXFER\" and RUN it when told.");
  bootstrap->add_option("--port", bootstrap_args.port, "Serial device, such as /dev/ttyUSB0")
      ->required();
  bootstrap->add_option("--file", bootstrap_args.file,
                        "The BASIC program to type (default: the program's own dfsxfer.bas)");
  bootstrap->add_option("--trace", bootstrap_args.trace, "Write the trace to FILE (replaced)");
  // Runs after this subcommand is parsed; options must outlive parsing, since the lambda holds it
  // by reference.
  bootstrap->callback([&options] { options.exit_code = RunBootstrap(bootstrap_args); });

  auto* oscli = app.add_subcommand(
      "oscli", "Run * commands on the BBC through its transfer program and print their output");
  oscli->footer(
      "Each COMMAND is one command without its *, run in turn; quote one with spaces: "
      "oscli --port /dev/ttyUSB0 CAT \"INFO *.*\"");
  oscli->add_option("--port", oscli_args.port, "Serial device, such as /dev/ttyUSB0")->required();
  oscli->add_option("--trace", oscli_args.trace, "Write the trace to FILE (replaced)");
  // Positional and required: each remaining word is one command, so at least one must be given.
  oscli->add_option("COMMAND", oscli_args.commands, "Command to run, without the *")->required();
  oscli->callback([&options] { options.exit_code = RunOscli(oscli_args); });
}

// Registers the verbs during static initialisation of this file; the bool only gives the call a
// place to run.
const bool registered = RegisterVerbs(AddVerbs);

}  // namespace
}  // namespace sectorium::cli
