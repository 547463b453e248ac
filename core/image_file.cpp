#include "core/image_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/catalogue.h"
#include "core/safe_file.h"
#include "core/text.h"

namespace sectorium {

namespace {
constexpr int kFileTracks = 2 * kTracksPerDrive;  // a double-sided file holds 160 tracks
}

bool IsDoubleSidedName(const std::string& path) {
  // Only the file's own name tells its kind: a .ssd in a folder called "x.dsd" is single-sided.
  const std::string name = std::filesystem::path(path).filename().string();
  return UpperCase(name).find(".DSD") != std::string::npos;
}

int BufferTrackOf(int file_track, bool interleaved) {
  return interleaved ? (file_track % 2) * kTracksPerDrive + file_track / 2 : file_track;
}

int FileTrackOf(int buffer_track, bool interleaved) {
  if (!interleaved) return buffer_track;
  return (buffer_track % kTracksPerDrive) * 2 + buffer_track / kTracksPerDrive;
}

bool ReadHostFile(const std::string& path, std::vector<uint8_t>* data, std::string* error,
                  size_t max_bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  data->clear();
  size_t chunk = 1 << 16;
  // A file that says how long it is is read in one piece, one byte over to meet its end; the
  // size is only a hint, as the file may change while it is read.
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
      chunk = std::max<size_t>(static_cast<size_t>(size) + 1, 1);
    } else {
      std::rewind(file);
    }
  }
  while (data->size() < max_bytes) {
    size_t old_size = data->size();
    size_t want = std::min(chunk, max_bytes - old_size);
    data->resize(old_size + want);
    size_t got = std::fread(data->data() + old_size, 1, want, file);
    data->resize(old_size + got);
    if (got < want) break;
    chunk = std::min<size_t>(chunk * 2, 1 << 22);
  }
  bool failed = std::ferror(file) != 0;
  int err = errno;
  std::fclose(file);
  if (failed) {
    if (error) *error = std::strerror(err);
    return false;
  }
  return true;
}

void PlaceSingleSided(Disc& disc, std::span<const uint8_t> image) {
  // Whatever lies beyond DiscBuffer has no place on the disc and is left out.
  size_t n = std::min(image.size(), disc.buffer.size());
  std::copy_n(image.begin(), n, disc.buffer.begin());
}

void PlaceDoubleSided(Disc& disc, std::span<const uint8_t> image, bool interleaved) {
  size_t sectors = image.size() / kSectorSize;
  sectors = std::min<size_t>(sectors, kFileTracks * kSectorsPerTrack);
  for (size_t i = 0; i < sectors; ++i) {
    int track = BufferTrackOf(static_cast<int>(i / kSectorsPerTrack), interleaved);
    size_t offset = static_cast<size_t>(track) * kTrackSize + (i % kSectorsPerTrack) * kSectorSize;
    std::copy_n(image.begin() + i * kSectorSize, kSectorSize, disc.buffer.begin() + offset);
  }
}

bool ReadImageBytes(const std::string& path, std::span<const uint8_t>* image, std::string* error) {
  // Bytes past what DiscBuffer can hold are never read: they have no place on the disc.
  thread_local std::vector<uint8_t> bytes;
  if (!ReadHostFile(path, &bytes, error, kDiscBufferSize)) return false;
  *image = bytes;
  return true;
}

namespace {

bool Load(Disc& disc, const std::string& path, bool double_sided, bool interleaved,
          Notifier& notifier, std::string* error, Findings* findings) {
  std::span<const uint8_t> image;
  if (!ReadImageBytes(path, &image, error)) return false;
  FormatDrive(disc, 0, kTracksPerDrive, false, notifier);
  FormatDrive(disc, 1, kTracksPerDrive, false, notifier);
  if (double_sided) {
    PlaceDoubleSided(disc, image, interleaved);
  } else {
    PlaceSingleSided(disc, image);
  }
  if (findings != nullptr) {
    findings->clear();
    // Only a file that fills the buffer may hold more than its kind: then its real size is
    // asked for.
    uint64_t size = image.size();
    if (size > ImageCapacity(path)) {
      std::error_code ec;
      const uintmax_t whole = std::filesystem::file_size(path, ec);
      if (!ec) size = std::max<uint64_t>(size, whole);
    }
    if (auto found = SizeFinding(path, size)) findings->push_back(*found);
  }
  ReadPlacedCatalogues(disc, double_sided ? 2 : 1, notifier, findings);
  return true;
}

}  // namespace

