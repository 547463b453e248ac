// The app tests share one QApplication. Each test process gets its own temporary folder, so
// the program's temporary area ("dfs_temp", "drag.log") never meets another run's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <string>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/sectorium-app-test-XXXXXX";
  if (char* made = mkdtemp(pattern.data())) setenv("TMPDIR", made, 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
