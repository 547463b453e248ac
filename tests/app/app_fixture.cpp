/*
 * A test fixture that gives each test a fresh main window over a scripted ui, with its settings
 * kept in an INI file inside the test's own temporary folder. The constructor builds the settings
 * first and then the window on them, and the destructor drops the window before anything else.
 * Helpers write image files and host files into that folder, read list columns back and collect
 * new messages. NewMessages keeps a cursor into the ui's call log, so each message is returned
 * once.
 */
#include "tests/app/app_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QTreeWidgetItem>

#include "core/catalogue.h"
#include "core/image_file.h"

namespace sectorium::testing {

// dir_ is declared before settings_, so the temporary folder already exists when Path names the
// INI file; the window must come after the settings and the ui, because it is built on both.
AppTest::AppTest() {
  settings_ = Settings::InFile(QString::fromStdString(Path("settings.ini")));
  window_ = std::make_unique<frmMain>(*settings_, ui_);
}

// The window is destroyed here, in the body, while the settings and scripted ui it was built on
// are still alive.
AppTest::~AppTest() { window_.reset(); }

frmMain& AppTest::Start(const QString& command_line) {
  // Processing events lets work the load queued run before the test looks at the window.
  window_->Load(command_line);
  QCoreApplication::processEvents();
  return *window_;
}

// The current application font is saved before it is changed, so the destructor can put it back
// exactly.
AppFontScope::AppFontScope(double points) : saved_(QApplication::font()) {
  QFont font = saved_;
  font.setPointSizeF(points);
  QApplication::setFont(font);
}

AppFontScope::~AppFontScope() { QApplication::setFont(saved_); }

std::string AppTest::Path(const std::string& name) const {
  return dir_.filePath(QString::fromStdString(name)).toStdString();
}

std::string AppTest::MakeImage(const std::string& name, const std::vector<TestFile>& side0,
                               const std::vector<TestFile>& side1) {
  // Both drives are formatted as 80-track sides whatever the caller passes, so side1 may be empty.
  Disc disc;
  RecordingNotifier notifier;
  FormatDrive(disc, 0, 80, false, notifier);
  FormatDrive(disc, 1, 80, false, notifier);
  int seed = 0;
  for (int drive = 0; drive < 2; ++drive) {
    for (const TestFile& file : drive == 0 ? side0 : side1) {
      std::vector<uint8_t> data(file.length);
      for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + seed);
      // The seed goes up once per file, so no two files share their bytes: the first file holds
      // 0,1,2,... and the second holds 1,2,3,..., each wrapping at 256.
      ++seed;
      // A bare name gets the root directory: "GAME" becomes "$.GAME", while "A.X", which already
      // has a directory letter and dot, is kept as given.
      std::string name = file.name.size() > 1 && file.name[1] == '.' ? file.name : "$." + file.name;
      // The length goes in as six hex digits, so a 100-byte file is entered as "000064".
      NewFile entry{name, file.load, file.exec, Hex(static_cast<uint32_t>(file.length), 6),
                    file.locked ? "L" : " "};
      EXPECT_EQ(AddFileData(disc, drive, entry, data, notifier), kDone) << file.name;
    }
  }
  // Any notice raised while formatting or adding files fails the test, so a fixture image is
  // always built without complaint.
  EXPECT_TRUE(notifier.messages.empty());
  std::string path = Path(name);
  std::string error;
  EXPECT_TRUE(SaveImage(disc, 0, path, true, &error)) << error;
  return path;
}

std::string AppTest::MakeHostFile(const std::string& name, size_t length,
                                  const std::string& inf_line) {
  std::string path = Path(name);
  std::string text;
  // The text is the alphabet repeated: a 28-byte file holds "ABCDEFGHIJKLMNOPQRSTUVWXYZAB".
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
  test_support::WriteText(path, text);
  if (!inf_line.empty()) test_support::WriteText(path + ".INF", inf_line + "\r\n");
  return path;
}

std::vector<std::string> AppTest::Column(int drive, int column) {
  std::vector<std::string> texts;
  // Only top-level items are read, in the order the list displays them.
  for (int i = 0; i < list(drive).topLevelItemCount(); ++i) {
    texts.push_back(list(drive).topLevelItem(i)->text(column).toStdString());
  }
  return texts;
}

std::vector<std::string> AppTest::Names(int drive) { return Column(drive, 0); }

void AppTest::OpenThroughMenu(const std::string& path) {
  // The file name is queued first, so the scripted ui can answer the Open dialog that the menu
  // item raises.
  ui_.file_names.push_back(path);
  Action("mnuDiscOpen")->trigger();
}

void AppTest::MakeChange() {
  window_->document().Edit(0, [](Disc& disc) { BumpCycleNumber(disc, 0); });
  window_->lists().GetRootTitles(0);
}

std::vector<std::string> AppTest::NewMessages() {
  std::vector<std::string> texts;
  // The cursor moves past every call, not only messages, so a call is never looked at twice, and
  // dialogs and other calls are skipped.
  for (; seen_calls_ < ui_.calls.size(); ++seen_calls_) {
    if (ui_.calls[seen_calls_].kind == ui::CallKind::kMessage) {
      texts.push_back(ui_.calls[seen_calls_].text);
    }
  }
  return texts;
}

}  // namespace sectorium::testing
