// The main window's serial commands against the simulator: the menus, the progress window and
// its Abort button, Auto Load and Play Wave, the trace window and log, the port menu, "Q".
#include "app/serial_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/frm_main.h"
#include "app/frm_rx.h"
#include "app/frm_trace.h"
#include "app/image_document.h"
#include "app/settings.h"
#include "core/catalogue.h"
#include "core/image_file.h"
#include "tests/serial/far_end.h"
#include "tests/support/files.h"
#include "ui/scripted_ui.h"

namespace sectorium {
namespace {

// Records the caption and heading of the progress window when it is shown.
class ProgressCaption : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* progress = qobject_cast<frmRX*>(watched)) {
        text = progress->windowTitle() + " / " + progress->lblTtl->text();
      }
    }
    return false;
  }
  QString text;
};

using serial::testing::FarEnd;
using serial::testing::FarEndOptions;

using test_support::ReadText;
using test_support::WaitUntil;
using test_support::WriteBytes;
using test_support::WriteText;

// Timeouts for every test here: a silent far end costs at most first_reply_ms (5 s), and
// next_byte_ms stays short so that each reply ends soon after its last byte.
constexpr serial::Timeouts kTestTimeouts{
    .first_reply_ms = 5000, .next_byte_ms = 100, .length_byte_ms = 3000, .drain_ms = 300};

// A formatted 40-track side whose tracks past the catalogue hold a pattern.
std::vector<uint8_t> FormattedSide() {
  auto disc = std::make_unique<Disc>();
  RecordingNotifier quiet;
  // Formats 40 tracks of drive 0 into the disc's buffer; the notifier only collects what
  // formatting reports, so nothing reaches the screen.
  FormatDrive(*disc, 0, 40, false, quiet);
  // Takes the first 40 tracks of 2,560 bytes each, 102,400 bytes, as one single-sided image.
  std::vector<uint8_t> side(disc->buffer.begin(), disc->buffer.begin() + 40 * 2560);
  // The loop starts at 2,560, so track 0 and its catalogue stay as formatted. The shift applies to
  // the product: at i = 2560, 33,280 >> 4 = 2,080, which becomes 32 as a byte.
  for (size_t i = 2560; i < side.size(); ++i) side[i] = static_cast<uint8_t>(i * 13 >> 4);
  return side;
}

class SerialCommandsTest : public ::testing::Test {
 protected:
  // The simulator starts first so that its device exists before the main window's serial commands
  // are pointed at it. The settings live in the temporary folder, so nothing from another run can
  // leak in.
  void Start(FarEndOptions options = {}) {
    far_end_ = std::make_unique<FarEnd>(options);
    std::string error;
    ASSERT_TRUE(far_end_->Start(&error)) << error;
    settings_ = Settings::InFile(dir_.filePath("settings.ini"));
    main_ = std::make_unique<frmMain>(*settings_, ui_);
    main_->Load({});
    commands_ = &main_->serial();
    commands_->SetTimeouts(kTestTimeouts);
    commands_->ChooseAdapter(far_end_->device());
  }
  // The main window goes first, so whatever it sends to the simulator as it closes still finds it
  // running.
  void TearDown() override {
    main_.reset();
    if (far_end_) far_end_->Stop();
  }
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  // Looks up the menu action by its object name and fires it as a click on that menu item would.
  void Trigger(const char* action) { main_->findChild<QAction*>(action)->trigger(); }
  // Only the recorded calls of one kind, in the order they were made.
  std::vector<ui::Call> Calls(ui::CallKind kind) const { return ui_.CallsOf(kind); }

  // Holds the settings file and every image and log a test writes.
  QTemporaryDir dir_;
  std::unique_ptr<Settings> settings_;
  ui::ScriptedUi ui_;
  // Declared after settings_ and ui_, which it refers to, so it is destroyed before them.
  std::unique_ptr<frmMain> main_;
  // Points into main_ and is not owned; it is only valid while main_ lives.
  SerialCommands* commands_ = nullptr;
  std::unique_ptr<FarEnd> far_end_;
};

