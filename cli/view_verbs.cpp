// The view verb: a file as text, hex dump, BASIC listing, disassembly or WordWise document, or
// a side as its *CAT, *EX or free space map, exactly as the viewer window shows it.
#include <unistd.h>

#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "core/catalogue.h"
#include "viewers/code_page.h"
#include "viewers/file_bytes.h"
#include "viewers/render_kind.h"
#include "viewers/view_sink.h"

namespace sectorium::cli {
namespace {

// Writes the rendering to stdout: CR becomes the host's line end, the code page becomes UTF-8.
// When `styled`, underlined and bold text carry the terminal's own underline and bold.
class StdoutSink : public viewers::ViewSink {
 public:
  explicit StdoutSink(bool styled) : styled_(styled) {}
  ~StdoutSink() override {
    if (shown_.underline_on || shown_.bold_on) pending_ += "\x1b[0m";
    Flush();
  }
  void ShowData(std::string_view data) override {
    if (styled_) Style();
    size_t i = 0;
    while (i < data.size()) {
      size_t plain = i;
      while (plain < data.size() && data[plain] != '\r' &&
             static_cast<unsigned char>(data[plain]) < 0x80) {
        ++plain;
      }
      pending_.append(data.substr(i, plain - i));
      if (plain == data.size()) break;
      pending_ += data[plain] == '\r' ? "\n" : viewers::CodePageToUtf8(data.substr(plain, 1));
      i = plain + 1;
    }
    if (pending_.size() > (1 << 16)) Flush();
  }
  void SetCaption(const std::string&) override {}
  void SetFileName(const std::string&) override {}
  void CloseView() override {}
  bool StopRequested() const override { return stop_; }
  void SetStopRequested(bool stop) override { stop_ = stop; }
  viewers::TextAttributes& Attributes() override { return attributes_; }
  void ShowMessage(const std::string& text) override {
    Flush();
    std::cerr << viewers::CodePageToUtf8(text) << '\n';
  }

  void Flush() {
    std::cout.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    std::cout.flush();
    pending_.clear();
  }

 private:
  // Puts the escape sequences that turn the terminal's underline and bold to what the text
  // appended next carries.
  void Style() {
    if (attributes_.underline_on != shown_.underline_on) {
      pending_ += attributes_.underline_on ? "\x1b[4m" : "\x1b[24m";
    }
    if (attributes_.bold_on != shown_.bold_on) {
      pending_ += attributes_.bold_on ? "\x1b[1m" : "\x1b[22m";
    }
    shown_ = attributes_;
  }

  bool styled_;
  std::string pending_;
  bool stop_ = false;
  viewers::TextAttributes attributes_;
  viewers::TextAttributes shown_;  // what the terminal is set to
};

const std::map<std::string, std::string_view>& Kinds() {
  static const std::map<std::string, std::string_view> kinds = {
      {"text", viewers::kViewText},   {"hex", viewers::kViewHex},
      {"basic", viewers::kViewBasic}, {"dis", viewers::kViewDisassembly},
      {"cat", viewers::kViewCat},     {"ex", viewers::kViewEx},
      {"map", viewers::kViewMap},     {"wordwise", viewers::kViewWordwise},
  };
  return kinds;
}

void AddViewVerb(CLI::App& app, Options& options) {
  struct Args {
    std::string image;
    std::string name;
    std::string as;
    bool plain = false;
  };
  static Args a;

  auto* view = app.add_subcommand(
      "view", "Show a file as text, hex, basic, dis or wordwise, or a side as cat, ex or map");
  view->add_option("IMAGE", a.image, "Disc image")->required();
  view->add_option("NAME", a.name, "DFS file name, e.g. $.ELITE (not for cat, ex, map)");
  view->add_option("--as", a.as, "text|hex|basic|dis|wordwise|cat|ex|map")
      ->required()
      ->check(CLI::IsMember({"text", "hex", "basic", "dis", "wordwise", "cat", "ex", "map"}));
  view->add_flag("--plain", a.plain, "No underline or bold, even on a terminal");
  view->callback([&options] {
    std::string_view kind = Kinds().at(a.as);
    bool file_kind = viewers::IsFileKind(kind);
    if (file_kind == a.name.empty()) {
      std::cerr << (file_kind ? "--as " + a.as + " needs a file NAME\n"
                              : "--as " + a.as + " shows a whole side: give no NAME\n");
      options.exit_code = kExitUsage;
      return;
    }

    auto disc = std::make_unique<Disc>();
    StderrNotifier err;
    int sides = 0;
    if (!OpenImage(*disc, a.image, options, err, &sides)) {
      options.exit_code = kExitRefused;
      return;
    }
    if (!CheckSide(options, sides)) {
      options.exit_code = kExitUsage;
      return;
    }

    std::optional<viewers::FileSource> file;
    if (file_kind) {
      int index = FindEntry(*disc, options.side, a.name);
      if (index < 0) {
        std::cerr << "File " << a.name << " Not Found\n";
        options.exit_code = kExitRefused;
        return;
      }
      file = viewers::FileSourceFromRow(MakeRow(DecodeEntry(*disc, options.side, index)),
                                        options.side);
    }
    StdoutSink sink(!a.plain && ::isatty(STDOUT_FILENO) == 1);
    viewers::RenderKind(kind, *disc, options.side, file, sink);
  });
}

const bool registered = RegisterVerbs(AddViewVerb);

}  // namespace
}  // namespace sectorium::cli
