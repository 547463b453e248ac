// Opening, saving and replacing images, and the save prompt in front of each.
#include <random>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "tests/app/app_fixture.h"

namespace sectorium::testing {
namespace {

using ui::CallKind;

// The save prompt's text; counting messages with exactly this text tells how often the prompt was
// shown.
constexpr const char* kQuestion = "Save your changes now ?";

// Only messages whose text equals kQuestion count; error reports and other questions are ignored.
int QuestionsAsked(const ui::ScriptedUi& ui) {
  int count = 0;
  for (const auto& call : ui.CallsOf(CallKind::kMessage)) count += call.text == kQuestion;
  return count;
}

TEST_F(AppTest, OpenShowsBothSidesOfADoubleSidedImage) {
  Start();
  // Side 0 holds ELITE and !BOOT, side 1 holds README.
  std::string path = MakeImage("games.dsd", {{"ELITE"}, {"!BOOT"}}, {{"README"}});
  OpenThroughMenu(path);

  auto open = ui_.CallsOf(CallKind::kOpenFile);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].title, "Open DFS Disc Image");
  // The filter holds a description, a bar, then the patterns, with .mmb among the image kinds.
  EXPECT_EQ(open[0].filter, "DFS Disc (*.img;*.ssd;*.dsd;*.mmb)|*.img;*.ssd;*.dsd;*.mmb");
  EXPECT_EQ(open[0].detail, "");
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.!BOOT", "$.ELITE"}));
  EXPECT_EQ(Names(1), (std::vector<std::string>{"$.README"}));
  EXPECT_TRUE(window().lists().TwoSides());
  EXPECT_FALSE(list(1).isHidden());
  // The caption names the opened file, with no star as nothing has changed yet.
  EXPECT_EQ(window().windowTitle().toStdString(), "Sectorium - " + path);
  // Free and used add up to 204800 bytes, 80 tracks of 2560 bytes, for one side.
  EXPECT_EQ(window().lists().StatusPanel(1)->text().toStdString(),
            "Drive 1 : 1 file(s),  204032 Bytes Free,  768 Bytes Used");
  // Drive 0 was filled last and has entries.
  EXPECT_EQ(window().lists().CurrentDrive(), 0);
  // The Root setting remembers the last opened image.
  EXPECT_EQ(settings_->Get(settings::kRoot).toStdString(), path);
  EXPECT_EQ(QuestionsAsked(ui_), 0);
}

TEST_F(AppTest, OpenSingleSidedHidesTheSecondList) {
  Start();
  OpenThroughMenu(MakeImage("one.ssd", {{"PROG"}}));
  EXPECT_FALSE(window().lists().TwoSides());
  // Both the second list and its status panel are hidden for a single-sided image.
  EXPECT_TRUE(list(1).isHidden());
  EXPECT_TRUE(window().lists().StatusPanel(1)->isHidden());
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.PROG"}));
}

TEST_F(AppTest, OpenOfAMissingFileSaysSoAndChangesNothing) {
  Start();
  std::string missing = Path("nothing.ssd");
  OpenThroughMenu(missing);
  // The message names the path; the document stays the two-sided NewDisc.dsd it started with.
  EXPECT_EQ(NewMessages(), (std::vector<std::string>{"File Not Found : " + missing}));
  EXPECT_EQ(window().document().Path(), "NewDisc.dsd");
  EXPECT_TRUE(window().lists().TwoSides());
}

TEST_F(AppTest, CancelledOpenDoesNothing) {
  Start();
  // An empty name is what the scripted dialog returns when cancelled: no image is opened and
  // nothing is said.
  OpenThroughMenu("");
  EXPECT_EQ(window().document().Path(), "NewDisc.dsd");
  EXPECT_TRUE(NewMessages().empty());
}

