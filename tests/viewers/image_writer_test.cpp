/*
 * Tests WriteImage and the SamePicture helper. The picture is chosen by name: a name ending in
 * PNG, in any letter case, gives a PNG file, and any other name gives a BMP. The shared decoders
 * read each file back, and the pixels must match the 5 × 3 sample. A failed write must set an
 * error and leave the folder as it was. The last test forces a one-pixel mismatch and checks the
 * report it produces and the side-by-side picture it writes.
 */
#include "viewers/image_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture_test_support.h"
#include "tests/support/files.h"

namespace sectorium::viewers {
namespace {

namespace fs = std::filesystem;

using testing::DecodeBmp;
using testing::DecodePng;
using testing::SamePicture;

using test_support::ReadBytes;

// Odd width, so BMP rows need padding, and every pixel different.
PixelBuffer Sample() {
  // Every value fits in a byte: x * 50 is at most 200. For example, pixel (2, 1) is (100, 100,
  // 21).
  PixelBuffer p(5, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      p.Set(x, y,
            Rgb{static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 100),
                static_cast<uint8_t>(x * 10 + y)});
    }
  }
  return p;
}

// Each test gets its own scratch folder, so the file counts below see only that test's files.
class ImageWriter : public ::testing::Test {
 protected:
  test_support::ScratchDir dir_;
};

TEST_F(ImageWriter, BmpAndPngReadBackToTheSamePixels) {
  const PixelBuffer sample = Sample();
  std::string error;
  ASSERT_TRUE(WriteImage(sample, dir_ / "a.bmp", &error)) << error;
  ASSERT_TRUE(WriteImage(sample, dir_ / "b.PNG", &error)) << error;
  ASSERT_TRUE(WriteImage(sample, dir_ / "c.dat", &error)) << error;

  const auto bmp = ReadBytes(dir_ / "a.bmp");
  // 54 header bytes plus 3 rows of 16 gives 102. DecodeBmp also rejects a file whose size field
  // and data offset do not add up to this exact total.
  EXPECT_EQ(bmp.size(), 54u + 3 * 16);  // 15 bytes a row, padded to 16
  EXPECT_TRUE(SamePicture(DecodeBmp(bmp), sample));
  EXPECT_EQ(ReadBytes(dir_ / "c.dat"), bmp);  // any other name is a BMP

  const auto png = ReadBytes(dir_ / "b.PNG");
  ASSERT_GE(png.size(), 8u);
  // The PNG signature proves the upper-case extension chose PNG and did not fall back to BMP.
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
  EXPECT_TRUE(SamePicture(DecodePng(dir_ / "b.PNG"), sample));
}

TEST_F(ImageWriter, AFailedWriteKeepsTheOldFileAndSaysWhy) {
  const std::string target = dir_ / "keep.bmp";
  test_support::WriteText(target, "old");
  std::string error;
  // A picture of zero height is refused.
  EXPECT_FALSE(WriteImage(PixelBuffer(480, 0), target, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  // The folder "no" does not exist, and WriteImage must not create it.
  EXPECT_FALSE(WriteImage(Sample(), dir_ / "no/such/x.png", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // Only keep.bmp remains, so neither failed write left a partial file or a new folder behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST(PictureSupport, AMismatchWritesThePicturesSideBySide) {
  const test_support::ScratchDir scratch;
  const fs::path& dir = scratch.path();
  ::setenv("TEST_OUTPUT_DIR", dir.c_str(), 1);
  PixelBuffer other = Sample();
  other.Set(2, 1, Rgb{1, 2, 3});
  const ::testing::AssertionResult result = SamePicture(other, Sample());
  ::unsetenv("TEST_OUTPUT_DIR");
  EXPECT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find("1 pixels differ; the first at (2, 1)"), std::string::npos) << message;
  const fs::path file =
      dir / "PictureSupport.AMismatchWritesThePicturesSideBySide.got-wanted-differences.png";
  EXPECT_NE(message.find(file.string()), std::string::npos) << message;
  const PixelBuffer written = DecodePng(file);
  // Three panels of width 5 plus two 8-pixel gaps: 15 + 16 = 31.
  EXPECT_EQ(written.width, 5 * 3 + 16);
  EXPECT_EQ(written.At(2, 1), (Rgb{1, 2, 3}));
  // The expected panel starts at 5 + 8 = 13, so x = 15 is its pixel 2.
  EXPECT_EQ(written.At(5 + 8 + 2, 1), Sample().At(2, 1));
  // The differences panel starts at 2 × 13 = 26. The changed pixel is marked white there.
  EXPECT_EQ(written.At(2 * 13 + 2, 1), (Rgb{255, 255, 255}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sectorium::viewers
