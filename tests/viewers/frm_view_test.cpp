/*
 * Tests frmView, the window whose rtbView pane shows a rendering of a disc file or listing,
 * together with its Find, Find Next, Save, Copy, Select All and Print commands, its closing, and
 * its placement. The fixture gives every window the same settings file in a temporary directory, a
 * ScriptedUi that answers dialogs and records calls, a shared SearchState and TextAttributes, and
 * a blank-formatted disc. Windows are opened as the main window does: SetTag, show, then
 * Show_File. In these tests tag "1" gives a hex dump, "0" plain text and "7" a WordWise document.
 */
#include "app/frm_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "app/frm_find.h"
#include "app/settings.h"
#include "app/shortcuts.h"
#include "recording_sink.h"
#include "tests/support/files.h"
#include "ui/scripted_ui.h"

namespace sectorium {
namespace {

using viewers::FileSource;
using viewers::testing::AddTestFile;
using viewers::testing::FormatBlank;
using viewers::testing::PlaceBytes;

// Copies each char as a byte, so "\xE9" becomes 0xE9.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string ReadFile(const QString& path) { return test_support::ReadText(path.toStdString()); }

class ViewerWindow : public ::testing::Test {
 protected:
  // The settings live in the temporary directory. The disc is formatted so AddTestFile has a
  // catalogue to write.
  ViewerWindow() : settings_(Settings::InFile(dir_.filePath("settings.ini"))) {
    FormatBlank(disc_);
  }
  ~ViewerWindow() override {
    // A window already closed and deleted leaves its QPointer null, and deleting null does
    // nothing.
    for (auto& window : windows_) delete window.data();
  }

  frmView* Make() {
    // Every window shares the fixture's settings, ui, search state and attributes, as windows of
    // one program would.
    auto* window = new frmView(*settings_, ui_, search_, attributes_);
    windows_.emplace_back(window);
    return window;
  }
  // As the main window does it: a new window, its Tag, shown, then Show_File.
  frmView* Open(const char* tag, const std::optional<FileSource>& file, int drive = 0) {
    frmView* window = Make();
    window->SetTag(tag);
    window->show();
    window->Show_File(disc_, drive, file);
    return window;
  }
  // A Find dialog answer: type `text` (unless null) and press OK.
  void AnswerFind(const char* text) {
    // The script runs when a Find command asks the ui to run its dialog. The dialog it gets is
    // treated as an frmFind.
    ui_.dialogs.push_back([text](QDialog& dialog) {
      auto& find = static_cast<frmFind&>(dialog);
      if (text) find.txtFind->setText(text);
      find.cmdOK->click();
    });
  }
  static std::pair<int, int> Selection(frmView* window) {
    QTextCursor cursor = window->rtbView->textCursor();
    // Returns the selection as a start and a length.
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
  }

