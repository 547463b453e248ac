// Times the MMB archive work on a full archive of 511 discs: listing the table, opening one
// disc, and `sectorium-cli mmb list` against reading every byte of the file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/file_ops.h"
#include "core/image_source.h"
#include "core/mmb.h"

extern char** environ;

namespace {

using namespace sectorium;
namespace fs = std::filesystem;

// The best of `runs` timings, in milliseconds: the least disturbed by the rest of the machine.
double BestMs(int runs, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

// Reads the file to its end and throws the bytes away, as `cat > /dev/null` does.
void ReadWhole(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  std::vector<char> buffer(1 << 20);
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
  ::close(fd);
}

// Drops the file's pages from the page cache, so that the next read comes from the device,
// as it does the first time an archive on an SD card is opened. Only this file is affected.
void DropFromCache(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

bool MakeArchive(const std::string& path) {
  std::string error;
  if (!CreateMmb(path, 1, &error)) {
    std::fprintf(stderr, "Cannot create %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  // Every slot holds a disc with a few files of data, so the file is real bytes, no holes.
  auto disc = std::make_unique<Disc>();
  RecordingNotifier quiet;
  FormatDrive(*disc, 0, kTracksPerDrive, false, quiet);
  FormatDrive(*disc, 1, kTracksPerDrive, false, quiet);
  std::vector<uint8_t> data(40000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  for (int f = 0; f < 4; ++f) {
    NewFile file{"$.FILE" + std::to_string(f), "001900", "008023", Hex(40000, 6), " "};
    AddFileData(*disc, 0, file, data, quiet);
  }
  std::FILE* out = std::fopen(path.c_str(), "r+b");
  if (out == nullptr) return false;
  std::vector<uint8_t> table(kMmbTableSize, 0);
  for (int n = 0; n < kMmbDiscsPerGroup; ++n) {
    std::string title = "DISC " + std::to_string(n);
    std::copy(title.begin(), title.end(), table.begin() + MmbEntryOffset(n));
    table[MmbEntryOffset(n) + kMmbStatusOffset] = kMmbReadWrite;
  }
  std::fwrite(table.data(), 1, table.size(), out);
  for (int n = 0; n < kMmbDiscsPerGroup; ++n) {
    std::fwrite(disc->buffer.data(), 1, kMmbSlotSize, out);
  }
  return std::fclose(out) == 0;
}

#ifdef SECTORIUM_CLI
void RunList(const std::string& path) {
  std::vector<std::string> args = {SECTORIUM_CLI, "mmb", "list", path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status;
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}
#endif

// One figure: milliseconds, or a ratio for a line whose name says so.
void Line(const char* what, double value, const char* goal, bool met) {
  const bool ratio = std::string(what).find("ratio") != std::string::npos;
  std::printf("%-48s %10.3f %s", what, value, ratio ? "x " : "ms");
  if (*goal != 0) std::printf("   goal %-8s %s", goal, met ? "met" : "NOT MET");
  std::printf("\n");
}

}  // namespace

int main() {
  fs::path dir = fs::temp_directory_path() / ("sectorium-bench-mmb-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "beeb.mmb").string();
  if (!MakeArchive(path)) return 1;
  std::printf("archive: 511 discs, %llu bytes\n",
              static_cast<unsigned long long>(fs::file_size(path)));
  ReadWhole(path);  // the page cache is warm for every run below

  MmbTable table;
  std::string error;
  if (!ReadMmbTable(path, &table, &error) || table.DiscCount() != kMmbDiscsPerGroup) {
    std::fprintf(stderr, "Cannot read the table: %s\n", error.c_str());
    return 1;
  }
  auto disc = std::make_unique<Disc>();
  RecordingNotifier quiet;
  const ImageSource slot{path, 300};
  if (LoadImageFrom(*disc, slot, true, quiet, &error).sides != 1 || FileCount(*disc, 0) != 4) {
    std::fprintf(stderr, "Cannot open disc 300: %s\n", error.c_str());
    return 1;
  }
  double list_ms = BestMs(50, [&] { ReadMmbTable(path, &table, &error); });
  double open_ms = BestMs(50, [&] { LoadImageFrom(*disc, slot, true, quiet, &error); });
  double whole_ms = BestMs(10, [&] { ReadWhole(path); });

  std::printf("\nIn this process, the file in the page cache:\n");
  Line("read the disc table (511 entries)", list_ms, "< 20 ms", list_ms < 20);
  Line("open disc 300 into the disc buffer", open_ms, "< 10 ms", open_ms < 10);
  Line("read the whole file (as cat > /dev/null)", whole_ms, "", true);
  Line("  ratio whole file / disc table", whole_ms / list_ms, ">= 10 x", whole_ms / list_ms >= 10);
#ifdef SECTORIUM_CLI
  double cli_ms = BestMs(10, [&] { RunList(path); });
  std::printf("\nsectorium-cli mmb list as a whole process (start-up included):\n");
  Line("mmb list, file in the page cache", cli_ms, "", true);
  Line("  ratio whole file (cached) / mmb list", whole_ms / cli_ms, ">= 10 x",
       whole_ms / cli_ms >= 10);
  double cold_cli_ms = BestMs(5, [&] {
    DropFromCache(path);
    RunList(path);
  });
  double cold_whole_ms = BestMs(3, [&] {
    DropFromCache(path);
    ReadWhole(path);
  });
  Line("mmb list, file read from the device", cold_cli_ms, "", true);
  Line("read the whole file from the device", cold_whole_ms, "", true);
  Line("  ratio whole file / mmb list (from the device)", cold_whole_ms / cold_cli_ms, ">= 10 x",
       cold_whole_ms / cold_cli_ms >= 10);
#endif
  fs::remove_all(dir);
  return 0;
}
