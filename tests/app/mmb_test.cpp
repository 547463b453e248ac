// MMB archives in the window: the disc chooser, a disc opened from it, and saving it back into
// its slot.
#include "core/mmb.h"

#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <csignal>
#include <filesystem>

#include "app/frm_mmb.h"
#include "core/image_file.h"
#include "core/image_source.h"
#include "tests/app/app_fixture.h"

namespace sectorium::testing {
namespace {

namespace fs = std::filesystem;

// Adds helpers for building an archive, finding the chooser and comparing archive bytes to the
// window fixture.
class MmbAppTest : public AppTest {
 protected:
  // An archive cut after its first `kept_slots` slots: disc 0 "GAMES" with $.ELITE and $.!BOOT,
  // disc 2 "UTILS" locked, the rest free.
  std::string MakeArchive(int kept_slots = 4) {
    std::string path = Path("beeb.mmb");
    std::string error;
    EXPECT_TRUE(CreateMmb(path, 1, &error)) << error;
    // The file is cut to the table plus kept_slots slots; the cast keeps the product in 64 bits.
    // With the default of 4, slots 0 to 3 keep their bytes.
    fs::resize_file(path, kMmbTableSize + static_cast<uint64_t>(kept_slots) * kMmbSlotSize);
    // Slots 0 and 2 get discs; slots left unwritten are free.
    Put(path, 0, "GAMES", {{"ELITE", 300}, {"!BOOT", 20}});
    Put(path, 2, "UTILS", {{"DUMP", 100}});
    // Disc 2 is locked after it is written.
    EXPECT_TRUE(LockMmbDisc(path, 2, true, &error)) << error;
    return path;
  }

  void Put(const std::string& archive, int n, const std::string& title,
           const std::vector<TestFile>& files) {
    // The disc is first made as a plain .ssd, then drive 0 of the loaded copy, retitled, is
    // written into slot n.
    std::string image = MakeImage("disc" + std::to_string(n) + ".ssd", files);
    Disc disc;
    RecordingNotifier notes;
    std::string error;
    ASSERT_EQ(LoadImage(disc, image, true, notes, &error), 1);
    // The title is set before the disc goes into the slot, so the slot and its table entry carry
    // it.
    ASSERT_TRUE(SetTitle(disc, 0, title, notes));
    auto slot = disc.Drive(0);
    ASSERT_TRUE(PutMmbDisc(archive, n, slot, "x.ssd", false, &error)) << error;
  }

  frmMMB& Chooser() {
    // The chooser is a child of the main window, found by its type.
    frmMMB* chooser = window().findChild<frmMMB*>();
    EXPECT_NE(chooser, nullptr);
    return *chooser;
  }

  // Joins columns 0, 1 and 2 of each row the filter leaves visible, giving rows such as "0 GAMES
  // read/write".
  std::vector<std::string> VisibleTitles() {
    std::vector<std::string> titles;
    QTreeWidget* list = Chooser().lvwDiscs;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      if (!list->topLevelItem(i)->isHidden()) {
        titles.push_back(list->topLevelItem(i)->text(0).toStdString() + " " +
                         list->topLevelItem(i)->text(1).toStdString() + " " +
                         list->topLevelItem(i)->text(2).toStdString());
      }
    }
    return titles;
  }

  // Reads entry n straight from the archive file, apart from what the chooser shows.
  MmbEntry Entry(const std::string& archive, int n) {
    MmbEntry entry;
    std::string error;
    EXPECT_TRUE(ReadMmbEntry(archive, n, &entry, &error)) << error;
    return entry;
  }

  // Queues the path the save dialog will return, then triggers the save command.
  void SaveAs(const std::string& name) {
    ui_.file_names.push_back(name);
    Action("mnuDiscSave")->trigger();
  }

  std::string Caption() { return window().windowTitle().toStdString(); }

