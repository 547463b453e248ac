/*
 * Moves files between host folders and a disc image. An import reads the first line of a file's
 * .INF side file in one of two fixed column layouts or a free-form one, then turns the name into a
 * DFS name. An export maps each DFS name to a host name no earlier export in the same ExportFolder
 * has taken, and writes the bytes with an .INF line in the first fixed layout. GetTempFolder,
 * TempRoot and DeleteTree give a per-user scratch folder, unused paths inside it, and removal of a
 * tree without following links.
 */
#include "core/host_files.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "core/safe_file.h"
#include "core/text.h"

namespace sectorium {

namespace fs = std::filesystem;

namespace {

// 1-based position as the .INF layouts count; a missing position reads as nothing.
std::string Mid(const std::string& text, size_t position, size_t count = std::string::npos) {
  // A position of 0 wraps to the largest size_t, so it also reads as nothing; Mid("$.A", 3, 1)
  // gives "A".
  if (position - 1 >= text.size()) return "";
  return text.substr(position - 1, count);
}

// Positions are 1-based like Mid's: position 11 tests index 10.
bool SpaceAt(const std::string& text, size_t position) {
  return position - 1 < text.size() && text[position - 1] == ' ';
}

#ifdef _WIN32
bool IsWindowsDeviceName(const std::string& name) {
  // Only the part before the first dot counts, so "com1.txt" is caught as COM1, while COM0 is not.
  const std::string stem = UpperCase(name.substr(0, name.find('.')));
  static const char* kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* d : kDevices) {
    if (stem == d) return true;
  }
  return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}
#endif

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits a line at blanks; a double-quoted stretch (a name or a value with spaces) stays in
// one field, quotes included.
std::vector<std::string> SplitFields(const std::string& line) {
  // An unclosed quote keeps the rest of the line in one field: `"my file" 1900 8023` gives three
  // fields, the first with its quotes.
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::string field;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == '"') quoted = !quoted;
      field.push_back(line[i++]);
    }
    fields.push_back(field);
  }
  return fields;
}

// One to eight hexadecimal digits, as other tools write addresses and lengths.
std::optional<uint32_t> HexField(const std::string& field) {
  // Eight digits at most, so the value always fits in 32 bits.
  if (field.empty() || field.size() > 8) return std::nullopt;
  for (char c : field) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return ParseHex(field);
}

// "L", "Locked" or a two-digit attribute byte whose bit 3 locks the file.
std::optional<bool> AccessField(const std::string& field) {
  // Matching ignores case; "08" and "0A" lock, "03" does not.
  const std::string upper = UpperCase(field);
  if (upper == "L" || upper == "LOCKED") return true;
  if (field.size() == 2) {
    if (auto byte = HexField(field)) return (*byte & 0x08) != 0;
  }
  return std::nullopt;
}

bool IsKeyValue(const std::string& field) {
  // A field that starts with "=" is not a pair.
  const size_t equals = field.find('=');
  return equals != std::string::npos && equals > 0;
}

// The free-form line of other tools: name (quoted or not), load, exec, then an optional
// length and an optional access field, then KEY=value pairs, which say nothing we keep.
std::optional<InfFields> ParseFreeFormInfLine(const std::string& line) {
  const std::vector<std::string> fields = SplitFields(line);
  // A name, load and exec are the least a line must have.
  if (fields.size() < 3) return std::nullopt;
  std::string name = fields[0];
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    name = name.substr(1, name.size() - 2);
  }
  auto load = HexField(fields[1]);
  auto exec = HexField(fields[2]);
  if (!load || !exec) return std::nullopt;
  // Addresses keep 18 bits, so FFFF1900 becomes 031900; an empty length lets ImportAttributes keep
  // the host file's length.
  InfFields found{TrimSpaces(name), LoadText(*load & 0x3FFFF), ExecText(*exec & 0x3FFFF), "", " "};
  size_t next = 3;
  if (next < fields.size()) {
    // A lone two-digit field after exec is taken as the length, so "$.A 1900 8023 08" records
    // length 08 and no lock.
    if (auto length = HexField(fields[next])) {
      found.length = LengthText(*length);
      ++next;
    }
  }
  if (next < fields.size()) {
    if (auto locked = AccessField(fields[next])) {
      found.lock = *locked ? "L" : " ";
      ++next;
    }
  }
  for (; next < fields.size(); ++next) {
    // Any other field that is not KEY=value rejects the whole line.
    if (!IsKeyValue(fields[next])) return std::nullopt;
  }
  return found;
}

}  // namespace

