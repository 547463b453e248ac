/*
 * Connects the DFS Xfer menus to the serial transfers and owns what they share: the port, its
 * pump, the trace, and the SerialLink built over them, whose state holds the abort flag. Each
 * Receive or Send command clears that flag, asks for a file, points a closed port at the current
 * device, and runs the transfer with a ProgressUi that lives only for that call. The device comes
 * from a Com number or a named USB adapter; choosing either closes the link's port so the next use
 * reopens it on the new device. ShutDown is the parting call.
 */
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
#include "app/frm_rx.h"
#include "app/frm_trace.h"
#include "app/main_actions.h"
#include "app/show_failure.h"
#include "serial/data_files.h"
#include "serial/transfer.h"

namespace sectorium {

namespace {
// Marks the adapter items of the Serial Port menu with their device, so RefreshPortMenu can tell
// them apart from Com 1-4 and remove only them.
constexpr char kAdapterProperty[] = "sectoriumDevice";
constexpr char kRescueReportTitle[] = "Receive Report";
}  // namespace

// The progress window and the message boxes as the transfers drive them.
class SerialCommands::ProgressUi : public serial::TransferUi {
 public:
  // abort_transfer is the link's flag, passed by reference to each progress window this opens.
  ProgressUi(const AppServices& services, QWidget& window, bool& abort_transfer)
      : services_(services), window_(window), abort_(abort_transfer) {}
  // Finishing on destruction closes the window when the command's scope ends, however the transfer
  // returned.
  ~ProgressUi() override { CloseProgress(); }

  void OpenProgress(const std::string& caption, const std::string& heading) override {
    // The window has the main window as parent and deletes itself when closed; progress_ is a
    // QPointer, so it reads null after that and the other methods skip the window.
    progress_ = new frmRX(services_.settings, abort_, &window_);
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    progress_->setWindowTitle(QString::fromStdString(caption));
    progress_->lblTtl->setText(QString::fromStdString(heading));
    progress_->show();
  }
  void ShowTrack(const std::string& text) override {
    if (progress_) progress_->lblRX->setText(QString::fromStdString(text));
  }
  void ShowProgress(int percent) override {
    if (progress_) progress_->pb->setValue(percent);
  }
  void CloseProgress() override {
    if (progress_) progress_->Finish();
  }
  void ShowMessage(const std::string& text, const std::string& title) override {
    services_.ui.Message(text, title, ui::Buttons::kOk, ui::Icon::kNone);
  }
  void ShowSystemError(const std::string& text) override { ShowFailure(services_.ui, text); }
  // Returns the tracks to receive: 80 for Yes, 40 for No, 0 for Cancel or any other answer.
  int AskTrackCount(const std::string& why) override {
    const ui::Answer answer = services_.ui.Message(
        why + ".\n\nReceive 80 tracks? Yes receives 80 tracks, No receives 40, Cancel stops.",
        serial::kGetDiscError, ui::Buttons::kYesNoCancel, ui::Icon::kQuestion);
    if (answer == ui::Answer::kYes) return 80;
    if (answer == ui::Answer::kNo) return 40;
    return 0;
  }