  // Everything but the slot and table entry of disc n.
  static std::vector<uint8_t> Outside(std::vector<uint8_t> bytes, int n) {
    // Both erasures work on the copy taken by value. The slot goes first, since the table lies
    // before the slots and erasing the 16-byte entry first would shift the slot's bytes; std::min
    // clamps the end for a slot cut short by the end of the file.
    bytes.erase(bytes.begin() + MmbSlotOffset(n),
                bytes.begin() + std::min<size_t>(MmbSlotOffset(n) + kMmbSlotSize, bytes.size()));
    bytes.erase(bytes.begin() + MmbEntryOffset(n), bytes.begin() + MmbEntryOffset(n) + 16);
    return bytes;
  }
};

TEST_F(MmbAppTest, OpeningAnArchiveShowsItsDiscsAndEnterOpensOne) {
  Start();
  std::string archive = MakeArchive();
  OpenThroughMenu(archive);
  auto open = ui_.CallsOf(ui::CallKind::kOpenFile);
  ASSERT_EQ(open.size(), 1u);
  // The same open dialog and filter serve archives.
  EXPECT_EQ(open[0].filter, "DFS Disc (*.img;*.ssd;*.dsd;*.mmb)|*.img;*.ssd;*.dsd;*.mmb");
  // The shown disc stays until one is chosen.
  EXPECT_EQ(window().document().Path(), "NewDisc.dsd");

  frmMMB& chooser = Chooser();
  EXPECT_TRUE(chooser.isVisible());
  // All 511 rows are listed although the file holds only four slots.
  EXPECT_EQ(chooser.lvwDiscs->topLevelItemCount(), 511);
  EXPECT_EQ(chooser.lvwDiscs->topLevelItem(1)->text(2).toStdString(), "unformatted");
  // Lower-case "ga" matches GAMES, so the filter ignores case.
  chooser.txtFilter->setText("ga");
  EXPECT_EQ(VisibleTitles(), (std::vector<std::string>{"0 GAMES read/write"}));
  chooser.txtFilter->setText("");
  EXPECT_EQ(VisibleTitles().size(), 511u);

  chooser.SelectDisc(0);
  // Return in the list opens the current disc as a single-sided image captioned FILE:N.
  QTest::keyClick(chooser.lvwDiscs, Qt::Key_Return);
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":0");
  EXPECT_FALSE(window().lists().TwoSides());
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.!BOOT", "$.ELITE"}));
  EXPECT_EQ(window().lists().StatusPanel(0)->text().toStdString().rfind("Drive 0 : 2 file(s)", 0),
            0u);

  // A double click opens too; a free slot is refused with its reason.
  chooser.SelectDisc(2);
  // The signal is emitted directly, as a real double click would emit it.
  emit chooser.lvwDiscs->itemDoubleClicked(chooser.lvwDiscs->currentItem(), 0);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.DUMP"}));
  chooser.SelectDisc(1);
  // Slot 1 is free: the open is refused with its reason and the document stays on slot 2.
  chooser.cmdOpen->click();
  EXPECT_EQ(NewMessages(),
            (std::vector<std::string>{"Cannot open " + archive + ":1: Disc 1 is unformatted"}));
  EXPECT_EQ(window().document().Path().toStdString(), archive + ":2");

  // Opening the archive again brings the same chooser back.
  OpenThroughMenu(archive);
  // A second open of the archive reuses the one chooser.
  EXPECT_EQ(window().findChildren<frmMMB*>().size(), 1);

  // A disc named as FILE.mmb:N opens at once; a missing archive is not found.
  OpenThroughMenu(archive + ":0");
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":0");
  // none.mmb does not exist, so the slot cannot open and the message names the whole FILE:N.
  OpenThroughMenu(Path("none.mmb") + ":0");
  EXPECT_EQ(NewMessages(),
            (std::vector<std::string>{"File Not Found : " + Path("none.mmb") + ":0"}));
}

