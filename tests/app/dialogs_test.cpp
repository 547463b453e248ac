// The transfer progress window that splitting and the serial transfers share.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/frm_rx.h"
#include "tests/app/app_fixture.h"

namespace sectorium::testing {
namespace {

TEST(ProgressWindow, OpeningClearsAbortAndAbortSetsItAndCloses) {
  QTemporaryDir dir;
  auto settings = Settings::InFile(dir.filePath("s.ini"));
  bool abort_transfer = true;
  {
    // Constructing the window resets the flag, here from true to false, so an earlier abort cannot
    // stop a new transfer.
    frmRX progress(*settings, abort_transfer, nullptr);
    EXPECT_FALSE(abort_transfer);
    EXPECT_EQ(progress.windowTitle(), "Receive Disc Image");
    EXPECT_EQ(progress.lblTtl->text(), "Receive In Progress");
    EXPECT_EQ(progress.lblRX->text(), "Receiving Track 0 of 159");
    EXPECT_EQ(progress.pb->maximum(), 100);
    // The default left position is 8235 twips, converted to pixels at the screen's DPI.
    EXPECT_EQ(progress.x(), TwipsToPixels(8235, ScreenDpi()));
    progress.show();
    progress.move(30, 45);
    progress.cmdAbort->click();
    EXPECT_TRUE(abort_transfer);
    EXPECT_FALSE(progress.isVisible());
  }
  // Once the window is destroyed, its last position is stored in twips: the move to (30, 45)
  // pixels is read back after converting at the same DPI.
  EXPECT_EQ(settings->Get(settings::kRXLeft), PixelsToTwips(30, ScreenDpi()));
  EXPECT_EQ(settings->Get(settings::kRXTop), PixelsToTwips(45, ScreenDpi()));
}

TEST(ProgressWindow, ClosingByHandAbortsButFinishingDoesNot) {
  QTemporaryDir dir;
  auto settings = Settings::InFile(dir.filePath("s.ini"));
  bool abort_transfer = false;
  frmRX by_hand(*settings, abort_transfer, nullptr);
  by_hand.show();
  by_hand.close();
  // Closing with the title-bar button counts as an abort.
  EXPECT_TRUE(abort_transfer);

  // The flag is still true from the window closed by hand; this second window's constructor clears
  // it, so the false that follows shows that Finish never set it.
  frmRX finished(*settings, abort_transfer, nullptr);
  finished.show();
  finished.Finish();
  EXPECT_FALSE(abort_transfer);
  EXPECT_FALSE(finished.isVisible());
}

}  // namespace
}  // namespace sectorium::testing
