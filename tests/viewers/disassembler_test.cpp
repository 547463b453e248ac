/*
 * Tests the 6502/65C02 disassembler. DisassembleLine formats one instruction and returns its byte
 * count, OsEntryLabel names OS entry points, kOpcodes is the opcode table, and ShowDis
 * disassembles a file into a RecordingSink. A line holds the address, up to three hex bytes, the
 * mnemonic and operand, then the bytes as characters, and RTS and RTI lines end in a CR. ShowDis
 * refuses a file that looks like BASIC, starts at the low four hex digits of the load address, and
 * wraps past FFFF. It takes a last operand from bytes past the file, and stops at the buffer's end
 * or on a close request.
 */
#include "viewers/disassembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_sink.h"

namespace sectorium::viewers {
namespace {

using testing::AddTestFile;
using testing::FormatBlank;
using testing::PlaceBytes;
using testing::RecordingSink;

struct LineCase {
  std::vector<uint8_t> bytes;
  uint16_t address;
  std::string line;
  int length;
};

TEST(DisassembleLine, FormatsEachField) {
  const std::vector<LineCase> cases = {
      {{0xA9, 0x41}, 0x1900, "1900  A9 41       LDA  #&41        )A", 2},
      {{0x20, 0xEE, 0xFF}, 0x1900, "1900  20 EE FF    JSR  oswrch       n.", 3},
      {{0x20, 0x00, 0xFF}, 0x1900, "1900  20 00 FF    JSR  &FF00        ..", 3},
      {{0x20, 0xF7, 0xFF}, 0x1900, "1900  20 F7 FF    JSR  oscli        w.", 3},
      {{0x20, 0xEE, 0xFE}, 0x1900, "1900  20 EE FE    JSR  &FEEE        n~", 3},
      {{0x4C, 0xE3, 0xFF}, 0x1900, "1900  4C E3 FF    JMP  osasci      Lc.", 3},
      {{0x4C, 0x00, 0x80}, 0x1900, "1900  4C 00 80    JMP  &8000       L..", 3},
      {{0x6C, 0xEE, 0xFF}, 0x1900, "1900  6C EE FF    JMP  (&FFEE)     ln.", 3},
      {{0x7C, 0x34, 0x12}, 0x1900, "1900  7C 34 12    JMP  (&1234,X)   |4.", 3},
      {{0xB2, 0x70}, 0x1900, "1900  B2 70       LDA  (&70)       2p", 2},
      {{0xB6, 0x70}, 0x1900, "1900  B6 70       LDX  &70,Y       6p", 2},
      {{0x0A}, 0x1900, "1900  0A          ASL  A           .", 1},
      {{0xF4}, 0x1900, "1900  F4          NOP              t", 1},
      {{0x60}, 0x1900, "1900  60          RTS              `\r", 1},
      {{0x40}, 0x1900, "1900  40          RTI              @\r", 1},
      {{0xD0, 0xFE}, 0x1900, "1900  D0 FE       BNE  &1900       P~", 2},
      {{0xF0, 0x80}, 0x0010, "0010  F0 80       BEQ  &FF92       p.", 2},
      {{0x80, 0x7F}, 0xFFF0, "FFF0  80 7F       BRA  &0071       ..", 2},
      {{0x1F}, 0x1900, "1900  1F          ???              .", 1},
      {{0x9F}, 0x1900, "1900  9F          ???              .", 1},
  };
  for (const auto& c : cases) {
    std::string line;
    // The line is built into the string, and the return value is the instruction's length.
    int length = DisassembleLine(c.bytes, 0, c.address, line);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(length, c.length) << c.line;
  }
}

TEST(DisassembleLine, OperandBytesPastTheBufferReadAsZero) {
  std::vector<uint8_t> buffer = {0xEA, 0x20};
  std::string line;
  // The JSR at index 1 has no operand bytes in the buffer. They read as 00 00, and the length is
  // still 3.
  EXPECT_EQ(DisassembleLine(buffer, 1, 0x2000, line), 3);
  EXPECT_EQ(line, "2000  20 00 00    JSR  &0000        ..");
}

TEST(OsEntryLabel, NamesOnlyEntriesInPage3FF) {
  std::string line = "x";
  std::vector<uint8_t> osbyte = {0x20, 0xF4, 0xFF};
  // The name is appended to the line, and its length, 6 for "osbyte", is returned.
  EXPECT_EQ(OsEntryLabel(osbyte, 0, line), 6);
  EXPECT_EQ(line, "xosbyte");
  std::string none;
  std::vector<uint8_t> unnamed = {0x20, 0xF5, 0xFF};
  // An unnamed address returns 0 and leaves the line untouched.
  EXPECT_EQ(OsEntryLabel(unnamed, 0, none), 0);
  EXPECT_EQ(none, "");
}

TEST(Opcodes, DefinesTheNmosSetThe65C02AdditionsAndF4) {
  int defined = 0;
  for (const Opcode& op : kOpcodes) defined += op.mnemonic != "???";
  EXPECT_EQ(defined, 179);
}

TEST(ShowDis, RejectsABasicProgram) {
  Disc disc;
  RecordingSink sink;
  // Starting with CR and ending with 0xFF marks the file as BASIC.
  FileSource file = PlaceBytes(disc, 0, 2, {0x0D, 0x41, 0xFF});
  file.name = "$.PROG";
  ShowDis(disc, file, sink);
  EXPECT_EQ(sink.pieces, std::vector<std::string>{"This appears to be a BASIC program"});
  EXPECT_EQ(sink.caption, "Disassemble File - $.PROG");
  EXPECT_TRUE(sink.stop);
  EXPECT_EQ(sink.closes, 0);
}

TEST(ShowDis, DisassemblesAFileStartingWithCrButNotEndingInFF) {
  Disc disc;
  RecordingSink sink;
  ShowDis(disc, PlaceBytes(disc, 0, 2, {0x0D, 0x41, 0x00}), sink);
  // Without the final 0xFF the bytes are code, so 0D 41 00 is one three-byte ORA.
  EXPECT_EQ(sink.pieces, std::vector<std::string>{"1900  0D 41 00    ORA  &0041       .A.\r"});
}

TEST(ShowDis, LastInstructionTakesItsOperandFromTheDiscAfterTheFile) {
  Disc disc;
  RecordingSink sink;
  FileSource file = PlaceBytes(disc, 0, 2, {0xEA, 0x20, 0xEE, 0xFF});
  // Only two bytes belong to the file. The JSR at offset 1 takes EE FF from the disc bytes after
  // the file.
  file.length = 2;
  ShowDis(disc, file, sink);
  EXPECT_EQ(sink.pieces, (std::vector<std::string>{"1900  EA          NOP              j\r",
                                                   "1901  20 EE FF    JSR  oswrch       n.\r"}));
}

TEST(ShowDis, StartsAtTheLastFourDigitsOfTheLoadAddress) {
  for (const char* load : {"FF1900", "001900"}) {
    Disc disc;
    FormatBlank(disc);
    RecordingSink sink;
    ShowDis(disc, AddTestFile(disc, 0, "$.CODE", {0xEA}, load), sink);
    ASSERT_EQ(sink.pieces.size(), 1u) << load;
    // Both load addresses start the listing at 1900.
    EXPECT_EQ(sink.pieces[0].substr(0, 6), "1900  ") << load;
  }
}

TEST(ShowDis, AddressWrapsAtTheTopOfMemory) {
  Disc disc;
  RecordingSink sink;
  ShowDis(disc, PlaceBytes(disc, 0, 2, {0xEA, 0xEA}, 0xFFFF), sink);
  ASSERT_EQ(sink.pieces.size(), 2u);
  // The second address wraps from FFFF to 0000.
  EXPECT_EQ(sink.pieces[1].substr(0, 4), "0000");
}

TEST(ShowDis, StopsAtTheEndOfDiscBuffer) {
  Disc disc;
  std::vector<uint8_t> code(257, 0xEA);
  code.back() = 0x20;  // a JSR in the buffer's very last byte
  FileSource file = PlaceBytes(disc, 1, 799, code);
  // The file length reaches far past the buffer, so the buffer's end is what stops the listing.
  file.length = 0x3FFFF;
  RecordingSink sink;
  ShowDis(disc, file, sink);
  ASSERT_EQ(sink.pieces.size(), 257u);
  // 257 one-byte instructions run from 1900 to 1A00. The final JSR finds no bytes after it and
  // reads its operand as 0000.
  EXPECT_EQ(sink.pieces.back(), "1A00  20 00 00    JSR  &0000        ..\r");
}

TEST(ShowDis, CloseRequestStopsBeforeTheNextInstruction) {
  Disc disc;
  RecordingSink sink;
  sink.during_show = [](RecordingSink& s) {
    // The close is asked for once two lines are out, and no third line follows.
    if (s.pieces.size() == 2) s.RequestClose();
  };
  ShowDis(disc, PlaceBytes(disc, 0, 2, std::vector<uint8_t>(50, 0xEA)), sink);
  EXPECT_EQ(sink.pieces.size(), 2u);
  EXPECT_EQ(sink.closes, 1);
}

}  // namespace
}  // namespace sectorium::viewers