TEST_F(MmbAppTest, ADiscOfAnArchiveReopensFromOpenRecent) {
  // The archive exists before start-up.
  std::string archive = MakeArchive();
  Start();
  OpenThroughMenu(archive + ":0");
  OpenThroughMenu(MakeImage("other.ssd", {{"OTHER", 10}}));
  QMenu* recent = Menu("mnuDiscRecent");
  // aboutToShow makes the menu fill its entries; the second, "&2", is the slot opened before
  // other.ssd.
  emit recent->aboutToShow();
  ASSERT_GE(recent->actions().size(), 2);
  EXPECT_EQ(recent->actions()[1]->text().toStdString(), "&2 " + archive + ":0");
  recent->actions()[1]->trigger();
  // The recent entry reopens the slot without any message.
  EXPECT_EQ(NewMessages(), std::vector<std::string>{});
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":0");
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.!BOOT", "$.ELITE"}));
}

TEST_F(MmbAppTest, CommandsActOnlyOnADiscTheFilterShows) {
  Start();
  std::string archive = MakeArchive();
  window().images().OpenImage(QString::fromStdString(archive));
  frmMMB& chooser = Chooser();

  // The filter hides the chosen disc: Enter opens the disc it shows instead.
  chooser.SelectDisc(2);
  // Disc 2 is chosen, then the filter hides it.
  chooser.txtFilter->setText("ga");
  // The current disc moves to the first one the filter shows.
  EXPECT_EQ(chooser.CurrentDisc(), 0);
  QTest::keyClick(chooser.lvwDiscs, Qt::Key_Return);
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":0");

  // With nothing shown, no command reaches a hidden disc.
  chooser.SelectDisc(0);
  chooser.txtFilter->setText("nothing like it");
  // No row is shown, so no disc is current.
  EXPECT_EQ(chooser.CurrentDisc(), -1);
  // Remove, Lock and Return then reach nothing: disc 0 stays read/write, the shown slot stays open
  // and nothing is said.
  chooser.cmdRemove->click();
  chooser.cmdLock->click();
  QTest::keyClick(chooser.lvwDiscs, Qt::Key_Return);
  EXPECT_EQ(Entry(archive, 0).status, kMmbReadWrite);
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":0");
  EXPECT_TRUE(NewMessages().empty());
}

TEST_F(MmbAppTest, EnterInTheFilterOpensTheFirstDiscShown) {
  Start();
  std::string archive = MakeArchive();
  // A fourth disc, GAMES2 in slot 3, so "games" matches two rows.
  Put(archive, 3, "GAMES2", {{"CHESS", 50}});
  window().images().OpenImage(QString::fromStdString(archive));
  frmMMB& chooser = Chooser();
  // No row is current in a fresh chooser.
  ASSERT_EQ(chooser.lvwDiscs->currentItem(), nullptr);

  // Typed into a fresh chooser, where no row is current yet.
  QTest::keyClicks(chooser.txtFilter, "games");
  // Return in the filter opens the first disc shown, which then becomes current.
  QTest::keyClick(chooser.txtFilter, Qt::Key_Return);
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":0");
  EXPECT_EQ(chooser.CurrentDisc(), 0);

  // The first disc shown, not the one that was current.
  chooser.SelectDisc(0);
  chooser.txtFilter->setText("s2");
  // Only GAMES2 matches "s2"; Enter from the keypad acts like Return.
  QTest::keyClick(chooser.txtFilter, Qt::Key_Enter);
  EXPECT_EQ(NewMessages(), std::vector<std::string>{});
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":3");
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.CHESS"}));

  // A removed disc keeps its title in the list, but a disc shown after it is opened instead.
  chooser.txtFilter->setText("");
  chooser.SelectDisc(0);
  // Disc 0 is removed: its slot becomes unformatted but its row keeps the title GAMES.
  chooser.cmdRemove->click();
  ASSERT_EQ(Entry(archive, 0).status, kMmbUnformatted);
  chooser.txtFilter->setText("games");
  // "games" still shows disc 0 first, but as it cannot open, slot 3, the next one shown, opens.
  QTest::keyClick(chooser.txtFilter, Qt::Key_Return);
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":3");
  chooser.SelectDisc(2);
  chooser.txtFilter->setText("");
  // With no filter, disc 0 is removed and disc 1 free, so disc 2 opens.
  QTest::keyClick(chooser.txtFilter, Qt::Key_Return);
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":2");

  // Nothing shown: nothing opens, nothing is said.
  chooser.txtFilter->setText("nothing like it");
  // No row is shown: Return opens nothing and says nothing.
  QTest::keyClick(chooser.txtFilter, Qt::Key_Return);
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":2");
  EXPECT_TRUE(NewMessages().empty());

  // Enter in the list still opens the current disc.
  chooser.txtFilter->setText("");
  chooser.SelectDisc(3);
  // Return in the list opens the current row, not the first one shown.
  QTest::keyClick(chooser.lvwDiscs, Qt::Key_Return);
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":3");
}

