// The file lists: what a fill shows, which entry and drive are current, sorting, selection,
// keys and the layout rules.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <optional>
#include <string_view>

#include "app/main_layout.h"
#include "core/catalogue.h"
#include "core/image_file.h"
#include "tests/app/app_fixture.h"

namespace sectorium::testing {
namespace {

// Aims at the middle of the column's header section so that the click lands on that section
// whatever its width or scroll offset.
void ClickHeader(FileList& list, int column) {
  QHeaderView* header = list.header();
  QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
            header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The file BOOT is 0x123 = 291 bytes, so it needs two 256-byte sectors. It starts at sector 002,
// after the two catalogue sectors, and GAME follows at 004.
TEST_F(AppTest, ListShowsTheCatalogueFields) {
  Start();
  OpenThroughMenu(MakeImage("one.ssd", {{"BOOT", 0x123, "FF1900", "FF8023", true},
                                        {"GAME", 0x1234, "021900", "000000"}}));
  // Six columns are expected, and the header texts below are checked in that order.
  ASSERT_EQ(list(0).columnCount(), 6);
  QStringList headers;
  for (int i = 0; i < 6; ++i) headers << list(0).headerItem()->text(i);
  EXPECT_EQ(headers.join(","), "Filename,Attr,Load,Exec,Size,Sector");
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.BOOT", "$.GAME"}));
  // The attribute column shows L for the file created locked and a single space otherwise.
  EXPECT_EQ(Column(0, 1), (std::vector<std::string>{"L", " "}));
  EXPECT_EQ(Column(0, 2), (std::vector<std::string>{"FF1900", "021900"}));
  EXPECT_EQ(Column(0, 3), (std::vector<std::string>{"FF8023", "000000"}));
  // Sizes are shown as six hex digits, so 0x123 shows as 000123 and 0x1234 as 001234.
  EXPECT_EQ(Column(0, 4), (std::vector<std::string>{"000123", "001234"}));
  EXPECT_EQ(Column(0, 5), (std::vector<std::string>{"002", "004"}));
  QTreeWidgetItem* first = list(0).topLevelItem(0);
  // The key role holds an F prefix before the full name.
  EXPECT_EQ(first->data(0, kKeyRole).toString(), "F$.BOOT");
  EXPECT_FALSE(first->icon(0).isNull());
  // The first entry becomes current and selected.
  EXPECT_EQ(window().lists().CurrentItem(), first);
  EXPECT_TRUE(first->isSelected());
}

TEST_F(AppTest, ListingStopsAtANameStartingWithNulAndClearsBitSeven) {
  Start();
  std::string path = MakeImage("odd.ssd", {{"AAA"}, {"BBB"}, {"CCC"}});
  Disc disc;
  RecordingNotifier notifier;
  std::string error;
  // Loads the image straight into a Disc so that its raw catalogue bytes can be altered and
  // written back.
  ASSERT_EQ(LoadImage(disc, path, true, notifier, &error), 1);
  // Slot 0 holds the last added file (CCC): set bit 7 on a name byte and on the directory.
  disc.buffer[8] = 'C' | 0x80;
  // Slot 2 (AAA) gets a NUL first name byte: the listing ends before it.
  disc.buffer[8 + 16] = 0;
  // Writes the altered bytes back, so the open through the menu reads the changed catalogue rather
  // than the one MakeImage wrote.
  ASSERT_TRUE(SaveImage(disc, 0, path, true, &error));
  OpenThroughMenu(path);
  // CCC is listed under its plain name with bit 7 gone. AAA is missing because its slot comes
  // after the NUL name.
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.BBB", "$.CCC"}));
}

TEST_F(AppTest, EmptyCatalogueLeavesCurrentDriveAlone) {
  Start();
  OpenThroughMenu(MakeImage("two.dsd", {}, {{"ONLY"}}));
  // List 1 was filled with an entry, list 0 was empty.
  EXPECT_EQ(window().lists().CurrentDrive(), 1);
  EXPECT_EQ(window().lists().CurrentItem(), nullptr);
  // Free and used bytes add up to 204800, which is 800 sectors of 256 bytes. The 512 used bytes
  // are the two catalogue sectors of an empty side.
  EXPECT_EQ(window().lists().StatusPanel(0)->text().toStdString(),
            "Drive 0 : 0 file(s),  204288 Bytes Free,  512 Bytes Used");
}

TEST_F(AppTest, ColumnsStartWideEnoughForTheirWidestTexts) {
  Start();
  // Design widths are in twips and are converted to pixels at the screen's DPI before being
  // compared.
  const int design[] = {1400, 500, 800, 800, 800, 800};
  const double dpi = ScreenDpi();
  // Builds the columns on the empty list, so the widths recorded next are the starting widths
  // before any fill.
  window().lists().MakeRootColumns(0);
  std::vector<int> empty;
  for (int i = 0; i < 6; ++i) {
    empty.push_back(list(0).columnWidth(i));
    EXPECT_GE(empty[i], TwipsToPixels(design[i], dpi)) << i;
  }

  // Seven wide letters are more than the name column's design width holds in most fonts.
  OpenThroughMenu(MakeImage("one.ssd", {{"WWWWWWW", 70000, "FF1900", "FF8023"}, {"A"}}));
  QAbstractItemView& view = list(0);
  for (int i = 0; i < 6; ++i) {
    // A fill must not change a column's width: the starting widths must already hold the widest
    // texts.
    EXPECT_EQ(list(0).columnWidth(i), empty[i]) << i;
    // Each width is compared with the view's own size hint for the column, which measures the
    // texts actually filled in.
    EXPECT_GE(list(0).columnWidth(i), view.sizeHintForColumn(i)) << i;
  }
  // A sorted column makes room for its header's sort mark.
  ClickHeader(list(0), 1);
  // The header's size hint counts the sort indicator, so the sorted column must be at least that
  // wide.
  EXPECT_GE(list(0).columnWidth(1), list(0).header()->sectionSizeHint(1));
}

TEST_F(AppTest, StatusPanelsKeepTheWholeSummaryInReach) {
  // Sets the stored main width to two minimum-width lists plus the splitter, so the window opens
  // at its narrowest two-list layout.
  settings_->Set(settings::kMainWidth, 2 * kListsMinWidth + kSplitterWidth);
  Start();
  OpenThroughMenu(MakeImage("two.dsd", {{"ZERO"}}, {{"ONE"}}));
  for (int drive = 0; drive < 2; ++drive) {
    StatusBarPanel* panel = window().lists().StatusPanel(drive);
    const QString summary = panel->text();
    ASSERT_TRUE(summary.startsWith(QString("Drive %1 : 1 file(s)").arg(drive)));
    // The tooltip always holds the full summary, even when the panel shows it cut short.
    EXPECT_EQ(panel->toolTip().toStdString(), summary.toStdString());
    // A window left at its narrowest is too narrow for the summary: it is cut with an ellipsis.
    const QString shown = panel->ShownText();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // With the ellipsis dropped, what is shown must be a leading part of the summary, not some
    // other shortening.
    EXPECT_TRUE(summary.startsWith(shown.chopped(1)));
    // The cut text, ellipsis included, must fit in the panel's contents rectangle.
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), panel->contentsRect().width());
  }
  // Widening the window widens list 1 and its panel, which then shows the whole summary.
  window().resize(1600, window().height());
  // Lets the resize and relayout run before the panel's shown text is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(window().lists().StatusPanel(1)->ShownText().toStdString(),
            window().lists().StatusPanel(1)->text().toStdString());
}

