// Disc image files: single-sided (.ssd, .img, anything else) and double-sided (.dsd), the
// latter interleaved track by track or stored side after side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/disc.h"
#include "core/findings.h"

namespace sectorium {

// A name whose upper-case form contains ".DSD" anywhere is double-sided.
bool IsDoubleSidedName(const std::string& path);

// Buffer track index (0-159; 80 and up is drive 1) of file track t of a double-sided file.
int BufferTrackOf(int file_track, bool interleaved);
// The file track a double-sided file keeps buffer track `buffer_track` in.
int FileTrackOf(int buffer_track, bool interleaved);

// Reads a host file, at most max_bytes of it. Returns false and sets *error to the system's
// text on failure.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>* data, std::string* error,
                  size_t max_bytes = SIZE_MAX);

// The loaders format both drives, copy the image in and read the catalogues. Bytes beyond
// DiscBuffer are ignored. Return false (with *error) only when the file cannot be read.
bool LoadSingleSided(Disc& disc, const std::string& path, Notifier& notifier, std::string* error);
bool LoadDoubleSided(Disc& disc, const std::string& path, bool interleaved, Notifier& notifier,
                     std::string* error);
void PlaceSingleSided(Disc& disc, std::span<const uint8_t> image);
void PlaceDoubleSided(Disc& disc, std::span<const uint8_t> image, bool interleaved);

// Loads by name: double-sided when the name says so. Returns the number of sides (1 or 2),
// or 0 when the file cannot be read. What the load found odd goes to *findings: an invalid
// catalogue (also reported through the notifier), an implausible sector count, a file larger
// than its kind.
int LoadImage(Disc& disc, const std::string& path, bool interleaved, Notifier& notifier,
              std::string* error, Findings* findings = nullptr);

// Reads the catalogues of the first `sides` sides just placed in the disc, as ReadCatalogue
// does, and adds what it found odd to *findings.
void ReadPlacedCatalogues(Disc& disc, int sides, Notifier& notifier, Findings* findings);

// The most bytes an image of the kind `path`'s name tells can hold: 204,800 for a
// single-sided name, 409,600 for a double-sided one.
uint64_t ImageCapacity(const std::string& path);
// What a file of `size` bytes under `path`'s name seems to be when it holds more than its
// kind can ("holds 409,600 bytes: a double-sided image named .ssd?"); none when it fits.
std::optional<Finding> SizeFinding(const std::string& path, uint64_t size);
// Why the file at `path` must not be written over ("it holds ..."): it holds more than its kind
// can, so a write would leave it shorter. Empty when it may be (or does not exist).
std::string OversizedRefusal(const std::string& path);

// The catalogue sectors of a side: track 0, sectors 0-3 (2-3 hold the 62-file second
// catalogue), and the first 8 bytes of sector 4: counts that round up to a 32nd
// second-catalogue entry find its information there.
inline constexpr size_t kCatalogueBytes = 4 * kSectorSize + 8;

// For the listings: loads as LoadImage does, but only the catalogue sectors of each side are
// read and written; the rest of both drive slots is left as it was, so a Disc whose pages were
// never touched stays untouched there. The catalogues, free-space tables and messages are
// those of the full load.
int LoadImageCatalogues(Disc& disc, const std::string& path, bool interleaved,
                        Notifier& notifier, std::string* error, Findings* findings = nullptr);
// The same for the first bytes of a single-sided image (as many as kCatalogueBytes).
void PlaceSingleSidedCatalogue(Disc& disc, std::span<const uint8_t> first_bytes,
                               Notifier& notifier, Findings* findings = nullptr);

// The bytes the writers put in a file: a single-sided drive trimmed after its last used
// sector (LastUsedSector: the catalogue and every listed file), or both sides as 160 full
// tracks.
std::vector<uint8_t> SingleSidedBytes(const Disc& disc, int drive);
std::vector<uint8_t> DoubleSidedBytes(const Disc& disc, bool interleaved);
// The same without a copy: the single-sided file is the start of the drive's slot, and the
// double-sided file is the buffer's tracks in the file's order.
std::span<const uint8_t> SingleSidedImage(const Disc& disc, int drive);
using DoubleSidedTracks = std::array<std::span<const uint8_t>, 2 * kTracksPerDrive>;
DoubleSidedTracks DoubleSidedParts(const Disc& disc, bool interleaved);

// Reads an image file as far as DiscBuffer can hold it into a buffer kept for the next read,
// which `image` views until then: an image is read whole at every open, and a fresh 400 KB
// each time cost more than the read.
bool ReadImageBytes(const std::string& path, std::span<const uint8_t>* image, std::string* error);

// The writers clear the changed flag only when the file was written whole. SaveImage refuses
// to write over a file that OversizedRefusal names.
bool SaveSingleSided(Disc& disc, int drive, const std::string& path, std::string* error);
bool SaveDoubleSided(Disc& disc, const std::string& path, bool interleaved, std::string* error);
// Double-sided when the name says so, else single-sided from `drive`.
bool SaveImage(Disc& disc, int drive, const std::string& path, bool interleaved,
               std::string* error);

}  // namespace sectorium