TEST_F(AppTest, AnUnreadableImageIsReportedAndTheShownDiscStays) {
  Start();
  // An unsaved change makes the open ask first; the queued No lets it go on without saving.
  MakeChange();
  // A folder with an image's name cannot be read as an image.
  std::string folder = Path("a-folder.ssd");
  QDir().mkpath(QString::fromStdString(folder));
  ui_.answers.push_back(ui::Answer::kNo);
  window().images().OpenImage(QString::fromStdString(folder));
  std::vector<std::string> messages = NewMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], kQuestion);
  // rfind at position 0 tests only for a prefix, since the reason after "Cannot open <folder>: "
  // comes from the system.
  EXPECT_EQ(messages[1].rfind("Cannot open " + folder + ": ", 0), 0u) << messages[1];
  EXPECT_EQ(window().document().Path(), "NewDisc.dsd");
  // A failed open leaves the Root setting unwritten.
  EXPECT_TRUE(settings_->RawText("Root").isNull());
}

TEST_F(AppTest, OpenWithChangesAsksOnceAndNoDiscardsThem) {
  Start();
  MakeChange();
  // A trailing star in the caption marks unsaved changes.
  EXPECT_TRUE(window().windowTitle().endsWith("*"));
  ui_.answers.push_back(ui::Answer::kNo);
  OpenThroughMenu(MakeImage("next.ssd", {{"NEXT"}}));

  EXPECT_EQ(QuestionsAsked(ui_), 1);
  auto question = ui_.CallsOf(CallKind::kMessage)[0];
  EXPECT_EQ(question.title, "Changes will be lost");
  EXPECT_EQ(question.buttons, ui::Buttons::kYesNo);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.NEXT"}));
  EXPECT_FALSE(window().windowTitle().endsWith("*"));
  // No discards the change without any save dialog.
  EXPECT_TRUE(ui_.CallsOf(CallKind::kSaveFile).empty());
}

TEST_F(AppTest, OpenWithChangesAndYesSavesFirst) {
  Start();
  // Dropping a host file adds it to drive 0, which counts as a change.
  window().drives().DropFiles(0, {QString::fromStdString(MakeHostFile("KEEP", 300))});
  std::string saved = Path("kept.dsd");
  ui_.answers.push_back(ui::Answer::kYes);
  // The save dialog will return this path.
  ui_.file_names.push_back(saved);
  OpenThroughMenu(MakeImage("next.ssd", {{"NEXT"}}));

  auto save = ui_.CallsOf(CallKind::kSaveFile);
  ASSERT_EQ(save.size(), 1u);
  EXPECT_EQ(save[0].title, "Save DFS Disc Image As");
  // The save dialog offers the image's own name.
  EXPECT_EQ(save[0].detail, "NewDisc.dsd");
  // 409600 bytes is 160 tracks of 2560, both sides of the two-sided default disc.
  EXPECT_EQ(ReadBytes(saved).size(), 409600u);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.NEXT"}));
  EXPECT_EQ(QuestionsAsked(ui_), 1);

  // The saved image holds the change that was offered for saving.
  OpenThroughMenu(saved);
  // Reopening the saved file shows the change was written before NEXT was opened.
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.KEEP"}));
}

TEST_F(AppTest, ASaveThatDoesNotHappenKeepsTheChangedDisc) {
  Start();
  window().drives().DropFiles(0, {QString::fromStdString(MakeHostFile("KEEP", 10))});
  ui_.answers.push_back(ui::Answer::kYes);
  ui_.file_names.push_back("");  // the save dialog is cancelled
  OpenThroughMenu(MakeImage("next.ssd", {{"NEXT"}}));
  // The cancelled save stops the open: KEEP is still shown and unsaved, and the open dialog never
  // appeared.
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.KEEP"}));
  EXPECT_TRUE(window().document().Modified());
  EXPECT_TRUE(window().windowTitle().endsWith("*"));
  EXPECT_TRUE(ui_.CallsOf(CallKind::kOpenFile).empty());

  // A save into a folder that does not exist fails the same way, with the reason.
  ui_.file_names.clear();
  // The queued Yes answers NewDisc's prompt, and the dialog then returns a path in a folder that
  // does not exist.
  ui_.answers.push_back(ui::Answer::kYes);
  ui_.file_names.push_back(Path("no/such/folder/x.ssd"));
  // The save fails, so the new disc is not made and KEEP stays, still unsaved.
  window().images().NewDisc(kBlankDiscKinds[2]);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.KEEP"}));
  EXPECT_TRUE(window().document().Modified());
  std::vector<std::string> messages = NewMessages();
  ASSERT_FALSE(messages.empty());
  // Checked as a prefix, as the reason comes from the system.
  EXPECT_EQ(messages.back().rfind("Cannot save " + Path("no/such/folder/x.ssd") + ": ", 0), 0u);
}

