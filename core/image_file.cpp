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
          Notifier& notifier, std::string* error) {
  std::span<const uint8_t> image;
  if (!ReadImageBytes(path, &image, error)) return false;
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
                               Notifier& notifier) {
  disc.modified = false;
  // The hidden side is blank, as after the full load's FormatDrive.
  PlaceCatalogue(disc, 1, {});
  ReadCatalogue(disc, 1, notifier);
  PlaceCatalogue(disc, 0, first_bytes);
  ReadCatalogue(disc, 0, notifier);
}

int LoadImageCatalogues(Disc& disc, const std::string& path, bool interleaved,
                        Notifier& notifier, std::string* error) {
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
  std::fclose(file);
  if (!ok) return 0;
  if (!double_sided) {
    PlaceSingleSidedCatalogue(disc, parts[0], notifier);
    return 1;
  }
  disc.modified = false;
  PlaceCatalogue(disc, 0, parts[0]);
  PlaceCatalogue(disc, 1, parts[1]);
  ReadCatalogue(disc, 0, notifier);
  ReadCatalogue(disc, 1, notifier);
  return 2;
}

std::span<const uint8_t> SingleSidedImage(const Disc& disc, int drive) {
  std::optional<int> last = LastUsedSector(disc, drive);
  size_t n = last ? static_cast<size_t>(*last) + 1 : 1;
  // The catalogue is kept whole even when the sector count claims less of the side: its second
  // sector holds the sector count itself, the boot option and every file's addresses.
  n = std::max<size_t>(n, CatalogueSectors(disc, drive));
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
  return IsDoubleSidedName(path) ? SaveDoubleSided(disc, path, interleaved, error)
                                 : SaveSingleSided(disc, drive, path, error);
}

}  // namespace sectorium
