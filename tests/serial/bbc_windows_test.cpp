// The bootstrap window and the command console, opened from the DFS Xfer menu, against the
// simulator: Go, Cancel idle and busy; Enter, the error message box, Find, Save.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "app/frm_cli.h"
#include "app/frm_find.h"
#include "app/frm_first.h"
#include "app/frm_main.h"
#include "app/frm_trace.h"
#include "app/serial_commands.h"
#include "serial/bootstrap.h"
#include "serial/reply.h"
#include "tests/serial/far_end.h"
#include "tests/support/files.h"
#include "ui/scripted_ui.h"

namespace sectorium {
namespace {

using serial::testing::FarEnd;

using test_support::ReadText;
using test_support::WaitUntil;

// The simulator reads the pseudo-terminal itself: no adapter holds bytes back at a close.
constexpr serial::Timeouts kTestTimeouts{.first_reply_ms = 5000,
                                         .next_byte_ms = 100,
                                         .length_byte_ms = 3000,
                                         .drain_ms = 300,
                                         .adapter_buffer_bytes = 16};
// The console waits this long for another burst: well past the simulator's pause between bursts
// (300 ms, or kSlowPauseMs), even when a loaded machine wakes the simulator late.
constexpr int kBurstWaitMs = 2500;
// A command whose bursts come this far apart gives a window closed 200 ms in plenty of time to
// take effect before the second one.
constexpr int kSlowPauseMs = 1500;

// Each test gets a fresh simulator on a pseudo-terminal and a main window whose settings file
// lives in a temporary directory. Its serial commands are pointed at the simulator's device.
class BbcWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // An assertion in SetUp ends the test before any window is built.
    ASSERT_TRUE(far_end_.Start(&error)) << error;
    // A settings file per test keeps saved window sizes from leaking between tests.
    settings_ = Settings::InFile(dir_.filePath("settings.ini"));
    main_ = std::make_unique<frmMain>(*settings_, ui_);
    main_->Load({});
    // commands_ points into main_ and is not owned, so it must not be used once main_ is reset.
    commands_ = &main_->serial();
    commands_->SetTimeouts(kTestTimeouts);
    commands_->ChooseAdapter(far_end_.device());
  }
  void TearDown() override {
    // The window, together with its serial commands, goes away while the simulator is still
    // running.
    main_.reset();
    far_end_.Stop();
  }
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  std::vector<std::string> Typed(size_t count) {
    // Waits until the simulator has recorded at least `count` lines, then returns all of them.
    WaitUntil([&] { return far_end_.stats().typed.size() >= count; });
    return far_end_.stats().typed;
  }
  // A program of `lines` numbered lines, used as the bootstrap window's dfsxfer.bas. Longer
  // than the pseudo-terminal holds, the far end sees the line at 1200 baud while it is sent.
  std::vector<std::string> UseProgram(int lines) {
    std::vector<std::string> program;
    std::string text;
    for (int n = 1; n <= lines; ++n) {
      program.push_back(std::to_string(n * 10) + " PRINT \"" + std::string(40, '-') + "\"");
      text += program.back() + "\r\n";
    }
    test_support::WriteText(Path("dfsxfer.bas"), text);
    commands_->SetBootstrapProgram(Path("dfsxfer.bas"));
    return program;
  }
  // Runs `script` against the console window opened by "* Command".
  void WithConsole(const std::function<void(frmCLI&)>& script) {
    // The handler runs on the next dialog the scripted UI shows. The test bodies read their
    // results right after trigger, so it runs within that call.
    ui_.dialogs.push_back([script](QDialog& dialog) {
      auto& window = static_cast<frmCLI&>(dialog);
      // The burst wait is set before the script runs, so every Enter in it waits kBurstWaitMs.
      window.SetBurstWait(kBurstWaitMs);
      script(window);
    });
    main_->findChild<QAction*>("mnuXferCli")->trigger();
  }
  static void Enter(frmCLI& window, const QString& command) {
    window.txtCmd->setText(command);
    // A real Return key press goes through the same handler as a user's key, rather than a direct
    // method call.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window.txtCmd, &press);
  }

  // Members are destroyed in reverse order, so settings_ and ui_, which main_ holds references to,
  // outlive it.
  QTemporaryDir dir_;
  FarEnd far_end_;
  std::unique_ptr<Settings> settings_;
  ui::ScriptedUi ui_;
  std::unique_ptr<frmMain> main_;
  SerialCommands* commands_ = nullptr;
};