TEST_F(AppTest, AFailedSaveKeepsTheImageName) {
  Start();
  MakeChange();
  std::string bad = Path("no/such/folder/x.dsd");
  ui_.file_names.push_back(bad);
  // Saving an image that has never been saved goes through the save dialog.
  Action("mnuDiscSave")->trigger();
  std::vector<std::string> messages = NewMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Cannot save " + bad + ": ", 0), 0u) << messages[0];
  // The failed save leaves the path and the starred caption as they were.
  EXPECT_EQ(window().document().Path(), "NewDisc.dsd");
  EXPECT_EQ(window().windowTitle().toStdString(), "Sectorium - NewDisc.dsd*");
  // The next save still offers the image's own name.
  ui_.file_names.push_back("");
  Action("mnuDiscSave")->trigger();
  // The offered name is still the image's own.
  EXPECT_EQ(ui_.CallsOf(CallKind::kSaveFile).back().detail, "NewDisc.dsd");
}

TEST_F(AppTest, TheOneListLayoutActsOnDriveZero) {
  Start();
  OpenThroughMenu(MakeImage("two.dsd", {{"ZERO"}}, {{"ONE", 3000}}));
  // Clicking the first entry of list 1 makes drive 1 current.
  QTest::mouseClick(list(1).viewport(), Qt::LeftButton, {},
                    list(1).visualItemRect(list(1).topLevelItem(0)).center());
  ASSERT_EQ(window().lists().CurrentDrive(), 1);
  // The blank single-sided disc has no entry to make list 0 current; its commands must not
  // reach the hidden second side all the same.
  Action("mnuDiscNew80SSD")->trigger();
  // The new single-sided disc makes drive 0 current although it has no entry to select.
  EXPECT_EQ(window().lists().CurrentDrive(), 0);
  std::string path = Path("blank.ssd");
  ui_.file_names.push_back(path);
  Action("mnuDiscSave")->trigger();
  // 512 bytes is the two catalogue sectors alone, so drive 0 of the blank disc was saved, not the
  // hidden side.
  EXPECT_EQ(ReadBytes(path).size(), 512u);
}

TEST_F(AppTest, SaveWritesTheImageAndClearsTheChangedMark) {
  Start();
  Action("mnuDiscNew40SSD")->trigger();
  window().drives().DropFiles(0, {QString::fromStdString(MakeHostFile("DATA", 600))});
  // NewDisc.ssd with a star: the drop changed the new 40-track disc.
  EXPECT_EQ(window().windowTitle().toStdString(), "Sectorium - NewDisc.ssd*");

  std::string path = Path("out.ssd");
  ui_.file_names.push_back(path);
  Action("Save")->trigger();  // the toolbar button
  // Catalogue (2 sectors) and a 600-byte file (3 sectors), trimmed after the last.
  EXPECT_EQ(ReadBytes(path).size(), 5u * 256);
  // After the save the caption names the file, without a star.
  EXPECT_EQ(window().windowTitle().toStdString(), "Sectorium - " + path);
  EXPECT_EQ(window().document().Path().toStdString(), path);
}

