// Writes the seed corpora of the fuzz targets into a folder (fuzz/corpus/ in the repo), made
// with the program's own operations: formatted discs with files added, BASIC programs,
// teletext pages, 6502 code, .INF lines, packets of every kind. Each seed is laid out as its
// target reads it through FuzzedDataProvider: bytes and strings from the front, numbers from
// the back.
//   make_seeds FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/file_ops.h"
#include "core/host_files.h"
#include "core/image_file.h"
#include "core/mmb.h"
#include "serial/packet.h"

using namespace sectorium;
namespace fs = std::filesystem;

namespace {

class Seed {
 public:
  // ConsumeIntegralInRange(min, max) reading `value`.
  Seed& Int(uint64_t min, uint64_t max, uint64_t value) {
    const uint64_t range = max - min;
    std::vector<uint8_t> bytes;
    uint64_t v = value - min;
    for (int offset = 0; offset < 64 && (range >> offset) > 0; offset += 8) {
      bytes.push_back(static_cast<uint8_t>(v & 0xFF));
      v >>= 8;
    }
    // The first byte taken (the last of the input) is the most significant.
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) back_.push_back(*it);
    return *this;
  }
  Seed& Bool(bool value) { return Int(0, 255, value ? 1 : 0); }
  Seed& Byte(uint8_t value) { return Int(0, 255, value); }
  Seed& U16(uint16_t value) { return Int(0, 65535, value); }
  Seed& U32(uint32_t value) { return Int(0, 0xFFFFFFFF, value); }
  // ConsumeBytes: exactly these.
  Seed& Bytes(const std::vector<uint8_t>& bytes) {
    front_.insert(front_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // ConsumeRandomLengthString: backslashes doubled, ended by "\ ".
  Seed& String(const std::string& text) {
    for (char c : text) {
      front_.push_back(static_cast<uint8_t>(c));
      if (c == '\\') front_.push_back('\\');
    }
    front_.push_back('\\');
    front_.push_back(' ');
    return *this;
  }
  std::vector<uint8_t> Data() const {
    std::vector<uint8_t> data = front_;
    data.insert(data.end(), back_.rbegin(), back_.rend());
    return data;
  }

 private:
  std::vector<uint8_t> front_;
  std::vector<uint8_t> back_;
};

std::string folder;

void Write(const std::string& target, const std::string& name, const std::vector<uint8_t>& data) {
  const fs::path dir = fs::path(folder) / target;
  fs::create_directories(dir);
  std::FILE* file = std::fopen((dir / name).c_str(), "wb");
  if (file == nullptr || std::fwrite(data.data(), 1, data.size(), file) != data.size()) {
    std::perror(name.c_str());
    std::exit(1);
  }
  std::fclose(file);
}

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

// A tokenised BBC BASIC program: each line CR, number high and low, length, then its bytes.
std::vector<uint8_t> BasicProgram() {
  struct Line {
    int number;
    std::vector<uint8_t> body;
  };
  const std::vector<Line> lines = {
      {10, {0xF4, ' ', 'D', 'e', 'm', 'o'}},                            // REM Demo
      {20, {0xEB, '7'}},                                                // MODE 7
      {30, {0xE3, ' ', 'I', '%', '=', '1', ' ', 0xB8, ' ', '1', '0'}},  // FOR I%=1 TO 10
      {40, {0xF1, ' ', '"', 'H', 'E', 'L', 'L', 'O', ' ', 0xF1, '"', ';', 'I', '%'}},
      {50, {0xED}},                               // NEXT
      {60, {0xE5, ' ', 0x8D, 0x54, 0x4A, 0x40}},  // GOTO 10
      {70, {0xE0}},                               // END
  };
  std::vector<uint8_t> bytes;
  for (const Line& line : lines) {
    bytes.push_back(13);
    bytes.push_back(static_cast<uint8_t>(line.number >> 8));
    bytes.push_back(static_cast<uint8_t>(line.number & 0xFF));
    bytes.push_back(static_cast<uint8_t>(line.body.size() + 4));
    bytes.insert(bytes.end(), line.body.begin(), line.body.end());
  }
  bytes.push_back(13);
  bytes.push_back(0xFF);
  return bytes;
}

// Machine code as a *RUN file holds it: print a message through OSWRCH, then return.
std::vector<uint8_t> MachineCode() {
  return {0xA2, 0x00, 0xBD, 0x10, 0x19, 0xF0, 0x06, 0x20, 0xEE, 0xFF, 0xE8,
          0xD0, 0xF5, 0x60, 0x4C, 0xE7, 0xFF, 0x6C, 0x02, 0x02, 0x91, 0x70,
          0x1B, 0xFF, 0x00, 'H',  'i',  0x0D, 0x00, 0x20, 0xF4, 0xFF, 0x40};
}

// A Mode 7 page: header, coloured text, mosaic graphics with hold, double height, flashing.
std::vector<uint8_t> TeletextPage() {
  std::vector<uint8_t> page(1000, ' ');
  auto row = [&](int r, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), page.begin() + r * 40);
  };
  row(0, Text("\x81Sectorium\x83"
              "CEEFAX 100"));
  row(2, {0x8D, 0x82, 'D', 'o', 'u', 'b', 'l', 'e'});
  row(3, {0x8D, 0x82, 'D', 'o', 'u', 'b', 'l', 'e'});
  row(5, {0x94, 0x9D, 0x93, 0x7F, 0x6F, 0x9E, 0x35, 0x9A, 0x7F, 0x9F, 0x2C});
  row(7, {0x88, 0x81, 'F', 'l', 'a', 's', 'h', 0x89, 's', 't', 'e', 'a', 'd', 'y'});
  row(9, {0x98, 'h', 'i', 'd', 'd', 'e', 'n', 0x9C, 'b', 'l', 'a', 'c', 'k'});
  return page;
}