// A receive from drive 2 with both options on: the file must equal the side, and the image must be
// loaded and the sound played.
TEST_F(SerialCommandsTest, ReceiveLoadsTheImageAndPlaysTheSound) {
  Start();
  const std::vector<uint8_t> side = FormattedSide();
  far_end_->LoadSide(2, side);
  main_->findChild<QAction*>("mnuOptionsAutoLoad")->setChecked(true);
  main_->findChild<QAction*>("mnuOptionsPlayWave")->setChecked(true);
  const std::string path = Path("got.ssd");
  // The scripted UI answers the next file dialog with this path.
  ui_.file_names.push_back(path);
  Trigger("mnuXferRXssd2");

  std::vector<uint8_t> got;
  std::string error;
  ASSERT_TRUE(ReadHostFile(path, &got, &error)) << error;
  EXPECT_EQ(got, side);
  const auto dialogs = Calls(ui::CallKind::kSaveFile);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "Receive SSD Disc Image");
  EXPECT_EQ(dialogs[0].filter, "SSD Disc Image (*.ssd)|*.ssd|All Files (*.*)|*.*");
  const auto sounds = Calls(ui::CallKind::kSound);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_TRUE(sounds[0].text.ends_with("/xfer.wav"));
  EXPECT_EQ(main_->document().Path().toStdString(), path) << "auto-loaded";
  const frmRX* progress = main_->findChild<frmRX*>();
  // A finished transfer may either destroy the progress window or just hide it, so both are
  // accepted.
  EXPECT_TRUE(progress == nullptr || !progress->isVisible()) << "the progress window is closed";
}

TEST_F(SerialCommandsTest, AbortKeepsThePartialImageAndLoadsNothing) {
  Start();
  far_end_->LoadSide(0, FormattedSide());
  main_->findChild<QAction*>("mnuOptionsAutoLoad")->setChecked(true);
  main_->findChild<QAction*>("mnuOptionsPlayWave")->setChecked(true);
  const QString before = main_->document().Path();
  const std::string path = Path("part.ssd");
  ui_.file_names.push_back(path);
  // Abort is clicked once the window shows some progress.
  QString caption;
  // ReceiveCommand runs to its end before returning, so the timer fires inside the event loop it
  // runs. The timer stops itself before clicking, so Abort is clicked once.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    frmRX* progress = main_->findChild<frmRX*>();
    if (progress == nullptr || !progress->isVisible() || progress->pb->value() == 0) return;
    caption = progress->windowTitle() + " / " + progress->lblTtl->text();
    poll.stop();
    progress->cmdAbort->click();
  });
  poll.start(5);
  // Called directly, which skips the menu's save dialog; the queued file name still supplies the
  // path.
  EXPECT_FALSE(commands_->ReceiveCommand(0, false));
  EXPECT_EQ(caption, "Receive Disc Image / Receive In Progress");
  // The aborted image still takes 40 × 2,560 = 102,400 bytes.
  EXPECT_EQ(std::filesystem::file_size(path), 40u * 2560) << "padded to its full size";
  const auto messages = Calls(ui::CallKind::kMessage);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Receive Report");
  EXPECT_TRUE(messages[0].text.starts_with("The image " + path + " is not complete."))
      << messages[0].text;
  // Auto Load is on, but an aborted receive loads nothing, and Play Wave plays nothing.
  EXPECT_EQ(main_->document().Path(), before);
  EXPECT_TRUE(Calls(ui::CallKind::kSound).empty());
}

// A BBC that falls silent half-way through a receive over an image the user has: the image
// stays as it was, and what came is kept beside it under a name that says so.
TEST_F(SerialCommandsTest, AFailedReceiveLeavesTheImageThereAndKeepsThePartBeside) {
  Start({.fall_silent_at_track = 2});
  far_end_->LoadSide(0, FormattedSide());
  main_->findChild<QAction*>("mnuOptionsAutoLoad")->setChecked(true);
  serial::Timeouts quick = kTestTimeouts;
  // Both waits are cut to one second, so the silence from track 2 ends the receive quickly.
  quick.first_reply_ms = quick.length_byte_ms = 1000;
  commands_->SetTimeouts(quick);
  const std::string path = Path("mine.ssd");
  // The old image is 80 tracks, twice the size of the side on the far end, so any replacement
  // would show in the file's length as well as its bytes.
  const std::string old(80 * 2560, 'o');
  WriteText(path, old);
  ui_.file_names.push_back(path);
  EXPECT_FALSE(commands_->ReceiveCommand(0, false));
  EXPECT_EQ(test_support::ReadText(path), old);
  const std::string partial = path + ".partial";
  EXPECT_EQ(std::filesystem::file_size(partial), 40u * 2560) << "padded to its full size";
  const auto messages = Calls(ui::CallKind::kMessage);
  // The error comes first, then the report on the partial image.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].title, "GetDisc Error");
  EXPECT_NE(messages[0].text.find(path + " is unchanged"), std::string::npos) << messages[0].text;
  EXPECT_TRUE(messages[0].text.ends_with(partial)) << messages[0].text;
  EXPECT_TRUE(messages[1].text.starts_with("The image " + partial + " is not complete."))
      << messages[1].text;
  EXPECT_NE(main_->document().Path().toStdString(), path);
}