TEST_F(BbcWindowsTest, GoTypesTheProgramAndClosesTheWindow) {
  const std::vector<std::string> program = UseProgram(3000);
  bool closed = false;
  int progress = -1;
  QStringList labels;
  // The handler records the labels before clicking Go, and reads visibility and progress once the
  // click returns.
  ui_.dialogs.push_back([&](QDialog& dialog) {
    auto& window = static_cast<frmFirst&>(dialog);
    for (QLabel* label : window.lblInstructions) labels << label->text();
    window.cmdGo->click();
    closed = !window.isVisible();
    progress = window.pb->value();
  });
  main_->findChild<QAction*>("mnuXferBasic")->trigger();

  ASSERT_EQ(ui_.CallsOf(ui::CallKind::kDialog).size(), 1u);
  EXPECT_EQ(ui_.CallsOf(ui::CallKind::kDialog)[0].title, "Send Basic Program");
  EXPECT_EQ(labels, (QStringList{"1. Make sure the serial cable is well connected",
                                 "2. Type at the BBC :", "<BREAK>", "*BASIC", "*FX 7,4", "*FX 8,4",
                                 "*FX 2,1"}));
  // The BBC must see the whole program, then the lines for a completed send, then the final lines.
  std::vector<std::string> expected = program;
  expected.insert(expected.end(), serial::kBootstrapCompleteLines.begin(),
                  serial::kBootstrapCompleteLines.end());
  expected.insert(expected.end(), serial::kBootstrapFinalLines.begin(),
                  serial::kBootstrapFinalLines.end());
  EXPECT_EQ(Typed(expected.size()), expected);
  EXPECT_TRUE(closed);
  EXPECT_EQ(progress, 100);
  // The port is closed after the send, ready for the next command.
  EXPECT_FALSE(commands_->link().port().IsOpen());
}

TEST_F(BbcWindowsTest, CancelClosesAnIdleWindowAndStopsABusyOne) {
  UseProgram(3000);
  // Idle: the window closes and nothing is sent, nor is AbortTransfer left set.
  ui_.dialogs.push_back([](QDialog& dialog) { static_cast<frmFirst&>(dialog).cmdCancel->click(); });
  main_->findChild<QAction*>("mnuXferBasic")->trigger();
  EXPECT_EQ(ui_.CallsOf(ui::CallKind::kDialog)[0].reply, "Cancel");
  // Gives the simulator time to record any stray byte before the check.
  QThread::msleep(50);
  EXPECT_EQ(far_end_.stats().bytes_in, 0);
  EXPECT_FALSE(commands_->link().state().abort_transfer);

  // Busy: Cancel, clicked once the BBC has a few lines, stops the sending after a line.
  bool still_open_after_cancel = false;
  ui_.dialogs.push_back([&](QDialog& dialog) {
    auto& window = static_cast<frmFirst&>(dialog);
    QTimer poll;
    // The 1 ms timer fires while Go's sending loop runs. Once three lines have arrived it stops
    // itself, so Cancel is clicked only once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (far_end_.stats().typed.size() < 3) return;
      poll.stop();
      window.cmdCancel->click();
      // Visibility is read straight after Cancel: the window stays open until the sending has
      // stopped.
      still_open_after_cancel = window.isVisible();
    });
    poll.start(1);
    window.cmdGo->click();
  });
  main_->findChild<QAction*>("mnuXferBasic")->trigger();
  EXPECT_TRUE(still_open_after_cancel);
  std::vector<std::string> closing(serial::kBootstrapAbortedLines.begin(),
                                   serial::kBootstrapAbortedLines.end());
  closing.insert(closing.end(), serial::kBootstrapFinalLines.begin(),
                 serial::kBootstrapFinalLines.end());
  std::vector<std::string> typed;
  WaitUntil([&] {
    typed = far_end_.stats().typed;
    // The aborted send is over when the last final line arrives.
    return !typed.empty() && typed.back() == closing.back();
  });
  // Some program lines got through but not all 3000, and the typed lines end with the aborted
  // closing.
  ASSERT_GT(typed.size(), closing.size());
  EXPECT_LT(typed.size(), 3000 + closing.size());
  EXPECT_EQ(std::vector<std::string>(typed.end() - closing.size(), typed.end()), closing);
  EXPECT_FALSE(commands_->link().port().IsOpen());
}

TEST_F(BbcWindowsTest, EnterRunsACommandAndShowsItsOutput) {
  far_end_.ScriptCommand(
      "*CAT", {.bursts = {"Disc\n\r", "$.A\x07\n\r" + std::string(serial::kAckMarker) + "\r"}});
  QString shown, box;
  WithConsole([&](frmCLI& window) {
    EXPECT_EQ(window.windowTitle(), "* Commands");
    Enter(window, "CAT");
    shown = window.PaneText();
    box = window.txtCmd->text();
  });
  EXPECT_EQ(shown, "Disc\n$.A|G\n");
  EXPECT_EQ(box, "");
  // The typed "CAT" is sent with a '*' in front.
  EXPECT_EQ(far_end_.stats().commands, std::vector<std::string>{"*CAT"});
}

TEST_F(BbcWindowsTest, AnErrorShowsTheBbcsMessageAndKeepsTheCommand) {
  QString shown, box;
  WithConsole([&](frmCLI& window) {
    // "BAD" has no script, so the simulator answers with an error. The message goes to a box, the
    // pane stays empty, and the command stays in the box for editing.
    Enter(window, "BAD");
    shown = window.PaneText();
    box = window.txtCmd->text();
  });
  const auto messages = ui_.CallsOf(ui::CallKind::kMessage);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Bad command");
  EXPECT_EQ(messages[0].title, "* Command Error");
  EXPECT_EQ(shown, "");
  EXPECT_EQ(box, "BAD");
}