TEST_F(MmbAppTest, TheCommandLineNamesADiscOfAnArchive) {
  std::string archive = MakeArchive();
  // The command line names a slot in quotes, and start-up opens it directly.
  Start(QString::fromStdString("\"" + archive + ":2\""));
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":2");
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.DUMP"}));
}

TEST_F(MmbAppTest, SavingWritesTheSlotAndItsEntryAndNothingElse) {
  Start();
  std::string archive = MakeArchive();
  const auto before = ReadBytes(archive);
  window().images().OpenImage(QString::fromStdString(archive + ":0"));
  // A FILE:N name opens the slot without creating a chooser.
  ASSERT_EQ(window().findChild<frmMMB*>(), nullptr) << "a slot opens without the chooser";

  window().drives().DropFiles(0, {QString::fromStdString(MakeHostFile("NOTES", 500))});
  // The title change goes through the document, so it is recorded as an edit of slot 0.
  ASSERT_TRUE(window().document().Edit(0, [this](Disc& disc) {
    ASSERT_TRUE(SetTitle(disc, 0, "RENAMED", window().services().notifier));
  }));
  // GetRootTitles and processEvents bring the lists and the caption up to date before the caption
  // is read.
  window().lists().GetRootTitles(0);
  QApplication::processEvents();
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":0*");

  // The save dialog offers the slot's own name, and the same name is given back.
  SaveAs(archive + ":0");
  auto save = ui_.CallsOf(ui::CallKind::kSaveFile);
  ASSERT_EQ(save.size(), 1u);
  EXPECT_EQ(save[0].detail, archive + ":0");
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":0");
  EXPECT_TRUE(NewMessages().empty());

  const auto after = ReadBytes(archive);
  // The file keeps its size and every byte outside slot 0 and its entry.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(Outside(after, 0), Outside(before, 0));
  // The entry takes the disc's new title and stays read/write.
  EXPECT_EQ(Entry(archive, 0).title, "RENAMED");
  EXPECT_EQ(Entry(archive, 0).status, kMmbReadWrite);

  // Read back as a new disc, it holds what the window showed.
  window().images().OpenImage(QString::fromStdString(archive + ":0"));
  // Opening the slot again reads it back from the archive.
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.!BOOT", "$.ELITE", "$.NOTES"}));

  // Saved under a plain .mmb name, the archive would become one disc: refused.
  MakeChange();
  // A bare archive name is refused with a hint, and the archive stays byte for byte as before.
  SaveAs(archive);
  EXPECT_EQ(NewMessages(),
            (std::vector<std::string>{"Cannot save " + archive + ": " + archive +
                                      " is an MMB archive: name one of its discs, as in " +
                                      archive + ":0"}));
  EXPECT_EQ(ReadBytes(archive), after);
}

