// Small helpers the disc core tests share: discs built with the program's own operations,
// and raw catalogue entries for the damaged and foreign layouts those operations never make.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/disc.h"
#include "core/file_ops.h"
#include "tests/support/files.h"

namespace sectorium::testing {

namespace fs = std::filesystem;

using test_support::ReadBytes;
using test_support::ReadText;
using test_support::ScratchDir;
using test_support::WriteBytes;
using test_support::WriteText;

// Bytes whose values tell where in a file they came from, tagged so that two files differ.
inline std::vector<uint8_t> Pattern(size_t size, uint8_t tag) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(tag ^ (i * 7) ^ (i >> 8));
  return bytes;
}

// A Disc is 400K: keep it off the stack.
inline std::unique_ptr<Disc> NewDisc() { return std::make_unique<Disc>(); }

inline std::unique_ptr<Disc> FormattedDisc(int tracks = 80, bool sixty_two = false) {
  auto disc = NewDisc();
  RecordingNotifier quiet;
  FormatDrive(*disc, 0, tracks, sixty_two, quiet);
  FormatDrive(*disc, 1, tracks, sixty_two, quiet);
  return disc;
}

// Adds a file the way a drop does after naming it; expects success.
inline void AddBytes(Disc& disc, int drive, const std::string& name,
                     const std::vector<uint8_t>& data, const std::string& lock = " ",
                     const std::string& load = "000000", const std::string& exec = "000000") {
  RecordingNotifier notes;
  NewFile file{name, load, exec, Hex(static_cast<uint32_t>(data.size()), 6), lock};
  ASSERT_EQ(AddFileData(disc, drive, file, data, notes), kDone) << name;
  ASSERT_TRUE(notes.messages.empty()) << notes.messages.front().text;
}

// Writes one catalogue slot directly, as a foreign or damaged disc may hold it.
struct RawEntry {
  char directory = '$';
  std::string name;
  uint32_t start = 0;
  uint32_t length = 0;
  uint32_t load = 0;
  uint32_t exec = 0;
  bool locked = false;
};

inline void PutRawEntry(Disc& disc, int drive, int catalogue, int slot, const RawEntry& e) {
  auto bytes = disc.Drive(drive);
  uint8_t* name = bytes.data() + SlotOffset(catalogue, slot);
  uint8_t* info = name + 256;
  std::string padded = e.name;
  padded.resize(7, ' ');
  for (int i = 0; i < 7; ++i) name[i] = static_cast<uint8_t>(padded[i]);
  name[7] = static_cast<uint8_t>(e.directory | (e.locked ? 0x80 : 0));
  info[0] = e.load & 0xFF;
  info[1] = (e.load >> 8) & 0xFF;
  info[2] = e.exec & 0xFF;
  info[3] = (e.exec >> 8) & 0xFF;
  info[4] = e.length & 0xFF;
  info[5] = (e.length >> 8) & 0xFF;
  info[6] = static_cast<uint8_t>((((e.exec >> 16) & 3) << 6) | (((e.length >> 16) & 3) << 4) |
                                 (((e.load >> 16) & 3) << 2) | ((e.start >> 8) & 3));
  info[7] = e.start & 0xFF;
}

// Lays out a whole first catalogue in slot order and fills each file's bytes with Pattern.
inline void PutRawCatalogue(Disc& disc, int drive, const std::vector<RawEntry>& entries) {
  for (size_t k = 0; k < entries.size(); ++k) {
    PutRawEntry(disc, drive, 0, static_cast<int>(k), entries[k]);
    // Only what lies on the side is written: foreign entries may point past it.
    size_t at = static_cast<size_t>(entries[k].start) * kSectorSize;
    size_t n = at < kDriveSize ? std::min<size_t>(entries[k].length, kDriveSize - at) : 0;
    auto data = Pattern(n, static_cast<uint8_t>(0x40 + k));
    if (n > 0) std::copy(data.begin(), data.end(), disc.Drive(drive).begin() + at);
  }
  disc.Drive(drive)[261] = static_cast<uint8_t>(8 * entries.size());
}

// The bytes a catalogue entry points at, as export would write them.
inline std::vector<uint8_t> FileBytes(const Disc& disc, int drive, const std::string& name) {
  int i = FindEntry(disc, drive, name);
  if (i < 0) {
    ADD_FAILURE() << name << " not found";
    return {};
  }
  CatalogueEntry e = DecodeEntry(disc, drive, i);
  size_t at = Disc::DriveBase(drive) + static_cast<size_t>(e.start) * kSectorSize;
  return std::vector<uint8_t>(disc.buffer.begin() + at, disc.buffer.begin() + at + e.length);
}

inline std::vector<std::string> Names(const Disc& disc, int drive) {
  std::vector<std::string> names;
  for (int i = 0; i < FileCount(disc, drive); ++i) names.push_back(EntryName(disc, drive, i));
  return names;
}

inline std::vector<std::string> Texts(const RecordingNotifier& notes) {
  std::vector<std::string> texts;
  for (const Message& m : notes.messages) texts.push_back(m.text);
  return texts;
}

}  // namespace sectorium::testing
