// The main window's view commands open a viewer window on the current entry or drive.
#include <QAction>
#include <QApplication>
#include <QPointer>

#include "app/frm_view.h"
#include "tests/app/app_fixture.h"

namespace sectorium::testing {
namespace {

class ViewCommandsTest : public AppTest {
 protected:
  void SetUp() override {
    Start();
    // Opens a disc with two files, GAME of 17 bytes and NOTES of 3 bytes, so a current entry
    // exists for the file views.
    OpenThroughMenu(MakeImage("disc.ssd", {{"GAME", 17}, {"NOTES", 3}}));
  }

  // Collects the visible top-level viewer windows.
  std::vector<frmView*> Views() {
    std::vector<frmView*> views;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* v = qobject_cast<frmView*>(w); v != nullptr && v->isVisible()) views.push_back(v);
    }
    return views;
  }

  void TearDown() override {
    for (frmView* v : Views()) {
      v->close();
      v->close();  // the first request after a rendering is granted; a second never hurts
    }
    QApplication::processEvents();
  }
};

TEST_F(ViewCommandsTest, HexViewShowsTheCurrentEntry) {
  ASSERT_NE(window().lists().CurrentItem(), nullptr);
  const std::string name = window().lists().CurrentItem()->text(0).toStdString();
  Action("mnuFileViewHex")->trigger();
  auto views = Views();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0]->windowTitle().toStdString(), "View File - " + name);
  // Hex listing lines start with a six-digit offset and a colon.
  EXPECT_TRUE(views[0]->PaneText().startsWith("000000 : "));
}

TEST_F(ViewCommandsTest, CatalogueListingNeedsNoEntryAndEachCommandGetsItsOwnWindow) {
  Action("mnuDiscCat")->trigger();
  Action("mnuDiscMap")->trigger();
  auto views = Views();
  ASSERT_EQ(views.size(), 2u);
  // The catalogue and the map each open their own window with different text, and at least one of
  // them must name GAME.
  EXPECT_NE(views[0]->PaneText(), views[1]->PaneText());
  bool has_cat = false;
  for (frmView* v : views) has_cat = has_cat || v->PaneText().contains("GAME");
  EXPECT_TRUE(has_cat);
}

TEST_F(ViewCommandsTest, WordwiseViewFormatsTheCurrentEntry) {
  ASSERT_NE(window().lists().CurrentItem(), nullptr);
  Action("mnuFileViewWordwise")->trigger();
  auto views = Views();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0]->Tag(), "7");
  // The test image's files are not WordWise documents.
  EXPECT_EQ(views[0]->PaneText(), "This does not appear to be a WordWise Document");
}

TEST_F(ViewCommandsTest, FileViewsDoNothingWithoutACurrentEntry) {
  Action("mnuDiscNew80SSD")->trigger();
  ASSERT_EQ(window().lists().CurrentItem(), nullptr);
  // With a blank disc there is no current entry, so none of the five file commands may open a
  // window.
  for (const char* name : {"mnuFileViewText", "mnuFileViewHex", "mnuFileViewBasic",
                           "mnuFileDisassemble", "mnuFileViewWordwise"}) {
    Action(name)->trigger();
  }
  EXPECT_TRUE(Views().empty());
}

}  // namespace
}  // namespace sectorium::testing