// A damaged disc: the size is asked for, the whole image loads, and the report is shown.
TEST_F(SerialCommandsTest, AnUnreadableCatalogueIsAskedAboutAndTheReportShown) {
  Start();
  const std::vector<uint8_t> side = FormattedSide();
  far_end_->LoadSide(1, side);
  // Marks drive 1, track 0, sector 1 as failing with fault 0E; the expected messages below show
  // that this makes the catalogue unreadable.
  far_end_->AddBadSector({1, 0, 1, 0x0E, -1});
  main_->findChild<QAction*>("mnuOptionsAutoLoad")->setChecked(true);
  main_->findChild<QAction*>("mnuOptionsPlayWave")->setChecked(true);
  const std::string path = Path("damaged.ssd");
  ui_.file_names.push_back(path);
  ui_.answers.push_back(ui::Answer::kNo);  // 40 tracks
  Trigger("mnuXferRXssd1");
  const auto messages = Calls(ui::CallKind::kMessage);
  // At least two messages: the question about the size, then the report.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0].buttons, ui::Buttons::kYesNoCancel);
  EXPECT_TRUE(messages[0].text.starts_with(
      "The catalogue of drive 1 cannot be read (track 0 sector 1: Disk fault 0E (data CRC "
      "error)), so the size of the disc is unknown."))
      << messages[0].text;
  EXPECT_EQ(messages[1].title, "Receive Report");
  EXPECT_NE(messages[1].text.find("is complete, but the disc is damaged"), std::string::npos);
  EXPECT_NE(messages[1].text.find("drive 1 track 0 sector 1 (sector 0x01): Disk fault 0E"),
            std::string::npos)
      << messages[1].text;
  // Answering No gave 40 tracks, so the file is 40 × 2,560 bytes.
  EXPECT_EQ(std::filesystem::file_size(path), 40u * 2560);
  EXPECT_EQ(main_->document().Path().toStdString(), path) << "the whole image is there to look at";
  EXPECT_TRUE(Calls(ui::CallKind::kSound).empty()) << "no sound of success";
}

TEST_F(SerialCommandsTest, VerifyingDiscsSentIsAnOptionOnByDefault) {
  Start();
  // The verify option must exist, be checkable and start checked.
  QAction* verify = main_->findChild<QAction*>("mnuOptionsVerify");
  ASSERT_NE(verify, nullptr);
  EXPECT_TRUE(verify->isCheckable());
  EXPECT_TRUE(verify->isChecked());
  verify->setChecked(false);
  // Unchecking the menu item writes the setting at once.
  EXPECT_FALSE(settings_->Get(settings::kVerifySend));
  const std::string path = Path("one.ssd");
  // One track's worth of bytes, so the send has a single unit.
  WriteText(path, std::string(2560, 'x'));
  ui_.file_names.push_back(path);
  ASSERT_TRUE(commands_->SendCommand(0, false));
  const auto commands = far_end_->stats().commands;
  ASSERT_GE(commands.size(), 4u);
  // Commands 0–2 choose the filing system, probe capabilities and select the drive, so the fourth
  // sets verification, here off.
  EXPECT_EQ(commands[3], "V0");
}

TEST_F(SerialCommandsTest, SendsADoubleSidedImage) {
  Start();
  std::vector<uint8_t> image(6 * 2560);
  // Each byte is its track index plus i mod 7: byte 2,561 is 1 + 6 = 7. Every track therefore
  // differs from its neighbours.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i / 2560 + i % 7);
  const std::string path = Path("two.dsd");
  WriteBytes(path, image);
  ui_.file_names.push_back(path);
  // Caught as the window shows: a short send may be over before any timer would fire.
  ProgressCaption caption;
  qApp->installEventFilter(&caption);
  Trigger("mnuXferTXdsd1");
  qApp->removeEventFilter(&caption);
  const auto dialogs = Calls(ui::CallKind::kOpenFile);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "Send DSD Disc Image");
  EXPECT_EQ(dialogs[0].filter, "DSD Disc Image (*.dsd)|*.dsd|All Files (*.*)|*.*");
  EXPECT_EQ(caption.text, "Send Disc Image / Send In Progress");
  const std::vector<uint8_t> disc = far_end_->Dsd(1);
  // Only the image's 15,360 bytes are compared, from the start of the far end's double-sided disc.
  EXPECT_TRUE(std::equal(image.begin(), image.end(), disc.begin()));
}

