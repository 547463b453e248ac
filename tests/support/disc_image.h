// A test with an image file holding given files, built with the program's own operations on a
// blank 80-track disc, both sides.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/disc.h"
#include "tests/support/files.h"

namespace sectorium::test_support {

class DiscImageTest : public ::testing::Test {
 protected:
  DiscImageTest();

  // Adds a file as a drop does after naming it (load and execution address alike); the test
  // fails if it does not go on.
  void AddFile(int side, const std::string& name, const std::vector<uint8_t>& bytes,
               const std::string& load = "001900");
  // Writes the disc into the scratch folder and returns the path: a ".dsd" name holds both
  // sides, any other side 0.
  std::string SaveImage(const std::string& name);

  ScratchDir dir_;
  Disc disc_;
};

}  // namespace sectorium::test_support