TEST_F(AppTest, NewDiscCommandsShapeTheWindow) {
  Start();
  // Each case names a menu action and the caption, layout and drive 0 summary it should give.
  struct Case {
    const char* item;
    const char* caption;
    bool two_sides;
    const char* summary;
  } cases[] = {
      {"mnuDiscNew40SSD", "Sectorium - NewDisc.ssd", false,
       "Drive 0 : 0 file(s),  101888 Bytes Free,  512 Bytes Used"},
      {"mnuDiscNew80DSDWatford", "Sectorium - NewDisc.dsd", true,
       "Drive 0 : 0 file(s),  203776 Bytes Free,  1024 Bytes Used"},
      {"mnuDiscNew80SSD", "Sectorium - NewDisc.ssd", false,
       "Drive 0 : 0 file(s),  204288 Bytes Free,  512 Bytes Used"},
  };
  // Free plus used is 102400 bytes for 40 tracks and 204800 for 80, at 2560 bytes a track; the
  // Watford kind shows 1024 bytes used on drive 0, the others 512.
  for (const Case& c : cases) {
    Action(c.item)->trigger();
    EXPECT_EQ(window().windowTitle().toStdString(), c.caption) << c.item;
    EXPECT_EQ(window().lists().TwoSides(), c.two_sides) << c.item;
    EXPECT_EQ(window().lists().StatusPanel(0)->text().toStdString(), c.summary) << c.item;
  }
  // Blank discs carry no changes, so switching between them never prompts.
  EXPECT_EQ(QuestionsAsked(ui_), 0);
}

TEST_F(AppTest, NewDiscWithChangesAsksOnce) {
  Start();
  MakeChange();
  ui_.answers.push_back(ui::Answer::kNo);
  // After the single prompt, the toolbar New gives the default two-sided disc.
  Action("New")->trigger();
  EXPECT_EQ(QuestionsAsked(ui_), 1);
  EXPECT_EQ(window().windowTitle().toStdString(), "Sectorium - NewDisc.dsd");
}

}  // namespace
TEST_F(AppTest, WhatOpeningFindsIsToldOnceAndASaveLosesNoFile) {
  Start();
  // A side whose sector count is 0, holding ONE at sectors 2-4 and TWO at 5-9.
  const std::string path = MakeImage("short.ssd", {{"ONE", 600}, {"TWO", 1200}});
  auto bytes = ReadBytes(path);
  // 10 sectors: 2 for the catalogue, 3 for the 600 bytes of ONE and 5 for the 1200 of TWO.
  ASSERT_EQ(bytes.size(), 10u * 256);
  // Bytes 262 and 263, in the second catalogue sector, are zeroed to give the side the sector
  // count 0.
  bytes[262] = 0;
  bytes[263] = 0;
  test_support::WriteBytes(path, bytes);
  const std::string found = "Side 0: sector count 0 but its files reach sector 9";
  OpenThroughMenu(path);
  // The finding is reported once, as a message, on opening.
  EXPECT_EQ(NewMessages(), std::vector<std::string>{found});
  // It also leads the status panel, joined to the usual summary by "  |  ".
  EXPECT_EQ(window().lists().StatusPanel(0)->text().toStdString().rfind(found + "  |  Drive 0", 0),
            0u);
  // A local notifier keeps the title change's notes out of the window's messages.
  window().document().Edit(0, [](Disc& disc) {
    RecordingNotifier quiet;
    SetTitle(disc, 0, "NEW", quiet);
  });
  window().lists().GetRootTitles(0);
  // Refreshing the panel after an edit keeps the finding in front.
  EXPECT_EQ(window().lists().StatusPanel(0)->text().toStdString().rfind(found, 0), 0u);
  ui_.file_names.push_back(path);
  Action("mnuDiscSave")->trigger();
  // Saving over the same file gives no message and no refusal.
  EXPECT_TRUE(NewMessages().empty());
  const auto saved = ReadBytes(path);
  ASSERT_EQ(saved.size(), bytes.size());
  // Every byte after the two catalogue sectors is as before, so both files' data survive although
  // the catalogue changed.
  EXPECT_TRUE(std::equal(saved.begin() + 512, saved.end(), bytes.begin() + 512));

  // Both sides of a disc under a single-sided name: told, and never written over.
  const auto both = ReadBytes(MakeImage("both.dsd", {{"ZERO", 3000}}, {{"ONE", 3000}}));
  // The two-sided bytes are written under a single-sided name.
  const std::string two = Path("two.ssd");
  test_support::WriteBytes(two, both);
  OpenThroughMenu(two);
  // The mismatch between size and name is told once, on opening.
  EXPECT_EQ(NewMessages(), std::vector<std::string>{
                               "two.ssd holds 409,600 bytes: a double-sided image named .ssd?"});
  MakeChange();
  ui_.file_names.push_back(two);
  // Saving back over it is refused with the reason; the file keeps both sides and the change stays
  // unsaved.
  Action("mnuDiscSave")->trigger();
  EXPECT_EQ(NewMessages(),
            std::vector<std::string>{"Cannot save " + two +
                                     ": it holds 409,600 bytes: a double-sided image named .ssd? "
                                     "Written over, it would be cut short: save the image under "
                                     "another name"});
  EXPECT_EQ(ReadBytes(two), both);
  EXPECT_TRUE(window().document().Modified());
  // Save As to another name works as ever.
  ui_.file_names.push_back(Path("side0.ssd"));
  // Saving under a new name is allowed and clears the changed mark, while two.ssd stays untouched.
  Action("mnuDiscSave")->trigger();
  EXPECT_TRUE(NewMessages().empty());
  EXPECT_FALSE(window().document().Modified());
  EXPECT_EQ(ReadBytes(two), both);
  // The image is now the file just written: nothing more to tell.
  EXPECT_EQ(window().lists().StatusPanel(0)->text().toStdString().rfind("Drive 0", 0), 0u);
}