TEST_F(MmbAppTest, SavingOverAnotherDiscOfTheArchiveAsksFirst) {
  Start();
  std::string archive = MakeArchive();
  window().images().OpenImage(QString::fromStdString(archive + ":0"));
  MakeChange();
  SaveAs(archive + ":3");  // a free slot: nothing to lose, nothing asked
  EXPECT_TRUE(NewMessages().empty());
  // The free slot now holds a copy of GAMES, title and all.
  EXPECT_EQ(Entry(archive, 3).title, "GAMES");

  window().images().OpenImage(QString::fromStdString(archive + ":0"));
  // Retitled in the document, so saving over slot 3 would replace the GAMES copy it now holds.
  ASSERT_TRUE(window().document().Edit(0, [this](Disc& disc) {
    ASSERT_TRUE(SetTitle(disc, 0, "OTHER", window().services().notifier));
  }));
  window().lists().GetRootTitles(0);
  const auto before = ReadBytes(archive);
  // The question names the slot, the archive and the title the slot holds.
  const std::string question = "Disc 3 of " + archive + " holds GAMES. Replace it ?";
  SaveAs(archive + ":3");  // unanswered: No
  EXPECT_EQ(NewMessages(), (std::vector<std::string>{question}));
  // The archive is unchanged and the change still unsaved.
  EXPECT_EQ(ReadBytes(archive), before);
  EXPECT_TRUE(window().document().Modified());

  ui_.answers.push_back(ui::Answer::kYes);
  // With Yes the same question is asked, slot 3 takes OTHER, and only slot 3 and its entry change.
  SaveAs(archive + ":3");
  EXPECT_EQ(NewMessages(), (std::vector<std::string>{question}));
  EXPECT_EQ(Entry(archive, 3).title, "OTHER");
  EXPECT_EQ(Outside(ReadBytes(archive), 3), Outside(before, 3));

  // Saved back into its own slot, the disc replaces nothing but itself, until another command
  // puts a different disc there.
  MakeChange();
  // The document now belongs to slot 3, so saving there again asks nothing and clears the changed
  // mark.
  SaveAs(archive + ":3");
  EXPECT_TRUE(NewMessages().empty());
  EXPECT_FALSE(window().document().Modified());
  MakeChange();
  // Put writes another disc into slot 3 from outside the window.
  Put(archive, 3, "NEWCOMER", {{"FRESH", 10}});
  const auto put = ReadBytes(archive);
  // The slot no longer holds what the document saved, so it asks; unanswered, the slot keeps
  // NEWCOMER and the change stays unsaved.
  SaveAs(archive + ":3");
  EXPECT_EQ(NewMessages(),
            (std::vector<std::string>{"Disc 3 of " + archive + " holds NEWCOMER. Replace it ?"}));
  EXPECT_EQ(ReadBytes(archive), put);
  EXPECT_TRUE(window().document().Modified());
}

TEST_F(MmbAppTest, ChangesToAReadOnlySlotAreRefusedUntilItIsUnlocked) {
  Start();
  std::string archive = MakeArchive();
  const auto before = ReadBytes(archive);
  window().images().OpenImage(QString::fromStdString(archive));
  frmMMB& chooser = Chooser();
  chooser.SelectDisc(2);
  // OpenCommand opens disc 2, the locked one.
  chooser.OpenCommand();
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.DUMP"}));

  // The drop is refused naming the slot; the disc, the caption and the archive stay as they were.
  window().drives().DropFiles(0, {QString::fromStdString(MakeHostFile("MORE", 50))});
  QApplication::processEvents();
  EXPECT_EQ(NewMessages(),
            (std::vector<std::string>{"Disc 2 is read-only: unlock it to change it"}));
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.DUMP"}));
  EXPECT_FALSE(window().document().Modified());
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":2");
  EXPECT_EQ(ReadBytes(archive), before);

  // Unlocking through the chooser lets the same drop through.
  chooser.cmdUnlock->click();
  EXPECT_EQ(Entry(archive, 2).status, kMmbReadWrite);
  window().drives().DropFiles(0, {QString::fromStdString(MakeHostFile("MORE", 50))});
  QApplication::processEvents();
  EXPECT_TRUE(NewMessages().empty());
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.DUMP", "$.MORE"}));
  // Saving into slot 2 changes only that slot and its entry.
  SaveAs(archive + ":2");
  EXPECT_FALSE(window().document().Modified());
  EXPECT_EQ(Outside(ReadBytes(archive), 2), Outside(before, 2));

  // Locking a disc that is open with unsaved changes would lose them: refused.
  MakeChange();
  // With disc 2 open and changed, Lock is refused and the slot stays read/write.
  chooser.cmdLock->click();
  EXPECT_EQ(NewMessages(), (std::vector<std::string>{
                               "Disc 2 is open with unsaved changes: save or discard them first"}));
  EXPECT_EQ(Entry(archive, 2).status, kMmbReadWrite);

  // Another command locks it meanwhile: Undo obeys the same protection as the change did.
  std::string error;
  // Locked from outside the window: Undo is refused with the edit's message and the change
  // remains.
  ASSERT_TRUE(LockMmbDisc(archive, 2, true, &error)) << error;
  Action("mnuEditUndo")->trigger();
  EXPECT_EQ(NewMessages(),
            (std::vector<std::string>{"Disc 2 is read-only: unlock it to change it"}));
  EXPECT_TRUE(window().document().Modified());
  ASSERT_TRUE(LockMmbDisc(archive, 2, false, &error)) << error;
  // Once unlocked, the undo goes through without a message.
  Action("mnuEditUndo")->trigger();
  EXPECT_TRUE(NewMessages().empty());
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":2") << "back at the state saved";
}