  QTemporaryDir dir_;
  std::unique_ptr<Settings> settings_;
  ui::ScriptedUi ui_;
  viewers::SearchState search_;
  viewers::TextAttributes attributes_;
  Disc disc_;
  std::vector<QPointer<frmView>> windows_;
};

TEST_F(ViewerWindow, ShowsTheRenderingWithTheCaretAtTheTop) {
  std::vector<uint8_t> data(17);
  // Seventeen bytes, 0x30 to 0x40: one full row of 16, then a row of one byte.
  for (int i = 0; i < 17; ++i) data[i] = static_cast<uint8_t>(0x30 + i);
  FileSource file = AddTestFile(disc_, 0, "$.DATA", data);
  frmView* fresh = Make();
  // Before Show_File the title has no file name.
  EXPECT_EQ(fresh->windowTitle(), "View File");

  frmView* window = Open("1", file);
  EXPECT_EQ(window->windowTitle(), "View File - $.DATA");
  // The second row lacks 15 bytes of three characters each, hence 45 spaces before the character
  // column.
  EXPECT_EQ(window->PaneText(),
            "000000 : 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F  0123456789:;<=>?\n"
            "000010 : 40 " +
                QString(45, ' ') + " @\n");
  EXPECT_EQ(window->rtbView->textCursor().position(), 0);
  // FoundAt is -1 while no match is selected.
  EXPECT_EQ(window->FoundAt(), -1);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ViewerWindow, TopBitCharactersAndAttributesReachThePane) {
  attributes_.bold_on = true;  // as a WordWise document may leave it
  // CR becomes a line break, E9 shows as é and 0x80 as €.
  frmView* window = Open("0", PlaceBytes(disc_, 0, 2, Bytes("Caf\xE9\r\x80")));
  EXPECT_EQ(window->PaneText(), QString::fromUtf8("Caf\u00E9\n\u20AC"));
  QTextCursor cursor(window->rtbView->document());
  cursor.setPosition(1);
  // Character 1 is bold because the shared attributes started with bold on.
  EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
  EXPECT_FALSE(cursor.charFormat().fontUnderline());
}

TEST_F(ViewerWindow, WordwiseShowsUnderlineAndDoubleStrikeAndSavesPlainText) {
  // Commands sit between 0x02 and 0x07. US and UE underline, DS and DE double strike, which the
  // pane shows as bold, and the unknown XY is reported.
  FileSource file = AddTestFile(disc_, 0, "$.LETTER",
                                Bytes("A \x02US\x07word\x02UE\x07 \x02"
                                      "DS\x07"
                                      "bold\x02"
                                      "DE\x07\r\x02XY\x07"),
                                "FFFFFF");
  settings_->Set(settings::kViewWidth, 9000);
  frmView* window = Open("7", file);
  // For this WordWise view the window is 50 twips wider than the stored width.
  EXPECT_EQ(window->width(), TwipsToPixels(9000, ScreenDpi()) + TwipsToPixels(50, ScreenDpi()));
  EXPECT_EQ(window->windowTitle(), "View File - $.LETTER");
  EXPECT_EQ(window->PaneText(), "A word bold\n");
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"Unrecognised Command XY"});
  EXPECT_EQ(ui_.CallsOf(ui::CallKind::kMessage)[0].title, "Sectorium");

  // The format of character i, as the pane shows it.
  auto format = [window](int i) {
    QTextCursor cursor(window->rtbView->document());
    // A cursor reports the format of the character before it, hence i + 1.
    cursor.setPosition(i + 1);
    return cursor.charFormat();
  };
  // One letter per character of "A word bold\n": u for underlined, b for bold.
  const std::string styles = "  uuuu bbbb ";
  for (int i = 0; i < static_cast<int>(styles.size()); ++i) {
    EXPECT_EQ(format(i).fontUnderline(), styles[i] == 'u') << i;
    EXPECT_EQ(format(i).fontWeight() == QFont::Bold, styles[i] == 'b') << i;
  }

  QString path = dir_.filePath("letter.txt");
  ui_.file_names.push_back(path.toStdString());
  window->SaveFileCommand();
  // The pane's plain text is saved. Each line break becomes CRLF, and one more CRLF is added at
  // the end.
  EXPECT_EQ(ReadFile(path), "A word bold\r\n\r\n");
}

TEST_F(ViewerWindow, FindSelectsTheFirstMatchAndFindNextTheFollowingOnes) {
  frmView* window = Open("0", PlaceBytes(disc_, 0, 2, Bytes("LDA #1\rJSR\rlda 2\r")));
  AnswerFind("lda");
  window->FindCommand();
  // The search ignores case, so "lda" matches "LDA" at 0.
  EXPECT_EQ(Selection(window), std::make_pair(0, 3));
  EXPECT_EQ(window->FoundAt(), 0);

  window->FindNextCommand();
  // "LDA #1\r" is 7 characters and "JSR\r" 4, so the next match starts at 11.
  EXPECT_EQ(Selection(window), std::make_pair(11, 3));
  EXPECT_EQ(window->FoundAt(), 11);

  // Past the last match: the selection stays, silently.
  window->FindNextCommand();
  EXPECT_EQ(Selection(window), std::make_pair(11, 3));
  // FoundAt drops to -1 although the selection stays.
  EXPECT_EQ(window->FoundAt(), -1);
  window->FindNextCommand();
  EXPECT_EQ(window->FoundAt(), -1);
  EXPECT_TRUE(ui_.MessageTexts().empty());
}