TEST_F(SerialCommandsTest, RefusalsShowAndACancelledDialogSendsNothing) {
  Start({.refuse_disc = true});
  // An empty name stands for a cancelled dialog: nothing is sent, and no message is shown.
  ui_.file_names.push_back("");
  Trigger("mnuXferRXdsd0");
  EXPECT_TRUE(far_end_->stats().commands.empty());
  ui_.file_names.push_back(Path("x.dsd"));
  // This time the far end refuses "*DISC", and the error names that step.
  Trigger("mnuXferRXdsd0");
  const auto messages = Calls(ui::CallKind::kMessage);
  // Exactly one message across both attempts proves that the cancelled one showed nothing.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Problems changing to DFS");
  EXPECT_EQ(messages[0].title, "GetDisc Error");
  EXPECT_EQ(messages[0].buttons, ui::Buttons::kOk);
}

TEST_F(SerialCommandsTest, EachReceiveAndSendItemAsksForItsKindAndDrive) {
  // The far end refuses every "*DRIVE ", so each item ends at the drive it named.
  Start({.refuse_drive = true});
  struct Item {
    const char* action;
    ui::CallKind dialog;
    const char* title;
    int drive;
  };
  const Item items[] = {
      {"mnuXferRXssd0", ui::CallKind::kSaveFile, "Receive SSD Disc Image", 0},
      {"mnuXferRXssd1", ui::CallKind::kSaveFile, "Receive SSD Disc Image", 1},
      {"mnuXferRXssd2", ui::CallKind::kSaveFile, "Receive SSD Disc Image", 2},
      {"mnuXferRXssd3", ui::CallKind::kSaveFile, "Receive SSD Disc Image", 3},
      {"mnuXferRXdsd0", ui::CallKind::kSaveFile, "Receive DSD Disc Image", 0},
      {"mnuXferRXdsd1", ui::CallKind::kSaveFile, "Receive DSD Disc Image", 1},
      {"mnuXferTXssd0", ui::CallKind::kOpenFile, "Send SSD Disc Image", 0},
      {"mnuXferTXssd1", ui::CallKind::kOpenFile, "Send SSD Disc Image", 1},
      {"mnuXferTXssd2", ui::CallKind::kOpenFile, "Send SSD Disc Image", 2},
      {"mnuXferTXssd3", ui::CallKind::kOpenFile, "Send SSD Disc Image", 3},
      {"mnuXferTXdsd0", ui::CallKind::kOpenFile, "Send DSD Disc Image", 0},
      {"mnuXferTXdsd1", ui::CallKind::kOpenFile, "Send DSD Disc Image", 1},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.action);
    // Clears the calls from the previous item, so each pass sees only its own dialog and error.
    ui_.calls.clear();
    ui_.file_names.push_back(Path("image"));
    Trigger(item.action);
    // Two calls: the file dialog, then the refusal of the drive.
    ASSERT_EQ(ui_.calls.size(), 2u);
    EXPECT_EQ(ui_.calls[0].kind, item.dialog);
    EXPECT_EQ(ui_.calls[0].title, item.title);
    EXPECT_EQ(ui_.calls[1].text, "Problems setting drive " + std::to_string(item.drive));
    EXPECT_EQ(ui_.calls[1].title, "GetDisc Error");
    // The drive command is the last thing the far end received, so nothing followed the refusal.
    EXPECT_EQ(far_end_->stats().commands.back(), "*DRIVE " + std::to_string(item.drive));
  }
}