TEST_F(MmbAppTest, ChooserCommandsChangeTheTable) {
  Start();
  std::string archive = MakeArchive();
  window().images().OpenImage(QString::fromStdString(archive));
  frmMMB& chooser = Chooser();
  // Queues a handler for the dialog the next click opens: it sets the input dialog's text and
  // accepts, so it must be queued before that click.
  auto type = [this](const QString& text) {
    ui_.dialogs.push_back([text](QDialog& dialog) {
      static_cast<QInputDialog&>(dialog).setTextValue(text);
      dialog.accept();
    });
  };

  // Add: a blank disc in the first free slot.
  chooser.SelectDisc(0);
  type("BLANK");
  // Add takes the first free slot, here 1, titles it BLANK and makes it current.
  chooser.cmdAdd->click();
  EXPECT_EQ(Entry(archive, 1).title, "BLANK");
  EXPECT_EQ(chooser.CurrentDisc(), 1);
  EXPECT_EQ(chooser.ItemOf(1)->text(2).toStdString(), "read/write");

  // Remove marks slot 1 unformatted; Restore then brings it back as read/write.
  chooser.cmdRemove->click();
  EXPECT_EQ(Entry(archive, 1).status, kMmbUnformatted);
  EXPECT_EQ(chooser.ItemOf(1)->text(1).toStdString(), "BLANK") << "the title stays for restore";
  chooser.cmdRestore->click();
  EXPECT_EQ(Entry(archive, 1).status, kMmbReadWrite);
  // Once locked, Remove is refused until Unlock.
  chooser.cmdLock->click();
  EXPECT_EQ(chooser.ItemOf(1)->text(2).toStdString(), "read-only");
  chooser.cmdRemove->click();
  EXPECT_EQ(NewMessages(), (std::vector<std::string>{"Disc 1 is read-only: unlock it first"}));
  chooser.cmdUnlock->click();

  type("NEWNAME");
  chooser.cmdTitle->click();
  EXPECT_EQ(chooser.ItemOf(1)->text(1).toStdString(), "NEWNAME");
  // A title containing a dot is refused.
  type("BAD.NAME");
  chooser.cmdTitle->click();
  EXPECT_EQ(NewMessages(),
            (std::vector<std::string>{"Title BAD.NAME Contains Illegal Characters"}));

  // The boot dialog's spin boxes for drives 0 and 3 are set, while drives 1 and 2 keep their
  // values.
  ui_.dialogs.push_back([](QDialog& dialog) {
    dialog.findChild<QSpinBox*>("txtBoot0")->setValue(2);
    dialog.findChild<QSpinBox*>("txtBoot3")->setValue(510);
    dialog.accept();
  });
  chooser.cmdBoot->click();
  // Table() reflects the accepted dialog.
  EXPECT_EQ(chooser.Table().boot, (std::array<uint16_t, 4>{2, 1, 2, 510}));

  // Retitling the disc shown in the main window shows it with its new title.
  chooser.SelectDisc(0);
  // Disc 0 is opened in the window before it is retitled.
  chooser.OpenCommand();
  type("RETITLED");
  chooser.cmdTitle->click();
  // The status panel carries no finding and the document's disc takes the new title.
  EXPECT_EQ(window().lists().StatusPanel(0)->text().toStdString().rfind("Drive 0", 0), 0u);
  EXPECT_EQ(GetTitle(window().document().disc(), 0), "RETITLED");
  EXPECT_TRUE(NewMessages().empty());
}

