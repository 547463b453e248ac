// The view verb's picture kinds, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/image_file.h"
#include "picture_test_support.h"
#include "recording_sink.h"
#include "viewers/teletext.h"

namespace sectorium::viewers {
namespace {

namespace fs = std::filesystem;
using testing::AddTestFile;
using testing::DecodeBmp;
using testing::DecodePng;
using testing::FormatBlank;
using testing::ReadFileBytes;
using testing::SamePicture;

class PictureCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("picture_cli_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    FormatBlank(disc_);
    // A 960-byte page: red HELLO, then a flashing word, so the two phases differ.
    std::vector<uint8_t> page(960, ' ');
    const uint8_t row0[] = {0x81, 'H', 'E', 'L', 'L', 'O', 0x88, 'F', 'L', 'A', 'S', 'H'};
    std::copy(std::begin(row0), std::end(row0), page.begin());
    AddTestFile(disc_, 0, "$.PAGE", page);
    image_ = (dir_ / "disc.ssd").string();
    std::string error;
    ASSERT_TRUE(SaveImage(disc_, 0, image_, true, &error)) << error;
  }
  void TearDown() override { fs::remove_all(dir_); }

  int Run(const std::string& args) {
    const std::string command = std::string(SECTORIUM_CLI) + " " + args + " >" +
                                (dir_ / "out").string() + " 2>" + (dir_ / "err").string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() {
    auto bytes = ReadFileBytes(dir_ / "err");
    return {bytes.begin(), bytes.end()};
  }

  PixelBuffer Page(bool flash_shown) {
    TeletextGlyphs glyphs;
    std::string error;
    EXPECT_TRUE(LoadTeletextGlyphs(TELETEXT_FONT, &glyphs, &error)) << error;
    const int index = FindEntry(disc_, 0, "$.PAGE");
    PixelBuffer picture;
    RenderTeletext(disc_, FileSourceFromRow(MakeRow(DecodeEntry(disc_, 0, index)), 0), glyphs,
                   flash_shown, &picture);
    return picture;
  }

  fs::path dir_;
  Disc disc_;
  std::string image_;
};

TEST_F(PictureCli, TeletextWritesTheWindowsPictureAsBmpOrPng) {
  const fs::path bmp = dir_ / "page.bmp", png = dir_ / "page.PNG";
  ASSERT_EQ(Run("view " + image_ + " '$.PAGE' --as teletext --out " + bmp.string()), 0) << Err();
  ASSERT_EQ(Run("view " + image_ + " '$.PAGE' --as teletext --flash 1 --out " + png.string()), 0)
      << Err();

  const auto bmp_bytes = ReadFileBytes(bmp);
  ASSERT_GE(bmp_bytes.size(), 54u);
  EXPECT_EQ(bmp_bytes[0], 'B');
  EXPECT_EQ(bmp_bytes[1], 'M');
  const PixelBuffer first = DecodeBmp(bmp_bytes);
  EXPECT_EQ(first.width, 480);
  EXPECT_EQ(first.height, 24 * 20);
  EXPECT_TRUE(SamePicture(first, Page(false)));

  const auto png_bytes = ReadFileBytes(png);
  ASSERT_GE(png_bytes.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(png_bytes.begin(), png_bytes.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
  const PixelBuffer second = DecodePng(png);
  EXPECT_TRUE(SamePicture(second, Page(true)));
  EXPECT_FALSE(second.rgb == first.rgb);  // the flashing word shows only in the second phase
}

TEST_F(PictureCli, RefusesWhatItCannotDo) {
  const std::string out = " --out " + (dir_ / "x.bmp").string();
  struct Case {
    std::string args;
    int exit_code;
    std::string says;
  };
  const Case cases[] = {
      {"'$.PAGE' --as teletext", 2, "--out FILE"},  // never binary to a terminal
      {"--as teletext" + out, 2, "--out FILE"},
      {"'$.PAGE' --as teletext --palette 1,2" + out, 2, "--palette"},
      {"'$.PAGE' --as teletext --flash 2" + out, 2, "--flash"},
      {"'$.PAGE' --as text" + out, 2, "for pictures"},
      {"'$.NONE' --as teletext" + out, 1, "File $.NONE Not Found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run("view " + image_ + " " + c.args), c.exit_code) << c.args;
    EXPECT_NE(Err().find(c.says), std::string::npos) << c.args << ": " << Err();
    EXPECT_TRUE(ReadFileBytes(dir_ / "out").empty()) << c.args;
    EXPECT_FALSE(fs::exists(dir_ / "x.bmp")) << c.args;
  }
}

}  // namespace
}  // namespace sectorium::viewers