TEST_F(SerialCommandsTest, TraceWindowAndLog) {
  Start();
  const std::string log = Path("xfer.log");
  WriteText(log, "earlier\n");
  ui_.file_names.push_back(log);
  // Answering No to "Replace existing file" keeps the old log and appends to it.
  ui_.answers.push_back(ui::Answer::kNo);  // keep the old log and append
  Trigger("mnuXferTraceFile");
  const auto questions = Calls(ui::CallKind::kMessage);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].text, "Replace existing file - " + log + "?");
  EXPECT_EQ(questions[0].icon, ui::Icon::kQuestion);
  EXPECT_EQ(Calls(ui::CallKind::kOpenFile)[0].title, "Open Trace Log File");

  Trigger("mnuXferTracewindow");
  frmTrace* window = commands_->trace_window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Trace");
  // While the trace window is open, its menu item is disabled; closing the window enables it
  // again.
  EXPECT_FALSE(main_->findChild<QAction*>("mnuXferTracewindow")->isEnabled());
  const std::string empty = Path("empty.ssd");
  WriteText(empty, "");
  ui_.file_names.push_back(empty);
  // An empty image still starts a send, so "*DISC" goes out and is traced.
  Trigger("mnuXferTXssd0");
  const std::string shown = window->txtTrace->toPlainText().toStdString();
  // The hex dump of "*DISC" followed by a CR, the first command of any transfer.
  EXPECT_NE(shown.find("TX: 0000 : 2A 44 49 53 43 0D"), std::string::npos) << shown;
  const std::string logged = ReadText(log);
  EXPECT_TRUE(logged.starts_with("earlier\n"));
  EXPECT_NE(logged.find("TX: 0000 : 2A 44 49 53 43 0D"), std::string::npos);
  // The log keeps CR LF line ends.
  EXPECT_NE(logged.find("\r\n"), std::string::npos);

  // The window's text stays near its limit.
  for (int i = 0; i < 800; ++i) window->AppendText(std::string(60, 'x') + "\r\n");
  EXPECT_LE(window->txtTrace->document()->characterCount(), 32000 + 62);

  // Closing the window turns tracing off and closes the log, which the next lines check.
  window->close();
  EXPECT_TRUE(main_->findChild<QAction*>("mnuXferTracewindow")->isEnabled());
  EXPECT_FALSE(commands_->trace().on());
  EXPECT_FALSE(commands_->trace().log_open());
}

TEST_F(SerialCommandsTest, PortMenuOffersUsbAdaptersAndRemembersTheChoice) {
  Start();
  QTemporaryDir dev;
  // Three device files in a temporary folder stand in for what a port scan would find.
  for (const char* name : {"ttyUSB0", "ttyACM1", "ttyS0"}) {
    WriteText(dev.filePath(name).toStdString(), "x");
  }
  commands_->SetDeviceFolder(dev.path());
  commands_->RefreshPortMenu();
  QAction* usb = nullptr;
  QStringList entries;
  for (QAction* a : main_->findChild<QMenu*>("mnuXferSerial")->actions()) {
    if (a->isSeparator()) continue;
    entries << a->text();
    if (a->text().endsWith("ttyUSB0")) usb = a;
  }
  // Four fixed COM items plus three found devices, counting the simulator's. So of the three
  // files, only two are offered, and ttyS0 is not one of them.
  EXPECT_EQ(entries.size(), 4 + 3) << entries.join(",").toStdString();  // the simulator's too
  ASSERT_NE(usb, nullptr);
  usb->trigger();
  // Choosing a found device makes it the port in use; after a refresh none of COM1–4 is checked,
  // and the path is saved in the settings.
  EXPECT_EQ(commands_->Device(), dev.filePath("ttyUSB0").toStdString());
  commands_->RefreshPortMenu();
  for (int n = 1; n <= 4; ++n) {
    EXPECT_FALSE(main_->findChild<QAction*>(QString("mnuXferSerialCom%1").arg(n))->isChecked());
  }
  EXPECT_EQ(settings_->Get(settings::kComDevice).toStdString(),
            dev.filePath("ttyUSB0").toStdString());

  // The next run of the program.
  frmMain again_window(*settings_, ui_);
  SerialCommands& again = again_window.serial();
  EXPECT_EQ(again.Device(), dev.filePath("ttyUSB0").toStdString()) << "remembered";

  // Choosing COM2 uses /dev/ttyS1 and clears the saved device, so the next run does not return to
  // the USB adapter.
  Trigger("mnuXferSerialCom2");
  EXPECT_EQ(commands_->Device(), "/dev/ttyS1");
  EXPECT_EQ(settings_->Get(settings::kComDevice), QString());
  EXPECT_TRUE(main_->findChild<QAction*>("mnuXferSerialCom2")->isChecked());
}

