// The serial verbs: receive a disc from the BBC Micro's transfer program into an image file, and
// send an image file onto a BBC disc, over a serial device.
#include <fstream>
#include <iostream>
#include <string>

#include "cli/cli.h"
#include "cli/serial_session.h"
#include "serial/link.h"
#include "serial/transfer.h"

namespace sectorium::cli {
namespace {

using Outcome = serial::TransferResult::Outcome;

// The progress window as one line on stderr, redrawn in place.
class ProgressLine : public serial::TransferUi {
 public:
  // `tracks` is the `--tracks` value, and 0 when the option was not given.
  explicit ProgressLine(int tracks) : tracks_(tracks) {}
  // Only the caption is printed; the second argument is ignored.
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
  // The newline ends the progress line so the message starts on a fresh line, and Draw then
  // repeats the progress line below it.
  void ShowMessage(const std::string& text, const std::string& title) override {
    if (open_) std::cerr << '\n';
    PrintMessage(text, title);
    Draw();
  }
  void ShowSystemError(const std::string& text) override {
    if (open_) std::cerr << '\n';
    std::cerr << text << '\n';
  }
  // No prompt is shown: the answer is the `--tracks` value. When it is 0, asked_without_answer
  // lets RunTransfer print the hint about giving `--tracks`.
  int AskTrackCount(const std::string&) override {
    asked_ = true;
    return tracks_;
  }
  bool asked_without_answer() const { return asked_ && tracks_ == 0; }

