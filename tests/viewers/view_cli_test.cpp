/*
 * Runs the command-line "view" against a disc image built in SetUp and checks its stdout, stderr
 * and exit code. For each view kind, stdout must equal what RenderKind sends to a RecordingSink
 * for the same side and file, so the command line prints exactly what the window's pane holds. A
 * view that refuses a file writes the pane's refusal line to stderr and exits with 1. Misused
 * arguments exit with 2, and a missing file or image exits with 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_sink.h"
#include "tests/support/cli.h"
#include "tests/support/disc_image.h"
#include "viewers/render_kind.h"

namespace sectorium::viewers {
namespace {

using test_support::CliResult;
using test_support::RunCli;
using testing::RecordingSink;

class ViewCli : public test_support::DiscImageTest {
 protected:
  void SetUp() override {
    AddFile(0, "$.HELLO", {0x0D, 0x00, 0x0A, 0x0B, 0xF1, 0x20, 0x22, 0x48, 0x49, 0x22, 0x0D, 0xFF});
    std::vector<uint8_t> data(17);
    for (int i = 0; i < 17; ++i) data[i] = static_cast<uint8_t>(0x30 + i);
    AddFile(0, "$.DATA", data);
    AddFile(1, "B.SIDE1", {0xA9, 0x41, 0x60});
    AddFile(1, "B.NOTES", {'C', 'a', 'f', 0xE9, 0x0D, 0x0A, 'X'});
    std::string letter =
        "A \x02US\x07word\x02UE\x07 and \x02"
        "DS\x07"
        "bold\x02"
        "DE\x07\r"
        "\x02US\x07tail";
    // The FFFFFF address argument is what lets the wordwise cases render this file instead of
    // refusing it.
    AddFile(0, "$.LETTER", {letter.begin(), letter.end()}, "FFFFFF");
    image_ = SaveImage("disc.dsd");
  }

  CliResult View(std::vector<std::string> args) { return RunCli(std::move(args)); }
  // Its standard output on a pseudo-terminal, as from a user's terminal.
  std::string ViewOnTerminal(std::vector<std::string> args) {
    // On a pseudo-terminal the command emits terminal escape codes, as the wordwise test shows.
    return RunCli(std::move(args), {.terminal = true}).out;
  }

  // What the pane holds, with each CR as a line end.
  std::string Pane(std::string_view kind, int drive, const std::string& name) {
    // With a name, the catalogue entry is looked up on that drive and turned into the FileSource
    // the window would use. An empty name leaves it unset, for the cat, ex and map views of a
    // whole side.
    std::optional<FileSource> file;
    if (!name.empty()) {
      file = FileSourceFromRow(MakeRow(DecodeEntry(disc_, drive, FindEntry(disc_, drive, name))),
                               drive);
    }
    RecordingSink sink;
    RenderKind(kind, disc_, drive, file, sink);
    std::string text = sink.Text();
    // The command line prints a line end wherever the pane holds a CR, so both are compared as
    // "\n".
    for (char& c : text) c = c == '\r' ? '\n' : c;
    return text;
  }

  std::string image_;
};

TEST_F(ViewCli, PrintsWhatThePaneHolds) {
  struct Case {
    std::string as;
    std::string kind;
    int side;
    std::string name;
  };
  // Each case gives the --as word, the kind string RenderKind takes for it, the side, and the file
  // name, which is empty for the whole-side views.
  const std::vector<Case> cases = {
      {"hex", "1", 0, "$.DATA"},  {"basic", "2", 0, "$.HELLO"},
      {"dis", "6", 1, "B.SIDE1"}, {"text", "0", 0, "$.DATA"},
      {"cat", "4", 1, ""},        {"ex", "5", 0, ""},
      {"map", "3", 1, ""},        {"wordwise", "7", 0, "$.LETTER"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"view", image_};
    if (!c.name.empty()) args.push_back(c.name);
    // Builds "view <image> [name] --as <word> --side <n>".
    for (const std::string& a : {std::string("--as"), c.as, std::string("--side")}) {
      args.push_back(a);
    }
    args.push_back(std::to_string(c.side));
    CliResult run = View(args);
    EXPECT_EQ(run.exit_code, 0) << c.as << run.err;
    EXPECT_EQ(run.out, Pane(c.kind, c.side, c.name)) << c.as;
    // Keeps two empty outputs from passing as equal.
    EXPECT_FALSE(run.out.empty()) << c.as;
  }
}

TEST_F(ViewCli, HexRowsEndInLineEnds) {
  CliResult run = View({"view", image_, "$.DATA", "--as", "hex"});
  EXPECT_EQ(run.out,
            "000000 : 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F  0123456789:;<=>?\n"
            "000010 : 40 " +
                std::string(45, ' ') + " @\n");
}

TEST_F(ViewCli, TopBitCharactersComeOutAsUtf8) {
  // --side may come before "view", and the lower-case name still finds B.NOTES. The CR LF becomes
  // one line end, and byte 0xE9 comes out as the UTF-8 é.
  CliResult run = View({"--side", "1", "view", image_, "b.notes", "--as", "text"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Caf\u00E9\nX");
}

TEST_F(ViewCli, WordwiseUsesTheTerminalsUnderlineAndBoldUnlessPlain) {
  // Off a terminal the underline and bold marks are dropped. On one they become ESC[4m/ESC[24m and
  // ESC[1m/ESC[22m, and an underline left on at the end is closed by ESC[0m. --plain drops them
  // even on a terminal.
  EXPECT_EQ(View({"view", image_, "$.LETTER", "--as", "wordwise"}).out, "A word and bold\ntail");
  EXPECT_EQ(ViewOnTerminal({"view", image_, "$.LETTER", "--as", "wordwise"}),
            "A \x1b[4mword\x1b[24m and \x1b[1mbold\x1b[22m\n\x1b[4mtail\x1b[0m");
  EXPECT_EQ(ViewOnTerminal({"view", image_, "$.LETTER", "--as", "wordwise", "--plain"}),
            "A word and bold\ntail");
}

TEST_F(ViewCli, RefusesAnUnknownNameAndMisusedArguments) {
  CliResult missing = View({"view", image_, "$.NOPE", "--as", "hex"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "File $.NOPE Not Found\n");
  EXPECT_EQ(missing.out, "");

  CliResult other_side = View({"view", image_, "$.DATA", "--as", "hex", "--side", "1"});
  EXPECT_EQ(other_side.exit_code, 1);

  // Exit code 2 covers misuse: hex without a file name, a file name given to cat, and an unknown
  // kind.
  EXPECT_EQ(View({"view", image_, "--as", "hex"}).exit_code, 2);
  EXPECT_EQ(View({"view", image_, "$.DATA", "--as", "cat"}).exit_code, 2);
  EXPECT_EQ(View({"view", image_, "$.DATA", "--as", "pdf"}).exit_code, 2);
  EXPECT_EQ(View({"view", dir_ / "absent.ssd", "--as", "cat"}).exit_code, 1);
}

TEST_F(ViewCli, ARefusalGoesToStderrNeverIntoTheListing) {
  struct Case {
    std::string as;
    std::string name;
  };
  for (const Case& c :
       std::vector<Case>{{"basic", "$.DATA"}, {"dis", "$.HELLO"}, {"wordwise", "$.DATA"}}) {
    // The window shows the refusal in its pane: that one line is what stderr gets.
    std::string reason = Pane(c.as == "basic" ? kViewBasic
                              : c.as == "dis" ? kViewDisassembly
                                              : kViewWordwise,
                              0, c.name);
    ASSERT_FALSE(reason.empty()) << c.as;
    CliResult run = View({"view", image_, c.name, "--as", c.as});
    EXPECT_EQ(run.exit_code, 1) << c.as;
    EXPECT_EQ(run.out, "") << c.as;
    // The refusal goes to stderr alone, with one line end, and stdout stays empty.
    EXPECT_EQ(run.err, reason + "\n") << c.as;
  }
}

}  // namespace
}  // namespace sectorium::viewers
