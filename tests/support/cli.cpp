/*
 * Spawns sectorium-cli without a shell, with standard input from /dev/null and standard error into
 * a file in the object's scratch folder. Standard output goes either into a file beside it or onto
 * a raw pseudo-terminal whose master end the object keeps. The constructor spawns the child, Wait
 * reaps it once and caches the result, and Interrupt and the destructor signal only a child not
 * yet waited for.
 */
#include "tests/support/cli.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace sectorium::test_support {

const std::string& CliPath() {
#ifdef SECTORIUM_CLI
  static const std::string path = SECTORIUM_CLI;
#else
  static const std::string path;
#endif
  return path;
}

CliProcess::CliProcess(std::vector<std::string> args, const CliOptions& options) {
  // Without a built tool the object stays unstarted, so Wait returns exit code -1 and empty
  // output.
  if (CliPath().empty()) {
    ADD_FAILURE() << "sectorium-cli is not built";
    return;
  }
  args.insert(args.begin(), CliPath());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Copied so that data() gives the non-const char pointers envp needs; the extras follow the
  // inherited environment.
  std::vector<std::string> extra = options.env;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  for (std::string& e : extra) envp.push_back(e.data());
  envp.push_back(nullptr);

  int slave = -1;
  if (options.terminal) {
    terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0 ||
        (slave = ::open(::ptsname(terminal_), O_RDWR | O_NOCTTY)) < 0) {
      ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
      return;
    }
    // Raw mode keeps the tool's bytes as written, with no LF turned into CR LF.
    termios raw;
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
  }

  const std::string out = output_ / "stdout", err = output_ / "stderr";
  const std::string dir = options.dir.empty() ? std::string() : options.dir.string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (slave >= 0) {
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    // The child must not hold our master end open.
    posix_spawn_file_actions_addclose(&actions, terminal_);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Dropping our copy of the slave leaves the child as its only holder, so reading the master ends
  // with EIO once the child closes it.
  if (slave >= 0) ::close(slave);
  if (failed != 0) {
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << CliPath() << ": " << std::strerror(failed);
  }
}

CliProcess::~CliProcess() {
  if (started() && !waited_) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  if (terminal_ >= 0) ::close(terminal_);
}

void CliProcess::Interrupt() {
  if (started() && !waited_) ::kill(pid_, SIGINT);
}

CliResult CliProcess::Wait() {
  if (waited_ || !started()) return result_;
  waited_ = true;
  if (terminal_ >= 0) {
    // Read while it runs, so that a full terminal never holds it up; EIO once it has closed.
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(terminal_, buffer, sizeof buffer);
      if (n > 0) {
        result_.out.append(buffer, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
  }
  int status = 0;
  // Retries when a signal interrupts the wait.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal maps to 128 plus its number: SIGKILL (9) gives 137 and SIGINT (2) gives 130.
  result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (terminal_ < 0) result_.out = ReadText(output_.path() / "stdout");
  result_.err = ReadText(output_.path() / "stderr");
  return result_;
}

CliResult RunCli(std::vector<std::string> args, const CliOptions& options) {
  return CliProcess(std::move(args), options).Wait();
}

}  // namespace sectorium::test_support
