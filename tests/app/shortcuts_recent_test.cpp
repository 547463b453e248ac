// The standard shortcut keys of the main and viewer windows, and Disc > Open Recent.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidgetItem>

#include "app/frm_view.h"
#include "tests/app/app_fixture.h"

namespace sectorium::testing {
namespace {

class ShortcutTest : public AppTest {
 protected:
  void SetUp() override {
    Start();
    OpenThroughMenu(MakeImage("disc.ssd", {{"GAME", 17}, {"NOTES", 3}, {"README", 40}}));
    NewMessages();
    // Shortcuts go to the active window only.
    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    list(0).setFocus();
  }
  // Sends the keys to the widget, then runs the event loop three times so that events queued by
  // the shortcut's command are handled before the test checks the result.
  void Press(QWidget* target, const QKeySequence& keys) {
    QTest::keySequence(target, keys);
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
  }
  std::vector<frmView*> Views() {
    std::vector<frmView*> views;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* v = qobject_cast<frmView*>(w); v != nullptr && v->isVisible()) views.push_back(v);
    }
    return views;
  }
};

// Each case names the action, its standard key, the keys expected when the platform binds nothing
// to that standard key, and the caption, whose & access key must survive the shortcut being set.
TEST_F(ShortcutTest, MenusShowTheStandardKeysAndKeepTheirAccessKeys) {
  const struct {
    const char* item;
    QKeySequence::StandardKey standard;
    QKeySequence keys;  // where the platform has none
    const char* caption;
  } cases[] = {
      {"mnuDiscOpen", QKeySequence::Open, Qt::CTRL | Qt::Key_O, "&Open Disc Image..."},
      {"mnuDiscSave", QKeySequence::SaveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S,
       "Save &Disc Image As..."},
      {"mnuDiscNew80DSD", QKeySequence::New, Qt::CTRL | Qt::Key_N, "80 Track DSD (400K .dsd)"},
      {"mnuFileSelectAll", QKeySequence::SelectAll, Qt::CTRL | Qt::Key_A, "Select All"},
      {"mnuFileDelete", QKeySequence::Delete, Qt::Key_Delete, "&Delete File"},
      {"mnuFileRename", QKeySequence::UnknownKey, Qt::Key_F2, "&Rename File..."},
  };
  for (const auto& c : cases) {
    QAction* action = Action(c.item);
    ASSERT_NE(action, nullptr) << c.item;
    // An empty list means the platform has no binding. UnknownKey, used for Rename, is such a
    // case, so F2 from the table is expected there.
    const QList<QKeySequence> platform = QKeySequence::keyBindings(c.standard);
    EXPECT_EQ(action->shortcut(), platform.isEmpty() ? c.keys : platform[0]) << c.item;
    EXPECT_FALSE(action->shortcut().isEmpty()) << c.item;
    EXPECT_EQ(action->text().toStdString(), c.caption);
  }
}

TEST_F(ShortcutTest, MainWindowKeysRunTheirCommands) {
  // Open, then Save As, each asks for its file (cancelled here).
  ui_.file_names.push_back("");
  Press(&list(0), QKeySequence::Open);
  ui_.file_names.push_back("");
  // Uses the action's own shortcut rather than QKeySequence::SaveAs, because on a platform without
  // a SaveAs binding the action holds the fallback Ctrl+Shift+S.
  Press(&list(0), Action("mnuDiscSave")->shortcut());
  // Collects the titles of the open and save file dialogs in the order they were asked for,
  // leaving out every other recorded call.
  const std::vector<std::string> titles = [this] {
    std::vector<std::string> t;
    for (const auto& call : ui_.calls) {
      if (call.kind == ui::CallKind::kOpenFile || call.kind == ui::CallKind::kSaveFile) {
        t.push_back(call.title);
      }
    }
    return t;
  }();
  // The first open dialog is the fixture's own.
  EXPECT_EQ(titles, (std::vector<std::string>{"Open DFS Disc Image", "Open DFS Disc Image",
                                              "Save DFS Disc Image As"}));

  Press(&list(0), QKeySequence::SelectAll);
  EXPECT_EQ(list(0).selectedItems().size(), 3);

  // Clears the selection and clicks the second entry, so Delete removes only that one. Of GAME,
  // NOTES and README, NOTES goes.
  list(0).clearSelection();
  list(0).setCurrentItem(list(0).topLevelItem(1));
  QTest::mouseClick(list(0).viewport(), Qt::LeftButton, {},
                    list(0).visualItemRect(list(0).topLevelItem(1)).center());
  Press(&list(0), QKeySequence::Delete);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.GAME", "$.README"}));

  // Rename has no standard key, so F2 is pressed directly. The in-place editor shows up as a
  // QLineEdit child, and Escape closes it without renaming.
  Press(&list(0), QKeySequence(Qt::Key_F2));
  EXPECT_NE(list(0).findChild<QLineEdit*>(), nullptr) << "F2 starts the in-place rename";
  QTest::keyClick(list(0).findChild<QLineEdit*>(), Qt::Key_Escape);

  // New: a blank double-sided disc, after the save question the change brings.
  ui_.answers.push_back(ui::Answer::kNo);
  Press(&list(0), QKeySequence::New);
  EXPECT_EQ(window().windowTitle().toStdString(), "Sectorium - NewDisc.dsd");
  EXPECT_TRUE(list(1).isVisible());
  EXPECT_TRUE(Names(0).empty());
}

