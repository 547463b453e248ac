/*
 * Tests Show_Basic, which lists a tokenised BASIC program from disc bytes into a sink, and
 * DecodeLineReference. Each program is laid on a Disc with PlaceBytes, and a RecordingSink
 * captures the text pieces, caption, file name, stop flag and close count. The cases cover
 * line-number layout, keyword tokens, quotes, control characters and encoded line references. They
 * also cover a missing leading CR, a missing end marker, a line reaching past the file or the disc
 * buffer, and a close request made while the listing is shown.
 */
#include "viewers/basic_lister.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_sink.h"

namespace sectorium::viewers {
namespace {

using testing::PlaceBytes;
using testing::RecordingSink;

// A program of one line: CR, line number, a length byte, the text, CR and the end marker.
std::vector<uint8_t> OneLine(int number, std::vector<uint8_t> text) {
  // The length byte is the text size plus the four header bytes. The CR pushed after the text
  // starts the next line, and the 0xFF after it ends the program. OneLine(1000, {0xE0}) gives 0D
  // 03 E8 05 E0 0D FF.
  std::vector<uint8_t> program = {13, static_cast<uint8_t>(number >> 8),
                                  static_cast<uint8_t>(number & 0xFF),
                                  static_cast<uint8_t>(text.size() + 4)};
  program.insert(program.end(), text.begin(), text.end());
  program.push_back(13);
  program.push_back(0xFF);
  return program;
}

// Returns all pieces the sink received, joined.
std::string List(const std::vector<uint8_t>& program) {
  Disc disc;
  RecordingSink sink;
  Show_Basic(disc, PlaceBytes(disc, 0, 2, program), sink);
  return sink.Text();
}

TEST(ShowBasic, ListsTheSampleProgram) {
  Disc disc;
  RecordingSink sink;
  FileSource file = PlaceBytes(
      disc, 0, 2, {0x0D, 0x00, 0x0A, 0x0B, 0xF1, 0x20, 0x22, 0x48, 0x49, 0x22, 0x0D, 0xFF});
  file.name = "$.HELLO";
  Show_Basic(disc, file, sink);
  // Each line arrives as one piece: the number right-aligned in five columns, a space, the
  // expanded text, then CR. Here 0xF1 lists as PRINT.
  EXPECT_EQ(sink.pieces, std::vector<std::string>{"   10 PRINT \"HI\"\r"});
  EXPECT_EQ(sink.caption, "View File - $.HELLO");
  EXPECT_EQ(sink.file_name, "$.HELLO");
  // Listing sets stop when it finishes; closes stays 0 because nothing asked to close.
  EXPECT_TRUE(sink.stop);
  EXPECT_EQ(sink.closes, 0);
}

struct LineCase {
  const char* what;
  std::vector<uint8_t> program;
  std::string listing;
};

// Inside quotes a token byte is output raw, and a second quote ends the quoted part. A control
// character shows as " [0x09] " both in and out of quotes. Keywords expand with no added spaces.
// 0x8D starts a three-byte line reference listed as a decimal number, and its bytes are never
// taken for a line end, even 0x0D. A lone CR and 0xFF list nothing.
TEST(ShowBasic, LinesTokensQuotesAndControlCharacters) {
  const std::vector<LineCase> cases = {
      {"line 1000", OneLine(1000, {0xE0}), " 1000 END\r"},
      {"line 65279 fills the field", OneLine(65279, {0xE0}), "65279 END\r"},
      {"token inside quotes is a character", OneLine(10, {0x22, 0xF1, 0x22}), "   10 \"\xF1\"\r"},
      {"quotes close again", OneLine(10, {0x22, 0x41, 0x22, 0xF1}), "   10 \"A\"PRINT\r"},
      {"TAB inside and outside quotes", OneLine(10, {0x09, 0x22, 0x09, 0x22}),
       "   10  [0x09] \" [0x09] \"\r"},
      {"keywords without added spaces",
       OneLine(20, {0xE3, 0x49, 0x3D, 0x31, 0xB8, 0x39, 0x88, 0x32, 0x3A, 0xED}),
       "   20 FORI=1TO9STEP2:NEXT\r"},
      {"REM text is expanded too", OneLine(30, {0xF4, 0x20, 0xF1}), "   30 REM PRINT\r"},
      {"statement and function forms", OneLine(40, {0x8F, 0xCF, 0x90, 0xD1, 0xCE}),
       "   40 PTRPTRPAGETIME\r"},
      {"GOTO 100", OneLine(50, {0xE5, 0x20, 0x8D, 0x44, 0x64, 0x40}), "   50 GOTO 100\r"},
      {"GOTO 36 with another b1", OneLine(50, {0xE5, 0x20, 0x8D, 0x54, 0x64, 0x40}),
       "   50 GOTO 36\r"},
      {"reference bytes are not a line end", OneLine(60, {0x8D, 0x0D, 0x4D, 0x40, 0x41}),
       "   60 32845A\r"},
      {"GOTO 20000", OneLine(70, {0xE5, 0x8D, 0x50, 0x60, 0x4E}), "   70 GOTO20000\r"},
      {"empty program", {0x0D, 0xFF}, ""},
  };
  // The case's description is printed when its listing differs.
  for (const auto& c : cases) EXPECT_EQ(List(c.program), c.listing) << c.what;
}

// Changing only the first byte changes the result, as 0x44 and 0x54 with the same b2 and b3 give
// 100 and 36. The results span 0 to 65535.
TEST(ShowBasic, DecodesLineReferences) {
  struct Case {
    uint8_t b1, b2, b3;
    int line;
  };
  const std::vector<Case> cases = {
      {0x44, 0x64, 0x40, 100},   {0x54, 0x64, 0x40, 36},    {0x74, 0x40, 0x40, 128},
      {0x64, 0x40, 0x40, 192},   {0x54, 0x50, 0x44, 1040},  {0x64, 0x7F, 0x7F, 16383},
      {0x54, 0x40, 0x40, 0},     {0x50, 0x60, 0x4E, 20000}, {0x60, 0x7F, 0x7F, 32767},
      {0x50, 0x40, 0x40, 16384}, {0x5C, 0x40, 0x40, 32768}, {0x68, 0x7F, 0x7F, 65535},
  };
  for (const auto& c : cases) {
    // On failure the three bytes are printed in hex.
    EXPECT_EQ(DecodeLineReference(c.b1, c.b2, c.b3), c.line)
        << std::hex << int(c.b1) << " " << int(c.b2) << " " << int(c.b3);
  }
}

TEST(ShowBasic, RejectsAFileThatDoesNotStartWithCr) {
  Disc disc;
  RecordingSink sink;
  // The first byte is 0x41, not CR, so one message piece replaces the listing, and stop is still
  // set.
  Show_Basic(disc, PlaceBytes(disc, 0, 2, {0x41, 0x0D, 0xFF}), sink);
  EXPECT_EQ(sink.pieces, std::vector<std::string>{"This does not appear to be a BASIC program"});
  EXPECT_TRUE(sink.stop);
  EXPECT_EQ(sink.closes, 0);
}

TEST(ShowBasic, WithoutEndMarkerStopsAtTheFirstLineStartingAtTheLastByte) {
  // Line 20 starts at offset 6; with 11 bytes it is listed, with 7 it is not.
  std::vector<uint8_t> program = {0x0D, 0x00, 0x0A, 0x05, 0x41, 0x0D, 0x00, 0x14, 0x05, 0x42, 0x0D};
  EXPECT_EQ(List(program), "   10 A\r   20 B\r");
  program.resize(7);
  EXPECT_EQ(List(program), "   10 A\r");
}

TEST(ShowBasic, ReadsALineToItsCrBeyondTheFileEnd) {
  Disc disc;
  RecordingSink sink;
  FileSource file = PlaceBytes(disc, 0, 2, {0x0D, 0x00, 0x0A, 0x06, 0x41, 0x42, 0x0D, 0xFF});
  // The line is still read to its CR, so the B past the file's end is listed.
  file.length = 5;  // the file ends after the A
  Show_Basic(disc, file, sink);
  EXPECT_EQ(sink.Text(), "   10 AB\r");
}

TEST(ShowBasic, ALineWithoutCrStopsAtTheEndOfDiscBuffer) {
  Disc disc;
  // The last 257 bytes of the buffer: a program start and then letters to the very end.
  std::vector<uint8_t> program(257, 0x41);
  // Length byte 0 and no CR: the line runs to the last byte of the buffer. That leaves 257 - 4 =
  // 253 letters after the header.
  program[0] = 0x0D;
  program[1] = 0x00;
  program[2] = 0x0A;
  program[3] = 0x00;
  RecordingSink sink;
  Show_Basic(disc, PlaceBytes(disc, 1, 799, program), sink);
  EXPECT_EQ(sink.Text(), "   10 " + std::string(253, 'A') + "\r");
  EXPECT_TRUE(sink.stop);
}

// Five lines numbered 1 to 5, each holding only 0xE0, which lists as END.
TEST(ShowBasic, CloseRequestStopsBeforeTheNextLine) {
  std::vector<uint8_t> program = {0x0D};
  for (int line = 1; line <= 5; ++line) {
    for (uint8_t b : {uint8_t(0), uint8_t(line), uint8_t(5), uint8_t(0xE0), uint8_t(0x0D)}) {
      program.push_back(b);
    }
  }
  program.push_back(0xFF);
  Disc disc;
  RecordingSink sink;
  sink.during_show = [](RecordingSink& s) { s.RequestClose(); };
  Show_Basic(disc, PlaceBytes(disc, 0, 2, program), sink);
  EXPECT_EQ(sink.pieces, std::vector<std::string>{"    1 END\r"});
  EXPECT_EQ(sink.closes, 1);
}

}  // namespace
}  // namespace sectorium::viewers
