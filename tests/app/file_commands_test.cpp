// The file and disc commands of the main window, through their menu items, keys and dialogs.
#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidgetItem>

#include "app/frm_addr.h"
#include "app/shortcuts.h"
#include "core/catalogue.h"
#include "tests/app/app_fixture.h"

namespace sectorium::testing {
namespace {

void SelectOnly(FileList& list, const std::vector<int>& rows) {
  list.clearSelection();
  // Rows index the list's display order, and any earlier selection is cleared first.
  for (int row : rows) list.topLevelItem(row)->setSelected(true);
}

// Starts the in-place edit with F2, types `text` and presses Enter.
void RenameInList(FileList& list, const QString& text) {
  // F2 edits the list's current entry, not the selected ones.
  QTest::keyClick(&list, Qt::Key_F2);
  auto* editor = list.findChild<QLineEdit*>();
  // An ASSERT in a void helper returns only from the helper; the calling test goes on and fails on
  // its own checks.
  ASSERT_NE(editor, nullptr);
  editor->setText(text);
  QTest::keyClick(editor, Qt::Key_Return);
  // The editor commits in one event pass and the list hands the text on in the next.
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
}

class FileCommandsTest : public AppTest {
 protected:
  void SetUp() override {
    Start();
    // Three 100-byte files, with only LOCKED locked; their display order is GAME, LOCKED, NOTES.
    OpenThroughMenu(MakeImage(
        "disc.ssd", {{"GAME", 100}, {"LOCKED", 100, "000000", "000000", true}, {"NOTES", 100}}));
    // Messages raised while starting and opening are thrown away, so every test starts with an
    // empty message list.
    NewMessages();
  }
};

TEST_F(FileCommandsTest, DeleteKeyRemovesTheSelectionAndGoesOnPastALockedFile) {
  // With the option unchecked, locked files are refused one by one while the rest of the selection
  // is still deleted.
  Action("mnuOptionsDeleteLocked")->setChecked(false);
  ASSERT_EQ(Names(0), (std::vector<std::string>{"$.GAME", "$.LOCKED", "$.NOTES"}));
  SelectOnly(list(0), {0, 1, 2});
  QTest::keyClick(&list(0), Qt::Key_Delete);
  EXPECT_EQ(NewMessages(), (std::vector<std::string>{"Cannot Delete Locked File : $.LOCKED"}));
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.LOCKED"}));
  // A trailing "*" in the caption marks the document as changed.
  EXPECT_TRUE(window().windowTitle().endsWith("*"));
}

TEST_F(FileCommandsTest, UndoAndRedoTakeBackAndRepeatADeleteAndTheCaptionFollows) {
  QAction* undo = Action("mnuEditUndo");
  QAction* redo = Action("mnuEditRedo");
  // Each shortcut is the first entry that StandardKeys returns for the platform's standard key,
  // with the Ctrl key given as its fallback.
  EXPECT_EQ(undo->shortcut(), StandardKeys(QKeySequence::Undo, Qt::CTRL | Qt::Key_Z)[0]);
  EXPECT_EQ(redo->shortcut(),
            StandardKeys(QKeySequence::Redo, Qt::CTRL | Qt::SHIFT | Qt::Key_Z)[0]);
  EXPECT_FALSE(undo->isEnabled()) << "nothing to undo after opening";
  EXPECT_FALSE(redo->isEnabled());

  SelectOnly(list(0), {0, 2});
  Action("mnuFileDelete")->trigger();
  ASSERT_EQ(Names(0), (std::vector<std::string>{"$.LOCKED"}));
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_TRUE(window().windowTitle().endsWith("*"));

  undo->trigger();
  // One Delete command removed two files; a single undo brings both back, because undo works in
  // whole commands.
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.GAME", "$.LOCKED", "$.NOTES"}))
      << "both files of the one command come back";
  // Undoing back to the state as opened clears the change mark, rather than leaving it set.
  EXPECT_FALSE(window().windowTitle().endsWith("*")) << "back at the state opened";
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_TRUE(redo->isEnabled());

  redo->trigger();
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.LOCKED"}));
  EXPECT_TRUE(window().windowTitle().endsWith("*"));
  undo->trigger();
  // Closing after undo finds nothing to save, so no save question is asked.
  window().close();
  EXPECT_TRUE(NewMessages().empty()) << "nothing to save: no question";

  // Opening clears the history.
  EXPECT_TRUE(redo->isEnabled());
  // This reopens the file on disk, which the deletes never reached.
  OpenThroughMenu(Path("disc.ssd"));
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_FALSE(redo->isEnabled());
}

TEST_F(FileCommandsTest, DeleteLockedFilesOptionAllowsIt) {
  // The option is left as the fresh settings give it, and that default lets a locked file be
  // deleted without a message.
  SelectOnly(list(0), {1});
  Action("mnuFileDelete")->trigger();
  EXPECT_TRUE(NewMessages().empty());
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.GAME", "$.NOTES"}));
}

TEST_F(FileCommandsTest, LockAndUnlockActOnEverySelectedEntry) {
  SelectOnly(list(0), {0, 2});
  Action("mnuFileLock")->trigger();
  // Column 1 holds the lock attribute; LOCKED was already locked, so all three now read "L".
  EXPECT_EQ(Column(0, 1), (std::vector<std::string>{"L", "L", "L"}));
  SelectOnly(list(0), {0, 1});
  Action("mnuFileUnlock")->trigger();
  // Only rows 0 and 1 are unlocked, so NOTES keeps the "L" it got above.
  EXPECT_EQ(Column(0, 1), (std::vector<std::string>{" ", " ", "L"}));
}

TEST_F(FileCommandsTest, CommandsThatNeedAnEntryDoNothingWithoutOne) {
  // A new blank disc has no entries, so no entry is current.
  Action("mnuDiscNew80SSD")->trigger();
  ASSERT_EQ(window().lists().CurrentItem(), nullptr);
  for (const char* item : {"mnuFileDelete", "mnuFileLock", "mnuFileAddr", "mnuFileRename"}) {
    Action(item)->trigger();
  }
  // None of the four commands opened a dialog or changed the document, including Rename and Set
  // Addresses.
  EXPECT_TRUE(ui_.CallsOf(ui::CallKind::kDialog).empty());
  EXPECT_FALSE(window().document().Modified());
}

TEST_F(FileCommandsTest, RenameInTheListShowsTheNameReadBack) {
  // The spaces around the name are trimmed and "$." is added, so the entry is stored and shown as
  // "$.games".
  RenameInList(list(0), "  games  ");
  EXPECT_TRUE(NewMessages().empty());
  // The renamed entry is listed after $.NOTES.
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.LOCKED", "$.NOTES", "$.games"}));
  EXPECT_TRUE(window().windowTitle().endsWith("*"));
}

TEST_F(FileCommandsTest, ClickingAnotherEntryEndsTheEditAndRenamesTheEditedOne) {
  // Editing starts on the current entry, which after opening is the first row.
  QTest::keyClick(&list(0), Qt::Key_F2);  // edits $.GAME, the current entry
  auto* editor = list(0).findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("PLAY");
  QTreeWidgetItem* notes = list(0).topLevelItem(2);
  // A click on another row ends the edit and commits it, rather than cancelling it.
  QTest::mouseClick(list(0).viewport(), Qt::LeftButton, {}, list(0).visualItemRect(notes).center());
  // As in RenameInList, the commit needs more than one event pass to reach the catalogue.
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
  EXPECT_TRUE(NewMessages().empty());
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.LOCKED", "$.NOTES", "$.PLAY"}));
}

TEST_F(FileCommandsTest, RenameRefusalsReachTheUserAndTheLabelReverts) {
  struct Case {
    const char* typed;
    const char* message;
  } cases[] = {
      {"game", "$.game Already Exists"},
      {"$.A*B", "File $.A*B Contains Illegal Characters"},
      {"AB.CD", "File AB.CD Does Not Contain A Valid Directory Name"},
      // A drive typed in front, as the command line takes it, may name only this list's drive.
      {":2.PLAY", "File :2.PLAY Names Another Drive"},
      {":1.PLAY", "Drive 1 is not in an image: a double-sided image holds drives 0 and 2"},
  };
  for (const Case& c : cases) {
    // Each refused rename must leave $.GAME current, so every case edits the same entry.
    ASSERT_EQ(window().lists().CurrentItem()->text(0).toStdString(), "$.GAME");
    RenameInList(list(0), c.typed);
    EXPECT_EQ(NewMessages(), (std::vector<std::string>{c.message})) << c.typed;
    // After each refusal the label goes back to the stored name and the order is unchanged.
    EXPECT_EQ(Names(0), (std::vector<std::string>{"$.GAME", "$.LOCKED", "$.NOTES"})) << c.typed;
  }
  // None of the refusals touched the document.
  EXPECT_FALSE(window().document().Modified());

  Action("mnuOptionsDeleteLocked")->setChecked(false);
  QTreeWidgetItem* locked = list(0).topLevelItem(1);
  // Clicking makes LOCKED the current entry, because F2 edits the current entry and not the
  // selection.
  QTest::mouseClick(list(0).viewport(), Qt::LeftButton, {},
                    list(0).visualItemRect(locked).center());
  RenameInList(list(0), "FREE");
  EXPECT_EQ(NewMessages(), (std::vector<std::string>{"Cannot Rename Locked File : $.LOCKED"}));
}

TEST_F(FileCommandsTest, RenameTakesTheListsOwnDriveInFront) {
  // A drive prefix naming this list's own drive, 0, is accepted and stripped, leaving "$.PLAY".
  RenameInList(list(0), ":0.PLAY");
  EXPECT_TRUE(NewMessages().empty());
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.LOCKED", "$.NOTES", "$.PLAY"}));
}

TEST_F(FileCommandsTest, RenameToSpacesIsCancelled) {
  // A name of spaces only trims to nothing; the edit is dropped without a message and without a
  // change.
  RenameInList(list(0), "   ");
  EXPECT_TRUE(NewMessages().empty());
  EXPECT_EQ(Names(0), (std::vector<std::string>{"$.GAME", "$.LOCKED", "$.NOTES"}));
  EXPECT_FALSE(window().document().Modified());
}

TEST_F(FileCommandsTest, SetFileAddressesUpdatesTheEntry) {
  // The callback is queued before the command runs, and the scripted ui hands it the Set File
  // Addresses dialog when it opens.
  ui_.dialogs.push_back([](QDialog& dialog) {
    auto& addr = static_cast<frmAddr&>(dialog);
    EXPECT_EQ(addr.txtLoad->text(), "000000");
    EXPECT_EQ(addr.windowTitle(), "Set File Addresses");
    addr.txtLoad->setText("ff1900");
    addr.txtExec->setText("8023");
    addr.cmdOK->click();
  });
  Action("mnuFileAddr")->trigger();
  // Columns 2 and 3 hold the load and exec addresses: "ff1900" comes back in capitals, and "8023"
  // is padded to six digits as "008023".
  EXPECT_EQ(Column(0, 2)[0], "FF1900");
  EXPECT_EQ(Column(0, 3)[0], "008023");
  EXPECT_TRUE(window().windowTitle().endsWith("*"));
  // The catalogue holds it: a refill shows the same.
  QTest::keyClick(&list(0), Qt::Key_F5);
  EXPECT_EQ(Column(0, 2)[0], "FF1900");
}

TEST_F(FileCommandsTest, CancelledAddressesChangeNothing) {
  ui_.dialogs.push_back([](QDialog& dialog) {
    auto& addr = static_cast<frmAddr&>(dialog);
    // Text typed before Cancel must not reach the entry.
    addr.txtLoad->setText("1234");
    addr.cmdCancel->click();
  });
  Action("mnuFileAddr")->trigger();
  EXPECT_EQ(Column(0, 2)[0], "000000");
  EXPECT_FALSE(window().document().Modified());
}

TEST_F(FileCommandsTest, TitleDialogStoresTheTitleOrReportsIt) {
  ui_.dialogs.push_back([](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Set Disc Title");
    dialog.findChild<QLineEdit*>("txtTitle")->setText("MY-DISC");
    dialog.findChild<QPushButton*>("cmdOK")->click();
  });
  Action("mnuDiscTitle")->trigger();
  // "MY-DISC" is refused as a whole and nothing is stored.
  EXPECT_EQ(NewMessages(), (std::vector<std::string>{"Title MY-DISC Contains Illegal Characters"}));
  EXPECT_FALSE(window().document().Modified());

  ui_.dialogs.push_back([](QDialog& dialog) {
    dialog.findChild<QLineEdit*>("txtTitle")->setText("A LONG TITLE FOR A DISC");
    dialog.findChild<QPushButton*>("cmdOK")->click();
  });
  Action("mnuDiscTitle")->trigger();
  // A long title is cut to its first twelve characters: "A LONG TITLE FOR A DISC" becomes "A LONG
  // TITLE".
  EXPECT_EQ(GetTitle(window().document().disc(), 0), "A LONG TITLE");
  EXPECT_TRUE(window().windowTitle().endsWith("*"));

  ui_.dialogs.push_back([](QDialog& dialog) {
    // The dialog opens showing the stored, shortened title.
    EXPECT_EQ(dialog.findChild<QLineEdit*>("txtTitle")->text(), "A LONG TITLE");
  });
  Action("mnuDiscTitle")->trigger();
}

TEST_F(FileCommandsTest, BootDialogShowsAndSetsTheOptionWithoutAChangeMark) {
  ui_.dialogs.push_back([](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Set Boot Attributes");
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("optOff")->isChecked());
    dialog.findChild<QRadioButton*>("optExec")->setChecked(true);
    dialog.findChild<QPushButton*>("cmdOK")->click();
  });
  Action("mnuDiscBoot")->trigger();
  // Choosing Exec stores boot option 3.
  EXPECT_EQ(BootOption(window().document().disc(), 0), 3);
  // Setting the boot option does not put the change mark on the caption.
  EXPECT_FALSE(window().windowTitle().endsWith("*"));

