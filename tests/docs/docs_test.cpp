// The man pages, the bash completion and --version, as the build makes them from the programs'
// own help: every verb and option the tool knows is in its page and in its completion.
#include <gtest/gtest.h>
#include <stdio.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/files.h"

namespace sectorium::test_support {
namespace {

// Standard output of a shell command.
std::string Output(const std::string& command) {
  // Returns whatever the command wrote before it ended, or an empty string if popen could not
  // start it, so a missing tool or file shows up as a failed search in the text rather than as an
  // exception.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  // fread gives 0 at end of stream or on a read error, and either one ends the loop.
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose waits for the command to finish, and its exit status is dropped, so the tests judge
  // each command only by what it printed.
  pclose(pipe);
  return out;
}

// The shell takes single-quoted text literally, so paths with spaces pass through as one word. A
// quote inside the text would close the quoting, which is why Complete escapes its script before
// wrapping it.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The names listed under "Subcommands:" in a help text, and the long options it lists.
std::vector<std::string> Verbs(const std::string& help) {
  std::vector<std::string> verbs;
  // Parsing starts at the heading, so names listed higher up in the help are never taken as verbs.
  const size_t at = help.find("Subcommands:\n");
  if (at == std::string::npos) return verbs;
  // Each line is searched on its own, so ^ is that line's start. "  list  Lists the images" gives
  // "list", while a line indented by three spaces fails because the third character is not in the
  // class.
  const std::regex line(R"(^  ([a-z0-9-]+) )");
  std::smatch m;
  std::string rest = help.substr(at);
  // Only lines ended by '\n' are examined, so a last line with no newline is skipped.
  for (size_t start = 0, end; (end = rest.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string text = rest.substr(start, end - start);
    if (std::regex_search(text, m, line)) verbs.push_back(m[1]);
  }
  return verbs;
}

std::set<std::string> LongOptions(const std::string& help) {
  std::set<std::string> options;
  // An option is "--", a lowercase letter, then letters, digits or hyphens, with a space or comma
  // before it (or sitting at the very start of the text). From "-s, --side N", group 2 gives
  // "--side".
  const std::regex option(R"((^|[ ,])(--[a-z][a-z0-9-]*))");
  for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
    // The set drops repeats, so an option that appears in several places is checked once.
    options.insert((*it)[2]);
  }
  return options;
}

// Every verb path: "cat", "mmb", "mmb list", ...
std::vector<std::vector<std::string>> AllVerbs() {
  std::vector<std::vector<std::string>> all;
  // Only two levels are walked: the top-level help gives "mmb", then "mmb --help" gives "mmb
  // list".
  for (const std::string& verb : Verbs(RunCli({"--help"}).out)) {
    all.push_back({verb});
    for (const std::string& sub : Verbs(RunCli({verb, "--help"}).out)) all.push_back({verb, sub});
  }
  return all;
}

TEST(ManPages, TheToolsPageHoldsEveryVerbOptionAndExitStatus) {
  // DOCS_DIR comes from the build. A missing page decompresses to an empty string, and the
  // assertion on the next line then fails.
  const std::string page = Output("gzip -dc " + Quoted(DOCS_DIR "/sectorium-cli.1.gz"));
  ASSERT_NE(page.find(".TH SECTORIUM-CLI 1"), std::string::npos) << page.substr(0, 200);
  // roff writes a minus as \-.
  auto in_page = [&page](std::string text) {
    // Every '-' becomes "\-". Stepping 2 moves past the inserted backslash to the original hyphen,
    // so that hyphen is not replaced a second time: "--side" becomes "\-\-side".
    for (size_t at = 0; (at = text.find('-', at)) != std::string::npos; at += 2) {
      text.replace(at, 1, "\\-");
    }
    return page.find(text) != std::string::npos;
  };
  const auto verbs = AllVerbs();
  // A floor on the count, so that broken help parsing cannot let the loop pass by checking almost
  // nothing.
  ASSERT_GT(verbs.size(), 20u);
  for (const auto& words : verbs) {
    std::vector<std::string> args = words;
    args.push_back("--help");
    const CliResult help = RunCli(args);
    const std::string name = words.size() == 1 ? words[0] : words[0] + " " + words[1];
    // Each verb path needs its own subsection heading, on a line by itself.
    EXPECT_TRUE(in_page(".SS " + name + "\n")) << name;
    for (const std::string& option : LongOptions(help.out)) {
      EXPECT_TRUE(in_page(option)) << name << " " << option;
    }
  }
  const size_t status = page.find(".SH EXIT STATUS");
  ASSERT_NE(status, std::string::npos);
  for (const char* code : {"0", "1", "2", "3"}) {
    // Each exit code must appear in bold somewhere after the EXIT STATUS heading.
    EXPECT_NE(page.find(std::string("\\fB") + code + "\\fR", status), std::string::npos) << code;
  }
  EXPECT_NE(page.find(".SH FILES"), std::string::npos);
}

TEST(ManPages, TheProgramsPageDescribesItFromTheGuide) {
  const std::string page = Output("gzip -dc " + Quoted(DOCS_DIR "/sectorium.1.gz"));
  ASSERT_NE(page.find(".TH SECTORIUM 1"), std::string::npos);
  // The page is raw roff, so these strings are written with roff's escapes already in them.
  for (const char* part : {".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", "\\-\\-version",
                           "Acorn DFS", "\\fB*CAT\\fR", ".SH FILES", "Sectorium.conf"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // man itself reads it, where man is installed.
  if (!Output("command -v man").empty()) {
    const std::string shown =
        Output("MANWIDTH=80 man -l " + Quoted(DOCS_DIR "/sectorium.1.gz") + " 2>&1");
    EXPECT_NE(shown.find("SECTORIUM(1)"), std::string::npos) << shown.substr(0, 300);
  }
}

TEST(Version, BothProgramsPrintTheBuildsVersion) {
  const CliResult cli = RunCli({"--version"});
  EXPECT_EQ(cli.exit_code, 0) << cli.err;
  EXPECT_EQ(cli.out, "sectorium-cli " SECTORIUM_VERSION "\n");
  // SECTORIUM_PROGRAM is the path of the second program, run through the shell. Its version line
  // must match the CLI's exactly, apart from the name.
  EXPECT_EQ(Output(Quoted(SECTORIUM_PROGRAM) + " --version"), "sectorium " SECTORIUM_VERSION "\n");
  EXPECT_NE(Output(Quoted(SECTORIUM_PROGRAM) + " --help").find("Usage: sectorium"),
            std::string::npos);
}

// What bash offers after the words typed so far (the last one being completed), run in `dir`.
std::vector<std::string> Complete(const std::string& dir, const std::vector<std::string>& words) {
  // The cd makes filename completion list the scratch files. COMP_WORDS and COMP_CWORD stand in
  // for what bash sets while completing, and COMPREPLY comes out one entry per line.
  std::string script = "cd " + Quoted(dir) + " && source " +
                       Quoted(DOCS_DIR "/sectorium-cli.bash") + " && COMP_WORDS=(";
  // Quoting keeps an empty last word as '', so COMP_CWORD points at it. For {"sectorium-cli",
  // "vi"} the count is 2, which gives COMP_CWORD=1.
  for (const std::string& w : words) script += Quoted(w) + " ";
  script +=
      "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _sectorium_cli; "
      "printf '%s\\n' \"${COMPREPLY[@]}\"";
  const std::string out =
      Output("bash -c " + Quoted(std::regex_replace(script, std::regex("'"), "'\\''")));
  std::vector<std::string> offered;
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    // printf with an empty COMPREPLY still prints one empty line, and this check drops it.
    if (end > start) offered.push_back(out.substr(start, end - start));
  }
  // Sorting keeps the failure messages stable, since the checks below count entries and do not
  // care about order.
  std::sort(offered.begin(), offered.end());
  return offered;
}

TEST(BashCompletion, OffersVerbsOptionsKindsAndImages) {
  ScratchDir dir;
  // The files are empty because completion looks only at names: two images, one file that is not
  // an image, and a directory.
  for (const char* name : {"games.ssd", "BEEB.MMB", "notes.txt"}) WriteText(dir / name, "");
  fs::create_directory(dir.path() / "discs");
  using Words = std::vector<std::string>;
  struct Case {
    Words typed;
    Words offered;  // all of these, at least
    Words not_offered;
  };
  // For example, "cat" must offer the images and "discs" but not notes.txt, while "add games.ssd"
  // must offer any file.
  const Case cases[] = {
      {{"sectorium-cli", "vi"}, {"view"}, {}},
      {{"sectorium-cli", ""}, {"cat", "extract", "mmb", "receive", "view"}, {"games.ssd"}},
      {{"sectorium-cli", "--side", "1", "ca"}, {"cat"}, {}},
      {{"sectorium-cli", "--side", ""}, {"0", "1"}, {"2"}},
      {{"sectorium-cli", "mmb", ""}, {"get", "list", "put"}, {}},
      {{"sectorium-cli", "view", "games.ssd", "$.A", "--as", ""},
       {"basic", "dis", "mode2", "teletext", "text"},
       {"games.ssd"}},
      {{"sectorium-cli", "new", "blank.ssd", ""}, {"40ssd", "80dsd", "80ssd-62"}, {}},
      {{"sectorium-cli", "receive", "--"}, {"--drive", "--port", "--report", "--tracks"}, {}},
      {{"sectorium-cli", "receive", "--tracks", ""}, {"40", "80"}, {}},
      {{"sectorium-cli", "cat", ""}, {"BEEB.MMB", "discs", "games.ssd"}, {"notes.txt"}},
      {{"sectorium-cli", "add", "games.ssd", ""}, {"notes.txt"}, {}},
  };
  for (const Case& c : cases) {
    const Words offered = Complete(dir.path().string(), c.typed);
    std::string typed;
    for (const std::string& w : c.typed) typed += w + " ";
    for (const std::string& want : c.offered) {
      // A directory may be offered with a trailing slash, so "discs" also counts as offered when
      // "discs/" is there.
      EXPECT_TRUE(std::count(offered.begin(), offered.end(), want) +
                      std::count(offered.begin(), offered.end(), want + "/") >
                  0)
          << typed << "does not offer " << want << ": " << ::testing::PrintToString(offered);
    }
    for (const std::string& unwanted : c.not_offered) {
      // Unwanted entries are matched exactly, with no slash form.
      EXPECT_EQ(std::count(offered.begin(), offered.end(), unwanted), 0) << typed << unwanted;
    }
  }
}

}  // namespace
}  // namespace sectorium::test_support
