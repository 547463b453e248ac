#include "viewers/catalogue_listings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "core/catalogue.h"
#include "core/text.h"

namespace sectorium::viewers {

namespace {

// The catalogue's own limit; a damaged count may claim more.
constexpr int kMaxListed = 62;

constexpr std::array<std::string_view, 4> kBootWords = {"Off ", "Load", "Run ", "Exec"};

struct ListedEntry {
  std::string text;  // what is shown and sorted
  bool locked = false;
};

std::string Fit(const std::string& text, size_t width) {
  if (text.size() >= width) return text.substr(0, width);
  return text + std::string(width - text.size(), ' ');
}

// Reads entries in catalogue order until the count runs out or a name starts with NUL (or
// with CR, which leaves no name at all). `make_text` turns (directory, name, index) into the
// entry's display text.
template <typename MakeText>
std::vector<ListedEntry> ReadEntries(const Disc& disc, int drive, MakeText make_text) {
  std::vector<ListedEntry> entries;
  auto slot = disc.Drive(drive);
  int count = std::min(FileCount(disc, drive), kMaxListed);
  for (int i = 0; i < count; ++i) {
    int offset = EntryOffset(disc, drive, i);
    std::string name;
    for (int k = 0; k < 7; ++k) {
      char c = static_cast<char>(slot[offset + k] & 0x7F);
      if (c == 13) break;
      name.push_back(c);
    }
    if (name.empty() || name[0] == 0) break;
    char directory = static_cast<char>(slot[offset + 7] & 0x7F);
    bool locked = (slot[offset + 7] & 0x80) != 0;
    entries.push_back({make_text(directory, TrimSpaces(name), i), locked});
  }
  return entries;
}

// The listing's own exchange sort, so that names equal but for case keep its order.
void SortEntries(std::vector<ListedEntry>& entries) {
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    for (size_t j = i + 1; j < entries.size(); ++j) {
      if (UpperCase(entries[j].text) < UpperCase(entries[i].text)) std::swap(entries[i], entries[j]);
    }
  }
}

}  // namespace

void ShowHeader(const Disc& disc, int drive, ViewSink& sink) {
  std::string d = std::to_string(drive);
  int cycle = CycleNumber(disc, drive) % 100;
  sink.ShowData(GetTitle(disc, drive) + " (" + std::to_string(cycle) + ") FM\r");
  int option = BootOption(disc, drive) & 3;
  sink.ShowData("Drive " + d + "             Option " + std::to_string(option) + " (" +
                std::string(kBootWords[option]) + ")\r");
  sink.ShowData(Fit("Dir. :" + d + ".$", 19) + " Lib. :" + d + ".$\r\r");
}

void ShowCat(const Disc& disc, int drive, ViewSink& sink) {
  sink.SetCaption("*CAT");
  ShowHeader(disc, drive, sink);
  auto entries = ReadEntries(disc, drive, [](char directory, const std::string& name, int) {
    return directory == '$' ? "  " + name : std::string(1, directory) + "." + name;
  });
  SortEntries(entries);

  int on_line = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    // One empty line between the "$" files, which sort first, and the rest.
    if (i > 0 && entries[i - 1].text[0] == ' ' && entries[i].text[0] != ' ') {
      if (on_line == 1) sink.ShowData("\r");
      sink.ShowData("\r");
      on_line = 0;
    }
    sink.ShowData("  " + Fit(entries[i].text, 9) + "  " + LockText(entries[i].locked) + "      ");
    if (++on_line == 2) {
      sink.ShowData("\r");
      on_line = 0;
    }
  }
  if (on_line == 1 || entries.empty()) sink.ShowData("\r");
  sink.ShowData("\r");
  FinishRendering(sink);
}

void ShowEx(const Disc& disc, int drive, ViewSink& sink) {
  sink.SetCaption("*EX");
  auto entries =
      ReadEntries(disc, drive, [&disc, drive](char directory, const std::string& name, int i) {
        FileRow row = MakeRow(DecodeEntry(disc, drive, i));
        return Fit(std::string(1, directory) + "." + name, 9) + "  " + row.attr + "  " + row.load +
               "  " + row.exec + "  " + row.size + "  " + row.sector;
      });
  SortEntries(entries);
  for (const ListedEntry& entry : entries) sink.ShowData(entry.text + "\r");
  FinishRendering(sink);
}

void ShowMap(const Disc& disc, int drive, ViewSink& sink) {
  sink.SetCaption("Free Disc Space Map");
  sink.SetFileName("FreeSpace");
  // A copy: the table may be rebuilt by a command that runs while ShowData lets events in.
  const std::vector<FreeRun> gaps = disc.gaps[drive];
  sink.ShowData("Address : Length\r");
  for (const FreeRun& run : gaps) {
    sink.ShowData(Hex(run.start, 6) + "  : " + Hex(run.length, 6) + "\r");
  }
  FinishRendering(sink);
}

}  // namespace sectorium::viewers