TEST_F(ViewerWindow, FindWithoutAMatchSaysTextNotFound) {
  frmView* window = Open("0", PlaceBytes(disc_, 0, 2, Bytes("LDA #1\r")));
  AnswerFind("STA");
  window->FindCommand();
  // A search with no match reports it once, titled "Sectorium".
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"Text Not Found"});
  EXPECT_EQ(ui_.CallsOf(ui::CallKind::kMessage)[0].title, "Sectorium");
  EXPECT_EQ(window->FoundAt(), -1);
}

TEST_F(ViewerWindow, CancelledFindSearchesNothingAndLeavesFindNextIdle) {
  frmView* window = Open("0", PlaceBytes(disc_, 0, 2, Bytes("LDA #1\rlda\r")));
  AnswerFind("lda");
  window->FindCommand();
  ASSERT_EQ(window->FoundAt(), 0);

  // The dialog offers the last text, all selected; Cancel keeps it.
  ui_.dialogs.push_back([](QDialog& dialog) {
    auto& find = static_cast<frmFind&>(dialog);
    EXPECT_EQ(find.windowTitle(), "Find");
    EXPECT_EQ(find.txtFind->text(), "lda");
    EXPECT_EQ(find.txtFind->selectedText(), "lda");
    find.txtFind->setText("other");
    find.cmdCancel->click();
  });
  window->FindCommand();
  // Cancel searches nothing. The stored text stays "lda", and find_confirmed is false.
  EXPECT_EQ(window->FoundAt(), -1);
  EXPECT_EQ(search_.search_text, u"lda");
  EXPECT_FALSE(search_.find_confirmed);
  // With no confirmed search, Find Next moves nothing and says nothing.
  window->FindNextCommand();
  EXPECT_EQ(window->FoundAt(), -1);
  EXPECT_EQ(Selection(window), std::make_pair(0, 3));
  EXPECT_TRUE(ui_.MessageTexts().empty());
}

TEST_F(ViewerWindow, SearchTextIsSharedButEachWindowKeepsItsOwnText) {
  frmView* first = Open("0", PlaceBytes(disc_, 0, 2, Bytes("ONE MENU\r")));
  frmView* second = Open("0", PlaceBytes(disc_, 0, 10, Bytes("MENU TWO\r")));
  AnswerFind("menu");
  first->FindCommand();
  EXPECT_EQ(first->FoundAt(), 4);
  // The shared search state makes the second window's dialog offer "menu".
  AnswerFind(nullptr);  // OK on what the dialog offers
  second->FindCommand();
  EXPECT_EQ(second->FoundAt(), 0);
  EXPECT_EQ(first->PaneText(), "ONE MENU\n");
  EXPECT_EQ(second->PaneText(), "MENU TWO\n");
}

TEST_F(ViewerWindow, FindNextContinuesFromWhereTheUserPutsTheCaret) {
  frmView* window = Open("0", PlaceBytes(disc_, 0, 2, Bytes("AB\rAB\rAB\r")));
  AnswerFind("ab");
  window->FindCommand();
  ASSERT_EQ(window->FoundAt(), 0);
  window->rtbView->setFocus();
  QTest::keyClick(window->rtbView, Qt::Key_Down);  // from the end of line 1 to that of line 2
  // FoundAt follows the caret after a key move, here from 2 to 5.
  EXPECT_EQ(window->FoundAt(), 5);
  window->FindNextCommand();
  // Find Next searches from the caret and finds the third AB at 6.
  EXPECT_EQ(Selection(window), std::make_pair(6, 2));
  EXPECT_EQ(window->FoundAt(), 6);
}

TEST_F(ViewerWindow, SaveWritesCrLfLinesAndOneMoreCrLf) {
  // The CR LF pair in the file gives a single line break in the pane.
  frmView* window = Open("0", AddTestFile(disc_, 0, "$.NOTES", Bytes("ONE\r\nTWO")));
  QString path = dir_.filePath("notes.txt");
  ui_.file_names.push_back(path.toStdString());
  window->SaveFileCommand();
  EXPECT_EQ(ReadFile(path), "ONE\r\nTWO\r\n");
  auto saves = ui_.CallsOf(ui::CallKind::kSaveFile);
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].title, "Save File As");
  EXPECT_EQ(saves[0].filter, "Save File (*.TXT)|*.txt|All Files (*.*)|*.*");
  // The proposed name is the disc file's name with ".txt" appended.
  EXPECT_EQ(saves[0].detail, "$.NOTES.txt");
}

