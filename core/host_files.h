// Files travelling between a disc and host folders: .INF side files, the names a host file
// gets on the disc and the disc file gets on the host, and the temporary area for drags.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/disc.h"
#include "core/file_ops.h"

namespace sectorium {

// One .INF line as this program writes it (34 characters, no line end).
std::string FormatInfLine(const FileRow& row);

// Fields read from an .INF line: layout A or B (the fixed columns of this program and of its
// 8-digit form), else the whitespace-separated form other tools write; nothing when the line
// fits none of them.
struct InfFields {
  std::string name;
  std::string load;
  std::string exec;
  std::string length;  // empty when the line gives none: the host file's size stands
  std::string lock;
};
std::optional<InfFields> ParseInfLine(const std::string& line);

// Path of the side file of a host file: "<path>.INF" first, "<path>.inf" second; empty when
// neither exists.
std::string FindSideFile(const std::string& data_path);
// True for a path whose last four characters are ".INF" in any case.
bool IsInfPath(const std::string& path);

// The name and attributes a host file gets on the disc: defaults from the file, replaced by
// its side file when one lies beside it, and the name turned into a DFS name.
NewFile ImportAttributes(const std::string& host_path, uint64_t host_length);
// The naming rules alone (cut to 9, spaces to "_", cut at a late ".", directory).
std::string MakeDfsName(const std::string& host_name);

// The host file name for a DFS name: "/" becomes "_", and anything that could leave the
// chosen folder or is no plain file name on the host is mapped to a plain name.
std::string MapHostName(const std::string& dfs_name);

// The folder of one export or drag, and the host names its files have been given there.
// Different DFS names can map to one host name ($.A/B and $.A_B both to $.A_B); a later file
// then gets a name of its own instead of overwriting an earlier one.
class ExportFolder {
 public:
  explicit ExportFolder(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  // The host name for the next file called `dfs_name`: MapHostName's, or, when that or its
  // side file's name is already given out in this export, the first of "~2", "~3", ... put
  // before any extension that is free. The name and its side file's name are then taken.
  std::string TakeHostName(const std::string& dfs_name);

 private:
  // Given out, as the host judges names: the same text, or a name under which the host finds a
  // file already written in this export (a case-insensitive folder says "$.a" is "$.A").
  bool Taken(const std::string& name) const;

  std::string path_;
  std::vector<std::string> taken_;
};

// Writes a list row's file into the export's folder: the data file under the host name the
// export gives it, and its .INF side file beside it with the DFS name unchanged. Returns the
// data file's path; empty on failure, with the reason in *error.
std::string WriteEntry(const Disc& disc, int drive, const FileRow& row, ExportFolder& folder,
                       std::string* error);

// The program's private temporary folder ("<system temp>/sectorium-<user>/"), created
// owner-only; empty when it cannot be made safe (a link, another owner).
std::string GetTempFolder();
// A new, not yet existing folder below "<temp>/dfs_temp"; counts `counter` up.
std::string TempRoot(const std::string& temp_folder, uint16_t& counter);
// Removes a folder tree; a symbolic link is removed, never followed. Failures are ignored.
void DeleteTree(const std::string& folder);

}  // namespace sectorium
