/*
 * Builds a two-sided, 80-track formatted Disc in memory, adds files to it through the program's
 * own file operations, and saves it as an image in the scratch folder.
 */
#include "tests/support/disc_image.h"

#include "core/catalogue.h"
#include "core/file_ops.h"
#include "core/image_file.h"

namespace sectorium::test_support {

DiscImageTest::DiscImageTest() {
  RecordingNotifier quiet;
  FormatDrive(disc_, 0, 80, false, quiet);
  FormatDrive(disc_, 1, 80, false, quiet);
}

void DiscImageTest::AddFile(int side, const std::string& name, const std::vector<uint8_t>& bytes,
                            const std::string& load) {
  RecordingNotifier notes;
  const NewFile file{name, load, load, Hex(static_cast<uint32_t>(bytes.size()), 6), " "};
  EXPECT_EQ(AddFileData(disc_, side, file, bytes, notes), kDone) << name;
  // The message, and so front(), is evaluated only when the check fails, which is only when there
  // is a message.
  EXPECT_TRUE(notes.messages.empty()) << name << ": " << notes.messages.front().text;
}

std::string DiscImageTest::SaveImage(const std::string& name) {
  const std::string path = dir_ / name;
  std::string error;
  EXPECT_TRUE(sectorium::SaveImage(disc_, 0, path, true, &error)) << error;
  return path;
}

}  // namespace sectorium::test_support
