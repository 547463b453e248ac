/*
 * Builds the main window from cooperating helpers: an ImageDocument for the open image,
 * MainActions for the menus, DriveLists, and command objects for images, drives, views and serial
 * work that share services_ and the document, plus a HelpDesk for F1. Load restores the placement,
 * shows the window, loads options, starts with a blank disc and then opens an image named on the
 * command line. closeEvent offers to save changes, shuts the serial side down, stores settings and
 * quits the application.
 */
#include "app/frm_main.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "app/drive_commands.h"
#include "app/drive_lists.h"
#include "app/frm_help.h"
#include "app/frm_splash.h"
#include "app/frm_trace.h"
#include "app/icons.h"
#include "app/image_commands.h"
#include "app/image_document.h"
#include "app/main_actions.h"
#include "app/serial_commands.h"
#include "app/view_commands.h"
#include "core/image_source.h"

namespace sectorium {

// services_ refers to *notifier_ and search_, so both must already be constructed when services_
// is.
frmMain::frmMain(Settings& settings, ui::Ui& ui)
    : settings_(settings),
      ui_(ui),
      notifier_(std::make_unique<ui::UiNotifier>(ui)),
      services_{settings, ui, *notifier_, search_},
      placement_(settings, settings::kMainLeft, settings::kMainTop, settings::kMainWidth,
                 settings::kMainHeight) {
  setObjectName("frmMain");
  setWindowIcon(icons::Application());
  document_ = new ImageDocument(*notifier_, this);
  actions_ = new MainActions(*this);
  lists_ = new DriveLists(*this, *document_);
  images_ = new ImageCommands(services_, *document_, *actions_, *lists_, *this);
  drives_ = new DriveCommands(services_, *document_, *actions_, *lists_, *this);
  views_ = new ViewCommands(services_, *document_, *actions_, *lists_, *this);
  // SerialCommands gets a callback that opens a received image through images_, without holding
  // ImageCommands itself.
  serial_ = new SerialCommands(services_, *actions_, *this,
                               [this](const QString& path) { images_->OpenImage(path); });
  help_ = new HelpDesk(settings_, ui_, *this);

  connect(actions_->mnuDiscExit, &QAction::triggered, this, &frmMain::ExitCommand);
  connect(actions_->mnuHelpContents, &QAction::triggered, this, &frmMain::HelpCommand);
  connect(actions_->mnuHelpSearch, &QAction::triggered, this, &frmMain::SearchHelpCommand);
  connect(actions_->mnuHelpAbout, &QAction::triggered, this, &frmMain::AboutCommand);
  connect(document_, &ImageDocument::SourceChanged, this, &frmMain::RenewCaption);
  connect(document_, &ImageDocument::ModifiedChanged, this, &frmMain::RenewCaption);
  RenewCaption();
}

frmMain::~frmMain() = default;

void frmMain::RenewCaption() {
  // An asterisk after the path marks unsaved changes; both signals below keep the title current.
  setWindowTitle("Sectorium - " + document_->Path() + (document_->Modified() ? "*" : ""));
}

// ---- Start-up and shut-down ----

void frmMain::Load(const QString& command_line) {
  placement_.Restore(*this);
  show();
  // The lists keep the window's width only when a width was stored before, that is, when the raw
  // setting is not null.
  if (!settings_.RawText(settings::kMainWidth.name).isNull()) lists_->KeepWindowWidth();
  serial_->LoadSettings();
  actions_->LoadOptions(settings_);
  images_->NewDisc(kBlankDiscKinds[0]);
  drives_->ClearTemporaryArea();

  QString path = command_line;
  // Strips one pair of surrounding double quotes, so "\"a b.ssd\"" becomes "a b.ssd"; a lone '"'
  // is left as it is.
  if (path.size() >= 2 && path.startsWith('"') && path.endsWith('"')) {
    path = path.mid(1, path.size() - 2);
  }
  // ImageSource::Parse separates the host file path from the rest of the text. Only that path must
  // name an existing file, while OpenImage receives the whole text.
  const std::string host_path = ImageSource::Parse(QFile::encodeName(path).toStdString()).path;
  if (!path.isEmpty() &&
      QFileInfo(QFile::decodeName(QByteArray::fromStdString(host_path))).isFile()) {
    images_->OpenImage(path);
  }
}

void frmMain::closeEvent(QCloseEvent* event) {
  // A refused or cancelled save leaves the window open and nothing is shut down.
  if (document_->Modified() && !images_->QuerySaveChanges()) {
    event->ignore();
    return;
  }
  emit ShuttingDown();
  // An open serial port is sent "Q" and closed.
  serial_->ShutDown();
  placement_.Store(*this);
  actions_->StoreOptions(settings_);
  settings_.Sync();
  event->accept();
  // Other windows go with the main window, without their own closing steps.
  QCoreApplication::quit();
}

void frmMain::ExitCommand() { close(); }

// ---- Help ----

void frmMain::HelpCommand() { help_->Open({}); }

void frmMain::SearchHelpCommand() { help_->Open({}, true); }

void frmMain::AboutCommand() {
  frmAbout about(ui_, this);
  ui_.RunDialog(about);
}

}  // namespace sectorium