TEST_F(MmbAppTest, AFileThatIsNoArchiveIsRefusedByTheChooserAndThroughItsSlots) {
  Start();
  struct Case {
    size_t at;
    uint8_t value;
    std::string why;
  };
  // Each case sets one byte of the archive to a value that makes it no valid archive, with the
  // reason expected after "Not an MMB archive: ".
  const Case cases[] = {
      // Drive 3 boots disc 3 + 2 * 256, of a group this archive lacks.
      {7, 2, "drive 3 boots disc 515, but the archive holds discs 0 to 510"},
      {MmbEntryOffset(5) + kMmbStatusOffset, 0x41, "the status byte of disc 5 is &41"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels any failure with the case's reason.
    SCOPED_TRACE(c.why);
    // The archive is removed and rebuilt for each case, so one case's byte does not carry into the
    // next.
    fs::remove(Path("beeb.mmb"));
    std::string archive = MakeArchive(1);
    auto bytes = ReadBytes(archive);
    bytes[c.at] = c.value;
    test_support::WriteBytes(archive, bytes);
    const std::string refusal = "Not an MMB archive: " + c.why;
    // Opening the archive is refused and no chooser is made.
    window().images().OpenImage(QString::fromStdString(archive));
    EXPECT_EQ(NewMessages(), std::vector<std::string>{"Cannot read " + archive + ": " + refusal});
    EXPECT_EQ(window().findChild<frmMMB*>(), nullptr);
    // Opening a slot of it is refused too, and the document stays as it was.
    window().images().OpenImage(QString::fromStdString(archive + ":0"));
    EXPECT_EQ(NewMessages(),
              std::vector<std::string>{"Cannot open " + archive + ":0: " + refusal});
    EXPECT_EQ(window().document().Path().toStdString(), "NewDisc.dsd");
    // Neither refusal writes to the file.
    EXPECT_EQ(ReadBytes(archive), bytes);
  }
}

TEST_F(MmbAppTest, AFullArchiveHasNoRoomForAnotherDisc) {
  Start();
  std::string archive = MakeArchive(1);
  auto bytes = ReadBytes(archive);
  // Every unformatted entry of the group is marked read/write, so no slot is left free.
  for (int n = 0; n < kMmbDiscsPerGroup; ++n) {
    uint8_t& status = bytes[MmbEntryOffset(n) + kMmbStatusOffset];
    if (status == kMmbUnformatted) status = kMmbReadWrite;
  }
  test_support::WriteBytes(archive, bytes);
  window().images().OpenImage(QString::fromStdString(archive));
  // Add reports the lack of a free slot before any title dialog, and a dropped image is refused
  // the same way.
  Chooser().cmdAdd->click();
  std::string ssd = MakeImage("one.ssd", {{"A"}});
  Chooser().DropImages({QString::fromStdString(ssd)});
  EXPECT_EQ(NewMessages(), (std::vector<std::string>{"There is no free slot in " + archive,
                                                     "There is no free slot in " + archive}));
  // No dialog was shown.
  EXPECT_EQ(ui_.CallsOf(ui::CallKind::kDialog).size(), 0u);
}

TEST_F(MmbAppTest, DiscsDragInToFreeSlotsAndOutAsSsdFiles) {
  Start();
  std::string archive = MakeArchive();
  window().images().OpenImage(QString::fromStdString(archive));
  frmMMB& chooser = Chooser();
  std::string ssd = MakeImage("drop.ssd", {{"DROPPED", 40}});
  Disc forty;
  RecordingNotifier notes;
  // A 40-track side, saved as forty.ssd for the size check below.
  FormatDrive(forty, 0, 40, false, notes);
  std::string forty_path = Path("forty.ssd");
  std::string error;
  ASSERT_TRUE(SaveImage(forty, 0, forty_path, true, &error));

  // Dropped on free slot 3, then on an occupied slot: the next free one.
  chooser.DropImages({QString::fromStdString(ssd)}, 3);
  // Slot 3 was free and took the first drop; this one lands on taken slot 0, so the next free
  // slot, 1, takes it and becomes current.
  chooser.DropImages({QString::fromStdString(ssd)}, 0);
  EXPECT_EQ(Entry(archive, 3).status, kMmbReadWrite);
  EXPECT_EQ(Entry(archive, 1).status, kMmbReadWrite);
  EXPECT_EQ(chooser.CurrentDisc(), 1);
  const auto before = ReadBytes(archive);
  // The 40-track image is refused by its size and the archive is unchanged.
  chooser.DropImages({QString::fromStdString(forty_path)}, 4);
  EXPECT_EQ(NewMessages(),
            (std::vector<std::string>{"forty.ssd is a disc of 400 sectors, not an 80-track one"}));
  EXPECT_EQ(ReadBytes(archive), before);
  window().images().OpenImage(QString::fromStdString(archive + ":3"));
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.DROPPED"}));

  // Out: the slot's bytes as a .ssd named for the disc's title.
  chooser.SelectDisc(0);
  // PrepareDrag writes the slot's bytes to a file named for the disc's title and returns its path.
  QStringList dragged = chooser.PrepareDrag();
  ASSERT_EQ(dragged.size(), 1);
  EXPECT_EQ(fs::path(dragged[0].toStdString()).filename(), "GAMES.ssd");
  // The slot's bytes as they stood in `before`, which slot 0 still matches.
  std::vector<uint8_t> slot(before.begin() + MmbSlotOffset(0),
                            before.begin() + MmbSlotOffset(0) + kMmbSlotSize);
  EXPECT_EQ(ReadBytes(dragged[0].toStdString()), slot);
  chooser.SelectDisc(5);
  EXPECT_TRUE(chooser.PrepareDrag().isEmpty()) << "a free slot has nothing to drag";
}

// A write the system refuses (here past a file size limit) is reported, the slot's status
// in the chooser says so, and the disc keeps its changes.
TEST_F(MmbAppTest, AFailedSaveIsReportedAndShownInTheSlotStatus) {
  Start();
  std::string archive = MakeArchive(1);
  window().images().OpenImage(QString::fromStdString(archive));
  window().images().OpenImage(QString::fromStdString(archive + ":0"));
  MakeChange();

  // The current limit is kept so it can be restored right after the save.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  // With one slot kept, slot 3 lies beyond the end of the file, so saving it must grow the file
  // past this limit.
  limit.rlim_cur = fs::file_size(archive) + 4096;
  // SIGXFSZ is ignored so that a write beyond the limit fails with "File too large" instead of
  // ending the process.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  SaveAs(archive + ":3");
  // The limit and the handler are restored before any expectation, so later saves run without
  // them.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(NewMessages(),
            (std::vector<std::string>{"Cannot save " + archive + ":3: File too large"}));
  // The failed save leaves the document on slot 0 with its change.
  EXPECT_TRUE(window().document().Modified());
  EXPECT_EQ(Caption(), "Sectorium - " + archive + ":0*");
  // The chooser's row for slot 3 adds the failure to its status, and the entry itself stays
  // unformatted.
  EXPECT_EQ(Chooser().ItemOf(3)->text(2).toStdString(),
            "unformatted - last save failed: File too large");
  EXPECT_EQ(Entry(archive, 3).status, kMmbUnformatted);

  // Without the limit the save succeeds and the row shows read/write with no failure note.
  SaveAs(archive + ":3");
  EXPECT_EQ(Chooser().ItemOf(3)->text(2).toStdString(), "read/write");
}

}  // namespace
}  // namespace sectorium::testing