  ui_.dialogs.push_back([](QDialog& dialog) {
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("optExec")->isChecked());
    dialog.findChild<QRadioButton*>("optRun")->setChecked(true);
    // The Run choice is discarded on Cancel, so the stored option stays 3.
    dialog.findChild<QPushButton*>("cmdCancel")->click();
  });
  Action("mnuDiscBoot")->trigger();
  EXPECT_EQ(BootOption(window().document().disc(), 0), 3);
}

TEST_F(FileCommandsTest, CompactClosesTheGapAndMarksTheImageChanged) {
  // GAME is deleted first because it sits first on the disc, which leaves a gap at the start.
  SelectOnly(list(0), {0});  // $.GAME, the first file on the disc
  Action("mnuFileDelete")->trigger();
  Action("mnuDiscCompact")->trigger();
  // Column 5 holds start sectors; each 100-byte file fills one sector, so once the gap closes the
  // two remaining files sit at 002 and 003.
  EXPECT_EQ(Column(0, 5), (std::vector<std::string>{"002", "003"}));
  EXPECT_TRUE(window().windowTitle().endsWith("*"));
}

TEST(AddressDialog, ChecksBeforeClosing) {
  struct Case {
    const char* load;
    const char* exec;
    const char* message;  // nullptr: accepted as load_out and exec_out
    const char* load_out = "";
    const char* exec_out = "";
  } cases[] = {
      {"", "1", "Load Address Is Wrong Length"},
      {"40000", "1", "Load Address 40000 Is Over 18 Bits"},
      {"1", "", "Exec Address Is Wrong Length"},
      {"12G4", "1", "Load Address Contains Illegal Characters"},
      {"1", "x", "Exec Address Contains Illegal Characters"},
      {"ff", "3", nullptr, "0000FF", "000003"},
      // The command line's forms: hexadecimal with or without "&" or "0x".
      {"&1900", "0x8023", nullptr, "001900", "008023"},
      {"FF1900", "&FFFF8023", nullptr, "FF1900", "FF8023"},
  };
  for (const Case& c : cases) {
    // Each case gets its own scripted ui, so the call count is checked from zero.
    ui::ScriptedUi ui;
    frmAddr dialog(ui, "000000", "000000");
    dialog.show();
    dialog.txtLoad->setText(c.load);
    dialog.txtExec->setText(c.exec);
    dialog.cmdOK->click();
    if (c.message) {
      ASSERT_EQ(ui.calls.size(), 1u) << c.load << " " << c.exec;
      EXPECT_EQ(ui.calls[0].text, c.message);
      EXPECT_EQ(ui.calls[0].title, "Error");
      // On a refusal the message is shown with the title "Error" and the dialog stays open with
      // the addresses not accepted.
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_FALSE(dialog.AddressesAccepted());
    } else {
      EXPECT_TRUE(ui.calls.empty());
      EXPECT_TRUE(dialog.AddressesAccepted());
      // Accepted values come back as six capital hex digits, with "&" and "0x" removed: "ff"
      // becomes "0000FF".
      EXPECT_EQ(dialog.EditLoadText(), c.load_out);
      EXPECT_EQ(dialog.EditExecText(), c.exec_out);
    }
  }
}

}  // namespace
}  // namespace sectorium::testing
