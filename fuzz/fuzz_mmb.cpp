// MMB archives: a "FILE.mmb:N" text, an archive whose table and one slot come from the input
// (a short file: the slot may be truncated), the table read, the slot opened and listed, and,
// where its status allows, saved back in place touching only that slot and its entry.
#include <climits>
#include <string>
#include <vector>

#include "core/image_file.h"
#include "core/image_source.h"
#include "core/mmb.h"
#include "fuzz/fuzz_support.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace {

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

  // The file ends inside disc `number`'s slot, or after it when the slot is whole.
  const std::string path = ScratchPath("fuzz.mmb");
  {
    std::vector<uint8_t> file = table;
    const size_t slot_at = MmbSlotOffset(number);
    const size_t end = slot_at + (whole_slot ? kMmbSlotSize : slot_bytes.size());
    file.resize(end, 0);
    std::copy(slot_bytes.begin(), slot_bytes.end(), file.begin() + slot_at);
    WriteWholeFile(path, file);
  }
  const std::vector<uint8_t> before = ReadWholeFile(path);

  std::string error;
  MmbTable read;
  FUZZ_CHECK(ReadMmbTable(path, &read, &error));
  FUZZ_CHECK(read.groups == 1 && read.DiscCount() == kMmbDiscsPerGroup);
  FUZZ_CHECK(read.file_size == before.size());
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
    FUZZ_CHECK(e.present ==
               (at >= before.size() ? 0 : std::min<uint64_t>(before.size() - at, kMmbSlotSize)));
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
  const std::vector<uint8_t> after = ReadWholeFile(path);
  if (!saved) {
    FUZZ_CHECK(after == before);
    return 0;
  }
  // Only the slot and its entry changed; the file now holds the whole slot.
  const size_t entry_at = MmbEntryOffset(number);
  const size_t slot_at = MmbSlotOffset(number);
  FUZZ_CHECK(after.size() == std::max<size_t>(before.size(), slot_at + kMmbSlotSize));
  for (size_t i = 0; i < slot_at; ++i) {
    if (i >= entry_at && i < entry_at + kMmbEntrySize) continue;
    FUZZ_CHECK(after[i] == before[i]);
  }
  for (size_t i = slot_at + kMmbSlotSize; i < before.size(); ++i) FUZZ_CHECK(after[i] == before[i]);
  // The three unused bytes of the entry keep theirs.
  for (size_t i = entry_at + kMmbTitleLength; i < entry_at + kMmbStatusOffset; ++i) {
    FUZZ_CHECK(after[i] == before[i]);
  }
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