// The pane's own text, not a plain-text rendering of it: a no-break space (0xA0) stays one.
TEST_F(ViewerWindow, SaveWritesEveryByteOfThePaneUnchanged) {
  // Every byte value except LF and CR goes in, so only the CR added after them breaks a line.
  std::string all;
  for (int c = 0; c < 256; ++c) {
    if (c != 10 && c != 13) all.push_back(static_cast<char>(c));
  }
  frmView* window = Open("0", PlaceBytes(disc_, 0, 2, Bytes(all + "\r")));
  QString path = dir_.filePath("all.txt");
  ui_.file_names.push_back(path.toStdString());
  window->SaveFileCommand();
  EXPECT_EQ(ReadFile(path), all + "\r\n\r\n");
}

TEST_F(ViewerWindow, SaveProposesTheNameOfEachKind) {
  struct Case {
    const char* tag;
    std::string proposed;
  };
  FileSource file = AddTestFile(disc_, 0, "$.A/B", {1});
  for (const Case& c :
       {Case{"3", "FreeSpace.txt"}, Case{"4", ".txt"}, Case{"5", ".txt"}, Case{"6", "$.A_B.txt"}}) {
    frmView* window = Open(c.tag, file);
    // Clears earlier calls, so only this window's save dialog is counted.
    ui_.calls.clear();
    // No file name is queued, so the save dialog returns "".
    window->SaveFileCommand();  // cancelled: nothing written, nothing said
    auto saves = ui_.CallsOf(ui::CallKind::kSaveFile);
    ASSERT_EQ(saves.size(), 1u) << c.tag;
    EXPECT_EQ(saves[0].detail, c.proposed) << c.tag;
    EXPECT_TRUE(ui_.MessageTexts().empty()) << c.tag;
  }
}

TEST_F(ViewerWindow, SavingAnEmptyPaneWritesOneLineEnd) {
  frmView* window = Open("1", PlaceBytes(disc_, 0, 2, {}));
  QString path = dir_.filePath("empty.txt");
  ui_.file_names.push_back(path.toStdString());
  window->SaveFileCommand();
  // Even an empty pane is saved as one line end.
  EXPECT_EQ(ReadFile(path), "\r\n");
}

TEST_F(ViewerWindow, SaveToAFileThatCannotBeOpenedShowsTheSystemsReason) {
  frmView* window = Open("0", PlaceBytes(disc_, 0, 2, Bytes("X")));
  ui_.file_names.push_back(dir_.filePath("no-such-folder/x.txt").toStdString());
  window->SaveFileCommand();
  auto messages = ui_.CallsOf(ui::CallKind::kMessage);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(messages[0].text.empty());
  EXPECT_EQ(messages[0].title, "Sectorium");
  // The system's reason is shown with an exclamation icon, and the pane keeps its text.
  EXPECT_EQ(messages[0].icon, ui::Icon::kExclamation);
  EXPECT_EQ(window->PaneText(), "X");
}

TEST_F(ViewerWindow, CopySelectAllAndPrintUseThePanesText) {
  frmView* window = Open("0", PlaceBytes(disc_, 0, 2, Bytes("ONE\rTWO\r")));
  window->CopyCommand();
  window->SelectAllCommand();
  window->CopyCommand();
  window->PrintFileCommand();
  auto copies = ui_.CallsOf(ui::CallKind::kClipboard);
  ASSERT_EQ(copies.size(), 2u);
  // The first Copy runs with nothing selected.
  EXPECT_EQ(copies[0].text, "");  // nothing selected: the clipboard ends up empty
  EXPECT_EQ(copies[1].text, "ONE\nTWO\n");
  auto prints = ui_.CallsOf(ui::CallKind::kPrint);
  ASSERT_EQ(prints.size(), 1u);
  // Printing sends the pane's plain text.
  EXPECT_EQ(prints[0].text, "ONE\nTWO\n");
}