 private:
  // Nothing is drawn before OpenProgress or after CloseProgress.
  void Draw() {
    if (!open_) return;
    std::string line = track_ + "  " + std::to_string(percent_) + "%";
    // Spaces cover what is left of a longer line before (a recovery line is longer).
    const size_t shown = line.size();
    // Example: after a 20-character line, a 15-character line gets 5 spaces, and drawn_ becomes
    // 15, because columns 16 to 20 now hold spaces.
    if (line.size() < drawn_) line.append(drawn_ - line.size(), ' ');
    drawn_ = shown;
    std::cerr << '\r' << line << std::flush;
  }
  size_t drawn_ = 0;
  int tracks_;
  bool open_ = false;
  bool asked_ = false;
  std::string track_;
  int percent_ = 0;
};

struct TransferArgs {
  std::string port, image, trace, report;
  int drive = 0;
  int tracks = 0;
  bool dsd = false;
  bool no_verify = false;
};

// kNotStarted leaves the switch and falls through to the same "not started" as any value with no
// case.
std::string OutcomeText(const serial::TransferResult& result) {
  switch (result.outcome) {
    case Outcome::kComplete:
      return "complete";
    case Outcome::kCompleteWithUnreadable:
      return "complete, with unreadable sectors";
    case Outcome::kFailed:
      return "failed: " + result.failure;
    case Outcome::kAborted:
      return "aborted";
    case Outcome::kNotStarted:
      break;
  }
  return "not started";
}

// The report as the file beside the image holds it.
std::string ReportFileText(const TransferArgs& args, const serial::TransferResult& result) {
  // When the transfer kept its data under another path, the report names that path instead of
  // IMAGE.
  const std::string& image = result.kept_path.empty() ? args.image : result.kept_path;
  std::string text = "Image: " + image + "\nReceive: " + OutcomeText(result) + "\n";
  const std::string report = result.report.Text();
  // An empty report text stands for a disc read without any retry.
  text += report.empty() ? "Every sector was read at the first attempt.\n" : report;
  return text;
}

int RunTransfer(bool receive, const TransferArgs& args) {
  // The option check allows drives 0 to 3, so the stricter `--dsd` rule is applied here as a usage
  // error.
  if (args.dsd && args.drive > 1) {
    std::cerr << "--drive " << args.drive
              << ": a double-sided disc is in drive 0 or 1 (its second side is drive 2 or 3)\n";
    return kExitUsage;
  }
  SerialSession session;
  // Start has already printed why it failed.
  if (!session.Start(args.port, args.trace)) return kExitRefused;
  serial::SerialLink& link = session.link();

  ProgressLine ui(args.tracks);
  serial::TransferResult result;
  if (receive) {
    // `--dsd` chooses the double-sided receive; both receives write to args.image through the same
    // progress line.
    result = args.dsd ? serial::ReceiveDsd(link, args.drive, args.image, ui)
                      : serial::ReceiveSsd(link, args.drive, args.image, ui);
  } else {
    // Read-back verification is on unless `--no-verify` was given.
    result =
        serial::SendImage(link, args.drive, !args.dsd, args.image, ui, {.verify = !args.no_verify});
  }
  for (const std::string& note : result.notes) std::cerr << note << '\n';
  // This hint appears only when the transfer asked for a track count and `--tracks` was not given.
  if (ui.asked_without_answer()) {
    std::cerr << "Give --tracks 40 or --tracks 80 to receive the disc all the same\n";
  }
  if (receive) {
    // The rescue report goes to stdout, whatever the outcome.
    const std::string report = result.report.Text();
    if (!report.empty()) std::cout << report << std::flush;
    // A report file is written only when the receive started. The stream state is checked after
    // close, so a failed write or a failed close both refuse with a nonzero exit.
    if (!args.report.empty() && result.outcome != Outcome::kNotStarted) {
      std::ofstream out(args.report, std::ios::binary | std::ios::trunc);
      out << ReportFileText(args, result);
      out.close();
      if (!out) {
        std::cerr << "Cannot write " << args.report << '\n';
        return kExitRefused;
      }
    }
  }
  // Example: a transfer that finishes complete after a Ctrl+C still prints "Aborted" and exits
  // with kExitRefused instead of kExitOk.
  if (session.interrupted()) std::cerr << "Aborted\n";
  switch (result.outcome) {
    case Outcome::kComplete:
      return session.interrupted() ? kExitRefused : kExitOk;
    case Outcome::kCompleteWithUnreadable:
      return kExitUnreadable;
    // This covers kFailed, kAborted and kNotStarted.
    default:
      return kExitRefused;
  }
}

void AddVerbs(CLI::App& app, Options& options) {
  // The arguments are static because the callbacks read them after AddVerbs has returned. Each
  // subcommand has its own copy, so receive and send options do not mix.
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
  receive
      ->add_option("--tracks", receive_args.tracks,
                   "Tracks to receive (40 or 80) when the disc's catalogue cannot tell")
      ->check(CLI::IsMember({40, 80}));
  receive->add_option("--report", receive_args.report,
                      "Write the rescue report (unreadable sectors and the files they belong "
                      "to) to FILE");
  receive->footer(
      "A damaged disc is rescued: the BBC reads a failing track sector by sector, the image is "
      "always written whole (a sector that gave nothing holds \"BAD!\" repeated) and the report "
      "names the sectors that could not be read and the files they belong to. IMAGE is replaced "
      "only when the receive ends: when it fails, an existing IMAGE is left as it was and what "
      "was received is kept, padded to its full size, in IMAGE.partial (in IMAGE when there was "
      "none). Exit status: 0 complete, 3 complete but some sectors could not be read, 1 "
      "failed.");
  // The callback runs after parsing, so receive_args holds the parsed values; the exit code is
  // left in options.
  receive->callback([&options] { options.exit_code = RunTransfer(true, receive_args); });

  auto* send = app.add_subcommand("send", "Send IMAGE onto a disc in the BBC's drive");
  add_common(send, send_args);
  send->add_option("IMAGE", send_args.image, "Image file to send")
      ->required()
      ->check(CLI::ExistingFile);
  send->add_flag("--no-verify", send_args.no_verify,
                 "Do not read each track back on the BBC after writing it (saves about a "
                 "quarter of a second a track)");
  // Send never writes a report, because RunTransfer handles the report only when receiving.
  send->callback([&options] { options.exit_code = RunTransfer(false, send_args); });
}

// This registers the verbs during static initialisation, before the command line is parsed.
const bool registered = RegisterVerbs(AddVerbs);

}  // namespace
}  // namespace sectorium::cli
