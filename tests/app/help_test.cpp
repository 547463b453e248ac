// The user's guide in its window: from the Help menu, with its search box, with F1 at the part
// for the window in front (a modal one included), its own links, and its remembered place.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextFragment>

#include "app/frm_help.h"
#include "app/frm_teletext.h"
#include "app/frm_view.h"
#include "tests/app/app_fixture.h"
#include "viewers/file_bytes.h"

namespace sectorium::testing {
namespace {

// Every test starts with a disc holding one file, PAGE. It is the current entry that the file
// views and the teletext page open on.
class HelpTest : public AppTest {
 protected:
  void SetUp() override {
    Start();
    OpenThroughMenu(MakeImage("disc.ssd", {{"PAGE", 960}}));
  }
  // Closes every other visible top-level window, such as the guide, viewers and trace, so that
  // none is left open afterwards.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w != window_.get() && w->isVisible()) w->close();
    }
    QApplication::processEvents();
  }

  // The guide window on the screen, or null.
  static frmHelp* Shown() {
    // Searches all widgets rather than only top-level ones, because the guide can be a child of a
    // modal window.
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* help = qobject_cast<frmHelp*>(w); help != nullptr && help->isVisible()) return help;
    }
    return nullptr;
  }

  // Returns the first block holding a fragment that carries the anchor name, or an invalid block
  // when none does.
  static QTextBlock HeadingBlock(frmHelp& help, const QString& anchor) {
    QTextDocument* document = help.txtGuide->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().anchorNames().contains(anchor)) return block;
      }
    }
    return {};
  }

  // The heading is at the top of the view, or the view is at its end with the heading in it.
  static ::testing::AssertionResult AtSection(frmHelp* help, const QString& anchor) {
    if (help == nullptr) return ::testing::AssertionFailure() << "no guide window";
    const QTextBlock block = HeadingBlock(*help, anchor);
    if (!block.isValid())
      return ::testing::AssertionFailure() << "no heading " << anchor.toStdString();
    const QRectF rect = help->txtGuide->document()->documentLayout()->blockBoundingRect(block);
    const QScrollBar* bar = help->txtGuide->verticalScrollBar();
    const int top = bar->value();
    const int height = help->txtGuide->viewport()->height();
    // The heading is at the top when the scroll value falls within its bounding rectangle.
    const bool at_top = rect.top() <= top && top <= rect.bottom();
    // A heading near the end of the guide may never reach the top. It is then accepted if the view
    // is scrolled to its maximum and the heading lies wholly inside the viewport.
    const bool at_end = top == bar->maximum() && rect.top() >= top && rect.bottom() <= top + height;
    if (at_top || at_end) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << anchor.toStdString() << " spans " << rect.top() << "-"
                                         << rect.bottom() << ", the view starts at " << top;
  }

  void PressF1(QWidget* widget) {
    QTest::keyClick(widget, Qt::Key_F1);
    // Lets the guide window open and scroll before the caller checks it.
    QApplication::processEvents();
  }
};

TEST_F(HelpTest, ContentsOpensTheGuideAndSearchAddsItsSearchBox) {
  Action("mnuHelpContents")->trigger();
  frmHelp* help = Shown();
  ASSERT_NE(help, nullptr) << ::testing::PrintToString(NewMessages());
  EXPECT_TRUE(NewMessages().empty());
  EXPECT_EQ(help->windowTitle(), "Sectorium Help");
  EXPECT_TRUE(help->txtGuide->toPlainText().startsWith("Sectorium user's guide"));
  // The command-line reference is made from the tool's own help when the program is built.
  EXPECT_FALSE(HeadingBlock(*help, "sectorium-cli-view").text().isEmpty());
  // Opening from Contents starts at the top of the guide.
  EXPECT_EQ(help->txtGuide->verticalScrollBar()->value(), 0);
  EXPECT_FALSE(help->fraSearch->isVisible());

  Action("mnuHelpSearch")->trigger();
  // The search command reuses the guide that is already open rather than opening a second one.
  EXPECT_EQ(Shown(), help);  // one guide window
  EXPECT_TRUE(help->fraSearch->isVisible());
  EXPECT_EQ(help->focusWidget(), help->txtSearch);

  // Typed in capitals, while the match below is compared in lower case, so the search ignores
  // case.
  QTest::keyClicks(help->txtSearch, "DIALOUT");
  QTest::keyClick(help->txtSearch, Qt::Key_Return);
  const QTextCursor found = help->txtGuide->textCursor();
  EXPECT_EQ(found.selectedText().toLower(), "dialout");
  // The first place is in the part about the cable.
  QTextBlock heading = found.block();
  // Walks back from the match to the nearest block with a heading level, which is the part holding
  // it.
  while (heading.isValid() && heading.blockFormat().headingLevel() == 0)
    heading = heading.previous();
  EXPECT_EQ(heading.text(), "The cable");
  EXPECT_TRUE(help->lblSearch->text().isEmpty());

  help->txtSearch->setText("words the guide never holds");
  EXPECT_FALSE(help->FindNext());
  EXPECT_EQ(help->lblSearch->text(), "Not found");
  // A failed search leaves the cursor, and so the selection, on the previous match.
  EXPECT_EQ(help->txtGuide->textCursor().position(), found.position());
}

