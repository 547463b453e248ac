#include "app/serial_commands.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <algorithm>

#include "app/frm_cli.h"
#include "app/frm_first.h"
#include "app/frm_main.h"
#include "app/frm_rx.h"
#include "app/frm_trace.h"
#include "serial/data_files.h"
#include "serial/transfer.h"

namespace sectorium {

namespace {
constexpr char kAdapterProperty[] = "sectoriumDevice";
constexpr char kRescueReportTitle[] = "Receive Report";
}  // namespace

// The progress window and the message boxes as the transfers drive them.
class SerialCommands::ProgressUi : public serial::TransferUi {
 public:
  ProgressUi(frmMain& main, bool& abort_transfer) : main_(main), abort_(abort_transfer) {}
  ~ProgressUi() override { CloseProgress(); }

  void OpenProgress(const std::string& caption, const std::string& heading) override {
    window_ = new frmRX(main_.settings(), abort_, &main_);
    window_->setAttribute(Qt::WA_DeleteOnClose);
    window_->setWindowTitle(QString::fromStdString(caption));
    window_->lblTtl->setText(QString::fromStdString(heading));
    window_->show();
  }
  void ShowTrack(const std::string& text) override {
    if (window_) window_->lblRX->setText(QString::fromStdString(text));
  }
  void ShowProgress(int percent) override {
    if (window_) window_->pb->setValue(percent);
  }
  void CloseProgress() override {
    if (window_) window_->Finish();
  }
  void ShowMessage(const std::string& text, const std::string& title) override {
    main_.user().Message(text, title, ui::Buttons::kOk, ui::Icon::kNone);
  }
  void ShowSystemError(const std::string& text) override {
    main_.user().Message(text, std::string(kAppTitle), ui::Buttons::kOk, ui::Icon::kExclamation);
  }
  int AskTrackCount(const std::string& why) override {
    const ui::Answer answer = main_.user().Message(
        why + ".\n\nReceive 80 tracks? Yes receives 80 tracks, No receives 40, Cancel stops.",
        serial::kGetDiscError, ui::Buttons::kYesNoCancel, ui::Icon::kQuestion);
    if (answer == ui::Answer::kYes) return 80;
    if (answer == ui::Answer::kNo) return 40;
    return 0;
  }