// A WordWise document: embedded commands between codes 2 and 7, soft breaks, tabs.
std::vector<uint8_t> WordwiseDocument() {
  std::string text =
      "\x02LL60\x07\x02PL40\x07\x02TS3\x07\x02"
      "BS3\x07\x02"
      "DH\x07Header\r"
      "\x02"
      "CE\x07"
      "Centred title\r"
      "\x02JO\x07Justified text that runs on long enough to wrap at the line length set "
      "above, more than once, with \x02US\x07underlined\x02UE\x07 words.\r"
      "\xDD"
      "Tabbed\xDD"
      "columns\r\x02PN5\x07\x02"
      "EP\x07New page\r\x02"
      "BP\x07\x81";
  return Text(text);
}

void Add(Disc& disc, int drive, const std::string& name, const std::vector<uint8_t>& data,
         const std::string& load, bool locked = false) {
  RecordingNotifier quiet;
  NewFile file;
  file.name = name;
  file.load = load;
  file.exec = load;
  file.length = Hex(static_cast<uint32_t>(data.size()), 6);
  file.lock = locked ? "L" : " ";
  AddFileData(disc, drive, file, data, quiet);
}

// A disc as a user leaves it: a title, a boot option, a few files of every kind.
void MakeDisc(Disc& disc, int drive, bool watford, int tracks) {
  RecordingNotifier quiet;
  FormatDrive(disc, drive, tracks, watford, quiet);
  SetTitle(disc, drive, watford ? "WATFORD" : "GAMES", quiet);
  SetBootOption(disc, drive, 3);
  Add(disc, drive, "$.!BOOT", Text("*RUN CODE\r"), "000000");
  Add(disc, drive, "$.PROG", BasicProgram(), "FF1900");
  Add(disc, drive, "$.CODE", MachineCode(), "001900", true);
  Add(disc, drive, "T.PAGE", TeletextPage(), "007C00");
  Add(disc, drive, "W.DOC", WordwiseDocument(), "FFFFFF");
  if (watford) {
    for (int i = 0; i < 33; ++i)
      Add(disc, drive, "F.FILE" + std::to_string(i), {uint8_t(i)}, "001900");
  }
}

std::vector<uint8_t> First(const Disc& disc, int drive, size_t n) {
  auto slot = disc.Drive(drive);
  return std::vector<uint8_t>(slot.begin(), slot.begin() + n);
}