TEST_F(HelpTest, F1OpensThePartForTheWindowInFront) {
  // F1 from the main window's list opens the part for the main window.
  PressF1(window().lists().lvwDB(0));
  EXPECT_TRUE(AtSection(Shown(), "the-main-window"));
  Shown()->close();

  struct Case {
    const char* menu_item;
    const char* window_name;
    QString section;
  };
  for (const Case& c : {Case{"mnuFileViewHex", "frmView", "text-and-hex"},
                        Case{"mnuFileViewBasic", "frmView", "basic-listings"},
                        Case{"mnuDiscEx", "frmView", "catalogue-listings-and-the-free-space-map"},
                        Case{"mnuFileViewMode0", "frmMode", "screen-pictures"},
                        Case{"mnuXferTracewindow", "frmTrace", "the-trace"}}) {
    Action(c.menu_item)->trigger();
    QApplication::processEvents();
    QWidget* front = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == c.window_name && w->isVisible()) front = w;
    }
    ASSERT_NE(front, nullptr) << c.menu_item;
    // F1 is sent to the window's focus widget when it has one, since that is where key presses go.
    PressF1(front->focusWidget() ? front->focusWidget() : front);
    EXPECT_TRUE(AtSection(Shown(), c.section)) << c.menu_item;
    front->close();
    QApplication::processEvents();
  }
}

TEST_F(HelpTest, F1OverAModalWindowGivesAGuideThatCanBeUsedThere) {
  // Opens the teletext page on the current entry's row. It opens as a modal window, as checked
  // below.
  frmTeletext* page = ViewTeletext(
      *settings_, ui_, window().document().disc(),
      viewers::FileSourceFromRow(DriveLists::RowOf(*window().lists().CurrentItem()), 0), &window(),
      TELETEXT_FONT);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(QApplication::activeModalWidget(), page);
  PressF1(page);
  frmHelp* help = Shown();
  // The part for teletext pages is shown even though a modal window is in front.
  EXPECT_TRUE(AtSection(help, "teletext-pages"));
  ASSERT_NE(help, nullptr);
  // Owned by the modal window, so the modal window does not block it.
  EXPECT_EQ(help->parentWidget(), page);
  // F1 pressed inside the guide must not open another window or move the view.
  QTest::keyClick(help->txtGuide, Qt::Key_F1);  // F1 in the guide itself changes nothing
  EXPECT_EQ(Shown(), help);
  EXPECT_TRUE(AtSection(help, "teletext-pages"));
}

TEST_F(HelpTest, TheGuidesLinksAndEveryWindowsPartLandOnHeadings) {
  // Opens the guide with no part asked for.
  frmHelp* help = window().help().Open({});
  ASSERT_NE(help, nullptr);
  // Every part named for a window must exist as an anchor in the guide.
  for (const QString& section : HelpSections()) {
    EXPECT_TRUE(help->Anchors().contains(section)) << section.toStdString();
  }
  QTextDocument* document = help->txtGuide->document();
  int links = 0;
  int cable_link = -1;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QString href = it.fragment().charFormat().anchorHref();
      // Only links inside the guide, which start with '#', are checked.
      if (!href.startsWith('#')) continue;
      ++links;
      EXPECT_TRUE(help->Anchors().contains(href.mid(1))) << href.toStdString();
      // Remembers the position of the first link to the cable part, so that it can be clicked
      // below.
      if (href == "#the-cable" && cable_link < 0) cable_link = it.fragment().position();
    }
  }
  EXPECT_GT(links, 10);

  // A click on a link in the contents goes to its part.
  ASSERT_GE(cable_link, 0);
  QTextCursor cursor(document);
  // One character into the link, so the click lands inside its fragment rather than on its edge.
  cursor.setPosition(cable_link + 1);
  const QRect at = help->txtGuide->cursorRect(cursor);
  QTest::mouseClick(help->txtGuide->viewport(), Qt::LeftButton, {}, at.center());
  QApplication::processEvents();
  EXPECT_TRUE(AtSection(help, "the-cable"));
}

TEST_F(HelpTest, TheWindowKeepsItsPlaceAndSize) {
  frmHelp* help = window().help().Open({});
  ASSERT_NE(help, nullptr);
  help->move(130, 70);
  help->resize(520, 410);
  const QRect place = help->geometry();
  help->close();
  QApplication::processEvents();
  // Closing saves the size in twips, converted from pixels at the screen's DPI.
  EXPECT_EQ(settings_->Get(settings::kHelpWidth), PixelsToTwips(place.width(), ScreenDpi()));
  EXPECT_EQ(settings_->Get(settings::kHelpHeight), PixelsToTwips(place.height(), ScreenDpi()));

  help = window().help().Open({});
  ASSERT_NE(help, nullptr);
  // Reopening restores both the saved size and the saved position.
  EXPECT_EQ(help->size(), place.size());
  EXPECT_EQ(help->pos(), QPoint(130, 70));
}

}  // namespace
}  // namespace sectorium::testing
