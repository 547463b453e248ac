#include "core/image_file.h"

#include <algorithm>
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

namespace {

bool Load(Disc& disc, const std::string& path, bool double_sided, bool interleaved,
          Notifier& notifier, std::string* error) {
  // Bytes past what DiscBuffer can hold are never read: they have no place on the disc.
  thread_local std::vector<uint8_t> image;
  if (!ReadHostFile(path, &image, error, kDiscBufferSize)) return false;
  FormatDrive(disc, 0, kTracksPerDrive, false, notifier);
  FormatDrive(disc, 1, kTracksPerDrive, false, notifier);
  if (double_sided) {
    PlaceDoubleSided(disc, image, interleaved);
    ReadCatalogue(disc, 0, notifier);
    ReadCatalogue(disc, 1, notifier);
  } else {
    PlaceSingleSided(disc, image);
    ReadCatalogue(disc, 0, notifier);
  }
  return true;
}

}  // namespace

bool LoadSingleSided(Disc& disc, const std::string& path, Notifier& notifier, std::string* error) {
  return Load(disc, path, false, false, notifier, error);
}

bool LoadDoubleSided(Disc& disc, const std::string& path, bool interleaved, Notifier& notifier,
                     std::string* error) {
  return Load(disc, path, true, interleaved, notifier, error);
}

int LoadImage(Disc& disc, const std::string& path, bool interleaved, Notifier& notifier,
              std::string* error) {
  bool double_sided = IsDoubleSidedName(path);
  if (!Load(disc, path, double_sided, interleaved, notifier, error)) return 0;
  return double_sided ? 2 : 1;
}

std::vector<uint8_t> SingleSidedBytes(const Disc& disc, int drive) {
  std::optional<int> last = LastUsedSector(disc, drive);
  size_t n = last ? static_cast<size_t>(*last) + 1 : 1;
  // A listed file that runs on past the sector count (a foreign image) keeps its bytes.
  const int sector_count = SectorCount(disc, drive);
  for (int i = 0; i < FileCount(disc, drive); ++i) {
    CatalogueEntry e = DecodeEntry(disc, drive, i);
    if (e.start < static_cast<uint32_t>(sector_count)) {
      n = std::max<size_t>(n, e.start + e.sectors);
    }
  }
  // A side never checked (the hidden one of a single-sided image) may claim more than 800
  // sectors; sector 800 would lie past its slot.
  n = std::min<size_t>(n, kSectorsPerDrive);
  auto slot = disc.Drive(drive);
  return std::vector<uint8_t>(slot.begin(), slot.begin() + n * kSectorSize);
}

std::vector<uint8_t> DoubleSidedBytes(const Disc& disc, bool interleaved) {
  std::vector<uint8_t> bytes(static_cast<size_t>(kFileTracks) * kTrackSize);
  for (int t = 0; t < kFileTracks; ++t) {
    size_t from = static_cast<size_t>(BufferTrackOf(t, interleaved)) * kTrackSize;
    std::copy_n(disc.buffer.begin() + from, kTrackSize, bytes.begin() + t * kTrackSize);
  }
  return bytes;
}

bool SaveSingleSided(Disc& disc, int drive, const std::string& path, std::string* error) {
  if (!ReplaceFile(path, SingleSidedBytes(disc, drive), error)) return false;
  disc.modified = false;
  return true;
}

bool SaveDoubleSided(Disc& disc, const std::string& path, bool interleaved, std::string* error) {
  if (!ReplaceFile(path, DoubleSidedBytes(disc, interleaved), error)) return false;
  disc.modified = false;
  return true;
}

bool SaveImage(Disc& disc, int drive, const std::string& path, bool interleaved,
               std::string* error) {
  return IsDoubleSidedName(path) ? SaveDoubleSided(disc, path, interleaved, error)
                                 : SaveSingleSided(disc, drive, path, error);
}

}  // namespace sectorium
