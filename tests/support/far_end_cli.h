// sectorium-cli run against the far-end simulator, each test with its own simulator and scratch
// folder. For the test targets that link the simulator (sectorium_far_end).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/serial/far_end.h"
#include "tests/support/cli.h"
#include "tests/support/files.h"

namespace sectorium::test_support {

class FarEndCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(far_end_.Start(&error)) << error;
  }
  void TearDown() override { far_end_.Stop(); }

  // Runs the tool in the scratch folder to its end.
  CliResult Run(std::vector<std::string> args) {
    return RunCli(std::move(args), {.dir = dir_.path()});
  }
  // Starts the tool in the scratch folder, for a test that interrupts it.
  std::unique_ptr<CliProcess> Start(std::vector<std::string> args) {
    return std::make_unique<CliProcess>(std::move(args), CliOptions{.dir = dir_.path()});
  }
  std::string Path(const std::string& name) const { return dir_ / name; }
  const std::string& port() const { return far_end_.device(); }

  ScratchDir dir_;
  serial::testing::FarEnd far_end_;
};

}  // namespace sectorium::test_support
