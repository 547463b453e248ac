// The view verb's picture kinds, run as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture_test_support.h"
#include "recording_sink.h"
#include "tests/support/cli.h"
#include "tests/support/disc_image.h"
#include "viewers/teletext.h"

namespace sectorium::viewers {
namespace {

namespace fs = std::filesystem;
using test_support::CliResult;
using test_support::ReadBytes;
using test_support::RunCli;
using testing::DecodeBmp;
using testing::DecodePng;
using testing::SamePicture;

// $.PAGE is 960 bytes, which is 24 rows of 40. It holds the 12 bytes below followed by spaces, and
// the disc is saved as disc.ssd for the CLI to read.
class PictureCli : public test_support::DiscImageTest {
 protected:
  void SetUp() override {
    // A 960-byte page: red HELLO, then a flashing word, so the two phases differ.
    std::vector<uint8_t> page(960, ' ');
    const uint8_t row0[] = {0x81, 'H', 'E', 'L', 'L', 'O', 0x88, 'F', 'L', 'A', 'S', 'H'};
    std::copy(std::begin(row0), std::end(row0), page.begin());
    AddFile(0, "$.PAGE", page);
    image_ = SaveImage("disc.ssd");
  }

  // sectorium-cli view IMAGE, then `args`.
  CliResult View(std::vector<std::string> args) {
    // Unlike ModeCli, no file name is added here, so each case can omit or misspell it.
    args.insert(args.begin(), {"view", image_});
    return RunCli(std::move(args));
  }

  // Renders the page in-process as the expected picture, with the flashing text shown or hidden.
  PixelBuffer Page(bool flash_shown) {
    TeletextGlyphs glyphs;
    std::string error;
    // A glyph load failure is reported, but rendering still goes ahead, so the later comparison
    // fails too.
    EXPECT_TRUE(LoadTeletextGlyphs(TELETEXT_FONT, &glyphs, &error)) << error;
    const int index = FindEntry(disc_, 0, "$.PAGE");
    PixelBuffer picture;
    RenderTeletext(disc_, FileSourceFromRow(MakeRow(DecodeEntry(disc_, 0, index)), 0), glyphs,
                   flash_shown, &picture);
    return picture;
  }

  std::string image_;
};

TEST_F(PictureCli, TeletextWritesTheWindowsPictureAsBmpOrPng) {
  const std::string bmp = dir_ / "page.bmp", png = dir_ / "page.PNG";
  CliResult run = View({"$.PAGE", "--as", "teletext", "--out", bmp});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The second run selects the other flash phase and writes to an upper-case .PNG name.
  run = View({"$.PAGE", "--as", "teletext", "--flash", "1", "--out", png});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const auto bmp_bytes = ReadBytes(bmp);
  // A BMP needs at least its 54-byte header, which begins with "BM".
  ASSERT_GE(bmp_bytes.size(), 54u);
  EXPECT_EQ(bmp_bytes[0], 'B');
  EXPECT_EQ(bmp_bytes[1], 'M');
  const PixelBuffer first = DecodeBmp(bmp_bytes);
  EXPECT_EQ(first.width, 480);
  // 24 text rows, each 20 pixels high.
  EXPECT_EQ(first.height, 24 * 20);
  // With no --flash, the output matches the phase in which flashing text is hidden.
  EXPECT_TRUE(SamePicture(first, Page(false)));

  const auto png_bytes = ReadBytes(png);
  ASSERT_GE(png_bytes.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(png_bytes.begin(), png_bytes.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
  const PixelBuffer second = DecodePng(png);
  EXPECT_TRUE(SamePicture(second, Page(true)));
  EXPECT_FALSE(second.rgb == first.rgb);  // the flashing word shows only in the second phase
}

TEST_F(PictureCli, RefusesWhatItCannotDo) {
  const std::string out = dir_ / "x.bmp";
  // Each case gives the arguments, the exit code expected and a piece of text the error must
  // contain.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string says;
  };
  const Case cases[] = {
      {{"$.PAGE", "--as", "teletext"}, 2, "--out FILE"},  // never binary to a terminal
      {{"--as", "teletext", "--out", out}, 2, "--out FILE"},
      {{"$.PAGE", "--as", "teletext", "--palette", "1,2", "--out", out}, 2, "--palette"},
      {{"$.PAGE", "--as", "teletext", "--flash", "2", "--out", out}, 2, "--flash"},
      {{"$.PAGE", "--as", "text", "--out", out}, 2, "for pictures"},
      {{"$.NONE", "--as", "teletext", "--out", out}, 1, "File $.NONE Not Found"},
  };
  for (const Case& c : cases) {
    // The printed arguments label any failure with the case that caused it.
    const std::string shown = ::testing::PrintToString(c.args);
    const CliResult run = View(c.args);
    // In this table only the missing file exits with 1; every argument problem exits with 2.
    EXPECT_EQ(run.exit_code, c.exit_code) << shown;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << shown << ": " << run.err;
    // Even a refusal writes nothing to standard output.
    EXPECT_TRUE(run.out.empty()) << shown;
    // The same path is checked on every pass, so any case that wrote it would fail all the cases
    // after it.
    EXPECT_FALSE(fs::exists(out)) << shown;
  }
}

}  // namespace
}  // namespace sectorium::viewers