void ReadPlacedCatalogues(Disc& disc, int sides, Notifier& notifier, Findings* findings) {
  for (int drive = 0; drive < sides; ++drive) {
    const bool valid = ReadCatalogue(disc, drive, notifier);
    if (findings == nullptr) continue;
    if (!valid) {
      findings->push_back({FindingKind::kInvalidCatalogue, drive,
                           "Invalid Disc Format For Drive " + std::to_string(drive)});
      continue;
    }
    std::string problem = SectorCountProblem(disc, drive);
    if (!problem.empty()) findings->push_back({FindingKind::kSectorCount, drive, problem});
  }
}

uint64_t ImageCapacity(const std::string& path) {
  return IsDoubleSidedName(path) ? 2 * static_cast<uint64_t>(kDriveSize) : kDriveSize;
}

std::optional<Finding> SizeFinding(const std::string& path, uint64_t size) {
  if (size <= ImageCapacity(path)) return std::nullopt;
  std::string text = "holds " + GroupedNumber(size) + " bytes";
  if (!IsDoubleSidedName(path) && size <= 2 * static_cast<uint64_t>(kDriveSize)) {
    const std::string extension = std::filesystem::path(path).extension().string();
    text += ": a double-sided image named " +
            (extension.empty() ? std::string("without .dsd") : extension) + "?";
  } else {
    text += ", more than a " + std::string(IsDoubleSidedName(path) ? "double" : "single") +
            "-sided image holds";
  }
  return Finding{FindingKind::kOversized, -1, text};
}

std::string OversizedRefusal(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "";
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return "";
  const std::optional<Finding> found = SizeFinding(path, size);
  if (!found) return "";
  // The finding is a question when it can guess what the file is, a statement otherwise.
  const char* stop = found->text.ends_with('?') ? " " : ". ";
  return "it " + found->text + stop + "Written over, it would be cut short: save the image under " +
         "another name";
}

bool LoadSingleSided(Disc& disc, const std::string& path, Notifier& notifier, std::string* error) {
  return Load(disc, path, false, false, notifier, error, nullptr);
}

bool LoadDoubleSided(Disc& disc, const std::string& path, bool interleaved, Notifier& notifier,
                     std::string* error) {
  return Load(disc, path, true, interleaved, notifier, error, nullptr);
}

int LoadImage(Disc& disc, const std::string& path, bool interleaved, Notifier& notifier,
              std::string* error, Findings* findings) {
  bool double_sided = IsDoubleSidedName(path);
  if (!Load(disc, path, double_sided, interleaved, notifier, error, findings)) return 0;
  return double_sided ? 2 : 1;
}

