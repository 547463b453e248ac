// The names a DFS file gets on the host, and the names a host file gets on the disc: a mapped
// name is one plain file name that never leaves the export folder, whatever bytes the
// catalogue holds; names mapped in one export never collide, even where different DFS names
// map alike or differ only in case.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_files.h"
#include "core/text.h"
#include "fuzz/fuzz_support.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace fs = std::filesystem;

namespace {

void CheckStaysInFolder(const std::string& name) {
  FUZZ_CHECK(!name.empty());
  FUZZ_CHECK(name != "." && name != "..");
  for (char c : name) {
    const auto code = static_cast<unsigned char>(c);
    FUZZ_CHECK(c != '/' && code >= 32 && code != 127);
  }
  const fs::path folder = "/export/here";
  const fs::path joined = (folder / name).lexically_normal();
  FUZZ_CHECK(joined.parent_path() == folder);
  FUZZ_CHECK(fs::path(name).filename() == fs::path(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // A folder that does not exist: the names are judged by this export's own record alone.
  ExportFolder folder(ScratchPath("no-such-folder"));
  std::set<std::string> given;
  // An export holds at most both sides' files, 62 each. Thousands of names in one export only
  // measure its linear look-ups, at a thousandth of the runs.
  constexpr int kMostNames = 2 * 62 + 4;
  for (int names = 0; names < kMostNames && input.remaining_bytes() > 0; ++names) {
    // Catalogue names are a directory character, ".", and up to seven characters, all 7-bit;
    // other tools' names are anything.
    std::string dfs_name = input.ConsumeRandomLengthString(12);
    if (input.ConsumeBool()) {
      for (char& c : dfs_name) c = static_cast<char>(c & 0x7F);
    }
    const std::string mapped = MapHostName(dfs_name);
    CheckStaysInFolder(mapped);
    const std::string name = folder.TakeHostName(dfs_name);
    CheckStaysInFolder(name);
    CheckStaysInFolder(name + ".INF");
    FUZZ_CHECK(given.insert(name).second);
    FUZZ_CHECK(given.count(name + ".INF") == 0);
    // Its side file's name is never another file's name either: no name given earlier is
    // this one less ".INF".
    constexpr std::string_view kInf = ".INF";
    if (name.size() > kInf.size() && name.ends_with(kInf)) {
      FUZZ_CHECK(given.count(name.substr(0, name.size() - kInf.size())) == 0);
    }

    const std::string dfs = MakeDfsName(dfs_name);
    FUZZ_CHECK(dfs.size() <= 9);
  }
  return 0;
}