std::string FormatInfLine(const FileRow& row) {
  std::string name = row.name;
  // Padding the name to ten characters puts load at position 12, exec at 19, size at 26 and
  // attributes at 33 when those texts are six characters, the first layout ParseInfLine reads.
  name.resize(std::max<size_t>(name.size(), 10), ' ');
  return name + " " + row.load + " " + row.exec + " " + row.size + " " + row.attr + " ";
}

std::optional<InfFields> ParseInfLine(const std::string& line) {
  std::optional<InfFields> found;
  if (line.size() >= 30 && line[1] == '.' && SpaceAt(line, 11) && SpaceAt(line, 18) &&
      SpaceAt(line, 25)) {
    found = InfFields{TrimSpaces(Mid(line, 1, 9)), Mid(line, 12, 6), Mid(line, 19, 6),
                      Mid(line, 26, 6), Mid(line, 33, 1)};
  }
  // When a line fits both fixed layouts, this second one wins; the free form is tried only when
  // neither fits.
  if (line.size() >= 37 && SpaceAt(line, 11) && SpaceAt(line, 20) && SpaceAt(line, 29) &&
      SpaceAt(line, 38)) {
    found = InfFields{TrimSpaces(Mid(line, 1, 9)), Mid(line, 14, 6), Mid(line, 23, 6),
                      Mid(line, 32, 6), Mid(line, 39)};
  }
  if (!found) found = ParseFreeFormInfLine(line);
  return found;
}

bool IsInfPath(const std::string& path) {
  // Case is ignored, so "game.Inf" counts.
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  return UpperCase(ext) == ".INF";
}

std::string FindSideFile(const std::string& data_path) {
  std::error_code ec;
  // The extension is added to the whole name, so "GAME.BIN" looks for "GAME.BIN.INF" before
  // "GAME.BIN.inf".
  for (const char* ext : {".INF", ".inf"}) {
    std::string side = data_path + ext;
    if (fs::is_regular_file(side, ec)) return side;
  }
  return "";
}

std::string MakeDfsName(const std::string& host_name) {
  std::string name = host_name.substr(0, 9);
  std::replace(name.begin(), name.end(), ' ', '_');
  size_t dot = name.find('.');
  // A dot at index 0 or 1 is kept as a directory separator; a later one cuts off the extension.
  if (dot != std::string::npos && dot >= 2) name = name.substr(0, dot);
  // "T_LOADER" becomes "T.LOADER"; "My Game.bin" becomes "My_Game" and then "$.My_Game".
  if (name.size() >= 2 && name[1] == '_') {
    name[1] = '.';
  } else if (name.find('.') == std::string::npos) {
    name = "$." + name.substr(0, 7);
  }
  return name;
}

NewFile ImportAttributes(const std::string& host_path, uint64_t host_length) {
  NewFile file;
  // The host length keeps its low 24 bits as six hex digits.
  file.length = Hex(static_cast<uint32_t>(host_length & 0xFFFFFF), 6);
  file.name = TrimSpaces(fs::path(host_path).filename().string()).substr(0, 9);
  std::string side = FindSideFile(host_path);
  if (!side.empty()) {
    std::ifstream in(side, std::ios::binary);
    std::string line;
    // Only the first line counts; a side file of any size is read no further than that.
    char c;
    while (line.size() < 4096 && in.get(c) && c != '\n' && c != '\r') line.push_back(c);
    // A line none of the layouts reads leaves the host-derived values.
    if (auto fields = ParseInfLine(line)) {
      file.name = fields->name;
      file.load = fields->load;
      file.exec = fields->exec;
      if (!fields->length.empty()) file.length = fields->length;
      file.lock = fields->lock;
    }
  }
  // A name taken from the side file passes through MakeDfsName too.
  file.name = MakeDfsName(file.name);
  return file;
}

std::string MapHostName(const std::string& dfs_name) {
  std::string name = dfs_name;
  for (char& c : name) {
    auto code = static_cast<unsigned char>(c);
    // A "/" would make a subfolder, and control characters are replaced as well.
    if (c == '/' || code < 32 || code == 127) c = '_';
#ifdef _WIN32
    if (std::string_view("\\<>:\"|?*").find(c) != std::string_view::npos) c = '_';
#endif
  }
  // "." and ".." (a directory character "." with an empty name) would name folders.
  if (std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; })) {
    std::fill(name.begin(), name.end(), '_');
  }
  if (name.empty()) name = "_";
#ifdef _WIN32
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.back() = '_';
  if (IsWindowsDeviceName(name)) name = "_" + name;
#endif
  return name;
}