namespace {

// The catalogue sectors of a drive as FormatDrive leaves an 80-track disc, with `bytes` (at
// most the catalogue sectors) laid over them.
void PlaceCatalogue(Disc& disc, int drive, std::span<const uint8_t> bytes) {
  auto slot = disc.Drive(drive);
  std::fill_n(slot.begin(), kCatalogueBytes, 0);
  slot[kBootByte] = static_cast<uint8_t>(kSectorsPerDrive / 256);
  slot[kSectorsLowByte] = static_cast<uint8_t>(kSectorsPerDrive % 256);
  std::copy_n(bytes.begin(), std::min(bytes.size(), kCatalogueBytes), slot.begin());
}

// Up to `count` bytes at `offset`; fewer where the file ends.
bool ReadPart(std::FILE* file, long offset, size_t count, std::vector<uint8_t>* out,
              std::string* error) {
  out->assign(count, 0);
  size_t got = 0;
  if (std::fseek(file, offset, SEEK_SET) == 0) got = std::fread(out->data(), 1, count, file);
  if (std::ferror(file) != 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  out->resize(got);
  return true;
}

}  // namespace

void PlaceSingleSidedCatalogue(Disc& disc, std::span<const uint8_t> first_bytes,
                               Notifier& notifier, Findings* findings) {
  disc.modified = false;
  // The hidden side is blank, as after the full load's FormatDrive.
  PlaceCatalogue(disc, 1, {});
  ReadCatalogue(disc, 1, notifier);
  PlaceCatalogue(disc, 0, first_bytes);
  ReadPlacedCatalogues(disc, 1, notifier, findings);
}

int LoadImageCatalogues(Disc& disc, const std::string& path, bool interleaved,
                        Notifier& notifier, std::string* error, Findings* findings) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    if (error) *error = std::strerror(errno);
    return 0;
  }
  const bool double_sided = IsDoubleSidedName(path);
  std::array<std::vector<uint8_t>, kDriveCount> parts;
  bool ok = true;
  for (int drive = 0; ok && drive < (double_sided ? kDriveCount : 1); ++drive) {
    const int file_track = double_sided ? FileTrackOf(drive * kTracksPerDrive, interleaved) : 0;
    // A double-sided load places whole sectors only, so the sector the catalogue bytes end in
    // counts only when the file holds all of it.
    const size_t whole = (kCatalogueBytes + kSectorSize - 1) / kSectorSize * kSectorSize;
    ok = ReadPart(file, static_cast<long>(file_track) * kTrackSize,
                  double_sided ? whole : kCatalogueBytes, &parts[drive], error);
    if (double_sided) {
      const size_t sectors = parts[drive].size() / kSectorSize;
      parts[drive].resize(std::min(sectors * kSectorSize, kCatalogueBytes));
    }
  }
  long size = -1;
  if (ok && findings != nullptr && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::fclose(file);
  if (!ok) return 0;
  if (findings != nullptr) {
    findings->clear();
    if (size >= 0) {
      if (auto found = SizeFinding(path, static_cast<uint64_t>(size))) findings->push_back(*found);
    }
  }
  if (!double_sided) {
    PlaceSingleSidedCatalogue(disc, parts[0], notifier, findings);
    return 1;
  }
  disc.modified = false;
  PlaceCatalogue(disc, 0, parts[0]);
  PlaceCatalogue(disc, 1, parts[1]);
  ReadPlacedCatalogues(disc, 2, notifier, findings);
  return 2;
}

std::span<const uint8_t> SingleSidedImage(const Disc& disc, int drive) {
  // The catalogue and every listed file, whatever the sector count claims; never more than
  // one side, even for a side never checked (the hidden one of a single-sided image).
  const size_t n = static_cast<size_t>(LastUsedSector(disc, drive)) + 1;
  return disc.Drive(drive).first(n * kSectorSize);
}

std::vector<uint8_t> SingleSidedBytes(const Disc& disc, int drive) {
  const std::span<const uint8_t> image = SingleSidedImage(disc, drive);
  return std::vector<uint8_t>(image.begin(), image.end());
}

DoubleSidedTracks DoubleSidedParts(const Disc& disc, bool interleaved) {
  DoubleSidedTracks tracks;
  for (int t = 0; t < kFileTracks; ++t) {
    size_t from = static_cast<size_t>(BufferTrackOf(t, interleaved)) * kTrackSize;
    tracks[t] = std::span<const uint8_t>(disc.buffer.data() + from, kTrackSize);
  }
  return tracks;
}

std::vector<uint8_t> DoubleSidedBytes(const Disc& disc, bool interleaved) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(kFileTracks) * kTrackSize);
  for (std::span<const uint8_t> track : DoubleSidedParts(disc, interleaved)) {
    bytes.insert(bytes.end(), track.begin(), track.end());
  }
  return bytes;
}

bool SaveSingleSided(Disc& disc, int drive, const std::string& path, std::string* error) {
  if (!ReplaceFile(path, SingleSidedImage(disc, drive), error)) return false;
  disc.modified = false;
  return true;
}

bool SaveDoubleSided(Disc& disc, const std::string& path, bool interleaved, std::string* error) {
  const DoubleSidedTracks tracks = DoubleSidedParts(disc, interleaved);
  if (!ReplaceFile(path, tracks, error)) return false;
  disc.modified = false;
  return true;
}

bool SaveImage(Disc& disc, int drive, const std::string& path, bool interleaved,
               std::string* error) {
  if (std::string refusal = OversizedRefusal(path); !refusal.empty()) {
    if (error) *error = refusal;
    return false;
  }
  return IsDoubleSidedName(path) ? SaveDoubleSided(disc, path, interleaved, error)
                                 : SaveSingleSided(disc, drive, path, error);
}

}  // namespace sectorium