void ImageSeeds(Disc& disc) {
  for (bool watford : {false, true}) {
    MakeDisc(disc, 0, watford, 80);
    MakeDisc(disc, 1, false, 40);
    const std::string tag = watford ? "watford" : "standard";
    // .ssd and .img: the catalogue and the first files.
    Write("fuzz_image", tag + "_ssd", Seed().Int(0, 3, 0).Bytes(First(disc, 0, 3000)).Data());
    Write("fuzz_image", tag + "_img", Seed().Int(0, 3, 1).Bytes(First(disc, 0, 1024)).Data());
    // .dsd: half the description for each side.
    std::vector<uint8_t> both = First(disc, 0, 1500);
    std::vector<uint8_t> side1 = First(disc, 1, 1500);
    both.insert(both.end(), side1.begin(), side1.end());
    Write("fuzz_image", tag + "_dsd", Seed().Int(0, 3, 2).Bytes(both).Data());
    Write("fuzz_image", tag + "_dsd_interleaved", Seed().Int(0, 3, 3).Bytes(both).Data());

    // An archive whose disc 1 holds this disc.
    std::vector<uint8_t> head(64, 0);
    const char* titles[] = {"BLANK", "GAMES", "LOCKED"};
    const uint8_t statuses[] = {kMmbUnformatted, kMmbReadWrite, kMmbReadOnly};
    for (int d = 0; d < 3; ++d) {
      for (size_t k = 0; titles[d][k]; ++k) head[16 * (d + 1) + k] = titles[d][k];
      head[16 * (d + 1) + kMmbStatusOffset] = statuses[d];
    }
    head[0] = 1;
    for (int number : {1, 2}) {
      Write("fuzz_mmb", tag + "_slot" + std::to_string(number),
            Seed()
                .String("BEEB.MMB:" + std::to_string(number))
                .Int(0, 160, head.size())
                .Bytes(head)
                .Int(0, 2, number)
                .Bool(number == 1)
                .Bytes(First(disc, 0, 1200))
                .Data());
    }

    // File operations: the same side, then add, rename, delete, lock, compact, split.
    Seed ops;
    ops.Int(0, 1, 0).Bool(false).Bool(watford).Bytes(First(disc, 0, watford ? 1024 : 512));
    ops.Int(0, 8, 0)
        .String("$.NEW")
        .Int(0, 3000, 20)
        .Bytes(std::vector<uint8_t>(20, 'x'))
        .String("001900")
        .String("008023")
        .Bool(true)
        .Bool(false);
    ops.Int(0, 8, 2).Bool(true).Int(0, FileCount(disc, 0) - 1, 1).String("B.RENAMED").Bool(false);
    ops.Int(0, 8, 1).Bool(true).Int(0, FileCount(disc, 0) - 1, 2).Bool(true);
    ops.Int(0, 8, 3).Bool(false).String("$.PROG").Bool(true);
    ops.Int(0, 8, 7);
    ops.Int(0, 8, 8).Bool(true);
    Write("fuzz_file_ops", tag + "_ops", ops.Data());
  }
  Seed title;
  title.Int(0, 1, 1).Bool(true).Bool(false).Bytes(First(disc, 1, 512));
  title.Int(0, 8, 5).String("New Title").Int(0, 8, 6).Int(INT32_MIN, INT32_MAX, 2);
  title.Int(0, 8, 4).Bool(false).String("$.!BOOT").String("1900").String("801F");
  Write("fuzz_file_ops", "forty_track_title", title.Data());

  // Export: names that map alike.
  RecordingNotifier quiet;
  FormatDrive(disc, 0, 80, false, quiet);
  for (const char* name : {"$.A/B", "$.A_B", "$.a/b", "$.A_B.INF", "$..", "A.B", "$./"}) {
    Add(disc, 0, name, Text(name), "001900");
  }
  Write("fuzz_export", "colliding_names",
        Seed().Bool(false).Bool(false).Bytes(First(disc, 0, 512)).Data());
  Seed names;
  for (const char* name : {"$.A/B", "$.A_B", "$.a_b", "$.A_B.INF", "..", ".", "", "$.A\x01",
                           "../../etc", "$.X", "$.X.INF"}) {
    names.String(name).Bool(true);
  }
  Write("fuzz_host_names", "colliding_names", names.Data());
}

