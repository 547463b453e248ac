// The teletext window: opened from the main window's menu, repainted by the flash timer,
// saved and printed; a missing font closes only this window.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cstdlib>

#include "app/frm_teletext.h"
#include "tests/app/app_fixture.h"
#include "tests/viewers/picture_test_support.h"
#include "viewers/file_bytes.h"
#include "viewers/teletext.h"

namespace sectorium::testing {
namespace {

using viewers::PixelBuffer;
using viewers::testing::DecodeBmp;
using viewers::testing::SamePicture;

class TeletextWindowTest : public AppTest {
 protected:
  // Starts the main window and opens a one-file image, so the page file is the current entry for
  // every test.
  void SetUp() override {
    Start();
    // 960 bytes of every value in turn: colours, graphics, double height, hold.
    OpenThroughMenu(MakeImage("disc.ssd", {{"PAGE", 960}}));
    // Flashing letters in the middle of the third row (in the bytes above, 0x88 is always
    // followed by 0x89, steady).
    const size_t start = File().start_sector * kSectorSize;
    // Offset 100 is row 2, column 20, at 40 bytes a row. The edit goes through the document, so
    // the viewer reads the changed disc.
    window().document().Edit(0, [start](Disc& disc) { disc.buffer[start + 100] = 0x88; });
  }
  void TearDown() override {
    // Every visible teletext window is closed and pending events are run, so deferred closes
    // finish before the next test starts.
    for (frmTeletext* w : Windows()) w->close();
    QApplication::processEvents();
  }

  // Collects only visible top-level teletext windows, so a window that has already closed is not
  // counted.
  static std::vector<frmTeletext*> Windows() {
    std::vector<frmTeletext*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* t = qobject_cast<frmTeletext*>(w); t != nullptr && t->isVisible()) {
        windows.push_back(t);
      }
    }
    return windows;
  }

  // The page as the renderer paints it with the shipped font.
  PixelBuffer Expected(bool flash_shown) {
    viewers::TeletextGlyphs glyphs;
    std::string error;
    // If the font fails to load, the test fails with the loader's error text.
    EXPECT_TRUE(viewers::LoadTeletextGlyphs(TELETEXT_FONT, &glyphs, &error)) << error;
    PixelBuffer picture;
    viewers::RenderTeletext(window().document().disc(), File(), glyphs, flash_shown, &picture);
    return picture;
  }
  viewers::FileSource File() {
    // The current list item's row gives the file to show, so the reference picture and the window
    // read the same entry.
    return viewers::FileSourceFromRow(DriveLists::RowOf(*window().lists().CurrentItem()), 0);
  }
};

TEST_F(TeletextWindowTest, MenuOpensThePageAndTheTimerFlashesIt) {
  ASSERT_NE(window().lists().CurrentItem(), nullptr);
  Action("mnuFileViewTeletext")->trigger();
  auto windows = Windows();
  ASSERT_EQ(windows.size(), 1u) << ::testing::PrintToString(NewMessages());
  frmTeletext* page = windows[0];
  EXPECT_EQ(page->windowTitle().toStdString(), "View Teletext File - $.PAGE");
  EXPECT_TRUE(page->isModal());
  // The label is 4 pixels larger than the 480-pixel picture in each direction: 24 rows of 20
  // pixels plus 4 gives 484.
  EXPECT_EQ(page->picPage->size(), QSize(484, 24 * 20 + 4));
  EXPECT_EQ(page->picPage->pixmap().size(), QSize(480, 480));
  EXPECT_TRUE(page->tmrFlash->isActive());
  EXPECT_EQ(page->tmrFlash->interval(), 500);

  const PixelBuffer hidden = Expected(false), shown = Expected(true);
  // The two phases must differ, or the flash checks below could pass with a frozen picture.
  ASSERT_FALSE(hidden.rgb == shown.rgb);  // the page has flashing cells
  // The window opens in the hidden phase, and each FlashTick flips it, so two ticks come back to
  // the start.
  EXPECT_FALSE(page->FlashShown());
  EXPECT_TRUE(SamePicture(page->Picture(), hidden));
  page->FlashTick();
  EXPECT_TRUE(SamePicture(page->Picture(), shown));
  // Comparing a pixel of the label's own pixmap shows that a tick repaints what is on screen, not
  // only the stored picture.
  EXPECT_EQ(page->picPage->pixmap().toImage().pixelColor(0, 0),
            QColor(shown.At(0, 0).r, shown.At(0, 0).g, shown.At(0, 0).b));
  page->FlashTick();
  EXPECT_TRUE(SamePicture(page->Picture(), hidden));
}

