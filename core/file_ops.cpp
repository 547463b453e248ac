#include "core/file_ops.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/catalogue.h"
#include "core/host_files.h"
#include "core/image_file.h"
#include "core/text.h"
#include "core/typed_text.h"

namespace sectorium {

namespace fs = std::filesystem;

namespace {

// Copies slot `from` of a catalogue (name and information bytes) over slot `to`.
void CopySlot(std::span<uint8_t> slot_bytes, int catalogue, int from, int to) {
  int src = SlotOffset(catalogue, from);
  int dst = SlotOffset(catalogue, to);
  std::copy_n(slot_bytes.begin() + src, kSlotBytes, slot_bytes.begin() + dst);
  std::copy_n(slot_bytes.begin() + src + kInfoOffset, kSlotBytes, slot_bytes.begin() + dst + kInfoOffset);
}

void ClearSlot(std::span<uint8_t> slot_bytes, int catalogue, int slot) {
  int at = SlotOffset(catalogue, slot);
  std::fill_n(slot_bytes.begin() + at, kSlotBytes, 0);
  std::fill_n(slot_bytes.begin() + at + kInfoOffset, kSlotBytes, 0);
}

// The high pair of an address text keeps only its two low bits.
void PutAddress(uint8_t* info, int low_index, int shift, const std::string& text) {
  uint32_t value = AddressFromText(text);
  info[low_index] = static_cast<uint8_t>(value & 0xFF);
  info[low_index + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  info[6] = static_cast<uint8_t>((info[6] & ~(3 << shift)) | (((value >> 16) & 3) << shift));
}

// Writes both counts as whole entries: a count byte that is no multiple of 8 would otherwise
// round to one entry too many or too few. A count of 32 (its last "entry" the header) keeps
// its 31 entries. The second count exists only on a 62-file disc.
void WriteCounts(Disc& disc, int drive, int first, int second) {
  auto slot_bytes = disc.Drive(drive);
  auto whole = [](int entries) {
    return static_cast<uint8_t>(std::clamp(entries, 0, kEntriesPerCatalogue) * kSlotBytes);
  };
  slot_bytes[kCountByte] = whole(first);
  if (IsWatford(disc, drive)) slot_bytes[kSecondCountByte] = whole(second);
}

// The catalogue sectors and the sectors an edit writes, put back when the edit would leave a
// catalogue that fails validation (only a disc with damaged counts gets there): refusing the
// edit keeps the side, where reading such a catalogue would replace it with a blank one.
class EditGuard {
 public:
  EditGuard(Disc& disc, int drive, size_t data_from = 0, size_t data_length = 0)
      : disc_(disc), drive_(drive), data_from_(data_from) {
    auto slot = disc.Drive(drive);
    catalogue_.assign(slot.begin(), slot.begin() + 4 * kSectorSize);
    data_.assign(slot.begin() + data_from, slot.begin() + data_from + data_length);
  }

  // True when the edit may stand; otherwise undoes it and says why.
  bool Keep(Notifier& notifier) {
    if (CatalogueIsValid(disc_, drive_)) return true;
    auto slot = disc_.Drive(drive_);
    std::copy(data_.begin(), data_.end(), slot.begin() + data_from_);
    std::copy(catalogue_.begin(), catalogue_.end(), slot.begin());
    notifier.Show("Damaged Catalogue On Drive " + std::to_string(drive_) + " - Nothing Changed");
    return false;
  }

 private:
  Disc& disc_;
  int drive_;
  size_t data_from_;
  std::vector<uint8_t> catalogue_;
  std::vector<uint8_t> data_;
};

bool HasIllegal(const std::string& text, std::string_view forbidden) {
  return std::any_of(text.begin(), text.end(), [&](char c) {
    auto code = static_cast<unsigned char>(c);
    return code < 32 || code > 127 || forbidden.find(c) != std::string_view::npos;
  });
}

// Where a new entry goes: catalogue 0 or 1 and its slot, or a refusal text.
struct Placement {
  int catalogue = 0;
  int slot = 0;
  std::string refusal;
};

Placement Place(const Disc& disc, int drive, uint32_t start) {
  const int c1 = FirstCatalogueCount(disc, drive);
  const int c2 = SecondCatalogueCount(disc, drive);
  const bool watford = IsWatford(disc, drive);
  auto start_of = [&](int catalogue, int slot) {
    return DecodeEntry(disc, drive, catalogue == 0 ? slot : c1 + slot).start;
  };
  const std::string second_full = "Second Directory Full - Please Compact Disc";
  if (watford) {
    for (int k = 0; k < c2; ++k) {
      if (start_of(1, k) < start) {
        if (c2 >= kEntriesPerCatalogue) return {1, 0, second_full};
        return {1, k, ""};
      }
    }
  }
  if (c1 < kEntriesPerCatalogue) {
    for (int k = 0; k < c1; ++k) {
      if (start_of(0, k) < start) return {0, k, ""};
    }
    return {0, c1, ""};
  }
  bool above_first = true;
  for (int k = 0; k < c1; ++k) above_first = above_first && start > start_of(0, k);
  if (watford && above_first) {
    if (c2 >= kEntriesPerCatalogue) return {1, 0, second_full};
    return {1, c2, ""};
  }
  // A hole below files of the full first catalogue: no slot keeps the order. Compaction moves
  // the free space to the top, where the file can then go.
  return {0, 0, "Directory Full - Please Compact Disc"};
}

}  // namespace

uint32_t AddressFromText(const std::string& text) {
  // Each pair counts its leading hex digits only, so "1G" reads as 1 and "GG" as 0.
  auto pair = [&](size_t at) { return at < text.size() ? ParseHex(text.substr(at, 2)) : 0u; };
  return ((pair(0) & 3) << 16) | (pair(2) << 8) | pair(4);
}

int AddFileData(Disc& disc, int drive, const NewFile& file, std::span<const uint8_t> data,
                Notifier& notifier) {
  const size_t len = data.size();
  const FreeRun* run = nullptr;
  for (const FreeRun& r : disc.gaps[drive]) {
    if (static_cast<uint64_t>(r.length) * kSectorSize >= len) {
      run = &r;
      break;
    }
  }
  if (run == nullptr) {
    notifier.Show("Not Enough Free Contiguous Space on Disc");
    return kRefused;
  }
  const uint32_t start = run->start;

  const int c1 = FirstCatalogueCount(disc, drive);
  const int c2 = SecondCatalogueCount(disc, drive);
  const bool full = IsWatford(disc, drive)
                        ? c1 >= kEntriesPerCatalogue && c2 >= kEntriesPerCatalogue
                        : c1 >= kEntriesPerCatalogue;
  if (full) {
    notifier.Show("Directory Full");
    return kRefused;
  }
  if (FindEntry(disc, drive, file.name) >= 0) {
    notifier.Show("File " + file.name + " Already Exists");
    return kRefused;
  }
  // A side file may state another length than the host file has, and the catalogue records
  // it; one that runs past the last sector would make the whole side invalid.
  const uint32_t recorded = AddressFromText(file.length);
  const uint32_t recorded_sectors = recorded == 0 ? 1 : (recorded - 1) / kSectorSize + 1;
  if (start + recorded_sectors > static_cast<uint32_t>(SectorCount(disc, drive))) {
    notifier.Show("Length Of File " + file.name + " Does Not Fit On Disc");
    return kRefused;
  }
  Placement place = Place(disc, drive, start);
  if (!place.refusal.empty()) {
    notifier.Show(place.refusal);
    return kRefused;
  }

  const size_t sectors = len == 0 ? 1 : (len - 1) / kSectorSize + 1;
  EditGuard guard(disc, drive, static_cast<size_t>(start) * kSectorSize, sectors * kSectorSize);
  auto slot_bytes = disc.Drive(drive);
  for (int k = kEntriesPerCatalogue - 2; k >= place.slot; --k) {
    CopySlot(slot_bytes, place.catalogue, k, k + 1);
  }
  WriteCounts(disc, drive, c1 + (place.catalogue == 0 ? 1 : 0),
              c2 + (place.catalogue == 1 ? 1 : 0));

  std::string padded = file.name.substr(0, 9);
  padded.resize(9, ' ');
  uint8_t* name = slot_bytes.data() + SlotOffset(place.catalogue, place.slot);
  uint8_t* info = name + kInfoOffset;
  for (int i = 0; i < 7; ++i) name[i] = static_cast<uint8_t>(padded[2 + i]);
  name[7] = static_cast<uint8_t>(static_cast<uint8_t>(padded[0]) +
                                 (file.lock.find('L') != std::string::npos ? 128 : 0));
  std::fill_n(info, kSlotBytes, 0);
  PutAddress(info, 0, 2, file.load);
  PutAddress(info, 2, 6, file.exec);
  PutAddress(info, 4, 4, file.length);
  info[7] = static_cast<uint8_t>(start & 0xFF);
  info[6] = static_cast<uint8_t>((info[6] & ~3) | ((start >> 8) & 3));

  auto dest = slot_bytes.begin() + static_cast<size_t>(start) * kSectorSize;
  std::fill_n(dest, sectors * kSectorSize, 0);
  std::copy(data.begin(), data.end(), dest);

  if (!guard.Keep(notifier)) return kRefused;
  BumpCycleNumber(disc, drive);
  ReadCatalogue(disc, drive, notifier);
  return kDone;
}

std::string HostFileRefusal(const std::string& host_path) {
  std::error_code ec;
  if (fs::is_directory(host_path, ec)) return "Cannot add " + host_path + ": it is a folder";
  std::FILE* file = std::fopen(host_path.c_str(), "rb");
  if (file == nullptr) return "Cannot add " + host_path + ": " + std::strerror(errno);
  std::fclose(file);
  return "";
}

int AddFile(Disc& disc, int drive, const std::string& host_path, Notifier& notifier) {
  std::error_code ec;
  if (IsInfPath(host_path) || fs::is_directory(host_path, ec)) return kDone;
  uintmax_t size = fs::file_size(host_path, ec);
  if (ec) {
    notifier.Show("Cannot read " + host_path + " : " + ec.message());
    return kRefused;
  }
  // Nothing larger than a whole side can fit; say so before reading it.
  if (size > static_cast<uintmax_t>(kDriveSize)) {
    notifier.Show("Not Enough Free Contiguous Space on Disc");
    return kRefused;
  }
  std::vector<uint8_t> data;
  std::string error;
  if (!ReadHostFile(host_path, &data, &error, kDriveSize + 1)) {
    notifier.Show("Cannot read " + host_path + " : " + error);
    return kRefused;
  }
  return AddFileData(disc, drive, ImportAttributes(host_path, data.size()), data, notifier);
}

int DeleteFile(Disc& disc, int drive, const std::string& name, bool allow_locked,
               Notifier& notifier) {
  int i = FindEntry(disc, drive, name);
  if (i < 0) return kDone;
  if (DecodeEntry(disc, drive, i).locked && !allow_locked) {
    notifier.Show("Cannot Delete Locked File : " + name);
    return kRefused;
  }
  const int c1 = FirstCatalogueCount(disc, drive);
  const int catalogue = i < c1 ? 0 : 1;
  const int slot = i < c1 ? i : i - c1;
  const int c2 = SecondCatalogueCount(disc, drive);
  EditGuard guard(disc, drive);
  auto slot_bytes = disc.Drive(drive);
  // A damaged count could name slot 31, which is no entry slot: nothing to shift then.
  for (int k = slot; k < kEntriesPerCatalogue - 1; ++k) CopySlot(slot_bytes, catalogue, k + 1, k);
  if (slot < kEntriesPerCatalogue) ClearSlot(slot_bytes, catalogue, kEntriesPerCatalogue - 1);
  WriteCounts(disc, drive, catalogue == 0 ? std::max(c1 - 1, 0) : c1,
              catalogue == 1 ? std::max(c2 - 1, 0) : c2);
  if (!guard.Keep(notifier)) return kRefused;
  BumpCycleNumber(disc, drive);
  ReadCatalogue(disc, drive, notifier);
  return kDone;
}

int RenameFile(Disc& disc, int drive, std::string& new_name, const std::string& old_name,
               bool allow_locked, Notifier& notifier) {
  int i = FindEntry(disc, drive, old_name);
  if (i < 0) return kRefused;
  if (DecodeEntry(disc, drive, i).locked && !allow_locked) {
    notifier.Show("Cannot Rename Locked File : " + old_name);
    return kRefused;
  }
  std::string typed = TrimSpaces(new_name);
  // A drive in front may name the file's own drive; a rename moves no file to another.
  if (!typed.empty() && typed[0] == ':') {
    std::string error;
    const std::optional<TypedName> parsed = ParseTypedName(typed, &error);
    if (!parsed) {
      notifier.Show(error);
      return kRefused;
    }
    if (parsed->side != drive) {
      notifier.Show("File " + typed + " Names Another Drive");
      return kRefused;
    }
    typed.erase(0, 3);
  }
  new_name = typed.substr(0, 9);
  if (new_name.find('.') == std::string::npos) new_name = "$." + new_name.substr(0, 7);
  if (FindEntry(disc, drive, new_name) >= 0) {
    notifier.Show(new_name + " Already Exists");
    return kRefused;
  }
  if (HasIllegal(new_name, " -:*#&@^")) {
    notifier.Show("File " + new_name + " Contains Illegal Characters");
    return kRefused;
  }
  if (new_name.size() < 2 || new_name[1] != '.') {
    notifier.Show("File " + new_name + " Does Not Contain A Valid Directory Name");
    return kRefused;
  }
  std::string padded = new_name;
  padded.resize(9, ' ');
  uint8_t* name = disc.Drive(drive).data() + EntryOffset(disc, drive, i);
  name[7] = static_cast<uint8_t>((name[7] & 0x80) | static_cast<uint8_t>(padded[0]));
  for (int k = 0; k < 7; ++k) name[k] = static_cast<uint8_t>(padded[2 + k]);
  BumpCycleNumber(disc, drive);
  return kDone;
}

namespace {
void SetLock(Disc& disc, int drive, const std::string& name, bool locked) {
  int i = FindEntry(disc, drive, name);
  if (i < 0) return;
  uint8_t& b = disc.Drive(drive)[EntryOffset(disc, drive, i) + 7];
  b = locked ? (b | 0x80) : (b & 0x7F);
  BumpCycleNumber(disc, drive);
}
}  // namespace

void LockFile(Disc& disc, int drive, const std::string& name) { SetLock(disc, drive, name, true); }

void UnlockFile(Disc& disc, int drive, const std::string& name) {
  SetLock(disc, drive, name, false);
}

void SetAddresses(Disc& disc, int drive, const std::string& name, const std::string& load_text,
                  const std::string& exec_text) {
  int i = FindEntry(disc, drive, name);
  if (i < 0) return;
  uint8_t* info = disc.Drive(drive).data() + EntryOffset(disc, drive, i) + kInfoOffset;
  PutAddress(info, 2, 6, exec_text);
  PutAddress(info, 0, 2, load_text);
  BumpCycleNumber(disc, drive);
}

bool SetTitle(Disc& disc, int drive, const std::string& title, Notifier& notifier) {
  std::string trimmed = TrimSpaces(title);
  if (HasIllegal(trimmed, "-.:*#$&@^")) {
    notifier.Show("Title " + trimmed + " Contains Illegal Characters");
    return false;
  }
  trimmed.resize(kTitleLength, '\0');
  auto slot = disc.Drive(drive);
  for (int k = 0; k < kTitleLength; ++k) slot[TitleOffset(k)] = static_cast<uint8_t>(trimmed[k]);
  BumpCycleNumber(disc, drive);
  return true;
}

void SetBootOption(Disc& disc, int drive, int option) {
  uint8_t& b = disc.Drive(drive)[kBootByte];
  b = static_cast<uint8_t>((b & 0xCF) | ((option & 3) << 4));
}

std::optional<std::string> CheckAddressTexts(std::string& load, std::string& exec) {
  uint32_t load_value = 0;
  uint32_t exec_value = 0;
  const AddressProblem load_problem = ParseAddress(load, &load_value);
  const AddressProblem exec_problem = ParseAddress(exec, &exec_value);
  // Each kind of problem is told for the load address before the exec address.
  for (AddressProblem kind : {AddressProblem::kWrongLength, AddressProblem::kIllegalCharacters,
                              AddressProblem::kTooLarge}) {
    for (bool is_load : {true, false}) {
      if ((is_load ? load_problem : exec_problem) != kind) continue;
      const std::string what = is_load ? "Load Address" : "Exec Address";
      switch (kind) {
        case AddressProblem::kWrongLength:
          return what + " Is Wrong Length";
        case AddressProblem::kIllegalCharacters:
          return what + " Contains Illegal Characters";
        default:
          return what + " " + TrimSpaces(is_load ? load : exec) + " Is Over 18 Bits";
      }
    }
  }
  load = LoadText(load_value);
  exec = ExecText(exec_value);
  return std::nullopt;
}

}  // namespace sectorium