// A renderer's file: drive, start sector, load address, length as given, the bytes.
Seed RenderSeed(const std::vector<uint8_t>& bytes, uint16_t load, Seed seed = Seed()) {
  const uint32_t start = 2;
  seed.Int(0, 1, 0).Bool(false).Int(0, 8, start).U16(load).Bool(true).Int(0, 0x3FFFF, bytes.size());
  seed.Bytes(bytes);
  return seed;
}

void RenderSeeds() {
  Write("fuzz_basic", "program", RenderSeed(BasicProgram(), 0x1900, Seed().Bool(true)).Data());
  Write("fuzz_text_hex", "basic", RenderSeed(BasicProgram(), 0x1900).Data());
  Write("fuzz_text_hex", "text", RenderSeed(Text("*RUN CODE\r\nLine two\n\rEnd"), 0).Data());
  Write("fuzz_disassembly", "code", RenderSeed(MachineCode(), 0x1900).Data());
  Write("fuzz_teletext", "page", RenderSeed(TeletextPage(), 0x7C00).Data());
  std::vector<uint8_t> whole_page = TeletextPage();
  whole_page.resize(960);
  Write("fuzz_teletext", "page_960", RenderSeed(whole_page, 0x7C00).Data());
  // WordWise: "is a document" leads.
  Write("fuzz_wordwise", "document",
        RenderSeed(WordwiseDocument(), 0xFFFF, Seed().Int(0, 15, 1)).Data());
  // Screens: a striped picture in each mode with a palette.
  for (int mode : {0, 1, 2, 4, 5}) {
    std::vector<uint8_t> screen(2560);
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i * 37 + mode);
    Seed s;
    s.Int(-1 + 1, 8 + 1, mode + 1)
        .Bool(mode == 2)
        .Int(0, 17, 2)
        .Int(0, 11, 2 + 4)
        .Int(0, 11, 2 + 1);
    s.Bool(false);
    s.Int(0, 1, 0).Bool(false).Int(0, 8, 0).U16(0x3000).Bool(true).Int(0, 0x3FFFF, screen.size());
    s.Bytes(screen).Bool(true);
    Write("fuzz_screen", "mode" + std::to_string(mode), s.Data());
  }
}

void InfSeeds() {
  const std::vector<std::string> lines = {
      FormatInfLine({"$.!BOOT", "L", "000000", "FFFFFF", "00000A", "002"}),
      FormatInfLine({"W.DOC", " ", "FFFFFF", "FFFFFF", "000123", "010"}),
      "$.ELITE   FF1900 FF8023 004A00 L",
      "$.GAME      00001900 00008023 00004A00 Locked",
      "\"$.MY FILE\" 1900 8023 4A00 L CRC=1234",
      "$.PROG ffff1900 ffff8023 00000400 08 CRC32=deadbeef",
      "A.B 0 0",
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    Write("fuzz_inf", "line" + std::to_string(i), Seed().Int(0, 2, 0).Bytes(Text(lines[i])).Data());
  }
}