TEST_F(BbcWindowsTest, ClosingTheConsoleStopsTheCommandAfterItsBurst) {
  far_end_.ScriptCommand("*SLOW",
                         {.bursts = {"one\r", "two\r", "three\r"}, .pause_ms = kSlowPauseMs});
  QString shown;
  bool visible_after = true;
  WithConsole([&](frmCLI& window) {
    // The window is the timer's context, so the timer is dropped if the window goes away first.
    QTimer::singleShot(200, &window, [&window] { window.close(); });
    Enter(window, "SLOW");
    shown = window.PaneText();
    visible_after = window.isVisible();
  });
  // The console finishes the burst under way, then stops, so only "one" is shown.
  EXPECT_EQ(shown, "one\n");
  EXPECT_FALSE(visible_after);
}

TEST_F(BbcWindowsTest, TheConsoleKeepsItsPlaceHoweverItCloses) {
  far_end_.ScriptCommand("*SLOW", {.bursts = {"one\r", "two\r"}, .pause_ms = kSlowPauseMs});
  const double dpi = ScreenDpi();
  struct Case {
    bool mid_command;
    int width_twips;
  };
  // Settings persist across both cases, so the second opening takes the width saved by the first.
  // That is why the loaded size is checked only for the first.
  for (const Case c : {Case{false, 6000}, Case{true, 6600}}) {
    QSize loaded;
    WithConsole([&](frmCLI& window) {
      loaded = window.size();
      window.resize(TwipsToPixels(c.width_twips, dpi), window.height());
      if (c.mid_command) {
        QTimer::singleShot(200, &window, [&window] { window.close(); });
        Enter(window, "SLOW");
      } else {
        window.close();
      }
    });
    // resize works in whole pixels, so the saved width is the twips value after a round trip
    // through pixels, not the exact figure asked for.
    EXPECT_EQ(settings_->Get(settings::kCLIWidth),
              PixelsToTwips(TwipsToPixels(c.width_twips, dpi), dpi))
        << c.mid_command;
    EXPECT_EQ(settings_->Get(settings::kCLIHeight), 5250) << c.mid_command;
    if (!c.mid_command) {
      // The default size, 5430 by 5250 twips, applies when nothing has been saved.
      EXPECT_EQ(loaded, QSize(TwipsToPixels(5430, dpi), TwipsToPixels(5250, dpi)));
    }
  }
}

TEST_F(BbcWindowsTest, FindGoesOnFromTheLastMatchSaveWritesThePaneAndCopyTakesIt) {
  far_end_.ScriptCommand("*HELP",
                         {.bursts = {"abc abc\rabc\r" + std::string(serial::kAckMarker) + "\r"}});
  const std::string path = Path("out.txt");
  // The queued name answers the save dialog.
  ui_.file_names.push_back(path);
  std::vector<int> found;
  WithConsole([&](frmCLI& window) {
    Enter(window, "HELP");
    // Queued before Find is triggered, the handler answers the find dialog with "ABC". The match
    // at 0 shows that the search ignores case.
    ui_.dialogs.push_back([](QDialog& dialog) {
      auto& find = static_cast<frmFind&>(dialog);
      find.txtFind->setText("ABC");
      find.cmdOK->click();
    });
    window.mnuEditFind->trigger();
    found.push_back(window.FoundAt());
    // Find Next goes on from the last match, not from the caret. The results are 4 and 8, then -1
    // once nothing is left, with no wrap back to the start.
    window.rtbCLI->moveCursor(QTextCursor::End);  // the caret does not count
    window.mnuEditFindNext->trigger();
    found.push_back(window.FoundAt());
    window.mnuEditFindNext->trigger();
    found.push_back(window.FoundAt());
    window.mnuEditFindNext->trigger();
    found.push_back(window.FoundAt());
    window.mnuFileSave->trigger();
    window.mnuEditSelectAll->trigger();
    window.mnuEditCopy->trigger();
  });
  EXPECT_EQ(found, (std::vector<int>{0, 4, 8, -1}));
  const auto copies = ui_.CallsOf(ui::CallKind::kClipboard);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].text, "abc abc\nabc\n");
  const auto saves = ui_.CallsOf(ui::CallKind::kSaveFile);
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].title, "Save File As");
  // The file name offered by default and the filter's description|pattern pairs.
  EXPECT_EQ(saves[0].detail, "oscli.txt");
  EXPECT_EQ(saves[0].filter, "Save File (*.TXT)|*.txt|All Files (*.*)|*.*");
  // The file gets CRLF line ends: "abc abc\nabc\n" is saved as "abc abc\r\nabc\r\n" plus one more
  // CRLF.
  EXPECT_EQ(ReadText(path), "abc abc\r\nabc\r\n\r\n");
}

}  // namespace
}  // namespace sectorium
