// The screen mode window, opened from the main window's View As Mode items: mode buttons,
// the palette dialog, Reset, the flash timer, saving and printing.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>

#include "app/frm_mode.h"
#include "app/frm_palette.h"
#include "core/catalogue.h"
#include "core/file_ops.h"
#include "tests/app/app_fixture.h"

namespace sectorium::testing {
namespace {

using viewers::PhysicalColour;
using viewers::Rgb;

const Rgb kBlack = PhysicalColour(0);
const Rgb kBlue = PhysicalColour(4);
const Rgb kWhite = PhysicalColour(7);

class ModeWindowTest : public AppTest {
 protected:
  void SetUp() override {
    Start();
    // &AA: Mode 0 lights every even column; Mode 2's left pixel is logical 15, the right 0.
    AddFile("$.STRIPES", std::vector<uint8_t>(20480, 0xAA));
    AddFile("$.SOLID", std::vector<uint8_t>(20480, 0xFF));
    window().lists().GetRootTitles(0);
    Select("$.STRIPES");
  }
  void TearDown() override {
    for (frmMode* w : Windows()) w->close();
    QApplication::processEvents();
  }

  void AddFile(const std::string& name, const std::vector<uint8_t>& data) {
    RecordingNotifier notifier;
    NewFile file{name, "003000", "003000", Hex(static_cast<uint32_t>(data.size()), 6), " "};
    int result = kRefused;
    window().document().Edit(
        0, [&](Disc& disc) { result = AddFileData(disc, 0, file, data, notifier); });
    ASSERT_EQ(result, kDone);
  }
  QTreeWidgetItem* Item(const std::string& name) {
    for (int i = 0; i < list(0).topLevelItemCount(); ++i) {
      if (list(0).topLevelItem(i)->text(0).toStdString() == name) return list(0).topLevelItem(i);
    }
    return nullptr;
  }
  // A click on the entry, as the user makes it current.
  void Select(const std::string& name) {
    QTreeWidgetItem* item = Item(name);
    ASSERT_NE(item, nullptr) << name;
    list(0).scrollToItem(item);
    QTest::mouseClick(list(0).viewport(), Qt::LeftButton, {},
                      list(0).visualItemRect(item).center());
    ASSERT_EQ(window().lists().CurrentItem(), item);
  }
  std::vector<frmMode*> Windows() {
    std::vector<frmMode*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* m = qobject_cast<frmMode*>(w); m != nullptr && m->isVisible()) found.push_back(m);
    }
    return found;
  }
  frmMode* Open(int mode) {
    auto before = Windows();
    Action(QString("mnuFileViewMode%1").arg(mode))->trigger();
    for (frmMode* w : Windows()) {
      if (std::find(before.begin(), before.end(), w) == before.end()) return w;
    }
    return nullptr;
  }
  // The palette dialog's answer: the physical colour's button, or Cancel when negative.
  void AnswerPalette(int physical) {
    ui_.dialogs.push_back([physical](QDialog& dialog) {
      auto& palette = static_cast<frmPalette&>(dialog);
      (physical < 0 ? palette.cmdCancel : palette.cmdColour[physical])->click();
    });
  }
  // What the button's face shows in its middle.
  static Rgb Face(QPushButton* button) {
    QColor c = button->grab().toImage().pixelColor(button->width() / 2, button->height() / 2);
    return Rgb{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
               static_cast<uint8_t>(c.blue())};
  }
  static int EnabledPaletteButtons(frmMode* w) {
    int n = 0;
    for (QPushButton* b : w->cmdPalette) n += b->isEnabled() ? 1 : 0;
    return n;
  }
};

