// Scratch folders, whole files, and waiting for something another thread or process does.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sectorium::test_support {

namespace fs = std::filesystem;

// A fresh folder of its own, removed with everything in it when it goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const fs::path& path);
std::string ReadText(const fs::path& path);
// Writes the whole file, replacing what was there; a failure fails the test.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes);
void WriteText(const fs::path& path, std::string_view text);

// Long enough for a machine busy with other builds and tests.
inline constexpr std::chrono::milliseconds kPatience{30000};

// Polls until `done` holds or `limit` has gone by; tells whether it held.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience);

}  // namespace sectorium::test_support
