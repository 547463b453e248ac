// Splitting a folder of double-sided images, with its progress window and Abort.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/frm_rx.h"
#include "tests/app/app_fixture.h"

namespace sectorium::testing {
namespace {

class SplitTest : public AppTest {
 protected:
  // Builds five two-sided images, DISC1 to DISC5, in the source folder and makes an empty
  // destination folder, so every test splits the same five discs. Each image has a 1000-byte file
  // A on side 0 and a 3000-byte file B on side 1.
  void SetUp() override {
    Start();
    source_ = Path("dsd");
    dest_ = Path("ssd");
    QDir().mkdir(QString::fromStdString(source_));
    QDir().mkdir(QString::fromStdString(dest_));
    for (int i = 1; i <= 5; ++i) {
      MakeImage("dsd/DISC" + std::to_string(i) + ".dsd", {{"A", 1000}}, {{"B", 3000}});
    }
  }
  // Looks for a split image by its bare name, in the destination folder only.
  bool Exists(const std::string& name) {
    return QFile::exists(QString::fromStdString(dest_ + "/" + name));
  }
  std::string source_, dest_;
};

TEST_F(SplitTest, SplitsEveryImageAndEndsOnABlankDisc) {
  MakeChange();
  // MakeChange leaves the document modified, so one No is queued for the question that the change
  // brings up. The two folder answers are used in order: source first, then destination.
  ui_.answers.push_back(ui::Answer::kNo);
  ui_.folders = {source_, dest_};
  Action("mnuDiscSplit")->trigger();

  auto pickers = ui_.CallsOf(ui::CallKind::kPickFolder);
  ASSERT_EQ(pickers.size(), 2u);
  EXPECT_EQ(pickers[0].title, "Browse For Source Folder");
  EXPECT_EQ(pickers[0].text, "Select Source Directory For DSD Images");
  EXPECT_EQ(pickers[1].title, "Browse For Destination Folder");
  EXPECT_EQ(pickers[1].text, "Select Destination Directory For SSD Images");
  EXPECT_EQ(pickers[1].detail, source_);  // starts at the source folder
  for (int i = 1; i <= 5; ++i) {
    // The sizes come from whole sectors. 1000 bytes need 4 sectors and 3000 bytes need 12, and
    // each image adds a 2-sector catalogue, giving 6 and 14 sectors of 256 bytes.
    std::string base = "DISC" + std::to_string(i);
    // Side 0: catalogue and 4 sectors; side 1: catalogue and 12 sectors.
    EXPECT_EQ(ReadBytes(dest_ + "/" + base + "_A.ssd").size(), 6u * 256) << base;
    EXPECT_EQ(ReadBytes(dest_ + "/" + base + "_B.ssd").size(), 14u * 256) << base;
  }
  // After the split, the window holds a fresh blank two-sided disc, and the progress window is
  // either gone or hidden.
  EXPECT_EQ(window().windowTitle().toStdString(), "Sectorium - NewDisc.dsd");
  EXPECT_TRUE(window().lists().TwoSides());
  EXPECT_TRUE(Names(0).empty());
  frmRX* progress = window().findChild<frmRX*>();
  EXPECT_TRUE(progress == nullptr || !progress->isVisible());
}

TEST_F(SplitTest, AbortDuringTheThirdOfFiveLeavesThreePairs) {
  ui_.folders = {source_, dest_};
  std::vector<std::string> lines;
  int progress_at_abort = -1;
  // A zero-interval timer fires each time the event loop turns, so it can sample the progress
  // window while the split runs inside trigger(). It is stopped once trigger() returns.
  QTimer watcher;
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    frmRX* progress = window().findChild<frmRX*>();
    if (!progress || !progress->isVisible()) return;
    std::string line = progress->lblRX->text().toStdString();
    // Only changes of the label are recorded, so each file appears once however often the timer
    // fires.
    if (lines.empty() || lines.back() != line) lines.push_back(line);
    // The negative starting value makes the Abort click happen only once.
    if (line == "Splitting File 3 of 5" && progress_at_abort < 0) {
      EXPECT_EQ(progress->windowTitle(), "Splitting DSD Disc Images");
      EXPECT_EQ(progress->lblTtl->text(), "Splitting DISC3.dsd");
      progress_at_abort = progress->pb->value();
      progress->cmdAbort->click();
    }
  });
  watcher.start();
  Action("mnuDiscSplit")->trigger();
  watcher.stop();

  // 60 is 3 of 5 as a percentage. The third pair is still written, so the abort takes effect after
  // the current file, and DISC4 and DISC5 are never split.
  EXPECT_EQ(progress_at_abort, 60);
  EXPECT_EQ(lines, (std::vector<std::string>{"Splitting File 1 of 5", "Splitting File 2 of 5",
                                             "Splitting File 3 of 5"}));
  for (int i = 1; i <= 5; ++i) {
    std::string base = "DISC" + std::to_string(i);
    EXPECT_EQ(Exists(base + "_A.ssd"), i <= 3) << base;
    EXPECT_EQ(Exists(base + "_B.ssd"), i <= 3) << base;
  }
  EXPECT_TRUE(window().images().SplitAborted());
  EXPECT_EQ(window().windowTitle().toStdString(), "Sectorium - NewDisc.dsd");
}

TEST_F(SplitTest, CancellingTheFirstFolderStillLeavesABlankDisc) {
  OpenThroughMenu(MakeImage("one.ssd", {{"PROG"}}));
  ASSERT_FALSE(window().lists().TwoSides());
  // An empty folder answer cancels the first picker, so no destination is asked for; the blank
  // disc still replaces the single-sided image.
  ui_.folders = {""};
  Action("mnuDiscSplit")->trigger();
  EXPECT_EQ(ui_.CallsOf(ui::CallKind::kPickFolder).size(), 1u);
  EXPECT_EQ(window().windowTitle().toStdString(), "Sectorium - NewDisc.dsd");
  EXPECT_TRUE(window().lists().TwoSides());
  EXPECT_TRUE(Names(0).empty());
  EXPECT_TRUE(QDir(QString::fromStdString(dest_)).isEmpty());
}

}  // namespace
}  // namespace sectorium::testing
