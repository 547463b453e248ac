// sectorium-cli view --as mode0 ... mode5: a file written as a screen mode picture, run as a
// user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture_test_support.h"
#include "recording_sink.h"
#include "tests/support/cli.h"
#include "tests/support/disc_image.h"
#include "viewers/screen_mode.h"

namespace sectorium::viewers {
namespace {

namespace fs = std::filesystem;
using test_support::CliResult;
using test_support::ReadBytes;
using test_support::RunCli;
using testing::DecodeBmp;
using testing::DecodePng;
using testing::SamePicture;

// Each test starts with a 20480-byte $.SCREEN on drive 0, saved as disc.ssd. The test keeps the
// file's catalogue view so it can paint the expected pictures itself.
class ModeCli : public test_support::DiscImageTest {
 protected:
  void SetUp() override {
    // Every byte value in turn: each mode shows a different picture, and Mode 2 both steady
    // and flashing colours.
    std::vector<uint8_t> screen(20480);
    // Adding i / 640 shifts each 640-byte block, so blocks do not repeat. For example, byte 640 is
    // (4480 + 1) mod 256 = 129, while byte 0 is 0.
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i * 7 + i / 640);
    AddFile(0, "$.SCREEN", screen);
    // This must follow AddFile, because FindEntry looks the name up in the catalogue.
    file_ = FileSourceFromRow(MakeRow(DecodeEntry(disc_, 0, FindEntry(disc_, 0, "$.SCREEN"))), 0);
    image_ = SaveImage("disc.ssd");
  }

  // sectorium-cli view IMAGE $.SCREEN, then `args`.
  CliResult View(std::vector<std::string> args) {
    args.insert(args.begin(), {"view", image_, "$.SCREEN"});
    return RunCli(std::move(args));
  }
  // Builds the picture the CLI ought to write by painting in-process from the same disc. The
  // palette comes from `table` for `mode` and the chosen flash phase.
  PixelBuffer Screen(int mode, const PaletteTable& table, bool second_phase) {
    PixelBuffer picture(kScreenWidth, kScreenHeight);
    EXPECT_TRUE(
        PaintScreenFile(disc_, file_, mode, CurrentPalette(table, mode, second_phase), picture));
    return picture;
  }

  FileSource file_;
  std::string image_;
};

TEST_F(ModeCli, WritesTheWindowsPictureInEachMode) {
  // Mode 3 is left out: FindModeGeometry has no geometry for it.
  for (int mode : {0, 1, 2, 4, 5}) {
    const std::string out = dir_ / ("mode" + std::to_string(mode) + ".bmp");
    // No --palette or --flash is given, so the output is compared with the default palette in the
    // first phase.
    const CliResult run = View({"--as", "mode" + std::to_string(mode), "--out", out});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(SamePicture(DecodeBmp(ReadBytes(out)), Screen(mode, PaletteTable(), false)))
        << "Mode " << mode;
  }
}

TEST_F(ModeCli, PaletteAndFlashPhaseChooseTheColours) {
  const std::string out = dir_ / "mode2.png";
  // "4,6,2" sets logical 0, 1 and 2 in order. Logical 2 set to physical 2 equals Mode 2's default,
  // so the expected table sets only the first two.
  const CliResult run = View({"--as", "mode2", "--flash", "1", "--palette", "4,6,2", "--out", out});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  PaletteTable table;
  table.SetColour(2, 0, PhysicalColour(4));
  table.SetColour(2, 1, PhysicalColour(6));
  const PixelBuffer got = DecodePng(out);
  EXPECT_TRUE(SamePicture(got, Screen(2, table, true)));
  // Each of the two options must change the picture, so neither one was silently ignored.
  EXPECT_FALSE(got.rgb == Screen(2, table, false).rgb);
  EXPECT_FALSE(got.rgb == Screen(2, PaletteTable(), true).rgb);
}

TEST_F(ModeCli, RefusesAPaletteTheModeCannotTake) {
  const std::string out = dir_ / "x.bmp";
  const CliResult run = View({"--as", "mode0", "--palette", "0,1,2", "--out", out});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("Mode 0 has 2 logical colours to set, not 3"), std::string::npos)
      << run.err;
  // Two logical colours are within Mode 1's four, but physical 8 is out of range. That refusal
  // exits with 2, where the wrong count above exited with 1.
  EXPECT_EQ(View({"--as", "mode1", "--palette", "0,8", "--out", out}).exit_code, 2);
  // Neither refused run created the output file.
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace sectorium::viewers
