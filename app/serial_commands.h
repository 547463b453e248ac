// The main window's serial commands: the Serial Port menu (Com 1-4 and any USB adapters), the
// Receive and Send menus with the progress window, Auto Load and Play Wave, the trace window
// and its log, Send Basic Program and the "*" command console, and the parting "Q" when the
// program closes. It owns the serial port, the link
// with its AbortTransfer/TimedOut flags, and the trace.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/app_services.h"
#include "serial/link.h"
#include "serial/qt_port.h"
#include "serial/trace.h"

class QAction;
class QWidget;

namespace sectorium {

class MainActions;
class frmTrace;

class SerialCommands : public QObject {
  Q_OBJECT
 public:
  // Opens a received image in the main window.
  using OpenImage = std::function<void(const QString& path)>;

  // Fills the Serial Port menu and connects to the DFS Xfer menus; the port number is the
  // one the settings remember.
  SerialCommands(const AppServices& services, MainActions& actions, QWidget& window,
                 OpenImage open_image);
  ~SerialCommands() override;

  // Receive > SSD Drive 0-3 and DSD Drive 0-1: true when the whole image was written, even
  // with unreadable sectors (the report says which, in a message and the trace).
  bool ReceiveCommand(int drive, bool dsd);
  // Send > SSD Drive 0-3 and DSD Drive 0-1: true when every unit was confirmed.
  bool SendCommand(int drive, bool dsd);
  // Options > Verify Discs Sent.
  bool VerifySend() const;
  // Send Basic Program: the bootstrap window, modal.
  void BootstrapCommand();
  // * Command: a new console window, modal.
  void ConsoleCommand();
  // Trace > Window and Trace > To File...
  void TraceWindowCommand();
  void TraceFileCommand();
  // Serial Port > an adapter: used from the next write on, and remembered.
  void ChooseAdapter(const std::string& device);
  // Rebuilds the adapter entries of the Serial Port menu and sets the check marks.
  void RefreshPortMenu();
  // The program is closing: "Q" to the far end if the port is open, then close it; the port
  // number goes into the settings.
  void ShutDown();

  // The port number and the chosen device as the settings remember them.
  void LoadSettings();
  // The Com port number (1 to 4, or any number the settings held).
  int PortNumber() const { return port_number_; }
  // Serial Port menu: unchecks Com 1-4, checks the item of `port` when it is one of them.
  void SetPortNumber(int port);

  // The device the next opening of the port uses.
  std::string Device() const;
  serial::SerialLink& link() { return link_; }
  serial::Trace& trace() { return trace_; }
  frmTrace* trace_window() const { return trace_window_; }
  // Tests shorten the waits and look for adapters in a folder of their own.
  void SetTimeouts(const serial::Timeouts& timeouts) { link_.set_timeouts(timeouts); }
  void SetDeviceFolder(const QString& folder) { device_folder_ = folder; }
  // The program the bootstrap window types; the data folder's dfsxfer.bas unless set.
  void SetBootstrapProgram(const std::string& path) { bootstrap_program_ = path; }

 signals:
  // The Serial Port menu chose another port; an open port is closed.
  void PortNumberChanged(int port);

 private:
  class ProgressUi;

  void PortNumberChosen();
  void PrepareDevice();

  AppServices services_;
  MainActions& actions_;
  QWidget& window_;
  OpenImage open_image_;
  int port_number_ = 1;
  std::array<QAction*, 4> com_items_{};
  // Options > Verify Discs Sent: an option of the transfers, kept with them.
  QAction* mnuOptionsVerify = nullptr;
  serial::QtSerialPort port_;
  serial::QtPump pump_;
  serial::Trace trace_;
  serial::SerialLink link_;
  QPointer<frmTrace> trace_window_;
  std::string chosen_device_;
  QString device_folder_ = QStringLiteral("/dev");
  std::string bootstrap_program_;
};

}  // namespace sectorium
