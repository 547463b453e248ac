// The serial verbs: receive a disc from the BBC Micro's transfer program into an image file, and
// send an image file onto a BBC disc, over a serial device.
#include <iostream>
#include <string>

#include "cli/cli.h"
#include "cli/serial_session.h"
#include "serial/link.h"
#include "serial/transfer.h"

namespace sectorium::cli {
namespace {

// The progress window as one line on stderr, redrawn in place.
class ProgressLine : public serial::TransferUi {
 public:
  void OpenProgress(const std::string& caption, const std::string&) override {
    std::cerr << caption << " (Ctrl+C aborts)\n";
    open_ = true;
  }
  void ShowTrack(const std::string& text) override {
    track_ = text;
    Draw();
  }
  void ShowProgress(int percent) override {
    percent_ = percent;
    Draw();
  }
  void CloseProgress() override {
    if (open_) std::cerr << '\n';
    open_ = false;
  }
  void ShowMessage(const std::string& text, const std::string& title) override {
    PrintMessage(text, title);
  }
  void ShowSystemError(const std::string& text) override { std::cerr << text << '\n'; }

 private:
  void Draw() {
    if (open_) std::cerr << '\r' << track_ << "  " << percent_ << "%   " << std::flush;
  }
  bool open_ = false;
  std::string track_;
  int percent_ = 0;
};

struct TransferArgs {
  std::string port, image, trace;
  int drive = 0;
  bool dsd = false;
};

int RunTransfer(bool receive, const TransferArgs& args) {
  if (args.dsd && args.drive > 1) {
    std::cerr << "--drive " << args.drive
              << ": a double-sided disc is in drive 0 or 1 (its second side is drive 2 or 3)\n";
    return kExitUsage;
  }
  SerialSession session;
  serial::Trace trace;
  if (!args.trace.empty()) {
    std::string error;
    trace.Start(nullptr);
    if (!trace.OpenLog(args.trace, true, &error)) {
      std::cerr << "Cannot open " << args.trace << ": " << error << '\n';
      return kExitRefused;
    }
    trace.SetErrorReporter([&args](const std::string& text) {
      std::cerr << "Trace " << args.trace << ": " << text << '\n';
    });
  }
  if (!session.Open(args.port)) return kExitRefused;
  serial::SerialLink link(session.port(), session.pump(), trace);
  session.WatchInterrupts(link.state());

  ProgressLine ui;
  bool ok = false;
  if (receive) {
    ok = args.dsd ? serial::ReceiveDsd(link, args.drive, args.image, ui)
                  : serial::ReceiveSsd(link, args.drive, args.image, ui);
  } else {
    ok = serial::SendImage(link, args.drive, !args.dsd, args.image, ui);
  }
  const bool interrupted = session.interrupted();
  if (interrupted) std::cerr << "Aborted\n";
  return ok && !interrupted ? kExitOk : kExitRefused;
}

void AddVerbs(CLI::App& app, Options& options) {
  static TransferArgs receive_args, send_args;
  auto add_common = [](CLI::App* cmd, TransferArgs& a) {
    cmd->add_option("--port", a.port, "Serial device, such as /dev/ttyS0 or /dev/ttyUSB0")
        ->required();
    cmd->add_option("--drive", a.drive, "BBC drive 0-3 (0 or 1 with --dsd)")
        ->required()
        ->check(CLI::Range(0, 3));
    cmd->add_flag("--dsd", a.dsd, "Both sides of the disc, as a .dsd image");
    cmd->add_option("--trace", a.trace, "Write the transfer trace to FILE (replaced)");
  };

  auto* receive =
      app.add_subcommand("receive", "Receive a disc from the BBC's transfer program into IMAGE");
  add_common(receive, receive_args);
  receive->add_option("IMAGE", receive_args.image, "Image file to write")->required();
  receive->callback([&options] { options.exit_code = RunTransfer(true, receive_args); });

  auto* send = app.add_subcommand("send", "Send IMAGE onto a disc in the BBC's drive");
  add_common(send, send_args);
  send->add_option("IMAGE", send_args.image, "Image file to send")
      ->required()
      ->check(CLI::ExistingFile);
  send->callback([&options] { options.exit_code = RunTransfer(false, send_args); });
}

const bool registered = RegisterVerbs(AddVerbs);

}  // namespace
}  // namespace sectorium::cli
