// Exporting every file of a side whose catalogue comes from the input: each file lands in the
// export folder under a name of its own (never overwriting another's, whatever the names map
// to), holds the file's bytes, and its .INF side file gives back the DFS name and attributes.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/host_files.h"
#include "core/text.h"
#include "fuzz/fuzz_support.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  Disc& disc = SharedDisc(0);
  RecordingNotifier notifier;
  BuildSide(disc, 0, input, notifier);
  // Short files: the names are what this is about, and a few kilobytes each show the bytes.
  auto slot = disc.Drive(0);
  for (int i = 0; i < FileCount(disc, 0); ++i) {
    uint8_t* info = slot.data() + EntryOffset(disc, 0, i) + kInfoOffset;
    info[5] &= 0x0F;
    info[6] &= 0xCF;
  }

  // One folder for every run, left empty by each: making and deleting a tree each run cost
  // more system calls than the export.
  static const std::string folder = [] {
    const std::string made = ScratchPath("export");
    FUZZ_CHECK(fs::create_directory(made));
    return made;
  }();
  ExportFolder exported(folder);
  std::vector<std::string> paths;
  // Kept between runs at a size no file outgrows: memory held from one run to the next makes
  // libFuzzer run the input again in search of a leak.
  static std::vector<uint8_t> written = [] {
    std::vector<uint8_t> v;
    v.reserve(1 << 16);
    return v;
  }();
  static std::vector<uint8_t> side = [] {
    std::vector<uint8_t> v;
    v.reserve(1 << 12);
    return v;
  }();
  const int count = FileCount(disc, 0);
  for (int i = 0; i < count; ++i) {
    const FileRow row = MakeRow(DecodeEntry(disc, 0, i));
    std::string error;
    const std::string path = WriteEntry(disc, 0, row, exported, &error);
    FUZZ_CHECK(!path.empty());
    // In the folder itself, under a name of one part.
    FUZZ_CHECK(path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
               path[folder.size()] == '/' &&
               path.find('/', folder.size() + 1) == std::string::npos);
    paths.push_back(path);

    FUZZ_CHECK(ReadFileInto(path, written, ParseHex(row.size)));
    FUZZ_CHECK(written.size() == ParseHex(row.size));
    const size_t from = static_cast<size_t>(ParseHex(row.sector)) * kSectorSize;
    // The buffer's bytes, and zeros for any the catalogue claims past its end.
    const size_t inside = from < disc.buffer.size() ? disc.buffer.size() - from : 0;
    const size_t n = std::min(written.size(), inside);
    FUZZ_CHECK(n == 0 || std::memcmp(written.data(), disc.buffer.data() + from, n) == 0);
    FUZZ_CHECK(std::all_of(written.begin() + n, written.end(), [](uint8_t b) { return b == 0; }));
    FUZZ_CHECK(ReadFileInto(path + ".INF", side, 64));
    std::string line(side.begin(), side.end());
    FUZZ_CHECK(line.size() >= 2 && line.substr(line.size() - 2) == "\r\n");
    line.resize(line.size() - 2);
    auto fields = ParseInfLine(line);
    FUZZ_CHECK(fields.has_value());
    FUZZ_CHECK(fields->load == row.load && fields->exec == row.exec && fields->length == row.size);
    FUZZ_CHECK(fields->lock == row.attr);
    if (row.name.find(' ') == std::string::npos) FUZZ_CHECK(fields->name == TrimSpaces(row.name));
  }
  // Nothing overwrote anything: two files per exported file.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++files;
  }
  FUZZ_CHECK(files == 2 * paths.size());
  for (const std::string& path : paths) {
    FUZZ_CHECK(::unlink(path.c_str()) == 0);
    FUZZ_CHECK(::unlink((path + ".INF").c_str()) == 0);
  }
  return 0;
}
