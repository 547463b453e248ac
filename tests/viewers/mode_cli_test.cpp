// sectorium-cli view --as mode0 ... mode5: a file written as a screen mode picture, run as a
// user runs it.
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
#include "viewers/screen_mode.h"

namespace sectorium::viewers {
namespace {

namespace fs = std::filesystem;
using testing::AddTestFile;
using testing::DecodeBmp;
using testing::DecodePng;
using testing::FormatBlank;
using testing::ReadFileBytes;
using testing::SamePicture;

class ModeCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mode_cli_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    FormatBlank(disc_);
    // Every byte value in turn: each mode shows a different picture, and Mode 2 both steady
    // and flashing colours.
    std::vector<uint8_t> screen(20480);
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i * 7 + i / 640);
    file_ = AddTestFile(disc_, 0, "$.SCREEN", screen);
    image_ = (dir_ / "disc.ssd").string();
    std::string error;
    ASSERT_TRUE(SaveImage(disc_, 0, image_, true, &error)) << error;
  }
  void TearDown() override { fs::remove_all(dir_); }

  int Run(const std::string& args) {
    const std::string command = std::string(SECTORIUM_CLI) + " view " + image_ + " '$.SCREEN' " +
                                args + " 2>" + (dir_ / "err").string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() {
    auto bytes = ReadFileBytes(dir_ / "err");
    return {bytes.begin(), bytes.end()};
  }
  PixelBuffer Screen(int mode, const PaletteTable& table, bool second_phase) {
    PixelBuffer picture(kScreenWidth, kScreenHeight);
    EXPECT_TRUE(
        PaintScreenFile(disc_, file_, mode, CurrentPalette(table, mode, second_phase), picture));
    return picture;
  }

  fs::path dir_;
  Disc disc_;
  FileSource file_;
  std::string image_;
};

TEST_F(ModeCli, WritesTheWindowsPictureInEachMode) {
  for (int mode : {0, 1, 2, 4, 5}) {
    const fs::path out = dir_ / ("mode" + std::to_string(mode) + ".bmp");
    ASSERT_EQ(Run("--as mode" + std::to_string(mode) + " --out " + out.string()), 0) << Err();
    EXPECT_TRUE(SamePicture(DecodeBmp(ReadFileBytes(out)), Screen(mode, PaletteTable(), false)))
        << "Mode " << mode;
  }
}

TEST_F(ModeCli, PaletteAndFlashPhaseChooseTheColours) {
  const fs::path out = dir_ / "mode2.png";
  ASSERT_EQ(Run("--as mode2 --flash 1 --palette 4,6,2 --out " + out.string()), 0) << Err();
  PaletteTable table;
  table.SetColour(2, 0, PhysicalColour(4));
  table.SetColour(2, 1, PhysicalColour(6));
  const PixelBuffer got = DecodePng(out);
  EXPECT_TRUE(SamePicture(got, Screen(2, table, true)));
  EXPECT_FALSE(got.rgb == Screen(2, table, false).rgb);
  EXPECT_FALSE(got.rgb == Screen(2, PaletteTable(), true).rgb);
}

TEST_F(ModeCli, RefusesAPaletteTheModeCannotTake) {
  const fs::path out = dir_ / "x.bmp";
  EXPECT_EQ(Run("--as mode0 --palette 0,1,2 --out " + out.string()), 1);
  EXPECT_NE(Err().find("Mode 0 has 2 logical colours to set, not 3"), std::string::npos) << Err();
  EXPECT_EQ(Run("--as mode1 --palette 0,8 --out " + out.string()), 2);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace sectorium::viewers