TEST_F(ShortcutTest, ViewerFindsAndClosesWithTheStandardKeys) {
  Action("mnuFileViewText")->trigger();
  ASSERT_EQ(Views().size(), 1u);
  frmView* view = Views()[0];
  // Find must match the standard key exactly. Close is only required to have some shortcut.
  EXPECT_EQ(view->findChild<QAction*>("mnuEditFind")->shortcut(), QKeySequence(QKeySequence::Find));
  const QKeySequence close = view->findChild<QAction*>("mnuFileClose")->shortcut();
  EXPECT_FALSE(close.isEmpty());
  // The viewer must be the active window for its own shortcuts to reach it.
  QApplication::setActiveWindow(view);
  ASSERT_TRUE(QTest::qWaitForWindowActive(view));

  Press(view, QKeySequence::Find);
  ASSERT_EQ(ui_.CallsOf(ui::CallKind::kDialog).size(), 1u) << "the find dialog was shown";
  Press(view, close);
  EXPECT_TRUE(Views().empty());
}

class RecentImagesTest : public AppTest {
 protected:
  // A new main window on the same settings, as at the next start.
  void Restart() {
    // The window is destroyed before the settings it refers to. The settings are then reopened
    // from the same file, so the recent list must come from what was written there.
    window_.reset();
    const QString file = QString::fromStdString(Path("settings.ini"));
    settings_.reset();
    settings_ = Settings::InFile(file);
    window_ = std::make_unique<frmMain>(*settings_, ui_);
    Start();
  }
  QMenu* Recent() { return Menu("mnuDiscRecent"); }
  // The menu's items as the user sees them when it opens.
  std::vector<std::string> Shown() {
    // Emitting aboutToShow lets the menu rebuild its items, as it would when the user opens it.
    emit Recent()->aboutToShow();
    std::vector<std::string> texts;
    for (QAction* a : Recent()->actions()) texts.push_back(a->text().toStdString());
    return texts;
  }
};

// Nine images are opened, then the fifth again. After nine opens the list holds paths[8] down to
// paths[1], with paths[0] dropped. Reopening paths[4] lifts it to &1, and it still appears only
// once.
TEST_F(RecentImagesTest, KeepsTheLastEightNewestFirstAcrossARestart) {
  Start();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"(Empty)"}));
  std::vector<std::string> paths;
  for (int i = 1; i <= 9; ++i) {
    paths.push_back(MakeImage("disc" + std::to_string(i) + ".ssd", {{"F", 10}}));
    OpenThroughMenu(paths.back());
  }
  OpenThroughMenu(paths[4]);  // opened again: moves to the top, listed once
  const std::vector<std::string> expected = {"&1 " + paths[4], "&2 " + paths[8], "&3 " + paths[7],
                                             "&4 " + paths[6], "&5 " + paths[5], "&6 " + paths[3],
                                             "&7 " + paths[2], "&8 " + paths[1]};
  EXPECT_EQ(Shown(), expected);

  Restart();
  EXPECT_EQ(Shown(), expected);
  EXPECT_EQ(Recent()->title().toStdString(), "Open &Recent");

  // Choosing one opens it.
  Recent()->actions()[2]->trigger();
  EXPECT_EQ(window().windowTitle().toStdString(), "Sectorium - " + paths[7]);
  EXPECT_EQ(Shown()[0], "&1 " + paths[7]);
}

TEST_F(RecentImagesTest, AMissingImageIsDroppedWithAMessage) {
  Start();
  const std::string kept = MakeImage("kept.ssd", {{"KEPT", 10}});
  // The & in this name is doubled in the menu text so it shows literally instead of marking an
  // access key. The error message uses the plain path.
  const std::string gone = MakeImage("gone & lost.ssd", {{"GONE", 10}});
  OpenThroughMenu(kept);
  OpenThroughMenu(gone);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"&1 " + Path("gone && lost.ssd"), "&2 " + kept}));
  NewMessages();
  ASSERT_TRUE(QFile::remove(QString::fromStdString(gone)));

  // The file behind the first entry was removed. Choosing it gives one message, keeps the disc
  // already shown, and drops the entry, and the dropped entry stays gone after a restart.
  Recent()->actions()[0]->trigger();
  const std::vector<std::string> messages = NewMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("File Not Found : " + gone + "\n", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("Open Recent"), std::string::npos);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.GONE"})) << "the shown disc stays";
  EXPECT_EQ(Shown(), (std::vector<std::string>{"&1 " + kept}));
  Restart();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"&1 " + kept}));
}

}  // namespace
}  // namespace sectorium::testing