TEST_F(AppTest, ClickingAnEntryMakesItsListCurrent) {
  Start();
  OpenThroughMenu(MakeImage("two.dsd", {{"ZERO"}}, {{"ONE"}, {"TWO"}}));
  // Drive 0 is current after the open, so the click below must be what switches it.
  ASSERT_EQ(window().lists().CurrentDrive(), 0);
  QTreeWidgetItem* item = list(1).topLevelItem(1);
  QTest::mouseClick(list(1).viewport(), Qt::LeftButton, {}, list(1).visualItemRect(item).center());
  EXPECT_EQ(window().lists().CurrentDrive(), 1);
  EXPECT_EQ(window().lists().CurrentItem(), item);
}

TEST_F(AppTest, HeaderClicksRememberTheDirectionAcrossARefill) {
  Start();
  OpenThroughMenu(MakeImage("one.ssd", {{"A", 300}, {"B", 10}, {"C", 2000}}));
  ClickHeader(list(0), 4);  // Size
  // Ascending by size gives 10, 300, 2000, that is B, A, C.
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.B", "$.A", "$.C"}));
  ClickHeader(list(0), 4);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.C", "$.A", "$.B"}));
  EXPECT_EQ(list(0).RememberedDirection(), SortDirection::kDescending);

  // F5 refills the list. The rows come back in name order, but the remembered direction is kept.
  QTest::keyClick(&list(0), Qt::Key_F5);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.A", "$.B", "$.C"}));
  ClickHeader(list(0), 4);  // flips from the remembered descending
  // Because the remembered direction was descending, this click sorts ascending again instead of
  // starting over.
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.B", "$.A", "$.C"}));
}