TEST_F(AppTest, ASideWhoseCatalogueCouldNotBeReadIsNeverSavedOver) {
  Start();
  // Side 1 (the odd tracks) holds bytes that are no DFS catalogue.
  const std::string path = MakeImage("odd.dsd", {{"ZERO", 3000}}, {{"ONE", 3000}});
  auto bytes = ReadBytes(path);
  // The fixed seed 7 makes the noise the same on every run.
  std::mt19937 noise(7);
  // Track t starts at t * 2560, so the odd tracks 1 to 159 are overwritten in full; track 3, for
  // one, covers bytes 7680 to 10239.
  for (size_t track = 1; track < 160; track += 2) {
    for (size_t i = 0; i < 2560; ++i) bytes[track * 2560 + i] = static_cast<uint8_t>(noise());
  }
  test_support::WriteBytes(path, bytes);
  OpenThroughMenu(path);
  // The unreadable catalogue of drive 1 is reported on opening.
  EXPECT_EQ(NewMessages(), std::vector<std::string>{"Invalid Disc Format For Drive 1"});
  MakeChange();
  ui_.file_names.push_back(path);
  // Saving over the file is refused naming drive 1; the file keeps its noise and the change stays
  // unsaved.
  Action("mnuDiscSave")->trigger();
  const std::vector<std::string> refused = NewMessages();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].rfind("Cannot save " + path + ": the catalogue of drive 1 could not be read",
                             0),
            0u)
      << refused[0];
  EXPECT_EQ(ReadBytes(path), bytes);
  EXPECT_TRUE(window().document().Modified());
  // Another name takes the disc as shown, and from then on it is that file.
  const std::string copy = Path("copy.dsd");
  ui_.file_names.push_back(copy);
  // A different name is accepted and becomes the document's file.
  Action("mnuDiscSave")->trigger();
  EXPECT_TRUE(NewMessages().empty());
  EXPECT_FALSE(window().document().Modified());
  EXPECT_EQ(ReadBytes(path), bytes);
  // Saving again over the copy raises no refusal.
  MakeChange();
  ui_.file_names.push_back(copy);
  Action("mnuDiscSave")->trigger();
  EXPECT_TRUE(NewMessages().empty());
}

}  // namespace sectorium::testing