 private:
  AppServices services_;
  QWidget& window_;
  bool& abort_;
  QPointer<frmRX> progress_;
};

SerialCommands::SerialCommands(const AppServices& services, MainActions& actions, QWidget& window,
                               OpenImage open_image)
    : QObject(&window),
      services_(services),
      actions_(actions),
      window_(window),
      open_image_(std::move(open_image)),
      link_(port_, pump_, trace_) {
  // Trace errors appear in a plain message box titled with the program name.
  trace_.SetErrorReporter([this](const std::string& text) {
    services_.ui.Message(text, std::string(kAppTitle), ui::Buttons::kOk, ui::Icon::kNone);
  });

  // Com 1 to 4 are added here once, with com_items_[port - 1] holding each; RefreshPortMenu later
  // appends adapter items after them.
  for (int port = 1; port <= 4; ++port) {
    QAction* item = actions.mnuXferSerial->addAction(QString("Com %1").arg(port));
    item->setObjectName(QString("mnuXferSerialCom%1").arg(port));
    item->setCheckable(true);
    com_items_[port - 1] = item;
    // The item checks only itself, then the signal runs PortNumberChosen, which closes the port
    // and forgets any adapter.
    connect(item, &QAction::triggered, this, [this, port] {
      SetPortNumber(port);
      emit PortNumberChanged(port);
    });
  }
  // This must follow the loop above, since SetPortNumber sets the check marks of com_items_.
  LoadSettings();

  // Drives 0-3 for single-sided and 0-1 for double-sided images match the lengths of the menu
  // arrays.
  for (int d = 0; d <= 3; ++d) {
    connect(actions.mnuXferRXssd[d], &QAction::triggered, this,
            [this, d] { ReceiveCommand(d, false); });
    connect(actions.mnuXferTXssd[d], &QAction::triggered, this,
            [this, d] { SendCommand(d, false); });
  }
  for (int d = 0; d <= 1; ++d) {
    connect(actions.mnuXferRXdsd[d], &QAction::triggered, this,
            [this, d] { ReceiveCommand(d, true); });
    connect(actions.mnuXferTXdsd[d], &QAction::triggered, this,
            [this, d] { SendCommand(d, true); });
  }
  connect(actions.mnuXferBasic, &QAction::triggered, this, &SerialCommands::BootstrapCommand);
  connect(actions.mnuXferCli, &QAction::triggered, this, &SerialCommands::ConsoleCommand);
  connect(actions.mnuXferTracewindow, &QAction::triggered, this,
          &SerialCommands::TraceWindowCommand);
  connect(actions.mnuXferTraceFile, &QAction::triggered, this, &SerialCommands::TraceFileCommand);
  connect(actions.mnuXferSerial, &QMenu::aboutToShow, this, &SerialCommands::RefreshPortMenu);
  connect(this, &SerialCommands::PortNumberChanged, this, &SerialCommands::PortNumberChosen);

  mnuOptionsVerify = actions.mnuOptions->addAction("&Verify Discs Sent");
  mnuOptionsVerify->setObjectName("mnuOptionsVerify");
  mnuOptionsVerify->setCheckable(true);
  // The option starts from the setting and writes every toggle straight back; VerifySend reads the
  // check mark itself.
  mnuOptionsVerify->setChecked(services_.settings.Get(settings::kVerifySend));
  connect(mnuOptionsVerify, &QAction::toggled, this,
          [this](bool on) { services_.settings.Set(settings::kVerifySend, on); });
}

bool SerialCommands::VerifySend() const { return mnuOptionsVerify->isChecked(); }

void SerialCommands::LoadSettings() {
  chosen_device_ = services_.settings.Get(settings::kComDevice).toStdString();
  SetPortNumber(services_.settings.Get(settings::kComPort));
}

void SerialCommands::SetPortNumber(int port) {
  port_number_ = port;
  // A port outside 1-4, which the settings may hold, leaves every Com item unchecked.
  for (int n = 1; n <= 4; ++n) com_items_[n - 1]->setChecked(n == port);
}

// The trace stops before its window goes. The window has no parent, so it is deleted here, unless
// closing it already did, which the QPointer shows as null.
SerialCommands::~SerialCommands() {
  trace_.Stop();
  if (trace_window_) delete trace_window_.data();
}

std::string SerialCommands::Device() const {
  return serial::PortDevice(port_number_, chosen_device_);
}

void SerialCommands::PrepareDevice() {
  // The port keeps the device it was opened on until it is closed.
  if (!port_.IsOpen()) port_.SetDevice(Device());
}

bool SerialCommands::ReceiveCommand(int drive, bool dsd) {
  // The flag is cleared before the dialog, so an abort left from an earlier transfer cannot stop
  // this one.
  link_.state().abort_transfer = false;
  const std::string path = services_.ui.SaveFileName(
      dsd ? ui::FileDialog{"Receive DSD Disc Image",
                           "DSD Disc Image (*.dsd)|*.dsd|All Files (*.*)|*.*", "", ""}
          : ui::FileDialog{"Receive SSD Disc Image",
                           "SSD Disc Image (*.ssd)|*.ssd|All Files (*.*)|*.*", "", ""});
  if (path.empty()) return false;
  PrepareDevice();
  serial::TransferResult result;
  {
    // The inner scope destroys the progress object, finishing its window, before the report
    // message and the sound below.
    ProgressUi progress(services_, window_, link_.state().abort_transfer);
    result = dsd ? serial::ReceiveDsd(link_, drive, path, progress)
                 : serial::ReceiveSsd(link_, drive, path, progress);
  }
  if (!result.report.empty()) {
    // The trace has the report already; the message is what the user reads first.
    const std::string& image = result.kept_path.empty() ? path : result.kept_path;
    const std::string lead =
        result.complete() ? "The image " + image + " is complete, but the disc is damaged.\n\n"
                          : "The image " + image + " is not complete.\n\n";
    services_.ui.Message(lead + result.report.Text(), kRescueReportTitle, ui::Buttons::kOk,
                         ui::Icon::kExclamation);
  }
  // An image that is not complete is neither sounded for nor loaded.
  if (!result.complete()) return false;
  if (actions_.PlayWave() && result.outcome == serial::TransferResult::Outcome::kComplete) {
    services_.ui.PlaySound(serial::DataFilePath(serial::kTransferSound));
  }
  // Auto Load opens the path chosen in the dialog, not kept_path.
  if (actions_.AutoLoad()) open_image_(QString::fromStdString(path));
  return true;
}

bool SerialCommands::SendCommand(int drive, bool dsd) {
  link_.state().abort_transfer = false;
  const std::string path = services_.ui.OpenFileName(
      dsd ? ui::FileDialog{"Send DSD Disc Image",
                           "DSD Disc Image (*.dsd)|*.dsd|All Files (*.*)|*.*", "", ""}
          : ui::FileDialog{"Send SSD Disc Image",
                           "SSD Disc Image (*.ssd)|*.ssd|All Files (*.*)|*.*", "", ""});
  if (path.empty()) return false;
  PrepareDevice();
  bool done = false;
  {
    ProgressUi progress(services_, window_, link_.state().abort_transfer);
    // Verify Discs Sent is read once, as the send starts.
    done =
        serial::SendImage(link_, drive, !dsd, path, progress, {.verify = VerifySend()}).complete();
  }
  if (done && actions_.PlayWave()) {
    services_.ui.PlaySound(serial::DataFilePath(serial::kTransferSound));
  }
  return done;
}

void SerialCommands::BootstrapCommand() {
  PrepareDevice();
  // A program set through SetBootstrapProgram takes the place of the data folder's copy.
  frmFirst window(link_,
                  bootstrap_program_.empty() ? serial::DataFilePath(serial::kBootstrapProgram)
                                             : bootstrap_program_,
                  services_.ui, &window_);
  services_.ui.RunDialog(window);
}

void SerialCommands::ConsoleCommand() {
  PrepareDevice();
  frmCLI window(services_.settings, services_.ui, services_.search, link_, &window_);
  services_.ui.RunDialog(window);
}

void SerialCommands::TraceWindowCommand() {
  // Only one trace window exists at a time: the menu item is disabled while it is open, and the
  // QPointer turns null once the window has closed and deleted itself.
  if (trace_window_) return;
  trace_window_ = new frmTrace(services_.settings);
  trace_window_->setAttribute(Qt::WA_DeleteOnClose);
  QAction* item = actions_.mnuXferTracewindow;
  // Closing the window stops the trace and enables Trace > Window again.
  connect(trace_window_, &frmTrace::Closed, this, [this, item] {
    trace_.Stop();
    item->setEnabled(true);
  });
  trace_.Start(trace_window_);
  trace_window_->show();
  item->setEnabled(false);
}

void SerialCommands::TraceFileCommand() {
  // The loop repeats only when the replace question is cancelled, returning to the file dialog.
  for (;;) {
    const std::string path = services_.ui.OpenFileName(
        {"Open Trace Log File", "Log Files (*.LOG)|*.log|All Files (*.*)|*.*", "", "",
         /*allow_new=*/true});
    if (path.empty()) return;
    bool replace = false;
    if (QFileInfo::exists(QString::fromStdString(path))) {
      // No keeps the old log and appends; Cancel goes back to the dialog.
      const ui::Answer answer =
          services_.ui.Message("Replace existing file - " + path + "?", std::string(kAppTitle),
                               ui::Buttons::kYesNoCancel, ui::Icon::kQuestion);
      if (answer == ui::Answer::kCancel) continue;
      // Yes asks OpenLog to replace the file; a file that does not yet exist is opened with
      // replace false.
      replace = answer == ui::Answer::kYes;
    }
    std::string error;
    // A log that cannot be opened is reported, and the command ends without asking again.
    if (!trace_.OpenLog(path, replace, &error)) {
      ShowFailure(services_.ui, error);
    }
    return;
  }
}

void SerialCommands::PortNumberChosen() {
  link_.ClosePort();
  chosen_device_.clear();
  // The setting is emptied too, so LoadSettings on the next start finds no adapter.
  services_.settings.Set(settings::kComDevice, QString());
}

void SerialCommands::ChooseAdapter(const std::string& device) {
  link_.ClosePort();
  chosen_device_ = device;
  services_.settings.Set(settings::kComDevice, QString::fromStdString(device));
  // The menu is rebuilt at once, so the check marks move to the adapter without waiting for the
  // next show.
  RefreshPortMenu();
}

void SerialCommands::RefreshPortMenu() {
  QMenu* menu = actions_.mnuXferSerial;
  // Only items this method added are removed: adapter items carry kAdapterProperty, and the
  // separator carries its object name. deleteLater keeps an action alive while its own trigger,
  // which led to ChooseAdapter and this rebuild, is still being handled.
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
  // The separator appears only when at least one adapter is listed.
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
  // With an adapter chosen, no Com item stays checked, though port_number_ keeps its value.
  if (!chosen_device_.empty()) {
    for (QAction* com : com_items_) com->setChecked(false);
  }
}

void SerialCommands::ShutDown() {
  // The Com number is saved only here, while an adapter choice is saved as soon as it is made.
  link_.SendQuitAndClose();
  services_.settings.Set(settings::kComPort, port_number_);
}

}  // namespace sectorium
