// MMB archives: a "FILE.mmb:N" text, an archive whose table and one slot come from the input
// (a short file: the slot may be truncated), the table read, the slot opened and listed, and,
// where its status allows, saved back in place touching only that slot and its entry.
#include <climits>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/image_file.h"
#include "core/image_source.h"
#include "core/mmb.h"
#include "fuzz/fuzz_support.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace {

bool IsZero(const uint8_t* bytes, size_t n) {
  static const std::vector<uint8_t> zeros(kMmbSlotSize, 0);
  for (size_t done = 0; done < n; done += zeros.size()) {
    if (std::memcmp(bytes + done, zeros.data(), std::min(zeros.size(), n - done)) != 0)
      return false;
  }
  return true;
}

void CheckParse(const std::string& text) {
  const ImageSource source = ImageSource::Parse(text);
  if (!source.IsSlot()) {
    FUZZ_CHECK(source.path == text);
    return;
  }
  FUZZ_CHECK(IsMmbName(source.path));
  FUZZ_CHECK(source.slot >= 0 && source.slot <= INT_MAX);
  FUZZ_CHECK(text.compare(0, source.path.size() + 1, source.path + ":") == 0);
  // Its own text names the same disc.
  const ImageSource again = ImageSource::Parse(source.Text());
  FUZZ_CHECK(again.path == source.path && again.slot == source.slot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  CheckParse(input.ConsumeRandomLengthString(48));

  // The table as a new archive has it, with the input's bytes over its start.
  std::vector<uint8_t> table(kMmbTableSize, 0);
  for (int i = 0; i < kMmbDiscsPerGroup; ++i) {
    table[kMmbEntrySize * (i + 1) + kMmbStatusOffset] = kMmbUnformatted;
  }
  const std::vector<uint8_t> head =
      input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange(0, 160));
  std::copy(head.begin(), head.end(), table.begin());
  const int number = input.ConsumeIntegralInRange(0, 2);
  const bool whole_slot = input.ConsumeBool();
  const std::vector<uint8_t> slot_bytes = input.ConsumeRemainingBytes<uint8_t>();

  // The file ends inside disc `number`'s slot, or after it when the slot is whole. The zeros
  // before the slot (up to two slots of them) are holes, and the bytes before any save are
  // those three parts: nothing is copied or read back to know them.
  const std::string path = ScratchPath("fuzz.mmb");
  const size_t slot_at = MmbSlotOffset(number);
  const size_t end = slot_at + (whole_slot ? kMmbSlotSize : slot_bytes.size());
  const std::span<const uint8_t> slot_given =
      std::span<const uint8_t>(slot_bytes)
          .first(std::min<size_t>(slot_bytes.size(), end - slot_at));
  const PlacedBytes parts[] = {{0, table}, {slot_at, slot_given}};
  WriteSparseFile(path, end, parts);
  // Whether bytes [from, to) of `file` are those the archive held before the save.
  auto as_before = [&](const std::vector<uint8_t>& file, size_t from, size_t to) {
    to = std::min(to, end);
    if (from >= to) return true;
    if (file.size() < to) return false;
    size_t at = from;
    for (const PlacedBytes& part : parts) {
      const size_t part_end = part.offset + part.bytes.size();
      if (part_end <= at || part.offset >= to) continue;
      // Zeros up to the part, then the part's own bytes.
      if (part.offset > at) {
        if (!IsZero(file.data() + at, part.offset - at)) return false;
        at = part.offset;
      }
      const size_t n = std::min(part_end, to) - at;
      // An empty part may have no storage at all: memcmp must not see its null pointer.
      if (n > 0 && std::memcmp(file.data() + at, part.bytes.data() + (at - part.offset), n) != 0) {
        return false;
      }
      at += n;
    }
    return IsZero(file.data() + at, to - at);
  };

  // A table the format does not define, or a file without room for one whole disc, is no
  // archive: every read and write refuses it and the file stays as it was.
  bool sound = end >= static_cast<size_t>(kMmbTableSize) + kMmbSlotSize;
  for (int i = 0; i < kMmbDiscsPerGroup; ++i) {
    sound = sound && StateOf(table[kMmbEntrySize * (i + 1) + kMmbStatusOffset]) !=
                         MmbState::kUnknown;
  }
  for (int d = 0; d < kMmbBootDrives; ++d) {
    sound = sound && (table[d] | (table[4 + d] << 8)) < kMmbDiscsPerGroup;
  }
  std::string error;
  MmbTable read;
  if (!sound) {
    FUZZ_CHECK(!ReadMmbTable(path, &read, &error));
    FUZZ_CHECK(error.rfind("Not an MMB archive: ", 0) == 0);
    MmbEntry none;
    FUZZ_CHECK(!ReadMmbEntry(path, number, &none, &error));
    const ImageSource source{path, number};
    Disc& disc = SharedDisc(0);
    RecordingNotifier notifier;
    FUZZ_CHECK(LoadImageFrom(disc, source, false, notifier, &error).sides == 0);
    FUZZ_CHECK(!SaveImageTo(disc, 0, source, false, &error));
    static std::vector<uint8_t> after;
    FUZZ_CHECK(ReadFileInto(path, after, end));
    FUZZ_CHECK(after.size() == end && as_before(after, 0, end));
    return 0;
  }
  FUZZ_CHECK(ReadMmbTable(path, &read, &error));
  FUZZ_CHECK(read.groups == 1 && read.DiscCount() == kMmbDiscsPerGroup);
  FUZZ_CHECK(read.file_size == end);
  for (int d = 0; d < kMmbBootDrives; ++d) {
    FUZZ_CHECK(read.boot[d] == (table[d] | (table[4 + d] << 8)));
  }
  for (int i = 0; i < read.DiscCount(); ++i) {
    const MmbEntry& e = read.entries[i];
    FUZZ_CHECK(e.number == i);
    FUZZ_CHECK(e.title.size() <= static_cast<size_t>(kMmbTitleLength));
    FUZZ_CHECK(e.title.find('\0') == std::string::npos);
    FUZZ_CHECK(e.present <= static_cast<uint32_t>(kMmbSlotSize));
    const uint64_t at = MmbSlotOffset(i);
    FUZZ_CHECK(e.present == (at >= end ? 0 : std::min<uint64_t>(end - at, kMmbSlotSize)));
  }
  const MmbEntry& entry = read.entries[number];
  MmbEntry single;
  FUZZ_CHECK(ReadMmbEntry(path, number, &single, &error));
  FUZZ_CHECK(single.title == entry.title && single.status == entry.status &&
             single.present == entry.present);

  const ImageSource source = ImageSource::Parse(path + ":" + std::to_string(number));
  FUZZ_CHECK(source.slot == number);
  Disc& disc = SharedDisc(0);
  RecordingNotifier notifier;
  OpenedImage opened = LoadImageFrom(disc, source, false, notifier, &error);
  Disc& listing = SharedDisc(1);
  RecordingNotifier listing_notifier;
  OpenedImage listed = LoadCataloguesFrom(listing, source, false, listing_notifier, &error);
  FUZZ_CHECK(listed.sides == opened.sides);
  if (entry.Free()) {
    FUZZ_CHECK(opened.sides == 0 && !error.empty());
    return 0;
  }
  FUZZ_CHECK(opened.sides == 1);
  FUZZ_CHECK(opened.read_only == entry.Protected());
  CheckCatalogueSound(disc, 0);
  FUZZ_CHECK(ViewOf(listing, 0) == ViewOf(disc, 0));
  FUZZ_CHECK(listing_notifier.messages == notifier.messages);

  const bool saved = SaveImageTo(disc, 0, source, false, &error);
  FUZZ_CHECK(saved == !entry.Protected());
  // Kept between runs: up to 600 KB a run.
  static std::vector<uint8_t> after;
  FUZZ_CHECK(ReadFileInto(path, after, std::max<size_t>(end, slot_at + kMmbSlotSize)));
  if (!saved) {
    FUZZ_CHECK(after.size() == end && as_before(after, 0, end));
    return 0;
  }
  // Only the slot and its entry changed; the file now holds the whole slot.
  const size_t entry_at = MmbEntryOffset(number);
  FUZZ_CHECK(after.size() == std::max<size_t>(end, slot_at + kMmbSlotSize));
  FUZZ_CHECK(as_before(after, 0, entry_at));
  FUZZ_CHECK(as_before(after, entry_at + kMmbEntrySize, slot_at));
  FUZZ_CHECK(as_before(after, slot_at + kMmbSlotSize, end));
  // The three unused bytes of the entry keep theirs.
  FUZZ_CHECK(as_before(after, entry_at + kMmbTitleLength, entry_at + kMmbStatusOffset));
  MmbEntry written;
  FUZZ_CHECK(ReadMmbEntry(path, number, &written, &error));
  FUZZ_CHECK(written.status == kMmbReadWrite || written.status == entry.status);
  FUZZ_CHECK(!written.Free() && !written.Protected());

  Disc& again = SharedDisc(2);
  RecordingNotifier again_notifier;
  OpenedImage reopened = LoadImageFrom(again, source, false, again_notifier, &error);
  FUZZ_CHECK(reopened.sides == 1);
  FUZZ_CHECK(again_notifier.messages.empty());
  FUZZ_CHECK(ViewOf(again, 0) == ViewOf(disc, 0));
  FUZZ_CHECK(written.title == GetTitle(disc, 0));
  return 0;
}