TEST_F(ViewerWindow, CloseDuringAHexDumpStopsItAndClosesTheWindow) {
  frmView* window = Make();
  QPointer<frmView> alive(window);
  window->SetTag("1");
  window->show();
  // The user's close request arrives while the first rows are being appended.
  QTimer::singleShot(0, window, [window] { window->close(); });
  window->Show_File(disc_, 0, FileSource{"$.BIG", 0x32000, 0, 0, 0});
  EXPECT_FALSE(window->isVisible());
  // Only a few rows were appended before the close stopped the dump.
  EXPECT_LT(window->rtbView->document()->blockCount(), 10);
  // Closing stored the window's place in the settings.
  EXPECT_FALSE(settings_->RawText("ViewWidth").isNull());
  // Delivering deferred deletes shows that the closed window deleted itself.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

TEST_F(ViewerWindow, TextViewFinishesBeforeClosingOnARequestDuringIt) {
  frmView* window = Make();
  window->SetTag("0");
  window->show();
  // Here the close waits until all three lines are in the pane.
  QTimer::singleShot(0, window, [window] { window->close(); });
  window->Show_File(disc_, 0, PlaceBytes(disc_, 0, 2, Bytes("A\rB\rC\r")));
  EXPECT_EQ(window->PaneText(), "A\nB\nC\n");
  EXPECT_FALSE(window->isVisible());
}

TEST_F(ViewerWindow, AfterTheRenderingACloseIsGrantedAtOnce) {
  frmView* window = Open("1", PlaceBytes(disc_, 0, 2, Bytes("ABC")));
  QPointer<frmView> alive(window);
  // Once rendering is done, close() succeeds at once, and the window is deleted on the next
  // deferred-delete delivery.
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

TEST_F(ViewerWindow, PlaceComesFromTheSettingsAndIsStoredOnClose) {
  settings_->Set(settings::kViewLeft, 1500);
  settings_->Set(settings::kViewTop, 3000);
  settings_->Set(settings::kViewWidth, 9000);
  settings_->Set(settings::kViewHeight, 6000);
  double dpi = ScreenDpi();
  frmView* window = Open("4", std::nullopt);
  // Stored twips are turned into pixels at the screen's DPI. Tag "4" opens with no file.
  EXPECT_EQ(window->width(), TwipsToPixels(9000, dpi));
  EXPECT_EQ(window->height(), TwipsToPixels(6000, dpi));
  window->resize(TwipsToPixels(7500, dpi), window->height());
  window->close();
  // The new width is stored back in twips as 7500, and the untouched height stays 6000.
  EXPECT_EQ(settings_->Get(settings::kViewWidth), 7500);
  EXPECT_EQ(settings_->Get(settings::kViewHeight), 6000);
}

TEST_F(ViewerWindow, MenusCarryTheirCaptionsAndShortcuts) {
  frmView* window = Make();
  struct Item {
    QAction* action;
    const char* caption;
    QKeySequence shortcut;
  };
  for (const Item& item : {
           // Close takes the first of the platform's standard Close keys, with Ctrl+W as the
           // fallback. Save and Print have no shortcut.
           Item{window->mnuFileSave, "&Save File...", {}},
           Item{window->mnuFilePrint, "&Print File", {}},
           Item{window->mnuFileClose, "&Close",
                StandardKeys(QKeySequence::Close, Qt::CTRL | Qt::Key_W)[0]},
           Item{window->mnuEditFind, "&Find...", QKeySequence(Qt::CTRL | Qt::Key_F)},
           Item{window->mnuEditFindNext, "Find &Next", QKeySequence(Qt::Key_F3)},
           Item{window->mnuEditCopy, "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
           Item{window->mnuEditSelectAll, "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A)},
       }) {
    EXPECT_EQ(item.action->text(), item.caption);
    EXPECT_EQ(item.action->shortcut(), item.shortcut) << item.caption;
  }
}

}  // namespace
}  // namespace sectorium