void SerialSeeds() {
  serial::TrackImage blank{};
  serial::TrackImage escapes;
  escapes.fill(27);
  serial::TrackImage mixed{};
  for (size_t i = 0; i < mixed.size(); ++i)
    mixed[i] = static_cast<uint8_t>(i < 256 ? i : (i / 300) * 27);
  int n = 0;
  for (const serial::TrackImage* track : {&blank, &escapes, &mixed}) {
    std::vector<uint8_t> packet = serial::EncodePacket(*track);
    packet.resize(std::min<size_t>(packet.size(), 4000));
    Write("fuzz_packet", "packet" + std::to_string(n++), Seed().Bool(true).Bytes(packet).Data());
  }
  Write("fuzz_packet", "runs",
        Seed()
            .Bool(false)
            .Byte(0xE5)
            .Int(1, 300, 256)
            .Byte(27)
            .Int(1, 300, 3)
            .Byte(0)
            .Int(1, 300, 300)
            .Int(0, 10000, 5)
            .Int(1, 255, 0x40)
            .Data());

  Write("fuzz_reply", "ack", Seed().Int(0, 3, 1).Bytes(Text("\r")).Data());
  Write("fuzz_reply", "ack_lf", Seed().Int(0, 3, 1).Bytes(Text("\n\r")).Data());
  Write("fuzz_reply", "error", Seed().Int(0, 3, 2).Bytes(Text("\r")).Data());
  Write("fuzz_reply", "size", Seed().Int(0, 3, 0).Bytes(Text(" \n204800\r")).Data());
  Write("fuzz_reply", "long", Seed().Int(0, 3, 0).Bytes(Text("99999999999999999999999\r")).Data());

  Write("fuzz_console", "catalogue",
        Seed()
            .Int(0, 8, 2)
            .Byte(7)
            .Byte(20)
            .Bytes(Text("\r\nGAMES (03)\n\rDrive 0  Option 3 (EXEC)\r\n\x07\x1B[\x80\xC1|\x7F\r"))
            .Data());

  // Receive and send: a whole transfer with every reply good, and one with faults.
  Write("fuzz_receive", "good", Seed().Int(0, 3, 1).Int(0, 3, 0).Byte(93).Int(0, 7, 7).Data());
  // One side of drive 1: a wrong CRC, a packet cut short whose rest comes late, a changed
  // byte, a fatal report, a recovery report and silence, each (but the fatal one) asked for
  // again after the far end acknowledged getting back in step; then every track good.
  Write("fuzz_receive", "faults",
        Seed()
            .Int(0, 3, 1)
            .Int(0, 3, 1)
            .Byte(77)  // packets shorter than 256 bytes: a place in one is a single byte
            .Int(0, 7, 7)
            .Int(0, 3, 0)
            .Int(0, 3, 1)
            .Int(0, 3, 0)  // 40 tracks
            .Int(0, 7, 2)
            .Int(1, 70000, 500)
            .Int(0, 3, 0)
            .Int(0, 7, 1)
            .Int(0, 2, 1)
            .Int(0, 7, 4)
            .Byte(60)
            .Bool(true)
            .Int(0, 3, 1)
            .Int(0, 7, 3)
            .Byte(10)
            .Int(1, 255, 64)
            .Int(0, 3, 0)
            .Int(0, 7, 0)
            .Int(0, 7, 6)
            .Int(0, 4, 1)
            .Int(0, 80, 2)
            .Int(0, 255, 3)
            .String("18")  // sector not found
            .Int(0, 7, 7)
            .Int(0, 12, 3)
            .Int(0, 5, 0)
            .Int(1, 9, 1)
            .Int(0, 5, 1)
            .Int(1, 9, 2)
            .Int(0, 5, 2)
            .Int(1, 9, 9)
            .Int(0, 5, 0)
            .Int(1, 9, 1)
            .Int(0, 5, 3)
            .Int(1, 9, 4)
            .Int(0, 5, 0)
            .Int(1, 9, 1)
            .Int(0, 5, 0)
            .Int(1, 9, 1)
            .Int(0, 5, 4)
            .Int(1, 9, 1)
            .Int(0, 5, 0)
            .Int(1, 9, 1)
            .Int(0, 5, 5)
            .Int(1, 9, 3)
            .Bool(false)
            .Int(0, 7, 5)
            .Int(0, 64, 0)
            .Int(0, 3, 1)
            .Data());
  Write("fuzz_send", "good",
        Seed().Bool(true).Int(0, 3, 0).Int(0, 7, 7).Int(0, 3 * 2560 + 300, 6000).Byte(9).Data());
  Write("fuzz_send", "faults",
        Seed()
            .Bool(false)
            .Int(0, 1, 1)
            .Int(0, 7, 7)
            .Int(0, 3 * 2560 + 300, 3000)
            .Byte(200)
            .Int(0, 3, 0)
            .Int(0, 3, 0)
            .Int(0, 3, 3)
            .Int(0, 3, 2)
            .Int(0, 3, 0)
            .Int(0, 3, 2)
            .Int(0, 3, 0)
            .Int(0, 3, 3)
            .Int(0, 3, 1)
            .Data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  folder = argv[1];
  auto* disc = new Disc;
  ImageSeeds(*disc);
  RenderSeeds();
  InfSeeds();
  SerialSeeds();
  return 0;
}
