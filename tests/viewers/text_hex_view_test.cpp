/*
 * Tests the text and hex views by placing bytes on a blank disc with PlaceBytes, running ShowText
 * or ShowHex into a RecordingSink, and checking the pieces the sink received, its caption and file
 * name, its stop flag and how many times it was closed. A test can set during_show to request a
 * close partway through. The text view still shows every line and then closes, while the hex view
 * stops before its next row. A length claimed past the disc buffer is cut at the buffer's end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_sink.h"
#include "viewers/hex_view.h"
#include "viewers/text_view.h"

namespace sectorium::viewers {
namespace {

using testing::PlaceBytes;
using testing::RecordingSink;

// Copies each char as one byte, so escapes such as "\xE9" become top-bit bytes unchanged.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct TextCase {
  const char* what;
  std::string file;
  std::vector<std::string> pieces;
};

// Each CR ends a piece and stays in it, and every LF is dropped wherever it stands. Other bytes
// pass unchanged, and an empty file gives no pieces at all.
TEST(ShowText, SplitsAtCrDropsLfAndKeepsTheRest) {
  const std::vector<TextCase> cases = {
      {"CR LF lines", "ONE\r\nTWO\r\n", {"ONE\r", "TWO\r"}},
      {"CR lines", "ONE\rTWO\r", {"ONE\r", "TWO\r"}},
      {"LF only is one long line", "ONE\nTWO\n", {"ONETWO"}},
      {"no final CR", "ONE\rLAST", {"ONE\r", "LAST"}},
      {"control and top-bit bytes pass", "A\x07\x0C\xE9\r", {"A\x07\x0C\xE9\r"}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    Disc disc;
    RecordingSink sink;
    ShowText(disc, PlaceBytes(disc, 0, 2, Bytes(c.file)), sink);
    EXPECT_EQ(sink.pieces, c.pieces) << c.what;
    // Without a close request the view still sets stop but never closes the window.
    EXPECT_TRUE(sink.stop) << c.what;
    EXPECT_EQ(sink.closes, 0) << c.what;
  }
}

TEST(ShowText, SetsCaptionAndFileName) {
  Disc disc;
  RecordingSink sink;
  FileSource file = PlaceBytes(disc, 0, 2, Bytes("X"));
  file.name = "A.NOTES";
  ShowText(disc, file, sink);
  EXPECT_EQ(sink.caption, "View File - A.NOTES");
  EXPECT_EQ(sink.file_name, "A.NOTES");
}

TEST(ShowText, FinishesDespiteACloseRequestThenCloses) {
  Disc disc;
  RecordingSink sink;
  // Requests a close once the first piece has arrived. The text view still sends all three lines
  // and then closes once.
  sink.during_show = [](RecordingSink& s) {
    if (s.pieces.size() == 1) s.RequestClose();
  };
  ShowText(disc, PlaceBytes(disc, 0, 2, Bytes("A\rB\rC\r")), sink);
  EXPECT_EQ(sink.pieces.size(), 3u);
  EXPECT_EQ(sink.closes, 1);
}

TEST(ShowHex, SeventeenBytesGiveAFullAndAOneByteRow) {
  Disc disc;
  RecordingSink sink;
  std::vector<uint8_t> data(17);
  for (int i = 0; i < 17; ++i) data[i] = static_cast<uint8_t>(0x30 + i);
  FileSource file = PlaceBytes(disc, 0, 2, data);
  file.name = "$.DATA";
  ShowHex(disc, file, sink);

  ASSERT_EQ(sink.pieces.size(), 2u);
  EXPECT_EQ(sink.pieces[0],
            "000000 : 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F  0123456789:;<=>?\r");
  // 6 offset digits, " : " (3), 16 bytes of two digits and a space (48), a separating space (1)
  // and 16 characters make 74.
  EXPECT_EQ(sink.pieces[0].size(), 75u);  // 74 characters and the CR
  // A short row pads the 15 missing byte columns with 45 spaces (15 × 3), so its character column
  // lines up with a full row's.
  EXPECT_EQ(sink.pieces[1], "000010 : 40 " + std::string(45, ' ') + " @\r");
  EXPECT_EQ(sink.caption, "View File - $.DATA");
  EXPECT_EQ(sink.file_name, "$.DATA");
  EXPECT_TRUE(sink.stop);
}

TEST(ShowHex, CharacterColumnClearsTheTopBit) {
  Disc disc;
  RecordingSink sink;
  ShowHex(disc, PlaceBytes(disc, 0, 2, {0x41, 0xC1, 0x7F, 0x9F, 0x1F, 0x20, 0x7E, 0xFE}), sink);
  ASSERT_EQ(sink.pieces.size(), 1u);
  // The top bit is cleared before showing, so 0xC1 is shown as 'A' and 0xFE as '~'. 0x7F, and
  // anything below 0x20 after clearing (0x1F, 0x9F), shows as '.'. 24 spaces fill the 8 missing
  // byte columns.
  EXPECT_EQ(sink.pieces[0],
            "000000 : 41 C1 7F 9F 1F 20 7E FE " + std::string(24, ' ') + " AA... ~~\r");
}

TEST(ShowHex, EmptyFileGivesNoRows) {
  Disc disc;
  RecordingSink sink;
  ShowHex(disc, PlaceBytes(disc, 0, 2, {}), sink);
  EXPECT_TRUE(sink.pieces.empty());
  EXPECT_TRUE(sink.stop);
}

TEST(ShowHex, CloseRequestStopsBeforeTheNextRowAndClosesTheWindow) {
  Disc disc;
  RecordingSink sink;
  sink.during_show = [](RecordingSink& s) {
    // The close request comes after the third row, and no fourth row follows.
    if (s.pieces.size() == 3) s.RequestClose();
  };
  ShowHex(disc, PlaceBytes(disc, 0, 2, std::vector<uint8_t>(16 * 100, 0x55)), sink);
  EXPECT_EQ(sink.pieces.size(), 3u);
  EXPECT_EQ(sink.closes, 1);
  EXPECT_TRUE(sink.stop);
}

TEST(ShowHex, RunsToTheEndWithoutACloseRequestAndLeavesTheWindowOpen) {
  Disc disc;
  RecordingSink sink;
  ShowHex(disc, PlaceBytes(disc, 0, 2, std::vector<uint8_t>(16 * 100, 0x55)), sink);
  EXPECT_EQ(sink.pieces.size(), 100u);
  // The 100th row starts at 99 × 16 = 1584, which is 0x630.
  EXPECT_EQ(sink.pieces.back().substr(0, 9), "000630 : ");
  EXPECT_EQ(sink.closes, 0);
  EXPECT_TRUE(sink.stop);
}

// A catalogue may claim 0x3FFFF bytes from any sector: the views stop where DiscBuffer does.
TEST(ShowHex, ClaimedLengthIsCutAtTheEndOfDiscBuffer) {
  Disc disc;
  disc.buffer.back() = 0x41;
  FileSource near_end{"$.BIG", 0x3FFFF, 799, 0, 1};  // 257 bytes left in the buffer
  RecordingSink sink;
  ShowHex(disc, near_end, sink);
  // 257 bytes make 16 full rows and one row of a single byte at offset 0x100, the buffer's last
  // byte 0x41.
  ASSERT_EQ(sink.pieces.size(), 17u);
  EXPECT_EQ(sink.pieces.back(), "000100 : 41 " + std::string(45, ' ') + " A\r");

  // A start sector beyond the buffer's end gives no rows from either view.
  FileSource beyond{"$.BAD", 0x3FFFF, 1023, 0, 1};
  RecordingSink beyond_sink;
  ShowHex(disc, beyond, beyond_sink);
  EXPECT_TRUE(beyond_sink.pieces.empty());
  RecordingSink text_sink;
  ShowText(disc, beyond, text_sink);
  EXPECT_TRUE(text_sink.pieces.empty());
}

}  // namespace
}  // namespace sectorium::viewers