TEST_F(TeletextWindowTest, OpensShowingTheWholePage) {
  // The suite runs at the screen's own resolution and once more at 144 dpi.
  if (const char* dpi = std::getenv("SECTORIUM_TEST_DPI")) {
    ASSERT_EQ(ScreenDpi(), std::atof(dpi));
  }
  // A full 960-byte page, a longer file and a shorter one must each fit inside the window.
  for (const size_t length : {960u, 1000u, 200u}) {
    OpenThroughMenu(MakeImage("page.ssd", {{"PAGE", length}}));
    Action("mnuFileViewTeletext")->trigger();
    auto windows = Windows();
    ASSERT_EQ(windows.size(), 1u);
    frmTeletext* page = windows[0];
    // Events are processed so the layout has settled before the picture's place is measured.
    QApplication::processEvents();
    const QRect picture(page->picPage->mapTo(page, QPoint(0, 0)), page->picPage->size());
    EXPECT_TRUE(page->rect().contains(picture))
        << length << ": the window is " << page->width() << " x " << page->height()
        << ", the page reaches " << picture.right() << ", " << picture.bottom();
    EXPECT_TRUE(page->centralWidget()->rect().contains(
        QRect(page->picPage->pos(), page->picPage->size())));
    // Its twips follow the screen: 520 pixels wide at 96 dpi, 780 at 144.
    EXPECT_GE(page->width(), TwipsToPixels(520 * 15, ScreenDpi()));
    // The label's content is exactly 480 pixels by the picture's height when a 480-wide picture
    // was rendered, and empty otherwise.
    EXPECT_EQ(page->picPage->contentsRect().size(), page->Picture().width == 480
                                                        ? QSize(480, page->Picture().height)
                                                        : QSize());
    page->close();
    QApplication::processEvents();
  }
}

TEST_F(TeletextWindowTest, NoEntryOpensNothing) {
  Action("mnuDiscNew80SSD")->trigger();
  ASSERT_EQ(window().lists().CurrentItem(), nullptr);
  Action("mnuFileViewTeletext")->trigger();
  EXPECT_TRUE(Windows().empty());
}

TEST_F(TeletextWindowTest, AMissingOrShortFontClosesOnlyThisWindow) {
  MakeChange();
  // A 3455-byte file is expected to be refused just as a missing font file is.
  const std::string short_font = MakeHostFile("short.fnt", 3455);
  for (const std::string& font : {Path("none.fnt"), short_font}) {
    // NewMessages returns the messages raised since its previous call, so this first call clears
    // the backlog.
    NewMessages();
    EXPECT_EQ(ViewTeletext(*settings_, ui_, window().document().disc(), File(), &window(), font),
              nullptr);
    QApplication::processEvents();
    // The message names teletext.fnt whichever path was passed.
    EXPECT_EQ(NewMessages(),
              std::vector<std::string>{"Cannot open Teletext font file teletext.fnt"});
    // The error box is critical, with OK and Cancel buttons. Afterwards no teletext window
    // remains, and the main window keeps its unsaved change.
    const ui::Call& call = ui_.calls.back();
    EXPECT_EQ(call.title, "WindowTitle");
    EXPECT_EQ(call.buttons, ui::Buttons::kOkCancel);
    EXPECT_EQ(call.icon, ui::Icon::kCritical);
    EXPECT_TRUE(Windows().empty());
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(window().document().Modified());  // nothing lost
  }
}

TEST_F(TeletextWindowTest, SaveWritesTheBitmapAndPrintSendsThePicture) {
  frmTeletext* page =
      ViewTeletext(*settings_, ui_, window().document().disc(), File(), &window(), TELETEXT_FONT);
  ASSERT_NE(page, nullptr);
  // One tick shows the flash phase, so the saved bitmap must match the shown rendering.
  page->FlashTick();
  const std::string path = Path("saved.bmp");
  // The first save answer is empty and cancels; the second writes the bitmap. Both dialogs offer
  // the entry name plus .bmp as the default.
  ui_.file_names = {"", path};
  page->mnuFileSave->trigger();  // cancelled
  page->mnuFileSave->trigger();
  auto saves = ui_.CallsOf(ui::CallKind::kSaveFile);
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(saves[0].title, "Save File As");
  EXPECT_EQ(saves[0].filter, "Save File (*.BMP)|*.bmp|All Files (*.*)|*.*");
  EXPECT_EQ(saves[0].detail, "$.PAGE.bmp");
  EXPECT_TRUE(SamePicture(DecodeBmp(ReadBytes(path)), Expected(true)));

  page->mnuFilePrint->trigger();
  EXPECT_EQ(ui_.CallsOf(ui::CallKind::kPrint).size(), 1u);
  EXPECT_TRUE(ui_.MessageTexts().empty());

  // A save that fails says so rather than passing for done.
  const std::string nowhere = Path("no-such-folder/page.bmp");
  ui_.file_names = {nowhere};
  page->mnuFileSave->trigger();
  const auto messages = ui_.MessageTexts();
  ASSERT_EQ(messages.size(), 1u);
  // rfind at position 0 checks that the message starts with the path followed by a colon and a
  // space; the reason after it can vary.
  EXPECT_EQ(messages[0].rfind("Cannot save " + nowhere + ": ", 0), 0u) << messages[0];
}

TEST_F(TeletextWindowTest, ClosingKeepsThePositionInTwips) {
  frmTeletext* page =
      ViewTeletext(*settings_, ui_, window().document().disc(), File(), &window(), TELETEXT_FONT);
  ASSERT_NE(page, nullptr);
  page->move(150, 90);
  // The position is read back after the move, because the window system may place the window
  // elsewhere; the stored twips must match where it actually is.
  const int x = page->x(), y = page->y();
  page->mnuFileClose->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(Windows().empty());
  EXPECT_EQ(settings_->Get(settings::kTeletextLeft), PixelsToTwips(x, ScreenDpi()));
  EXPECT_EQ(settings_->Get(settings::kTeletextTop), PixelsToTwips(y, ScreenDpi()));
}

}  // namespace
}  // namespace sectorium::testing
