// sectorium-cli's receive and send verbs run as a separate process against the simulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QThread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/serial/far_end.h"

extern char** environ;

namespace sectorium::serial {
namespace {

using testing::BadSector;
using testing::FarEnd;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
  return bytes;
}

class CliTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("sectorium-cli-xfer-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    std::string error;
    ASSERT_TRUE(far_end_.Start(&error)) << error;
  }
  void TearDown() override {
    far_end_.Stop();
    std::filesystem::remove_all(dir_);
  }

  // Starts the tool with stderr to a file; returns its process id.
  pid_t Spawn(std::vector<std::string> args) {
    args.insert(args.begin(), SECTORIUM_CLI);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = (dir_ / "stderr").string();
    const std::string out = (dir_ / "stdout").string();
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int Run(std::vector<std::string> args) { return Wait(Spawn(std::move(args))); }
  std::string Stderr() const { return ReadText(dir_ / "stderr"); }
  std::string Stdout() const { return ReadText(dir_ / "stdout"); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
  FarEnd far_end_;
};

TEST_F(CliTransferTest, SendsWithATrace) {
  const std::vector<uint8_t> image = Pattern(2 * 2560);
  std::ofstream(Path("two.ssd"), std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  EXPECT_EQ(Run({"send", "--port", far_end_.device(), "--drive", "1", "--trace", Path("t.log"),
                 Path("two.ssd")}),
            0)
      << Stderr();
  const std::vector<uint8_t> side = far_end_.Side(1);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), side.begin()));
  EXPECT_NE(Stderr().find("Sending Track 1 of Drive 1  100%"), std::string::npos) << Stderr();
  const std::string trace = ReadText(Path("t.log"));
  for (const char* text : {"TX: 0000 : 2A 44 49 53 43 0D", " Sending Track 1 of Drive 1\r\n",
                           " My CRC =  ", " Waiting for Track CRC\r\n"}) {
    EXPECT_NE(trace.find(text), std::string::npos) << text;
  }
}

TEST_F(CliTransferTest, CtrlCAbortsAReceiveAndKeepsThePartialImage) {
  far_end_.LoadSide(0, Pattern(80 * 2560));
  const pid_t pid =
      Spawn({"receive", "--port", far_end_.device(), "--drive", "0", Path("part.ssd")});
  for (int i = 0; i < 2000 && far_end_.stats().requests.size() < 3; ++i) QThread::msleep(5);
  kill(pid, SIGINT);
  EXPECT_EQ(Wait(pid), 1);
  EXPECT_NE(Stderr().find("Aborted"), std::string::npos) << Stderr();
  EXPECT_EQ(std::filesystem::file_size(Path("part.ssd")), 80u * 2560) << "padded to its size";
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
      {{"receive", "--port", far_end_.device(), "--dsd", "--drive", "2", Path("a.dsd")},
       2,
       "--drive 2: a double-sided disc is in drive 0 or 1"},
      {{"receive", "--port", far_end_.device(), "--drive", "4", Path("a.ssd")}, 2, "--drive"},
      {{"receive", "--port", far_end_.device(), "--drive", "0", Path("no/such/dir/a.ssd")},
       1,
       "no/such/dir/a.ssd: No such file or directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.exit_code) << c.args[5];
    EXPECT_NE(Stderr().find(c.message), std::string::npos) << Stderr();
  }
}

// A side whose catalogue holds $.ELITE at sectors 0x15-0x16.
std::vector<uint8_t> CataloguedSide(int tracks) {
  std::vector<uint8_t> image = Pattern(static_cast<size_t>(tracks) * 2560);
  std::fill_n(image.begin(), 512, 0);
  std::copy_n("ELITE  $", 8, image.begin() + 8);
  image[256 + 8 + 5] = 0x02;  // length 0x200
  image[256 + 8 + 7] = 0x15;  // start sector
  image[256 + 5] = 8;
  image[256 + 6] = static_cast<uint8_t>(tracks * 10 >> 8);
  image[256 + 7] = static_cast<uint8_t>(tracks * 10 & 0xFF);
  return image;
}

