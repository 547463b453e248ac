// sectorium-cli's receive and send verbs run as a separate process against the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/far_end_cli.h"

namespace sectorium::serial {
namespace {

using test_support::ReadText;
using test_support::WaitUntil;

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
  return bytes;
}

using CliTransferTest = test_support::FarEndCliTest;

TEST_F(CliTransferTest, SendsWithATrace) {
  const std::vector<uint8_t> image = Pattern(2 * 2560);
  test_support::WriteBytes(Path("two.ssd"), image);
  const test_support::CliResult run =
      Run({"send", "--port", port(), "--drive", "1", "--trace", Path("t.log"), Path("two.ssd")});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<uint8_t> side = far_end_.Side(1);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), side.begin()));
  EXPECT_NE(run.err.find("Sending Track 1 of Drive 1  100%"), std::string::npos) << run.err;
  const std::string trace = ReadText(Path("t.log"));
  for (const char* text : {"TX: 0000 : 2A 44 49 53 43 0D", " Sending Track 1 of Drive 1\r\n",
                           " My CRC =  ", " Waiting for Track CRC\r\n"}) {
    EXPECT_NE(trace.find(text), std::string::npos) << text;
  }
}

TEST_F(CliTransferTest, CtrlCAbortsAReceiveAndKeepsThePartialFile) {
  far_end_.LoadSide(0, Pattern(80 * 2560));
  auto tool = Start({"receive", "--port", port(), "--drive", "0", Path("part.ssd")});
  // Two tracks in the file, however many requests a busy machine needed for them.
  EXPECT_TRUE(WaitUntil([&] {
    std::error_code ec;
    const auto size = std::filesystem::file_size(Path("part.ssd"), ec);
    return !ec && size >= 2 * 2560;
  }));
  tool->Interrupt();
  const test_support::CliResult run = tool->Wait();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("Aborted"), std::string::npos) << run.err;
  const auto size = std::filesystem::file_size(Path("part.ssd"));
  EXPECT_GE(size, 2u * 2560);
  EXPECT_LT(size, 80u * 2560);
  EXPECT_EQ(size % 2560, 0u);
}

TEST_F(CliTransferTest, RefusalsAndMistakes) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  const Case cases[] = {
      {{"receive", "--port", "/dev/sectorium-no-such-port", "--drive", "0", Path("a.ssd")},
       1,
       "Cannot open /dev/sectorium-no-such-port: "},
      {{"receive", "--port", port(), "--dsd", "--drive", "2", Path("a.dsd")},
       2,
       "--drive 2: a double-sided disc is in drive 0 or 1"},
      {{"receive", "--port", port(), "--drive", "4", Path("a.ssd")}, 2, "--drive"},
      {{"receive", "--port", port(), "--drive", "0", Path("no/such/dir/a.ssd")},
       1,
       "no/such/dir/a.ssd: No such file or directory"},
  };
  for (const Case& c : cases) {
    const test_support::CliResult run = Run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[5];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace sectorium::serial