TEST_F(ModeWindowTest, ModeButtonsRepaintInTheirModeAndOnlyMode2Flashes) {
  frmMode* w = Open(0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle().toStdString(), "View Mode 0 File - $.STRIPES");
  EXPECT_EQ(w->Picture().At(0, 0), kWhite);
  EXPECT_EQ(w->Picture().At(1, 511), kBlack);
  EXPECT_EQ(EnabledPaletteButtons(w), 2);
  EXPECT_FALSE(w->Flashing());

  w->cmdMode2->click();
  EXPECT_EQ(w->windowTitle().toStdString(), "View Mode 2 File - $.STRIPES");
  EXPECT_EQ(EnabledPaletteButtons(w), 8);
  EXPECT_TRUE(w->Flashing());
  EXPECT_EQ(w->Picture().At(3, 0), kWhite);  // logical 15, first phase
  EXPECT_EQ(w->Picture().At(4, 0), kBlack);
  // The timer itself turns the phase.
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->SecondFlashPhase(); }, 30000));
  EXPECT_EQ(w->Picture().At(3, 0), kBlack);
  w->FlashTick();
  EXPECT_EQ(w->Picture().At(3, 0), kWhite);

  w->cmdMode5->click();
  EXPECT_FALSE(w->Flashing());
  EXPECT_EQ(EnabledPaletteButtons(w), 4);
  EXPECT_EQ(w->windowTitle().toStdString(), "View Mode 5 File - $.STRIPES");
  // Mode 5's &AA: logical 3 then 0, twice, each BBC pixel four columns wide.
  EXPECT_EQ(w->Picture().At(3, 0), kWhite);
  EXPECT_EQ(w->Picture().At(4, 0), kBlack);
  EXPECT_EQ(w->Picture().At(8, 0), kWhite);
  // Mode 5 paints 10240 bytes: all 32 character rows.
  EXPECT_EQ(w->Picture().At(0, 511), kWhite);

  // Each command opens a further window.
  frmMode* second = Open(1);
  EXPECT_EQ(Windows().size(), 2u);
  EXPECT_EQ(second->windowTitle().toStdString(), "View Mode 1 File - $.STRIPES");
}

TEST_F(ModeWindowTest, PaletteDialogAndResetRepaintTheCurrentMode) {
  frmMode* w = Open(0);
  ASSERT_NE(w, nullptr);
  AnswerPalette(4);
  w->cmdPalette[1]->click();
  ASSERT_EQ(ui_.CallsOf(ui::CallKind::kDialog).size(), 1u);
  EXPECT_EQ(ui_.CallsOf(ui::CallKind::kDialog)[0].title, "Change Palette");
  EXPECT_EQ(w->Picture().At(0, 0), kBlue);
  EXPECT_EQ(Face(w->cmdPalette[1]), kBlue);
  EXPECT_EQ(Face(w->cmdPalette[0]), kBlack);

  // Mode 4 keeps its own palette; changing it leaves Mode 0's alone.
  w->cmdMode4->click();
  EXPECT_EQ(w->Picture().At(0, 0), kWhite);
  AnswerPalette(1);
  w->cmdPalette[0]->click();
  EXPECT_EQ(w->Picture().At(2, 0), PhysicalColour(1));
  w->cmdReset->click();
  EXPECT_EQ(w->Picture().At(0, 0), kWhite);
  EXPECT_EQ(w->Picture().At(2, 0), kBlack);
  EXPECT_EQ(Face(w->cmdPalette[0]), kBlack);
  w->cmdMode0->click();
  EXPECT_EQ(w->Picture().At(0, 0), kBlue);

  // A cancelled dialog changes nothing and does not repaint, even though the bytes changed.
  const size_t sector = ParseHex(window().lists().CurrentItem()->text(5).toStdString());
  window().document().Edit(0, [sector](Disc& disc) { disc.Drive(0)[sector * kSectorSize] = 0x00; });
  AnswerPalette(-1);
  w->cmdPalette[0]->click();
  EXPECT_EQ(w->Picture().At(0, 0), kBlue);
  EXPECT_EQ(w->PaletteTable().Colour(0, 0), kBlack);
  // Reset repaints: Mode 0 back to white on black, and the changed byte shows.
  w->cmdReset->click();
  EXPECT_EQ(w->Picture().At(0, 0), kBlack);
  EXPECT_EQ(w->Picture().At(8, 0), kWhite);
  EXPECT_EQ(w->PaletteTable().Colour(4, 0), kBlack);
}