// Each fault ends with its exit status, message, image and report, and the link still serves
// the next command.
TEST_F(CliTransferTest, RescueRowsEndWithTheirStatusAndLeaveTheLinkClean) {
  struct Case {
    const char* name;
    std::vector<BadSector> bad;
    std::vector<std::string> extra_args;
    int exit_code;
    std::string message;                   // on stderr
    std::vector<std::string> report_text;  // in the report file and on stdout
    int tracks;                            // of the disc; 0: no image is written
  };
  const Case cases[] = {
      {"unreadable sectors in a file",
       {{0, 2, 1, 0x0E, -1}, {0, 2, 2, 0x18, -1}},
       {},
       3,
       "",
       {"Receive: complete, with unreadable sectors", "$.ELITE: sectors 0x15-0x16 unreadable"},
       40},
      {"a catalogue that cannot be read, no --tracks",
       {{0, 0, 0, 0x18, -1}},
       {},
       1,
       "Give --tracks 40 or --tracks 80",
       {"Receive: failed: The catalogue of drive 0 cannot be read (track 0 sector 0: Disk fault "
        "18 (sector not found))"},
       0},
      {"a catalogue that cannot be read, --tracks 40",
       {{0, 0, 0, 0x18, -1}},
       {"--tracks", "40"},
       3,
       "",
       {"The catalogue of drive 0 could not be read, so the files there cannot be named"},
       40},
      {"a sound disc", {}, {}, 0, "", {"Every sector was read at the first attempt."}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    far_end_.ClearFaults();
    std::filesystem::remove(Path("disc.ssd"));
    std::filesystem::remove(Path("report.txt"));
    const std::vector<uint8_t> image = CataloguedSide(c.tracks == 0 ? 40 : c.tracks);
    far_end_.LoadSide(0, image);
    for (const BadSector& bad : c.bad) far_end_.AddBadSector(bad);
    std::vector<std::string> args = {"receive", "--port",   far_end_.device(),  "--drive",
                                     "0",       "--report", Path("report.txt"), Path("disc.ssd")};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    EXPECT_EQ(Run(args), c.exit_code) << Stderr();
    EXPECT_NE(Stderr().find(c.message), std::string::npos) << Stderr();
    const std::string report = ReadText(Path("report.txt"));
    for (const std::string& text : c.report_text) {
      EXPECT_NE(report.find(text), std::string::npos) << text << "\nin:\n" << report;
    }
    if (c.exit_code == 3) {
      EXPECT_NE(Stdout().find(c.report_text.back()), std::string::npos) << Stdout();
    }
    if (c.tracks == 0) {
      EXPECT_FALSE(std::filesystem::exists(Path("disc.ssd")));
    } else {
      const std::string got = ReadText(Path("disc.ssd"));
      ASSERT_EQ(got.size(), c.tracks * 2560u);
      // The good sectors of the file's own track arrive byte for byte.
      EXPECT_EQ(got.substr(0x14 * 256, 256),
                std::string(image.begin() + 0x14 * 256, image.begin() + 0x15 * 256));
      EXPECT_EQ(got.substr(0x17 * 256, 3 * 256),
                std::string(image.begin() + 0x17 * 256, image.begin() + 0x1A * 256));
    }
    EXPECT_EQ(Run({"oscli", "--port", far_end_.device(), "CAT"}), 0) << Stderr();
    EXPECT_EQ(Stdout(), "Did CAT\n");
  }
}

TEST_F(CliTransferTest, SendStopsAtAWriteProtectedDisc) {
  TearDown();
  dir_ = std::filesystem::temp_directory_path() /
         ("sectorium-cli-xfer-" + std::to_string(getpid()) + "-protected");
  std::filesystem::create_directories(dir_);
  testing::FarEndOptions options;
  options.write_protected = true;
  FarEnd far_end(options);
  std::string error;
  ASSERT_TRUE(far_end.Start(&error)) << error;
  const std::vector<uint8_t> image = Pattern(2 * 2560);
  std::ofstream(Path("two.ssd"), std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  EXPECT_EQ(
      Run({"send", "--port", far_end.device(), "--drive", "1", "--no-verify", Path("two.ssd")}), 1);
  EXPECT_NE(Stderr().find("The disc in drive 1 is write-protected"), std::string::npos) << Stderr();
  const auto commands = far_end.stats().commands;
  EXPECT_EQ(commands, (std::vector<std::string>{"*DISC", "*DRIVE 1", "V0", "g1 0"}));
  EXPECT_TRUE(far_end.stats().writes.empty());
  far_end.Stop();
  SetUp();
}

}  // namespace
}  // namespace sectorium::serial
