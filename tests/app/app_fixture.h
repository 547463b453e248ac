// A main window on a scripted ui with its settings in a private INI file, and the means to
// make image files and host files for it.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "app/drive_commands.h"
#include "app/drive_lists.h"
#include "app/file_list.h"
#include "app/frm_main.h"
#include "app/frm_trace.h"
#include "app/image_commands.h"
#include "app/image_document.h"
#include "app/main_actions.h"
#include "app/serial_commands.h"
#include "app/settings.h"
#include "app/status_bar_panel.h"
#include "app/view_commands.h"
#include "core/file_ops.h"
#include "tests/support/files.h"
#include "ui/scripted_ui.h"

namespace sectorium::testing {

// A file to put on a test disc: the name and attribute texts, and its length in bytes.
struct TestFile {
  std::string name;
  size_t length = 16;
  std::string load = "000000";
  std::string exec = "000000";
  bool locked = false;
};

class AppTest : public ::testing::Test {
 protected:
  AppTest();
  ~AppTest() override;

  // Runs the main window's load with a command line.
  frmMain& Start(const QString& command_line = {});
  frmMain& window() { return *window_; }
  FileList& list(int drive) { return *window_->lists().lvwDB(drive); }
  // A menu item or menu of the main window by its name (mnuDiscOpen, mnuFile, ...).
  QAction* Action(const QString& name) const { return window_->findChild<QAction*>(name); }
  QMenu* Menu(const QString& name) const { return window_->findChild<QMenu*>(name); }

  // A path in the test's own folder.
  std::string Path(const std::string& name) const;
  // Writes an image file holding the files given for each side (double-sided when the name
  // says so); file bytes are the low byte of their offset plus a per-file seed.
  std::string MakeImage(const std::string& name, const std::vector<TestFile>& side0,
                        const std::vector<TestFile>& side1 = {});
  // Writes a host file of `length` bytes, and an .INF side file when `inf_line` is given.
  std::string MakeHostFile(const std::string& name, size_t length,
                           const std::string& inf_line = {});
  // Texts of column 0 of a list, in display order.
  std::vector<std::string> Names(int drive);
  std::vector<std::string> Column(int drive, int column);
  // Opens an image through the Open command.
  void OpenThroughMenu(const std::string& path);
  // Makes the disc changed, as any catalogue change does.
  void MakeChange();
  // Texts of the messages shown since the last call.
  std::vector<std::string> NewMessages();

  QTemporaryDir dir_;
  std::unique_ptr<Settings> settings_;
  ui::ScriptedUi ui_;
  std::unique_ptr<frmMain> window_;
  size_t seen_calls_ = 0;
};

// Sets the application's font for the life of the scope, as a desktop would.
class AppFontScope {
 public:
  explicit AppFontScope(double points);
  ~AppFontScope();

 private:
  QFont saved_;
};

using test_support::ReadBytes;
using test_support::ReadText;

}  // namespace sectorium::testing