bool ExportFolder::Taken(const std::string& name) const {
  if (std::find(taken_.begin(), taken_.end(), name) != taken_.end()) return true;
  std::error_code ec;
  const fs::path candidate = fs::path(path_) / name;
  // A name not yet given that does not exist on disk is free; one that exists is taken only when
  // it resolves to the same file as a name already given.
  if (!fs::exists(fs::symlink_status(candidate, ec))) return false;
  return std::any_of(taken_.begin(), taken_.end(), [&](const std::string& given) {
    std::error_code ignored;
    return fs::equivalent(candidate, fs::path(path_) / given, ignored);
  });
}

std::string ExportFolder::TakeHostName(const std::string& dfs_name) {
  const std::string mapped = MapHostName(dfs_name);
  // The "." after a directory character is no extension.
  const size_t dot = mapped.rfind('.');
  // "A.B.C" splits into stem "A.B" and extension ".C", so a clash gives "A.B~2.C"; "$.GAME" has no
  // extension and becomes "$.GAME~2".
  const bool has_extension = dot != std::string::npos && dot >= 2;
  const std::string stem = has_extension ? mapped.substr(0, dot) : mapped;
  const std::string extension = has_extension ? mapped.substr(dot) : "";
  std::string name = mapped;
  // The name and its .INF must both be free, and both are reserved, so a later file's side file
  // never lands on this data file.
  for (int n = 2; Taken(name) || Taken(name + ".INF"); ++n) {
    name = stem + "~" + std::to_string(n) + extension;
  }
  taken_.push_back(name);
  taken_.push_back(name + ".INF");
  return name;
}

std::string WriteEntry(const Disc& disc, int drive, const FileRow& row, ExportFolder& folder,
                       std::string* error) {
  const size_t length = ParseHex(row.size);
  // Sectors count from the drive's base; the size and sector texts are hexadecimal.
  const size_t from = Disc::DriveBase(drive) + static_cast<size_t>(ParseHex(row.sector)) * 256;
  // A catalogue can claim bytes past the end of the buffer: those read as zeros.
  std::vector<uint8_t> data(length, 0);
  if (from < disc.buffer.size()) {
    size_t n = std::min(length, disc.buffer.size() - from);
    std::copy_n(disc.buffer.begin() + from, n, data.begin());
  }
  const std::string data_path = (fs::path(folder.path()) / folder.TakeHostName(row.name)).string();
  // The data file is written before its .INF line; either failure returns an empty path with the
  // reason in `error`.
  if (!ReplaceFile(data_path, data, error) ||
      !ReplaceFile(data_path + ".INF", FormatInfLine(row) + "\r\n", error)) {
    return "";
  }
  return data_path;
}

std::string GetTempFolder() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  // An empty result means no scratch folder.
  if (ec) return "";
#ifdef _WIN32
  // The temporary folder of a Windows user is already private to that user.
  fs::path mine = base / "sectorium";
  fs::create_directories(mine, ec);
  if (ec || fs::is_symlink(fs::symlink_status(mine, ec))) return "";
  return mine.string() + "\\";
#else
  // The user id in the name keeps users of one shared temporary folder apart.
  fs::path mine = base / ("sectorium-" + std::to_string(::getuid()));
  ::mkdir(mine.c_str(), 0700);
  struct stat st;
  // Someone else's folder, or a link planted in a shared temporary folder, is never used.
  if (::lstat(mine.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return "";
  }
  // A folder whose group or other bits are set is narrowed to its owner, or refused.
  if ((st.st_mode & 077) != 0 && ::chmod(mine.c_str(), 0700) != 0) return "";
  return mine.string() + "/";
#endif
}

std::string TempRoot(const std::string& temp_folder, uint16_t& counter) {
  std::error_code ec;
  // Each of the 65,536 counter values is tried once; `counter` stays advanced for the next call,
  // wrapping at 16 bits, and the returned path is not created.
  for (int tries = 0; tries <= 0xFFFF; ++tries) {
    std::string path =
        (fs::path(temp_folder) / "dfs_temp" / ("temp_" + std::to_string(counter))).string();
    ++counter;
    // A dangling link also counts as existing, so such a path is never returned.
    if (!fs::exists(fs::symlink_status(path, ec))) return path;
  }
  return "";
}

void DeleteTree(const std::string& folder) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(folder, ec);
  if (ec || !fs::exists(status)) return;
  if (fs::is_directory(status)) {
    std::vector<fs::path> entries;
    // Entries are collected first, so removing them does not disturb the listing; errors end the
    // listing early.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) DeleteTree(entry.string());
  }
  fs::remove(folder, ec);  // a link is removed itself, never what it points to
}

}  // namespace sectorium