 private:
  frmMain& main_;
  bool& abort_;
  QPointer<frmRX> window_;
};

SerialCommands::SerialCommands(frmMain& main)
    : QObject(&main), main_(main), link_(port_, pump_, trace_) {
  chosen_device_ = main_.settings().Get(settings::kComDevice).toStdString();
  trace_.SetErrorReporter([this](const std::string& text) {
    main_.user().Message(text, std::string(kAppTitle), ui::Buttons::kOk, ui::Icon::kNone);
  });

  for (int d = 0; d <= 3; ++d) {
    connect(main_.Action(QString("mnuXferRXssd%1").arg(d)), &QAction::triggered, this,
            [this, d] { ReceiveCommand(d, false); });
    connect(main_.Action(QString("mnuXferTXssd%1").arg(d)), &QAction::triggered, this,
            [this, d] { SendCommand(d, false); });
  }
  for (int d = 0; d <= 1; ++d) {
    connect(main_.Action(QString("mnuXferRXdsd%1").arg(d)), &QAction::triggered, this,
            [this, d] { ReceiveCommand(d, true); });
    connect(main_.Action(QString("mnuXferTXdsd%1").arg(d)), &QAction::triggered, this,
            [this, d] { SendCommand(d, true); });
  }
  connect(main_.Action("mnuXferBasic"), &QAction::triggered, this,
          &SerialCommands::BootstrapCommand);
  connect(main_.Action("mnuXferCli"), &QAction::triggered, this, &SerialCommands::ConsoleCommand);
  connect(main_.Action("mnuXferTracewindow"), &QAction::triggered, this,
          &SerialCommands::TraceWindowCommand);
  connect(main_.Action("mnuXferTraceFile"), &QAction::triggered, this,
          &SerialCommands::TraceFileCommand);
  connect(main_.Menu("mnuXferSerial"), &QMenu::aboutToShow, this, &SerialCommands::RefreshPortMenu);
  connect(&main_, &frmMain::PortNumberChanged, this, &SerialCommands::PortNumberChosen);
  connect(&main_, &frmMain::ShuttingDown, this, &SerialCommands::ShutDown);
  AddOptionsItems();
}

void SerialCommands::AddOptionsItems() {
  QAction* verify = main_.Menu("mnuOptions")->addAction("&Verify Discs Sent");
  verify->setObjectName("mnuOptionsVerify");
  verify->setCheckable(true);
  verify->setChecked(main_.settings().Get(settings::kVerifySend));
  connect(verify, &QAction::toggled, this,
          [this](bool on) { main_.settings().Set(settings::kVerifySend, on); });
}

bool SerialCommands::VerifySend() const { return main_.Action("mnuOptionsVerify")->isChecked(); }

SerialCommands::~SerialCommands() {
  trace_.Stop();
  if (trace_window_) delete trace_window_.data();
}

std::string SerialCommands::Device() const {
  return serial::PortDevice(main_.PortNumber(), chosen_device_);
}

void SerialCommands::PrepareDevice() {
  // The port keeps the device it was opened on until it is closed.
  if (!port_.IsOpen()) port_.SetDevice(Device());
}

bool SerialCommands::ReceiveCommand(int drive, bool dsd) {
  link_.state().abort_transfer = false;
  const std::string path = main_.user().SaveFileName(
      dsd ? ui::FileDialog{"Receive DSD Disc Image",
                           "DSD Disc Image (*.dsd)|*.dsd|All Files (*.*)|*.*", "", ""}
          : ui::FileDialog{"Receive SSD Disc Image",
                           "SSD Disc Image (*.ssd)|*.ssd|All Files (*.*)|*.*", "", ""});
  if (path.empty()) return false;
  PrepareDevice();
  serial::TransferResult result;
  {
    ProgressUi progress(main_, link_.state().abort_transfer);
    result = dsd ? serial::ReceiveDsd(link_, drive, path, progress)
                 : serial::ReceiveSsd(link_, drive, path, progress);
  }
  if (!result.report.empty()) {
    // The trace has the report already; the message is what the user reads first.
    const std::string lead =
        result.complete() ? "The image " + path + " is complete, but the disc is damaged.\n\n"
                          : "The image " + path + " is not complete.\n\n";
    main_.user().Message(lead + result.report.Text(), kRescueReportTitle, ui::Buttons::kOk,
                         ui::Icon::kExclamation);
  }
  if (!result.complete()) return false;
  if (main_.PlayWave() && result.outcome == serial::TransferResult::Outcome::kComplete) {
    main_.user().PlaySound(serial::DataFilePath(serial::kTransferSound));
  }
  if (main_.AutoLoad()) main_.OpenImage(QString::fromStdString(path));
  return true;
}

bool SerialCommands::SendCommand(int drive, bool dsd) {
  link_.state().abort_transfer = false;
  const std::string path = main_.user().OpenFileName(
      dsd ? ui::FileDialog{"Send DSD Disc Image",
                           "DSD Disc Image (*.dsd)|*.dsd|All Files (*.*)|*.*", "", ""}
          : ui::FileDialog{"Send SSD Disc Image",
                           "SSD Disc Image (*.ssd)|*.ssd|All Files (*.*)|*.*", "", ""});
  if (path.empty()) return false;
  PrepareDevice();
  bool done = false;
  {
    ProgressUi progress(main_, link_.state().abort_transfer);
    done =
        serial::SendImage(link_, drive, !dsd, path, progress, {.verify = VerifySend()}).complete();
  }
  if (done && main_.PlayWave()) {
    main_.user().PlaySound(serial::DataFilePath(serial::kTransferSound));
  }
  return done;
}

void SerialCommands::BootstrapCommand() {
  PrepareDevice();
  frmFirst window(link_,
                  bootstrap_program_.empty() ? serial::DataFilePath(serial::kBootstrapProgram)
                                             : bootstrap_program_,
                  main_.user(), &main_);
  main_.user().RunDialog(window);
}

void SerialCommands::ConsoleCommand() {
  PrepareDevice();
  frmCLI window(main_.settings(), main_.user(), main_.Search(), link_, &main_);
  main_.user().RunDialog(window);
}

void SerialCommands::TraceWindowCommand() {
  if (trace_window_) return;
  trace_window_ = new frmTrace(main_.settings());
  trace_window_->setAttribute(Qt::WA_DeleteOnClose);
  QAction* item = main_.Action("mnuXferTracewindow");
  connect(trace_window_, &frmTrace::Closed, this, [this, item] {
    trace_.Stop();
    item->setEnabled(true);
  });
  trace_.Start(trace_window_);
  trace_window_->show();
  item->setEnabled(false);
}

void SerialCommands::TraceFileCommand() {
  for (;;) {
    const std::string path = main_.user().OpenFileName(
        {"Open Trace Log File", "Log Files (*.LOG)|*.log|All Files (*.*)|*.*", "", "",
         /*allow_new=*/true});
    if (path.empty()) return;
    bool replace = false;
    if (QFileInfo::exists(QString::fromStdString(path))) {
      // No keeps the old log and appends; Cancel goes back to the dialog.
      const ui::Answer answer =
          main_.user().Message("Replace existing file - " + path + "?", std::string(kAppTitle),
                               ui::Buttons::kYesNoCancel, ui::Icon::kQuestion);
      if (answer == ui::Answer::kCancel) continue;
      replace = answer == ui::Answer::kYes;
    }
    std::string error;
    if (!trace_.OpenLog(path, replace, &error)) {
      main_.user().Message(error, std::string(kAppTitle), ui::Buttons::kOk, ui::Icon::kExclamation);
    }
    return;
  }
}

void SerialCommands::PortNumberChosen() {
  link_.ClosePort();
  chosen_device_.clear();
  main_.settings().Set(settings::kComDevice, QString());
}

void SerialCommands::ChooseAdapter(const std::string& device) {
  link_.ClosePort();
  chosen_device_ = device;
  main_.settings().Set(settings::kComDevice, QString::fromStdString(device));
  RefreshPortMenu();
}

void SerialCommands::RefreshPortMenu() {
  QMenu* menu = main_.Menu("mnuXferSerial");
  for (QAction* action : menu->actions()) {
    if (action->property(kAdapterProperty).isValid() ||
        action->objectName() == "mnuXferSerialUsbSeparator") {
      menu->removeAction(action);
      action->deleteLater();
    }
  }
  std::vector<std::string> adapters = serial::UsbAdapters(device_folder_);
  // A remembered adapter stays choosable while it is unplugged.
  if (!chosen_device_.empty() &&
      std::find(adapters.begin(), adapters.end(), chosen_device_) == adapters.end()) {
    adapters.push_back(chosen_device_);
  }
  if (!adapters.empty()) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName("mnuXferSerialUsbSeparator");
  }
  for (const std::string& device : adapters) {
    QAction* item = menu->addAction(QString::fromStdString(device));
    item->setProperty(kAdapterProperty, QString::fromStdString(device));
    item->setCheckable(true);
    item->setChecked(device == chosen_device_);
    connect(item, &QAction::triggered, this, [this, device] { ChooseAdapter(device); });
  }
  if (!chosen_device_.empty()) {
    for (int n = 1; n <= 4; ++n)
      main_.Action(QString("mnuXferSerialCom%1").arg(n))->setChecked(false);
  }
}

void SerialCommands::ShutDown() { link_.SendQuitAndClose(); }

}  // namespace sectorium
