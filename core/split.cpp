/*
 * Splits double-sided .dsd images into two single-sided .ssd files each, using the caller's disc
 * as the work area. SplitFolder lists a folder's .dsd files in name order and hands their paths to
 * SplitDsdFiles, which runs SplitDsdFile on each and reports progress and failures. SplitDsdFile
 * formats both drives, places the image and writes each plausible side through ReplaceFile. Every
 * file overwrites the disc, so it never keeps what it held before.
 */
#include "core/split.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/blank_disc.h"
#include "core/catalogue.h"
#include "core/image_file.h"
#include "core/safe_file.h"
#include "core/text.h"

namespace sectorium {

namespace fs = std::filesystem;

namespace {
bool HasDsdExtension(const std::string& name) {
  // Only the last four characters count, in any case, so ".dsd" alone qualifies and "x.dsd.bak"
  // does not.
  if (name.size() < 4) return false;
  return UpperCase(name.substr(name.size() - 4)) == ".DSD";
}
}  // namespace

std::vector<std::string> ListDsdFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error opening or stepping through the folder ends the loop, so an unreadable folder lists
  // nothing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (HasDsdExtension(name) && !it->is_directory(ec)) names.push_back(name);
  }
  // The listing order of a folder is arbitrary on most hosts; name order is predictable.
  std::sort(names.begin(), names.end());
  return names;
}

bool SplitDsdFile(Disc& disc, const std::string& source, const std::string& dest,
                  const std::string& name, bool interleaved, std::string* error) {
  RecordingNotifier quiet;  // a fresh format never reports
  // Both drives are formatted before each file, so no sector of a previous file survives where
  // this image places nothing.
  FormatDrive(disc, 0, kTracksPerDrive, false, quiet);
  FormatDrive(disc, 1, kTracksPerDrive, false, quiet);
  // "GAMES.dsd" gives base "GAMES"; a name shorter than four characters gives an empty base.
  const std::string base = name.substr(0, name.size() >= 4 ? name.size() - 4 : 0);
  std::span<const uint8_t> image;
  std::string read_error;
  if (!ReadImageBytes((fs::path(source) / name).string(), &image, &read_error)) {
    if (error) *error = name + " : " + read_error;
    return false;
  }
  PlaceDoubleSided(disc, image, interleaved);
  disc.modified = false;

  bool ok = true;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    // A side claiming more than 800 sectors is no DFS side: skipped.
    if (SectorCount(disc, drive) > kSectorsPerDrive) continue;
    // Output names keep the base's case: "GAMES.dsd" gives "GAMES_A.ssd" and "GAMES_B.ssd".
    std::string out = (fs::path(dest) / (base + (drive == 0 ? "_A.ssd" : "_B.ssd"))).string();
    std::string write_error = OversizedRefusal(out);
    // A refusal from OversizedRefusal skips the write and is reported like a failed one; the other
    // side is still tried, and *error keeps only the last failure.
    if (!write_error.empty() || !ReplaceFile(out, SingleSidedImage(disc, drive), &write_error)) {
      if (error) *error = out + " : " + write_error;
      ok = false;
    }
  }
  return ok;
}

int SplitDsdFiles(Disc& disc, const std::vector<std::string>& paths, const std::string& dest,
                  bool interleaved, const bool& abort, const SplitProgress& progress,
                  Notifier& notifier) {
  const int count = static_cast<int>(paths.size());
  int done = 0;
  for (int i = 1; i <= count; ++i) {
    const fs::path path(paths[i - 1]);
    const std::string name = path.filename().string();
    if (progress.starting) progress.starting(i, count, name);
    std::string error;
    if (SplitDsdFile(disc, path.parent_path().string(), dest, name, interleaved, &error)) {
      ++done;
    } else {
      notifier.Show("Cannot split " + error);
    }
    if (progress.finished) progress.finished(i, count);
    // Checked after the finished callback, where events may set the flag, so the file in hand
    // always completes and no new one starts.
    if (abort) break;
  }
  return done;
}

int SplitFolder(Disc& disc, const std::string& source, const std::string& dest, bool interleaved,
                const bool& abort, const SplitProgress& progress, Notifier& notifier) {
  std::vector<std::string> paths;
  for (const std::string& name : ListDsdFiles(source)) {
    paths.push_back((fs::path(source) / name).string());
  }
  const int done = SplitDsdFiles(disc, paths, dest, interleaved, abort, progress, notifier);
  // Leaves a blank disc in the work area instead of the last split image.
  MakeBlankDisc(disc, kBlankDiscKinds[0], notifier);
  return done;
}

}  // namespace sectorium
