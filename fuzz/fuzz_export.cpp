// Exporting every file of a side whose catalogue comes from the input: each file lands in the
// export folder under a name of its own (never overwriting another's, whatever the names map
// to), holds the file's bytes, and its .INF side file gives back the DFS name and attributes.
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

  const std::string folder = ScratchPath("export");
  DeleteTree(folder);
  fs::create_directory(folder);
  ExportFolder exported(folder);
  std::vector<std::string> paths;
  const int count = FileCount(disc, 0);
  for (int i = 0; i < count; ++i) {
    const FileRow row = MakeRow(DecodeEntry(disc, 0, i));
    std::string error;
    const std::string path = WriteEntry(disc, 0, row, exported, &error);
    FUZZ_CHECK(!path.empty());
    FUZZ_CHECK(fs::path(path).parent_path() == fs::path(folder));
    paths.push_back(path);

    const std::vector<uint8_t> written = ReadWholeFile(path);
    FUZZ_CHECK(written.size() == ParseHex(row.size));
    const size_t from = static_cast<size_t>(ParseHex(row.sector)) * kSectorSize;
    for (size_t k = 0; k < written.size(); ++k) {
      FUZZ_CHECK(written[k] == (from + k < disc.buffer.size() ? disc.buffer[from + k] : 0));
    }
    const std::vector<uint8_t> side = ReadWholeFile(path + ".INF");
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
  return 0;
}