TEST_F(SerialCommandsTest, ClosingTheProgramSendsQWhileThePortIsOpen) {
  Start();
  const std::string empty = Path("empty.ssd");
  WriteText(empty, "");
  ui_.file_names.push_back(empty);
  // Any send, even of an empty image, opens the port.
  Trigger("mnuXferTXssd0");  // opens the port
  main_->close();
  // "Q" is written as the window closes, but the far end may see it a little later, so the test
  // polls.
  WaitUntil([&] { return far_end_->stats().quits > 0; });
  EXPECT_EQ(far_end_->stats().quits, 1);
  EXPECT_FALSE(commands_->link().port().IsOpen());
}

// Closes the main window the first time the progress bar moves.
class CloseOnProgress : public QObject {
 public:
  explicit CloseOnProgress(frmMain& main) : main_(main) {}
  // Hooks each progress window as it is shown, so the closing happens inside the transfer's own
  // event loop.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* progress = qobject_cast<frmRX*>(watched);
    if (progress != nullptr && event->type() == QEvent::Show) {
      // The progress window is the connection's context, so the connection ends when that window
      // is destroyed.
      QObject::connect(progress->pb, &QProgressBar::valueChanged, progress, [this](int value) {
        // The flag makes later progress steps do nothing once the main window has been closed.
        if (value > 0 && !closed) {
          closed = true;
          main_.close();
        }
      });
    }
    return false;
  }
  bool closed = false;

 private:
  frmMain& main_;
};

TEST_F(SerialCommandsTest, ClosingTheProgramEndsARunningTransfer) {
  // Each direction gets a fresh fixture: Start at the top, TearDown at the bottom.
  for (bool receive : {true, false}) {
    SCOPED_TRACE(receive ? "receive" : "send");
    Start();
    const std::vector<uint8_t> side = FormattedSide();
    far_end_->LoadSide(0, side);
    const std::string path = Path(receive ? "got.ssd" : "put.ssd");
    if (!receive) {
      // A send needs a source file; a receive writes to this path instead.
      WriteBytes(path, side);
    }
    ui_.file_names.push_back(path);
    CloseOnProgress closer(*main_);
    qApp->installEventFilter(&closer);
    const bool done =
        receive ? commands_->ReceiveCommand(0, false) : commands_->SendCommand(0, false);
    qApp->removeEventFilter(&closer);
    ASSERT_TRUE(closer.closed);
    // The closed program ends the transfer, so the call reports that it did not finish.
    EXPECT_FALSE(done);
    // The program is ending: no track after the one under way (a retry of a track counts
    // once), and no port left open.
    std::vector<int> tracks;
    for (const auto& request : far_end_->stats().requests) {
      // Requests for the same track in a row fold into one, so retries do not count as new tracks.
      if (tracks.empty() || tracks.back() != request.track) tracks.push_back(request.track);
    }
    EXPECT_LE(tracks.size(), 2u) << ::testing::PrintToString(tracks);
    // The port is closed and "Q" is sent exactly once, as in the test above.
    EXPECT_FALSE(commands_->link().port().IsOpen());
    WaitUntil([&] { return far_end_->stats().quits > 0; });
    EXPECT_EQ(far_end_->stats().quits, 1);
    TearDown();
  }
}

TEST(TraceWindowTest, TrimsTheOldestTextCountingEachLineEndAsCrLf) {
  QTemporaryDir dir;
  // The trace window reads its settings from a file of its own in the temporary folder.
  std::unique_ptr<Settings> settings = Settings::InFile(dir.filePath("settings.ini"));
  frmTrace window(*settings);
  // 62 characters a line with its CR LF: 517 lines come to 32,054, so the next append first
  // cuts 4,096 characters, which is 66 whole lines and 4 characters of the next.
  auto line = [](int n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    return std::string(56, 'x') + number + "\r\n";
  };
  for (int n = 0; n < 517; ++n) window.AppendText(line(n));
  EXPECT_TRUE(window.txtTrace->toPlainText().startsWith("xxxx")) << "not trimmed yet";
  // 517 line ends leave 518 blocks; the last one is empty.
  EXPECT_EQ(window.txtTrace->document()->blockCount(), 518);
  window.AppendText(line(517));
  const QString text = window.txtTrace->toPlainText();
  // The plain text shows each line end as "\n", though the limit counts it as two characters.
  EXPECT_TRUE(text.startsWith(QString(52, 'x') + "0066\n" + QString(56, 'x') + "0067\n"))
      << text.left(130).toStdString();
  EXPECT_TRUE(text.endsWith("0517\n"));
}

}  // namespace
}  // namespace sectorium
