// The view verb: a file as text, hex dump, BASIC listing, disassembly or WordWise document, or
// a side as its *CAT, *EX or free space map, exactly as the viewer window shows it; or a file
// as a picture written to a BMP or PNG file.
#include <unistd.h>

#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/picture_verbs.h"
#include "cli/verb_image.h"
#include "core/catalogue.h"
#include "core/text.h"
#include "viewers/code_page.h"
#include "viewers/file_bytes.h"
#include "viewers/render_kind.h"
#include "viewers/view_sink.h"

namespace sectorium::cli {
namespace {

// Writes the rendering to stdout: CR becomes the host's line end, the code page becomes UTF-8.
// When `styled`, underlined and bold text carry the terminal's own underline and bold. On a
// terminal (`visible`) every other control byte shows in the "|" notation, so that a file's
// bytes can neither clear the screen nor retitle the window; elsewhere they pass unchanged.
// A renderer's refusal of its input goes to stderr, never into the output.
class StdoutSink : public viewers::ViewSink {
 public:
  StdoutSink(bool styled, bool visible) : styled_(styled), visible_(visible) {}
  ~StdoutSink() override {
    if (shown_.underline_on || shown_.bold_on) pending_ += "\x1b[0m";
    Flush();
  }
  void ShowData(std::string_view data) override {
    if (styled_) Style();
    size_t i = 0;
    while (i < data.size()) {
      size_t plain = i;
      while (plain < data.size() && !Special(static_cast<unsigned char>(data[plain]))) ++plain;
      pending_.append(data.substr(i, plain - i));
      if (plain == data.size()) break;
      const auto byte = static_cast<unsigned char>(data[plain]);
      if (byte == '\r') {
        pending_ += '\n';
      } else if (byte >= 0x80) {
        pending_ += viewers::CodePageToUtf8(data.substr(plain, 1));
      } else {
        AppendVisibleByte(pending_, byte);
      }
      i = plain + 1;
    }
    if (pending_.size() > (1 << 16)) Flush();
  }
  void SetCaption(const std::string&) override {}
  void SetFileName(const std::string&) override {}
  void CloseView() override {}
  bool StopRequested() const override { return stop_; }
  void SetStopRequested(bool stop) override { stop_ = stop; }
  void InputRejected() override {
    std::cerr << pending_ << '\n';
    pending_.clear();
    rejected_ = true;
  }
  bool rejected() const { return rejected_; }
  viewers::TextAttributes& Attributes() override { return attributes_; }
  void ShowMessage(const std::string& text) override {
    Flush();
    std::cerr << viewers::CodePageToUtf8(VisibleControls(text)) << '\n';
  }

  void Flush() {
    std::cout.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    std::cout.flush();
    pending_.clear();
  }

 private:
  // A byte ShowData does not copy as it is.
  bool Special(unsigned char byte) const {
    return byte == '\r' || byte >= 0x80 || (visible_ && (byte < 0x20 || byte == 0x7F));
  }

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
  bool visible_;
  std::string pending_;
  bool stop_ = false;
  bool rejected_ = false;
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
  // What the command line gave the verb; the callback runs after parsing.
  struct ViewVerbArgs {
    std::string image;
    std::string name;
    std::string as;
    PictureOptions picture;
    bool plain = false;
  };
  static ViewVerbArgs parsed;

  std::vector<std::string> names;
  for (const auto& [name, code] : Kinds()) names.push_back(name);
  for (const PictureKind& kind : PictureKinds()) names.emplace_back(kind.name);
  std::string all_names;
  for (const std::string& name : names) all_names += (all_names.empty() ? "" : "|") + name;

  auto* view =
      app.add_subcommand("view",
                         "Show a file as text, hex, basic, dis or wordwise, or a side as cat, "
                         "ex "
                         "or map; or write a file as a picture (--as teletext ... "
                         "--out FILE)");
  view->add_option("IMAGE", parsed.image, "Disc image")->required();
  view->add_option("NAME", parsed.name,
                   "DFS file name, e.g. $.ELITE, ELITE (in $) or :2.ELITE (side 1 of a .dsd); not "
                   "for cat, ex, map");
  view->add_option("--as", parsed.as, all_names)->required()->check(CLI::IsMember(names));
  view->add_option("--out", parsed.picture.out,
                   "Picture file to write: BMP, or PNG when it ends in .png");
  auto* flash =
      view->add_option("--flash", parsed.picture.flash, "Flash phase of a picture: 0 (first) or 1")
          ->check(CLI::Range(0, 1));
  view->add_option("--palette", parsed.picture.palette,
                   "Physical colour (0-7) of each logical colour in order, e.g. 0,1,3,7");
  view->add_flag("--plain", parsed.plain, "No underline or bold, even on a terminal");
  view->callback([&options, flash] {
    const PictureKind* picture_kind = FindPictureKind(parsed.as);
    const bool picture_options =
        !parsed.picture.out.empty() || flash->count() > 0 || !parsed.picture.palette.empty();
    if (picture_kind != nullptr) {
      if (parsed.name.empty() || parsed.picture.out.empty()) {
        return Refuse(options,
                      "usage: sectorium-cli view IMAGE NAME --as " + parsed.as +
                          " --out FILE [--flash 0|1] [--palette N,N,...]\n"
                          "A picture is written to a file (BMP, or PNG when FILE ends in .png), "
                          "never to the terminal.",
                      kExitUsage);
      }
    } else if (picture_options) {
      return Refuse(options, "--out, --flash and --palette are for pictures, not --as " + parsed.as,
                    kExitUsage);
    }
    std::string_view kind = picture_kind != nullptr ? viewers::kViewText : Kinds().at(parsed.as);
    bool file_kind = viewers::IsFileKind(kind);
    if (file_kind == parsed.name.empty()) {
      return Refuse(options,
                    file_kind ? "--as " + parsed.as + " needs a file NAME"
                              : "--as " + parsed.as + " shows a whole side: give no NAME",
                    kExitUsage);
    }

    VerbImage image;
    if (!LoadVerbImage(parsed.image, options, &image)) return;
    const Disc& disc = *image.disc;
    std::optional<viewers::FileSource> file;
    int side = options.side;
    if (file_kind) {
      const std::optional<VerbFile> found = FindVerbFile(image, parsed.name, options);
      if (!found) return;
      side = found->side;
      file = viewers::FileSourceFromRow(MakeRow(DecodeEntry(disc, side, found->index)), side);
    }
    if (picture_kind != nullptr) {
      return RunPictureView(*picture_kind, disc, *file, parsed.picture, options);
    }
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    StdoutSink sink(!parsed.plain && terminal, terminal);
    viewers::RenderKind(kind, disc, side, file, sink);
    if (sink.rejected()) Refuse(options);
  });
}

const bool registered = RegisterVerbs(AddViewVerb);

}  // namespace
}  // namespace sectorium::cli
