#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/image_file.h"
#include "recording_sink.h"
#include "viewers/render_kind.h"

namespace sectorium::viewers {
namespace {

namespace fs = std::filesystem;
using testing::AddTestFile;
using testing::FormatBlank;
using testing::RecordingSink;

struct CliRun {
  int exit_code;
  std::string out;
  std::string err;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ViewCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("view_cli_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    FormatBlank(disc_);
    AddTestFile(disc_, 0, "$.HELLO",
                {0x0D, 0x00, 0x0A, 0x0B, 0xF1, 0x20, 0x22, 0x48, 0x49, 0x22, 0x0D, 0xFF});
    std::vector<uint8_t> data(17);
    for (int i = 0; i < 17; ++i) data[i] = static_cast<uint8_t>(0x30 + i);
    AddTestFile(disc_, 0, "$.DATA", data);
    AddTestFile(disc_, 1, "B.SIDE1", {0xA9, 0x41, 0x60});
    AddTestFile(disc_, 1, "B.NOTES", {'C', 'a', 'f', 0xE9, 0x0D, 0x0A, 'X'});
    std::string letter =
        "A \x02US\x07word\x02UE\x07 and \x02"
        "DS\x07"
        "bold\x02"
        "DE\x07\r"
        "\x02US\x07tail";
    AddTestFile(disc_, 0, "$.LETTER", {letter.begin(), letter.end()}, "FFFFFF");
    image_ = (dir_ / "disc.dsd").string();
    std::string error;
    ASSERT_TRUE(SaveImage(disc_, 0, image_, true, &error)) << error;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs sectorium-cli with its stdout on a pseudo-terminal, as from a user's terminal.
  std::string ViewOnTerminal(const std::vector<std::string>& args) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "<no pty>";
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return "<no pty>";
    termios raw;  // bytes as written: no LF to CR LF
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    std::vector<std::string> argv_text = {SECTORIUM_CLI};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(slave, STDOUT_FILENO);
      ::close(slave);
      ::close(master);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(slave);
    std::string out;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        out.append(buffer, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // EIO once the program has closed the terminal
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    return out;
  }

  CliRun View(const std::string& args) {
    fs::path out = dir_ / "out", err = dir_ / "err";
    std::string command =
        std::string(SECTORIUM_CLI) + " " + args + " >" + out.string() + " 2>" + err.string();
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
  }

  // What the pane holds, with each CR as a line end.
  std::string Pane(std::string_view kind, int drive, const std::string& name) {
    std::optional<FileSource> file;
    if (!name.empty()) {
      file = FileSourceFromRow(MakeRow(DecodeEntry(disc_, drive, FindEntry(disc_, drive, name))),
                               drive);
    }
    RecordingSink sink;
    RenderKind(kind, disc_, drive, file, sink);
    std::string text = sink.Text();
    for (char& c : text) c = c == '\r' ? '\n' : c;
    return text;
  }

  fs::path dir_;
  Disc disc_;
  std::string image_;
};

TEST_F(ViewCli, PrintsWhatThePaneHolds) {
  struct Case {
    std::string as;
    std::string kind;
    int side;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"hex", "1", 0, "$.DATA"},  {"basic", "2", 0, "$.HELLO"},
      {"dis", "6", 1, "B.SIDE1"}, {"text", "0", 0, "$.DATA"},
      {"cat", "4", 1, ""},        {"ex", "5", 0, ""},
      {"map", "3", 1, ""},        {"wordwise", "7", 0, "$.LETTER"},
  };
  for (const auto& c : cases) {
    CliRun run = View("view " + image_ + " " + (c.name.empty() ? "" : "'" + c.name + "' ") +
                      "--as " + c.as + " --side " + std::to_string(c.side));
    EXPECT_EQ(run.exit_code, 0) << c.as << run.err;
    EXPECT_EQ(run.out, Pane(c.kind, c.side, c.name)) << c.as;
    EXPECT_FALSE(run.out.empty()) << c.as;
  }
}

TEST_F(ViewCli, HexRowsEndInLineEnds) {
  CliRun run = View("view " + image_ + " '$.DATA' --as hex");
  EXPECT_EQ(run.out,
            "000000 : 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F  0123456789:;<=>?\n"
            "000010 : 40 " +
                std::string(45, ' ') + " @\n");
}

TEST_F(ViewCli, TopBitCharactersComeOutAsUtf8) {
  CliRun run = View("--side 1 view " + image_ + " b.notes --as text");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Caf\u00E9\nX");
}

TEST_F(ViewCli, WordwiseUsesTheTerminalsUnderlineAndBoldUnlessPlain) {
  EXPECT_EQ(View("view " + image_ + " '$.LETTER' --as wordwise").out, "A word and bold\ntail");
  EXPECT_EQ(ViewOnTerminal({"view", image_, "$.LETTER", "--as", "wordwise"}),
            "A \x1b[4mword\x1b[24m and \x1b[1mbold\x1b[22m\n\x1b[4mtail\x1b[0m");
  EXPECT_EQ(ViewOnTerminal({"view", image_, "$.LETTER", "--as", "wordwise", "--plain"}),
            "A word and bold\ntail");
}

TEST_F(ViewCli, RefusesAnUnknownNameAndMisusedArguments) {
  CliRun missing = View("view " + image_ + " '$.NOPE' --as hex");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "File $.NOPE Not Found\n");
  EXPECT_EQ(missing.out, "");

  CliRun other_side = View("view " + image_ + " '$.DATA' --as hex --side 1");
  EXPECT_EQ(other_side.exit_code, 1);

  EXPECT_EQ(View("view " + image_ + " --as hex").exit_code, 2);
  EXPECT_EQ(View("view " + image_ + " '$.DATA' --as cat").exit_code, 2);
  EXPECT_EQ(View("view " + image_ + " '$.DATA' --as pdf").exit_code, 2);
  EXPECT_EQ(View("view " + (dir_ / "absent.ssd").string() + " --as cat").exit_code, 1);
}

}  // namespace
}  // namespace sectorium::viewers
