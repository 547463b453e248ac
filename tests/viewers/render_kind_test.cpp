/*
 * Tests RenderKind, which picks a renderer from a kind code string. On a fresh disc holding the
 * two-byte $.CODE, each of codes 0 to 6 must set its caption and start its output with the
 * expected text. File kinds given no file, and unknown codes, must emit nothing. A code page test
 * checks that all 256 byte values survive a round trip through UTF-16, and that a character
 * outside the code page becomes "?".
 */
#include "viewers/render_kind.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recording_sink.h"
#include "viewers/code_page.h"

namespace sectorium::viewers {
namespace {

using testing::AddTestFile;
using testing::FormatBlank;
using testing::RecordingSink;

TEST(RenderKind, EachCodeRunsItsRenderer) {
  struct Case {
    std::string kind;
    std::string caption;
    std::string first_piece;
  };
  // Each case compares only the start of the first piece, because what follows depends on the disc
  // layout and on the renderer.
  const std::vector<Case> cases = {
      {"0", "View File - $.CODE", "\xA9\x41"},
      {"1", "View File - $.CODE", "000000 : A9 41 "},
      {"2", "View File - $.CODE", "This does not appear to be a BASIC program"},
      {"3", "Free Disc Space Map", "Address : Length\r"},
      {"4", "*CAT", " ("},
      {"5", "*EX", "$.CODE        001900"},
      {"6", "Disassemble File - $.CODE", "1900  A9 41       LDA  #&41"},
  };
  for (const auto& c : cases) {
    Disc disc;
    FormatBlank(disc);
    FileSource file = AddTestFile(disc, 0, "$.CODE", {0xA9, 0x41});
    RecordingSink sink;
    RenderKind(c.kind, disc, 0, file, sink);
    EXPECT_EQ(sink.caption, c.caption) << c.kind;
    ASSERT_FALSE(sink.pieces.empty()) << c.kind;
    EXPECT_EQ(sink.pieces[0].substr(0, c.first_piece.size()), c.first_piece) << c.kind;
    // Every renderer leaves the stop flag set. RequestClose then grants the next close request at
    // once.
    EXPECT_TRUE(sink.stop) << c.kind;
  }
}

TEST(RenderKind, FileKindsWithoutAFileAndUnknownCodesRenderNothing) {
  Disc disc;
  FormatBlank(disc);
  // "7" and "8" are file kinds. "", "01" and "A" are not among the codes that render in the test
  // above.
  for (std::string kind : {"0", "1", "2", "6", "7", "8", "", "01", "A"}) {
    RecordingSink sink;
    RenderKind(kind, disc, 0, std::nullopt, sink);
    EXPECT_TRUE(sink.pieces.empty()) << kind;
    EXPECT_EQ(sink.caption, "") << kind;
    // Nothing to wait for: the first close request is granted.
    EXPECT_TRUE(sink.stop) << kind;
    EXPECT_EQ(sink.closes, 0) << kind;
  }
  EXPECT_TRUE(IsFileKind("7"));
  // Kind 3, the free space map, needs no file.
  EXPECT_FALSE(IsFileKind("3"));
}

TEST(CodePage, EveryCodeSurvivesTheRoundTrip) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  // Every byte value comes back unchanged after conversion to UTF-16 and back.
  EXPECT_EQ(Utf16ToCodePage(CodePageToUtf16(all)), all);
  // The three bytes become three characters. The first two need more than one byte in UTF-8.
  EXPECT_EQ(CodePageToUtf8("\x80\xE9\x41"), "\u20AC\u00E9A");
  EXPECT_EQ(Utf16ToCodePage(u"\u4E2D"), "?");
}

}  // namespace
}  // namespace sectorium::viewers
