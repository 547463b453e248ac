// sectorium-cli's bootstrap and oscli verbs run as a separate process against the simulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QThread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "serial/bootstrap.h"
#include "serial/reply.h"
#include "tests/serial/far_end.h"

extern char** environ;

namespace sectorium::serial {
namespace {

using testing::FarEnd;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CliBbcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("sectorium-cli-bbc-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    std::string error;
    ASSERT_TRUE(far_end_.Start(&error)) << error;
  }
  void TearDown() override {
    far_end_.Stop();
    std::filesystem::remove_all(dir_);
  }

  // Starts the tool with stdout and stderr to files; returns its process id.
  pid_t Spawn(std::vector<std::string> args) {
    args.insert(args.begin(), SECTORIUM_CLI);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (dir_ / "stdout").string();
    const std::string err = (dir_ / "stderr").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int Run(std::vector<std::string> args) { return Wait(Spawn(std::move(args))); }
  std::string Stdout() const { return ReadText(dir_ / "stdout"); }
  std::string Stderr() const { return ReadText(dir_ / "stderr"); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::vector<std::string> Typed(size_t count) {
    for (int i = 0; i < 2000 && far_end_.stats().typed.size() < count; ++i) QThread::msleep(5);
    return far_end_.stats().typed;
  }

  std::filesystem::path dir_;
  FarEnd far_end_;
};

// Programs longer than the pseudo-terminal holds, so that the far end sees the line at 1200
// baud while the tool is still writing.
std::vector<std::string> LongProgram(int lines) {
  std::vector<std::string> program;
  for (int n = 1; n <= lines; ++n)
    program.push_back(std::to_string(n) + " REM " + std::string(40, '*'));
  return program;
}

void WriteProgram(const std::string& path, const std::vector<std::string>& program) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : program) out << line << '\n';
}

TEST_F(CliBbcTest, BootstrapTypesTheFile) {
  const std::vector<std::string> program = LongProgram(3000);
  WriteProgram(Path("p.bas"), program);
  EXPECT_EQ(Run({"bootstrap", "--port", far_end_.device(), "--file", Path("p.bas")}), 0)
      << Stderr();
  std::vector<std::string> expected = program;
  expected.insert(expected.end(), kBootstrapCompleteLines.begin(), kBootstrapCompleteLines.end());
  expected.insert(expected.end(), kBootstrapFinalLines.begin(), kBootstrapFinalLines.end());
  EXPECT_EQ(Typed(expected.size()), expected);
  EXPECT_NE(Stderr().find("100%"), std::string::npos) << Stderr();
}

TEST_F(CliBbcTest, CtrlCCancelsTheBootstrapAndStillSendsTheClosingLines) {
  const std::vector<std::string> program = LongProgram(100000);
  WriteProgram(Path("long.bas"), program);
  const pid_t pid = Spawn({"bootstrap", "--port", far_end_.device(), "--file", Path("long.bas")});
  for (int i = 0; i < 2000 && far_end_.stats().typed.size() < 3; ++i) QThread::msleep(5);
  kill(pid, SIGINT);
  EXPECT_EQ(Wait(pid), 1);
  EXPECT_NE(Stderr().find("Aborted"), std::string::npos) << Stderr();

  std::vector<std::string> closing(kBootstrapAbortedLines.begin(), kBootstrapAbortedLines.end());
  closing.insert(closing.end(), kBootstrapFinalLines.begin(), kBootstrapFinalLines.end());
  // Lines still in the pseudo-terminal when the tool ended arrive a little later.
  std::vector<std::string> typed;
  for (int i = 0; i < 2000; ++i) {
    typed = far_end_.stats().typed;
    if (typed.size() >= closing.size() && typed.back() == closing.back()) break;
    QThread::msleep(5);
  }
  ASSERT_GT(typed.size(), closing.size());
  const size_t program_lines = typed.size() - closing.size();
  EXPECT_LT(program_lines, 100000u);
  EXPECT_EQ(std::vector<std::string>(typed.begin() + program_lines, typed.end()), closing);
  EXPECT_EQ(std::vector<std::string>(typed.begin(), typed.begin() + program_lines),
            std::vector<std::string>(program.begin(), program.begin() + program_lines));
}

TEST_F(CliBbcTest, OscliPrintsOutputAndFailsOnTheBbcsError) {
  far_end_.ScriptCommand("*CAT",
                         {.bursts = {"Title\n\r$.A\x07\n\r" + std::string(kAckMarker) + "\r"}});
  EXPECT_EQ(Run({"oscli", "--port", far_end_.device(), "CAT", "INFO X"}), 0) << Stderr();
  EXPECT_EQ(Stdout(), "Title\n$.A|G\nDid INFO X\n");

  EXPECT_EQ(Run({"oscli", "--port", far_end_.device(), "BAD", "CAT"}), 1);
  EXPECT_EQ(Stderr(), "* Command Error: Bad command\n");
  EXPECT_EQ(Stdout(), "");  // stops at the first error
}

TEST_F(CliBbcTest, MistakesAreSaidPlainly) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  const Case cases[] = {
      {{"oscli", "--port", "/dev/sectorium-no-such-port", "CAT"},
       1,
       "Cannot open /dev/sectorium-no-such-port: "},
      {{"bootstrap", "--port", far_end_.device(), "--file", Path("none.bas")},
       1,
       "Cannot read " + Path("none.bas") + ": No such file or directory"},
      {{"oscli", "--port", far_end_.device()}, 2, "COMMAND"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.exit_code) << c.args[0];
    EXPECT_NE(Stderr().find(c.message), std::string::npos) << Stderr();
  }
  EXPECT_TRUE(far_end_.stats().typed.empty());
}

}  // namespace
}  // namespace sectorium::serial
