// Times `sectorium-cli cat IMAGE` against a C++ program that does nothing, alternating the two
// so that both see the same machine, and prints both with their ratio (the goal is at most 2).
// Usage: bench_cli_startup [runs]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Times {
  double wall_ms = -1;  // negative when the program did not exit with 0
  double cpu_ms = 0;    // user and system time: on a busy machine, the part that is the program's
};

// Runs the program with stdout and stderr thrown away.
Times RunOnce(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  int status = -1;
  rusage usage{};
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    wait4(pid, &status, 0, &usage);
  }
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  Times times;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return times;
  times.wall_ms = std::chrono::duration<double, std::milli>(end - start).count();
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  times.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  return times;
}

struct Figures {
  double median, best;
};

Figures Summarise(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front()};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("sectorium-startup-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string image = (dir / "disc.dsd").string();
  if (RunOnce({SECTORIUM_CLI, "new", image, "80dsd"}).wall_ms < 0) {
    std::fprintf(stderr, "cannot make %s with %s\n", image.c_str(), SECTORIUM_CLI);
    return 1;
  }

  std::vector<double> cli, nothing, cli_cpu, nothing_cpu;
  for (int i = 0; i < runs; ++i) {
    const Times t_nothing = RunOnce({DO_NOTHING});
    const Times t_cli = RunOnce({SECTORIUM_CLI, "cat", image});
    if (t_nothing.wall_ms < 0 || t_cli.wall_ms < 0) {
      std::fprintf(stderr, "a run failed\n");
      std::filesystem::remove_all(dir);
      return 1;
    }
    nothing.push_back(t_nothing.wall_ms);
    cli.push_back(t_cli.wall_ms);
    nothing_cpu.push_back(t_nothing.cpu_ms);
    cli_cpu.push_back(t_cli.cpu_ms);
  }
  std::filesystem::remove_all(dir);

  const Figures f_nothing = Summarise(nothing), f_cli = Summarise(cli);
  const Figures c_nothing = Summarise(nothing_cpu), c_cli = Summarise(cli_cpu);
  std::printf("%d runs each, alternating; wall clock (CPU time)\n", runs);
  std::printf("C++ program that does nothing:  median %.3f ms (%.3f), best %.3f ms\n",
              f_nothing.median, c_nothing.median, f_nothing.best);
  std::printf("sectorium-cli cat (one .dsd):   median %.3f ms (%.3f), best %.3f ms\n", f_cli.median,
              c_cli.median, f_cli.best);
  std::printf("ratio of medians: %.2f wall clock, %.2f CPU time (goal: at most 2)\n",
              f_cli.median / f_nothing.median, c_cli.median / c_nothing.median);
  return 0;
}
