// Splitting every double-sided image of a folder into two single-sided ones.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/disc.h"

namespace sectorium {

// Names (no folder) of the files in `folder` ending in ".dsd" in any letter case, in name order.
std::vector<std::string> ListDsdFiles(const std::string& folder);

// Splits one file into <base>_A.ssd and <base>_B.ssd in `dest`; DiscBuffer is the work area.
// A side whose sector count is above 800 is skipped. Returns false (with *error) when the
// source cannot be read or an output cannot be written.
bool SplitDsdFile(Disc& disc, const std::string& source, const std::string& dest,
                  const std::string& name, bool interleaved, std::string* error);

struct SplitProgress {
  // Before file i (1-based) of count.
  std::function<void(int i, int count, const std::string& name)> starting;
  // After file i; the caller lets events run here, which may set the abort flag.
  std::function<void(int i, int count)> finished;
};

// Splits each of `paths` (double-sided image files), stopping after the current file once
// *abort is set. Returns the number of files split; failures are reported through the
// notifier and the batch goes on. Progress names each file without its folder.
int SplitDsdFiles(Disc& disc, const std::vector<std::string>& paths, const std::string& dest,
                  bool interleaved, const bool& abort, const SplitProgress& progress,
                  Notifier& notifier);

// Splits every .dsd file of `source`, stopping after the current file once *abort is set.
// Returns the number of files split; failures are reported through the notifier and the
// batch goes on. The disc ends as a blank 80-track double-sided disc.
int SplitFolder(Disc& disc, const std::string& source, const std::string& dest, bool interleaved,
                const bool& abort, const SplitProgress& progress, Notifier& notifier);

}  // namespace sectorium