TEST_F(AppTest, CtrlASelectsAllButNotWithShiftOrAlt) {
  Start();
  OpenThroughMenu(MakeImage("one.ssd", {{"A"}, {"B"}, {"C"}}));
  // After the open, only the first entry is selected.
  ASSERT_EQ(list(0).selectedItems().size(), 1);

  QTest::keyClick(&list(0), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(&list(0), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
  // Ctrl+A with Shift or with Alt added leaves the selection as it was.
  EXPECT_EQ(list(0).selectedItems().size(), 1);

  QTest::keyClick(&list(0), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(list(0).selectedItems().size(), 3);
  // Select all leaves the current entry on the first row.
  EXPECT_EQ(window().lists().CurrentItem(), list(0).topLevelItem(0));
}

TEST_F(AppTest, RightButtonPopsUpTheFileMenuOnlyWithACurrentEntry) {
  Start();
  QMenu* file_menu = Menu("mnuFile");
  // A right press at (5,5) on the blank disc's list finds no entry under it.
  QTest::mousePress(list(0).viewport(), Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_FALSE(file_menu->isVisible());  // the blank disc has no entries

  OpenThroughMenu(MakeImage("one.ssd", {{"A"}}));
  QPoint at = list(0).visualItemRect(list(0).topLevelItem(0)).center();
  QTest::mousePress(list(0).viewport(), Qt::RightButton, {}, at);
  EXPECT_TRUE(file_menu->isVisible());
  // Hides the popup so that it does not stay open after the test.
  file_menu->hide();
}

TEST_F(AppTest, MenuBarCarriesEveryCommand) {
  Start();
  struct Item {
    const char* name;
    const char* caption;
  } items[] = {
      {"mnuDiscOpen", "&Open Disc Image..."},
      {"mnuDiscSave", "Save &Disc Image As..."},
      {"mnuDiscTitle", "Set Title..."},
      {"mnuDiscBoot", "Set &Boot Options..."},
      {"mnuDiscCat", "View As *CAT"},
      {"mnuDiscEx", "View As *EX"},
      {"mnuDiscMap", "&View Free Space Map"},
      {"mnuDiscCompact", "&Compact Disc"},
      {"mnuDiscSplit", "&Split DSD Discs..."},
      {"mnuDiscExit", "E&xit"},
      {"mnuDiscNew80DSD", "80 Track DSD (400K .dsd)"},
      {"mnuDiscNew40SSDWatford", "40 Track SSD (100K .ssd) - Watford DFS 62 File Format"},
      {"mnuFileViewText", "View As &Text"},
      {"mnuFileDisassemble", "Disassemble File"},
      {"mnuFileViewMode5", "Mode 5"},
      {"mnuFileSelectAll", "Select All"},
      {"mnuFileAddr", "Set File Addresses..."},
      {"mnuFileExport", "&Export File..."},
      {"mnuOptionsPlayWave", "&Play Wave File On Successful XFER"},
      {"mnuXferSerialCom4", "Com 4"},
      {"mnuXferCli", "* &Command"},
      {"mnuXferRXdsd1", "DSD Drive 1"},
      {"mnuXferTXssd3", "SSD Drive 3"},
      {"mnuXferTracewindow", "Window"},
      {"mnuHelpSearch", "&Search For Help On..."},
      {"mnuHelpAbout", "&About Sectorium..."},
  };
  // Each command must exist under its object name and carry exactly the caption listed.
  for (const Item& item : items) {
    QAction* action = Action(item.name);
    ASSERT_NE(action, nullptr) << item.name;
    EXPECT_EQ(action->text().toStdString(), item.caption) << item.name;
    // Only the commands with the platform's standard keys (tested with them) carry one.
    const bool standard_keys = std::string_view(item.name) == "mnuDiscOpen" ||
                               std::string_view(item.name) == "mnuDiscSave" ||
                               std::string_view(item.name) == "mnuDiscNew80DSD" ||
                               std::string_view(item.name) == "mnuFileSelectAll" ||
                               std::string_view(item.name) == "mnuFileDelete" ||
                               std::string_view(item.name) == "mnuFileRename";
    // A shortcut must be present exactly when the name is in the standard-keys set, and absent for
    // every other command.
    EXPECT_EQ(action->shortcut().isEmpty(), !standard_keys) << item.name;
  }
  EXPECT_EQ(Menu("mnuDiscNew")->title().toStdString(), "&New Disc Image");
  EXPECT_EQ(Menu("mnuXfer")->title().toStdString(), "DFS &Xfer");
  // The toolbar actions are found by plain names, and each one's tooltip equals that name.
  for (const char* key : {"New", "Open", "Save"}) {
    ASSERT_NE(Action(key), nullptr) << key;
    EXPECT_EQ(Action(key)->toolTip().toStdString(), key);
    EXPECT_FALSE(Action(key)->icon().isNull());
  }
}

// Every column whole in the list, the summary whole in its panel, the menu bar without its
// extension button.
void ExpectEverythingShown(frmMain& window) {
  QCoreApplication::processEvents();
  // QMenuBar shows this button only when its items overflow the bar's width, so it being hidden
  // means every menu fits.
  auto* extension = window.menuBar()->findChild<QToolButton*>("qt_menubar_ext_button");
  ASSERT_NE(extension, nullptr);
  EXPECT_FALSE(extension->isVisible())
      << "menu bar " << window.menuBar()->width() << " of " << window.menuBar()->sizeHint().width();
  QStatusBar* status = window.statusBar();
  // The status bar's size grip covers its right-hand corner, so summary text ending under it would
  // be hidden.
  const int grip = status->style()->pixelMetric(QStyle::PM_SizeGripSize);
  // Only list 0 is checked when the disc has one side.
  for (int drive = 0; drive < (window.lists().TwoSides() ? 2 : 1); ++drive) {
    SCOPED_TRACE(drive);
    FileList& list = *window.lists().lvwDB(drive);
    const QAbstractItemView& view = list;
    for (int i = 0; i < 6; ++i) EXPECT_GE(list.columnWidth(i), view.sizeHintForColumn(i)) << i;
    // If the header's total length is within the viewport, no column needs horizontal scrolling to
    // be seen.
    EXPECT_LE(list.header()->length(), list.viewport()->width());
    StatusBarPanel& panel = *window.lists().StatusPanel(drive);
    EXPECT_EQ(panel.ShownText().toStdString(), panel.text().toStdString());
    // Where the full summary would end, taken from the panel's left contents edge.
    const int text_end =
        panel.contentsRect().left() + panel.fontMetrics().horizontalAdvance(panel.text());
    // That end, mapped into status bar coordinates, must lie left of the size grip.
    EXPECT_LE(panel.mapTo(status, QPoint(text_end, 0)).x(), status->width() - grip);
  }
}

TEST_F(AppTest, TheFirstWindowShowsItsMenusColumnsAndSummariesInAnyFont) {
  // 31 files of the widest names and addresses, and byte counts of six digits both.
  std::vector<TestFile> files;
  // 30 names from the 30 characters here, each of one 16-byte sector. With WWWWWW9 below there are
  // 31, the most a catalogue holds in these tests.
  for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123")) {
    files.push_back({std::string("WWWWWW") + c, 16, "FF1900", "FF8023"});
  }
  // 360 sectors here plus 30 one-sector files plus 2 catalogue sectors make 392 used, or 100352
  // bytes. That leaves 204800 - 100352 = 104448 free, six digits each.
  files.push_back({"WWWWWW9", 360 * 256, "031900", "038023", true});
  const std::string two = MakeImage("full.dsd", files, files);
  const std::string one = MakeImage("full.ssd", files);

  // The test platform's own font, and the larger ones of today's desktops.
  for (double points : {0.0, 11.0, 14.0, 20.0}) {
    SCOPED_TRACE(points);
    std::optional<AppFontScope> font;
    if (points > 0) font.emplace(points);
    // A fresh settings file and a fresh window for each font, so sizes saved under one font do not
    // carry over to the next.
    settings_ = Settings::InFile(QString::fromStdString(Path(std::to_string(points) + ".ini")));
    window_ = std::make_unique<frmMain>(*settings_, ui_);
    Start();
    {
      SCOPED_TRACE("new disc");
      ExpectEverythingShown(window());
    }
    OpenThroughMenu(two);
    ASSERT_TRUE(window().lists().TwoSides());
    // The 104448 bytes free are the figure worked out above for the 31 files.
    ASSERT_TRUE(window().lists().StatusPanel(1)->text().startsWith("Drive 1 : 31 file(s),  104448"));
    {
      SCOPED_TRACE("two lists");
      ExpectEverythingShown(window());
    }
    OpenThroughMenu(one);
    ASSERT_FALSE(window().lists().TwoSides());
    {
      SCOPED_TRACE("one list");
      ExpectEverythingShown(window());
    }
  }
  // Across every font and image, no message may have been shown to the user.
  EXPECT_TRUE(NewMessages().empty());
}

TEST(LayoutRules, ListsAndSplitterBar) {
  // Two lists: list 0 never narrower than 3000, list 1 takes the rest beside the splitter.
  ListsLayout wide = ComputeListsLayout(true, 4000, 9000);
  EXPECT_EQ(wide.list0_width, 4000);
  EXPECT_EQ(wide.splitter_left, 4000);
  EXPECT_EQ(wide.list1_left, 4000 + kSplitterWidth);
  EXPECT_EQ(wide.list1_width, 9000 - 4000 - kSplitterWidth);
  // 700 is raised to the minimum of 3000.
  EXPECT_EQ(ComputeListsLayout(true, 700, 9000).list0_width, 3000);
  // With one side, list 0 still gets 3000 even when the total is only 2000, and list 1 gets none.
  EXPECT_EQ(ComputeListsLayout(false, 2000, 2000).list0_width, 3000);
  EXPECT_EQ(ComputeListsLayout(false, 2000, 2000).list1_width, 0);
  // The bar stops 500 twips from either edge.
  EXPECT_EQ(ClampSplitterBar(100, 8000), 500);
  EXPECT_EQ(ClampSplitterBar(7900, 8000), 7500);
  EXPECT_EQ(ClampSplitterBar(4000, 8000), 4000);
}

TEST_F(AppTest, DraggingTheSplitterMovesTheLists) {
  Start();
  window().resize(800, 500);
  QCoreApplication::processEvents();
  QWidget* splitter = window().findChild<QWidget*>("imgSplitter");
  ASSERT_NE(splitter, nullptr);
  ASSERT_TRUE(splitter->isVisible());
  // Converts the target window x of 350 into coordinates relative to the splitter, where the mouse
  // events are delivered.
  int to_x = 350 - splitter->x();  // mouse position relative to the splitter
  QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(1, 10));
  // A move event with the left button held, so the splitter sees it as a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(to_x, 10), splitter->mapToGlobal(QPointF(to_x, 10)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(splitter, &move);
  QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(to_x, 10));
  double dpi = ScreenDpi();
  // List 0's new width may differ from the target by up to 15 twips plus a pixel.
  EXPECT_NEAR(list(0).width(), 350, TwipsToPixels(15, dpi) + 1);
  // List 1 starts right after list 0 plus the splitter's width converted to pixels.
  EXPECT_EQ(list(1).x(), list(0).width() + TwipsToPixels(kSplitterWidth, dpi));
  // Each status panel is 4 pixels narrower than the list above it.
  EXPECT_EQ(window().lists().StatusPanel(0)->width(), list(0).width() - 4);
}

}  // namespace
}  // namespace sectorium::testing