TEST_F(ModeWindowTest, EachPaintingShowsTheEntryThenCurrentAndClosesWithoutOne) {
  frmMode* w = Open(2);
  ASSERT_NE(w, nullptr);
  w->tmrFlash->stop();  // the ticks below are the test's own
  Select("$.SOLID");
  w->FlashTick();
  EXPECT_EQ(w->windowTitle().toStdString(), "View Mode 2 File - $.SOLID");
  EXPECT_EQ(w->Picture().At(4, 0), kBlack);  // logical 15 in the second phase
  w->FlashTick();
  EXPECT_EQ(w->Picture().At(4, 0), kWhite);

  QPointer<frmMode> watched = w;
  Action("mnuDiscNew80SSD")->trigger();
  ASSERT_EQ(window().lists().CurrentItem(), nullptr);
  NewMessages();
  w->cmdMode1->click();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watched.isNull());
  EXPECT_TRUE(NewMessages().empty());
  // Without an entry the menu items open nothing.
  Action("mnuFileViewMode0")->trigger();
  EXPECT_TRUE(Windows().empty());
}

TEST_F(ModeWindowTest, OpensShowingTheWholePictureAndEveryButton) {
  // Run at the screen's own resolution and once more at 144 dpi.
  frmMode* w = Open(2);
  ASSERT_NE(w, nullptr);
  QApplication::processEvents();
  std::vector<QWidget*> parts{w->picScreen, w->cmdReset, w->cmdMode0, w->cmdMode5};
  for (QPushButton* button : w->cmdPalette) parts.push_back(button);
  for (QWidget* part : parts) {
    const QRect at(part->mapTo(w, QPoint(0, 0)), part->size());
    EXPECT_TRUE(w->rect().contains(at)) << part->objectName().toStdString() << " reaches "
                                        << at.right() << ", " << at.bottom() << " in "
                                        << w->width() << " x " << w->height();
  }
  EXPECT_EQ(w->picScreen->contentsRect().size(), QSize(640, 512));
}

TEST_F(ModeWindowTest, SaveWritesThePictureAndPrintPrintsIt) {
  frmMode* w = Open(1);
  ASSERT_NE(w, nullptr);
  const std::string path = Path("stripes.bmp");
  ui_.file_names.push_back(path);
  w->mnuFileSave->trigger();
  auto saves = ui_.CallsOf(ui::CallKind::kSaveFile);
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].title, "Save File As");
  EXPECT_EQ(saves[0].filter, "Save File (*.BMP)|*.bmp|All Files (*.*)|*.*");
  EXPECT_EQ(saves[0].detail.substr(saves[0].detail.size() - 4), ".bmp");
  QImage saved(QString::fromStdString(path));
  ASSERT_EQ(saved.size(), QSize(640, 512));
  for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {639, 511}, {2, 300}}) {
    QColor c = saved.pixelColor(x, y);
    Rgb want = w->Picture().At(x, y);
    EXPECT_EQ((Rgb{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                   static_cast<uint8_t>(c.blue())}),
              want)
        << x << "," << y;
  }
  EXPECT_EQ(w->Picture().At(0, 0), kWhite);
  EXPECT_EQ(w->Picture().At(2, 0), kBlack);

  // Cancelled: nothing written.
  w->mnuFileSave->trigger();
  EXPECT_EQ(ui_.CallsOf(ui::CallKind::kSaveFile).size(), 2u);
  // A folder that is not there: the user is told.
  ui_.file_names.push_back(Path("no/such/folder/x.bmp"));
  w->mnuFileSave->trigger();
  EXPECT_EQ(NewMessages().size(), 1u);

  w->mnuFilePrint->trigger();
  EXPECT_EQ(ui_.CallsOf(ui::CallKind::kPrint).size(), 1u);

  // Closing stores the window's place.
  w->close();
  QApplication::processEvents();
  EXPECT_FALSE(settings_->RawText("ModeLeft").isNull());
  EXPECT_FALSE(settings_->RawText("ModeTop").isNull());
}

}  // namespace
}  // namespace sectorium::testing
