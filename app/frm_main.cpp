#include "app/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/file_list.h"
#include "app/frm_addr.h"
#include "app/frm_boot.h"
#include "app/frm_mode.h"
#include "app/frm_mmb.h"
#include "app/frm_rx.h"
#include "app/frm_splash.h"
#include "app/frm_teletext.h"
#include "app/frm_title.h"
#include "app/frm_view.h"
#include "app/icons.h"
#include "app/main_layout.h"
#include "app/recent_images.h"
#include "app/shortcuts.h"
#include "app/status_bar_panel.h"
#include "core/compact.h"
#include "core/file_ops.h"
#include "core/host_files.h"
#include "core/image_file.h"
#include "core/image_source.h"
#include "core/safe_file.h"
#include "core/split.h"

namespace sectorium {

namespace {

std::string ToHost(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromHost(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}
// Disc names are 7-bit bytes; Latin-1 keeps every byte as it is.
std::string ToDisc(const QString& text) { return text.toLatin1().toStdString(); }
QString FromDisc(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
std::string AppTitle() { return std::string(kAppTitle); }

QString TrimSpaces(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return text.mid(begin, end - begin);
}

class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The list's name for catalogue entry k: seven name bytes and the directory byte, bit 7
// cleared, the name cut at a carriage return. Empty optional when the listing ends here.
std::optional<QString> ListName(const Disc& disc, int drive, int index) {
  const auto bytes = disc.Drive(drive);
  const int offset = EntryOffset(disc, drive, index);
  if (offset < 0 || offset + 8 > kDriveSize) return std::nullopt;
  QString name;
  for (int i = 0; i < 7; ++i) {
    char c = static_cast<char>(bytes[offset + i] & 0x7F);
    if (c == '\r') break;
    name += QLatin1Char(c);
  }
  if (!name.isEmpty() && name[0] == QChar(0)) return std::nullopt;
  QChar directory = QLatin1Char(static_cast<char>(bytes[offset + 7] & 0x7F));
  return QString(directory) + "." + TrimSpaces(name);
}

}  // namespace

frmMain::frmMain(Settings& settings, ui::Ui& ui)
    : settings_(settings),
      ui_(ui),
      notifier_(std::make_unique<ui::UiNotifier>(ui)),
      placement_(settings, settings::kMainLeft, settings::kMainTop, settings::kMainWidth,
                 settings::kMainHeight),
      list0_width_((settings::kMainWidth.default_value - kSplitterWidth) / 2),
      splitter_left_(list0_width_) {
  setObjectName("frmMain");
  setWindowIcon(icons::Application());
  BuildMenus();
  BuildToolBar();
  BuildLists();
  list0_width_ = splitter_left_ = FirstListWidth(*menuBar(), *lists_[0], *panels_[0]);
  RenewCaption();
}

frmMain::~frmMain() = default;

QAction* frmMain::AddItem(QMenu* menu, const char* name, const QString& caption) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  return action;
}

void frmMain::BuildMenus() {
  auto menu = [this](QMenu* parent, const char* name, const QString& caption) {
    QMenu* m = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    m->setObjectName(name);
    m->menuAction()->setObjectName(QString(name) + "Item");
    return m;
  };

  QMenu* disc = menu(nullptr, "mnuDisc", "&Disc");
  connect(AddItem(disc, "mnuDiscOpen", "&Open Disc Image..."), &QAction::triggered, this,
          &frmMain::OpenCommand);
  recent_ = new RecentImages(settings_, ui_, menu(disc, "mnuDiscRecent", "Open &Recent"));
  connect(recent_, &RecentImages::Chosen, this, &frmMain::OpenImage);
  QMenu* new_disc = menu(disc, "mnuDiscNew", "&New Disc Iamge");
  for (const BlankDiscKind& kind : kBlankDiscKinds) {
    QAction* item =
        AddItem(new_disc, std::string(kind.menu_name).c_str(), FromDisc(std::string(kind.caption)));
    connect(item, &QAction::triggered, this, [this, &kind] { NewDisc(kind); });
  }
  connect(AddItem(disc, "mnuDiscSave", "Save &Disc Image As..."), &QAction::triggered, this,
          &frmMain::SaveAsCommand);
  connect(AddItem(disc, "mnuDiscTitle", "Set Title..."), &QAction::triggered, this,
          &frmMain::SetTitleCommand);
  connect(AddItem(disc, "mnuDiscBoot", "Set &Boot Options..."), &QAction::triggered, this,
          &frmMain::SetBootCommand);
  connect(AddItem(disc, "mnuDiscCat", "View As *CAT"), &QAction::triggered, this,
          [this] { ViewCommand("4"); });
  connect(AddItem(disc, "mnuDiscEx", "View As *EX"), &QAction::triggered, this,
          [this] { ViewCommand("5"); });
  connect(AddItem(disc, "mnuDiscMap", "&View Free Space Map"), &QAction::triggered, this,
          [this] { ViewCommand("3"); });
  connect(AddItem(disc, "mnuDiscCompact", "&Compact Disc"), &QAction::triggered, this,
          &frmMain::CompactCommand);
  connect(AddItem(disc, "mnuDiscSplit", "&Split DSD Discs..."), &QAction::triggered, this,
          &frmMain::SplitCommand);
  disc->addSeparator();
  connect(AddItem(disc, "mnuDiscExit", "E&xit"), &QAction::triggered, this, &frmMain::ExitCommand);

  QMenu* file = menu(nullptr, "mnuFile", "&File");
  connect(AddItem(file, "mnuFileViewText", "View As &Text"), &QAction::triggered, this,
          [this] { ViewCommand("0"); });
  connect(AddItem(file, "mnuFileViewBasic", "View As &Basic"), &QAction::triggered, this,
          [this] { ViewCommand("2"); });
  connect(AddItem(file, "mnuFileDisassemble", "Disassemble File"), &QAction::triggered, this,
          [this] { ViewCommand("6"); });
  connect(AddItem(file, "mnuFileViewHex", "View As &Hex"), &QAction::triggered, this,
          [this] { ViewCommand("1"); });
  connect(AddItem(file, "mnuFileViewWordwise", "View As &Wordwise"), &QAction::triggered, this,
          [this] { ViewCommand("7"); });
  connect(AddItem(file, "mnuFileViewTeletext", "View As Teletext"), &QAction::triggered, this,
          [this] {
            if (current_item_ == nullptr) return;
            ViewTeletext(settings_, ui_, disc_,
                         viewers::FileSourceFromRow(RowOf(*current_item_), current_drive_), this);
          });
  QMenu* mode = menu(file, "mnuFileViewMode", "View As Mode");
  for (int m : {0, 1, 2, 4, 5}) {
    connect(AddItem(mode, QString("mnuFileViewMode%1").arg(m).toLatin1().constData(),
                    QString("Mode %1").arg(m)),
            &QAction::triggered, this, [this, m] { OpenModeWindow(*this, m); });
  }
  connect(AddItem(file, "mnuFileSelectAll", "Select All"), &QAction::triggered, this,
          &frmMain::SelectAllCommand);
  connect(AddItem(file, "mnuFileLock", "&Lock File"), &QAction::triggered, this,
          [this] { LockCommand(true); });
  connect(AddItem(file, "mnuFileUnlock", "&Unlock File"), &QAction::triggered, this,
          [this] { LockCommand(false); });
  connect(AddItem(file, "mnuFileAddr", "Set File Addresses..."), &QAction::triggered, this,
          &frmMain::SetAddressesCommand);
  connect(AddItem(file, "mnuFileDelete", "&Delete File"), &QAction::triggered, this,
          &frmMain::DeleteCommand);
  connect(AddItem(file, "mnuFileRename", "&Rename File..."), &QAction::triggered, this,
          &frmMain::RenameCommand);
  connect(AddItem(file, "mnuFileExport", "&Export File..."), &QAction::triggered, this,
          &frmMain::ExportCommand);

  QMenu* options = menu(nullptr, "mnuOptions", "&Options");
  for (auto [name, caption] : {std::pair{"mnuOptionsDeleteLocked", "&Delete Locked Files"},
                               {"mnuOptionsPlayWave", "&Play Wave File On Successful XFER"},
                               {"mnuOptionsAutoLoad", "&Auto Load Image On Successful XFER"},
                               {"mnuOptionsInterleaved", "&Interleaved Discs"}}) {
    AddItem(options, name, caption)->setCheckable(true);
  }

  QMenu* xfer = menu(nullptr, "mnuXfer", "DFS &Xfer");
  QMenu* serial = menu(xfer, "mnuXferSerial", "Serial &Port");
  for (int port = 1; port <= 4; ++port) {
    QAction* item = AddItem(serial, QString("mnuXferSerialCom%1").arg(port).toLatin1().constData(),
                            QString("Com %1").arg(port));
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, port] {
      SetPortNumber(port);
      emit PortNumberChanged(port);
    });
  }
  AddItem(xfer, "mnuXferBasic", "Send &Basic Program");
  AddItem(xfer, "mnuXferCli", "* &Command");
  for (auto [name, caption, prefix] : {std::tuple{"mnuXferRX", "&Receive", "mnuXferRX"},
                                       std::tuple{"mnuXferTX", "&Send", "mnuXferTX"}}) {
    QMenu* sub = menu(xfer, name, caption);
    for (int d = 0; d <= 3; ++d) {
      AddItem(sub, QString("%1ssd%2").arg(prefix).arg(d).toLatin1().constData(),
              QString("SSD Drive %1").arg(d));
    }
    sub->addSeparator();
    for (int d = 0; d <= 1; ++d) {
      AddItem(sub, QString("%1dsd%2").arg(prefix).arg(d).toLatin1().constData(),
              QString("DSD Drive %1").arg(d));
    }
  }
  QMenu* trace = menu(xfer, "mnuXferTrace", "&Trace");
  AddItem(trace, "mnuXferTracewindow", "Window");
  AddItem(trace, "mnuXferTraceFile", "To File...");

  QMenu* help = menu(nullptr, "mnuHelp", "&Help");
  connect(AddItem(help, "mnuHelpContents", "&Contents"), &QAction::triggered, this,
          &frmMain::HelpCommand);
  connect(AddItem(help, "mnuHelpSearch", "&Search For Help On..."), &QAction::triggered, this,
          &frmMain::HelpCommand);
  help->addSeparator();
  connect(AddItem(help, "mnuHelpAbout", "&About Sectorium..."), &QAction::triggered, this,
          &frmMain::AboutCommand);
  SetMainShortcuts(*this);
}

void frmMain::BuildToolBar() {
  QToolBar* bar = addToolBar("tbToolBar");
  bar->setObjectName("tbToolBar");
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  auto button = [bar](const char* key, const QIcon& icon) {
    QAction* action = bar->addAction(icon, key);
    action->setObjectName(key);
    action->setToolTip(key);
    return action;
  };
  connect(button("New", icons::New()), &QAction::triggered, this,
          [this] { NewDisc(kBlankDiscKinds[0]); });
  connect(button("Open", icons::Open()), &QAction::triggered, this, &frmMain::OpenCommand);
  connect(button("Save", icons::Save()), &QAction::triggered, this, [this] {
    if (Action("mnuDiscSave")->isEnabled()) SaveAsCommand();
  });
}

void frmMain::BuildLists() {
  pane_ = new QWidget(this);
  pane_->setObjectName("pane");
  pane_->setMinimumWidth(TwipsToPixels(kListsMinWidth, ScreenDpi()));
  pane_->installEventFilter(this);
  setCentralWidget(pane_);
  for (int drive = 0; drive < kDriveCount; ++drive) {
    lists_[drive] = new FileList(drive, pane_);
    ConnectList(lists_[drive]);
  }
  imgSplitter = new QWidget(pane_);
  imgSplitter->setObjectName("imgSplitter");
  imgSplitter->setCursor(Qt::SplitHCursor);
  imgSplitter->installEventFilter(this);
  picSplitter = new QFrame(pane_);
  picSplitter->setObjectName("picSplitter");
  picSplitter->setFrameStyle(QFrame::Box | QFrame::Plain);
  picSplitter->setStyleSheet("background: #808080");
  picSplitter->hide();

  statusBar()->setObjectName("sbStatusBar");
  for (int drive = 0; drive < kDriveCount; ++drive) {
    panels_[drive] = new StatusBarPanel(QString("Disc %1").arg(drive), this);
    panels_[drive]->setObjectName(QString("Panel%1").arg(drive + 1));
    statusBar()->addWidget(panels_[drive]);
  }
}

void frmMain::ConnectList(FileList* list) {
  const int drive = list->drive();
  connect(list, &FileList::EntryClicked, this,
          [this, drive](QTreeWidgetItem* item) { OnEntryClicked(drive, item); });
  connect(list, &FileList::DeleteKey, this, &frmMain::DeleteCommand);
  connect(list, &FileList::RenameKey, this, &frmMain::RenameCommand);
  connect(list, &FileList::RefreshKey, this, [this, drive] { GetRootTitles(drive); });
  connect(list, &FileList::SelectAllKey, this, &frmMain::SelectAllCommand);
  connect(list, &FileList::RightButtonPressed, this, &frmMain::OnRightButton);
  connect(list, &FileList::NameEdited, this,
          [this, drive](const QString& text, const QString& old_name) {
            OnNameEdited(drive, text, old_name);
          });
  connect(list, &FileList::FilesDropped, this,
          [this, drive](const QStringList& paths) { DropFiles(drive, paths); });
  list->prepare_drag = [this, drive] { return PrepareDrag(drive); };
}

// ---- Start-up and shut-down ----

void frmMain::Load(const QString& command_line) {
  placement_.Restore(*this);
  image_path_ = settings_.Get(settings::kRoot);
  show();
  // A width the window was left at wins over the one a first start gives it.
  if (!settings_.RawText(settings::kMainWidth.name).isNull()) {
    list0_width_ = splitter_left_ = (PaneWidth() - kSplitterWidth) / 2;
  }

  SetPortNumber(settings_.Get(settings::kComPort));

  Action("mnuOptionsDeleteLocked")->setChecked(settings_.Get(settings::kDeleteLocked));
  Action("mnuOptionsAutoLoad")->setChecked(settings_.Get(settings::kAutoLoad));
  Action("mnuOptionsPlayWave")->setChecked(settings_.Get(settings::kPlayWave));
  Action("mnuOptionsInterleaved")->setChecked(settings_.Get(settings::kInterleaved));

  NewDisc(kBlankDiscKinds[0]);

  std::string temp = GetTempFolder();
  if (!temp.empty()) DeleteTree(temp + "dfs_temp");
  temp_counter_ = 0;
  current_drive_ = 0;

  QString path = command_line;
  if (path.size() >= 2 && path.startsWith('"') && path.endsWith('"')) {
    path = path.mid(1, path.size() - 2);
  }
  if (!path.isEmpty() && QFileInfo(FromHost(ImageSource::Parse(ToHost(path)).path)).isFile()) {
    OpenImage(path);
  }
}

void frmMain::closeEvent(QCloseEvent* event) {
  if (disc_.modified && !QuerySaveChanges()) {
    event->ignore();
    return;
  }
  emit ShuttingDown();
  placement_.Store(*this);
  settings_.Set(settings::kDeleteLocked, DeleteLocked());
  settings_.Set(settings::kPlayWave, PlayWave());
  settings_.Set(settings::kAutoLoad, AutoLoad());
  settings_.Set(settings::kInterleaved, Interleaved());
  settings_.Set(settings::kComPort, port_number_);
  settings_.Sync();
  event->accept();
  // Other windows go with the main window, without their own closing steps.
  QCoreApplication::quit();
}

void frmMain::ExitCommand() {
  if (disc_.modified && !QuerySaveChanges()) return;
  close();
}

bool frmMain::QuerySaveChanges() {
  disc_.modified = false;
  if (ui_.Message("Save your changes now ?", "Changes will be lost", ui::Buttons::kYesNo,
                  ui::Icon::kQuestion) != ui::Answer::kYes) {
    return true;
  }
  if (SaveAsCommand()) return true;
  // The user asked for the changes to be kept; losing them now would be silent data loss.
  disc_.modified = true;
  RenewCaption();
  return false;
}

// ---- Options and serial port number ----

bool frmMain::DeleteLocked() const { return Action("mnuOptionsDeleteLocked")->isChecked(); }
bool frmMain::PlayWave() const { return Action("mnuOptionsPlayWave")->isChecked(); }
bool frmMain::AutoLoad() const { return Action("mnuOptionsAutoLoad")->isChecked(); }
bool frmMain::Interleaved() const { return Action("mnuOptionsInterleaved")->isChecked(); }

void frmMain::SetPortNumber(int port) {
  port_number_ = port;
  for (int n = 1; n <= 4; ++n) {
    Action(QString("mnuXferSerialCom%1").arg(n))->setChecked(n == port);
  }
}

QAction* frmMain::Action(const QString& name) const { return findChild<QAction*>(name); }
QMenu* frmMain::Menu(const QString& name) const { return findChild<QMenu*>(name); }

// ---- Images ----

QString frmMain::StartFolder() const {
  QString root = settings_.Get(settings::kRoot);
  if (root.isEmpty()) return {};
  QFileInfo info(root);
  return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void frmMain::OpenCommand() {
  if (disc_.modified && !QuerySaveChanges()) return;
  std::string name =
      ui_.OpenFileName({"Open DFS Disc Image", kOpenDiscFilter, "", ToHost(StartFolder())});
  if (name.empty()) return;
  if (!QFileInfo::exists(FromHost(ImageSource::Parse(name).path))) {
    ui_.Message("File Not Found : " + name, AppTitle());
    return;
  }
  OpenImage(FromHost(name));
}

void frmMain::OpenImage(const QString& path) {
  const ImageSource source = ImageSource::Parse(ToHost(path));
  // An archive opens its disc chooser; the disc shown stays until one is chosen.
  if (!source.IsSlot() && IsMmbName(source.path)) {
    ShowMmbChooser(*this, path);
    return;
  }
  if (disc_.modified && !QuerySaveChanges()) return;
  // Loaded aside first, so that a file that cannot be read leaves the shown disc alone.
  auto loaded = std::make_unique<Disc>();
  std::string error;
  int sides;
  {
    WaitCursor wait;
    sides = LoadImageFrom(*loaded, source, Interleaved(), *notifier_, &error).sides;
  }
  if (sides == 0) {
    ui_.Message("Cannot open " + ToHost(path) + " : " + error, AppTitle(), ui::Buttons::kOk,
                ui::Icon::kExclamation);
    return;
  }
  disc_ = *loaded;
  image_path_ = path;
  RememberSlot(source);
  settings_.Set(settings::kRoot, QFileInfo(FromHost(source.path)).absoluteFilePath());
  recent_->Add(path);
  for (const char* name : {"mnuDiscMap", "mnuDiscSave", "mnuDiscBoot"}) {
    Action(name)->setEnabled(true);
  }
  ShowSides(sides == 2);
  if (sides == 2) GetRootTitles(1);
  GetRootTitles(0);
}

bool frmMain::SaveAsCommand() {
  std::string name = ui_.SaveFileName(
      {"Save DFS Disc Image As", kDiscFilter, ToHost(image_path_), ToHost(StartFolder())});
  if (name.empty()) return false;
  // The file dialog asks before a file is replaced, but knows nothing of an archive's discs.
  const ImageSource target = ImageSource::Parse(name);
  const ImageSource shown = ImageSource::Parse(ToHost(image_path_));
  const bool same_slot =
      target.slot == shown.slot && QFileInfo(FromHost(target.path)).absoluteFilePath() ==
                                       QFileInfo(FromHost(shown.path)).absoluteFilePath();
  if (target.IsSlot()) {
    MmbEntry entry;
    std::string ignored;
    std::vector<uint8_t> slot;
    const bool replaced = !same_slot || (ReadMmbSlot(target.path, target.slot, &slot, &ignored) &&
                                         slot != slot_bytes_);
    if (replaced && ReadMmbEntry(target.path, target.slot, &entry, &ignored) && entry.HoldsDisc() &&
        !entry.Protected() &&
        ui_.Message("Disc " + std::to_string(target.slot) + " of " + target.path + " holds " +
                        entry.title + ". Replace it ?",
                    AppTitle(), ui::Buttons::kYesNo, ui::Icon::kQuestion) != ui::Answer::kYes) {
      return false;
    }
  }
  std::string error;
  bool saved;
  {
    WaitCursor wait;
    saved = SaveImageTo(disc_, current_drive_, ImageSource::Parse(name), Interleaved(), &error);
  }
  AfterImageSaved(*this, name, saved, error);
  if (!saved) {
    // The image still is what it was; the caption and the next save keep its name.
    ui_.Message("Cannot save " + name + " : " + error, AppTitle(), ui::Buttons::kOk,
                ui::Icon::kExclamation);
    return false;
  }
  image_path_ = FromHost(name);
  recent_->Add(image_path_);
  RememberSlot(target);
  RenewCaption();
  return true;
}

void frmMain::RememberSlot(const ImageSource& source) {
  slot_bytes_.clear();
  std::string ignored;
  if (source.IsSlot()) ReadMmbSlot(source.path, source.slot, &slot_bytes_, &ignored);
}

void frmMain::NewDisc(const BlankDiscKind& kind) {
  if (disc_.modified && !QuerySaveChanges()) return;
  image_path_ = FromDisc(std::string(kind.image_path));
  MakeBlankDisc(disc_, kind, *notifier_);
  ShowSides(kind.sides == 2);
  if (kind.sides == 2) GetRootTitles(1);
  GetRootTitles(0);
}

// ---- The file lists ----

void frmMain::RenewCaption() {
  setWindowTitle("Sectorium - " + image_path_ + (disc_.modified ? "*" : ""));
  CheckSlotChange(*this);
}

void frmMain::ShowDriveSummary(int drive) {
  panels_[drive]->SetSummary(FromDisc(DriveSummary(disc_, drive)));
  RenewCaption();
}

void frmMain::MakeRootColumns(int drive) { lists_[drive]->MakeRootColumns(); }

void frmMain::GetRootTitles(int drive) {
  WaitCursor wait;
  filling_ = true;
  current_item_ = nullptr;
  RenewCaption();
  FileList* list = lists_[drive];
  list->setUpdatesEnabled(false);
  MakeRootColumns(drive);

  std::vector<QStringList> rows;
  const int count = FileCount(disc_, drive);
  rows.reserve(count);
  for (int k = 0; k < count; ++k) {
    std::optional<QString> name = ListName(disc_, drive, k);
    if (!name) break;
    FileRow row = MakeRow(DecodeEntry(disc_, drive, k));
    rows.push_back({*name, FromDisc(row.attr), FromDisc(row.load), FromDisc(row.exec),
                    FromDisc(row.size), FromDisc(row.sector)});
  }
  list->Fill(rows);
  ShowDriveSummary(drive);

  if (list->topLevelItemCount() > 0) {
    current_item_ = list->topLevelItem(0);
    list->setCurrentItem(current_item_);
    current_item_->setSelected(true);
    current_drive_ = drive;
  }
  list->setUpdatesEnabled(true);
  filling_ = false;
}

FileRow frmMain::RowOf(const QTreeWidgetItem& item) {
  return {ToDisc(item.text(0)), ToDisc(item.text(1)), ToDisc(item.text(2)),
          ToDisc(item.text(3)), ToDisc(item.text(4)), ToDisc(item.text(5))};
}

std::vector<FileRow> frmMain::SelectedRows(int drive) const {
  std::vector<FileRow> rows;
  const FileList* list = lists_[drive];
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    if (item->isSelected()) rows.push_back(RowOf(*item));
  }
  return rows;
}

void frmMain::OnEntryClicked(int drive, QTreeWidgetItem* item) {
  if (filling_ || !item) return;
  current_item_ = item;
  current_drive_ = drive;
}

void frmMain::OnRightButton(const QPoint& global_position) {
  if (current_item_) Menu("mnuFile")->popup(global_position);
}

void frmMain::SelectAllCommand() {
  FileList* list = lists_[current_drive_];
  list->selectAll();
  if (list->topLevelItemCount() > 0) current_item_ = list->topLevelItem(0);
  list->setFocus();
  list->viewport()->update();
}

// ---- File commands ----

void frmMain::DeleteCommand() {
  if (!current_item_) return;
  for (const FileRow& row : SelectedRows(current_drive_)) {
    DeleteFile(disc_, current_drive_, row.name, DeleteLocked(), *notifier_);
  }
  GetRootTitles(current_drive_);
}

void frmMain::LockCommand(bool lock) {
  if (!current_item_) return;
  for (const FileRow& row : SelectedRows(current_drive_)) {
    if (lock) {
      LockFile(disc_, current_drive_, row.name);
    } else {
      UnlockFile(disc_, current_drive_, row.name);
    }
  }
  GetRootTitles(current_drive_);
}

void frmMain::RenameCommand() {
  if (!current_item_) return;
  lists_[current_drive_]->editItem(current_item_, 0);
}

void frmMain::OnNameEdited(int drive, const QString& text, const QString& old_name) {
  QString new_text = TrimSpaces(text);
  if (new_text.isEmpty() || !current_item_) return;
  std::string new_name = ToDisc(new_text);
  if (RenameFile(disc_, drive, new_name, ToDisc(old_name), DeleteLocked(), *notifier_) == kDone) {
    GetRootTitles(drive);
  }
}

void frmMain::SetAddressesCommand() {
  if (!current_item_) return;
  FileRow row = RowOf(*current_item_);
  frmAddr dialog(ui_, row.load, row.exec, this);
  if (ui_.RunDialog(dialog) != QDialog::Accepted) return;
  SetAddresses(disc_, current_drive_, row.name, dialog.EditLoadText(), dialog.EditExecText());
  int index = FindEntry(disc_, current_drive_, row.name);
  if (index >= 0) {
    CatalogueEntry entry = DecodeEntry(disc_, current_drive_, index);
    current_item_->setText(2, FromDisc(LoadText(entry.load)));
    current_item_->setText(3, FromDisc(ExecText(entry.exec)));
  }
  ShowDriveSummary(current_drive_);
}

void frmMain::ExportCommand() {
  std::string folder = ui_.PickFolder({"Browse For Folder", "Select destination for file",
                                       "Prompt 2", "Desktop", ToHost(QDir::homePath())});
  if (folder.empty()) return;
  WaitCursor wait;
  ExportFolder to(folder);
  for (const FileRow& row : SelectedRows(current_drive_)) {
    std::string error;
    if (WriteEntry(disc_, current_drive_, row, to, &error).empty()) {
      ui_.Message("Cannot export " + row.name + " : " + error, AppTitle(), ui::Buttons::kOk,
                  ui::Icon::kExclamation);
      return;
    }
  }
}

void frmMain::DropFiles(int drive, const QStringList& paths) {
  for (const QString& path : paths) {
    if (AddFile(disc_, drive, ToHost(path), *notifier_) == kRefused) break;
  }
  GetRootTitles(drive);
}

QStringList frmMain::PrepareDrag(int drive) {
  namespace fs = std::filesystem;
  WaitCursor wait;
  QStringList drag_list;
  std::string temp = GetTempFolder();
  if (temp.empty()) return drag_list;
  std::error_code ec;
  fs::create_directory(temp + "dfs_temp", ec);
  std::string folder = TempRoot(temp, temp_counter_);
  if (!fs::create_directory(folder, ec)) return drag_list;
  ExportFolder to(folder);
  for (const FileRow& row : SelectedRows(drive)) {
    std::string error;
    std::string data_path = WriteEntry(disc_, drive, row, to, &error);
    if (data_path.empty()) {
      ui_.Message("Cannot export " + row.name + " : " + error, AppTitle(), ui::Buttons::kOk,
                  ui::Icon::kExclamation);
      break;
    }
    drag_list << FromHost(data_path) << FromHost(data_path + ".INF");
  }
  std::string log;
  for (const QString& path : drag_list) log += ToHost(path) + "\n";
  std::string error;
  ReplaceFile(temp + "drag.log", log, &error);
  return drag_list;
}

// ---- Disc commands ----

void frmMain::SetTitleCommand() {
  frmTitle dialog(disc_, current_drive_, *notifier_, this);
  ui_.RunDialog(dialog);
  if (dialog.changed()) GetRootTitles(current_drive_);
}

void frmMain::SetBootCommand() {
  frmBoot dialog(disc_, current_drive_, this);
  ui_.RunDialog(dialog);
}

void frmMain::CompactCommand() {
  {
    WaitCursor wait;
    CompactDrive(disc_, current_drive_, *notifier_);
  }
  GetRootTitles(current_drive_);
}

void frmMain::SplitCommand() {
  if (disc_.modified && !QuerySaveChanges()) return;
  std::string source =
      ui_.PickFolder({"Browse For Source Folder", "Select Source Directory For DSD Images",
                      "Prompt 2", "Desktop", ToHost(QDir::homePath())});
  std::string destination;
  if (!source.empty()) {
    destination = ui_.PickFolder({"Browse For Destination Folder",
                                  "Select Destination Directory For SSD Images", "Prompt 2",
                                  "Desktop", source});
  }
  if (!source.empty() && !destination.empty()) {
    frmRX progress(settings_, abort_transfer_, this);
    progress.setWindowTitle("Splitting DSD Disc Images");
    progress.show();
    SplitProgress steps;
    steps.starting = [&progress](int i, int count, const std::string& name) {
      progress.lblTtl->setText("Splitting " + FromHost(name));
      progress.lblRX->setText(QString("Splitting File %1 of %2").arg(i).arg(count));
    };
    steps.finished = [&progress](int i, int count) {
      progress.pb->setValue(static_cast<int>(std::lround(100.0 * i / count)));
      progress.repaint();
      QCoreApplication::processEvents();
    };
    SplitFolder(disc_, source, destination, Interleaved(), abort_transfer_, steps, *notifier_);
    progress.Finish();
  }
  // The disc was the work area; whatever happened, a blank disc is shown now.
  NewDisc(kBlankDiscKinds[0]);
}

// ---- Help ----

void frmMain::HelpCommand() {
  ui_.Message("Unable to display Help Contents. There is no Help associated with this project.",
              windowTitle().toStdString(), ui::Buttons::kOk, ui::Icon::kInformation);
}

void frmMain::ViewCommand(const QString& tag) {
  const bool file_kind = tag == "0" || tag == "1" || tag == "2" || tag == "6" || tag == "7";
  std::optional<viewers::FileSource> file;
  if (current_item_ != nullptr)
    file = viewers::FileSourceFromRow(RowOf(*current_item_), current_drive_);
  if (file_kind && !file) return;
  // The window deletes itself once closed; the main window keeps no pointer to it.
  auto* view = new frmView(settings_, ui_, search_, attributes_, this);
  view->SetTag(tag);
  view->show();
  view->Show_File(disc_, current_drive_, file);
}

void frmMain::AboutCommand() {
  frmAbout about(ui_, this);
  ui_.RunDialog(about);
}

// ---- Layout ----

int frmMain::PaneWidth() const { return PixelsToTwips(pane_->width(), ScreenDpi()); }

void frmMain::SetPaneWidth(int twips) {
  int pixels = TwipsToPixels(twips, ScreenDpi());
  resize(width() + pixels - pane_->width(), height());
}

void frmMain::ShowSides(bool two_sides) {
  two_sides_ = two_sides;
  imgSplitter->setVisible(two_sides);
  lists_[1]->setVisible(two_sides);
  panels_[1]->setVisible(two_sides);
  if (two_sides) {
    splitter_left_ = list0_width_;
    SetPaneWidth(2 * list0_width_ + kSplitterWidth);
    SizeControls(splitter_left_);
  } else {
    SetPaneWidth(list0_width_);
    SizeControls(PaneWidth());
    // The hidden second side is no longer part of the image shown: commands that would act
    // on it (title, compaction, saving) belong to drive 0 now.
    current_drive_ = 0;
  }
}

void frmMain::SizeControls(int x) {
  ListsLayout layout = ComputeListsLayout(two_sides_, x, PaneWidth());
  list0_width_ = layout.list0_width;
  if (two_sides_) splitter_left_ = layout.splitter_left;
  PlaceControls();
  double dpi = ScreenDpi();
  panels_[0]->setFixedWidth(std::max(1, TwipsToPixels(layout.list0_width, dpi) - 4));
  if (two_sides_) {
    panels_[1]->setFixedWidth(std::max(1, TwipsToPixels(layout.list1_width, dpi) - 4));
  }
}

void frmMain::PlaceControls() {
  double dpi = ScreenDpi();
  ListsLayout layout = ComputeListsLayout(two_sides_, list0_width_, PaneWidth());
  int height = pane_->height();
  lists_[0]->setGeometry(0, 0, TwipsToPixels(layout.list0_width, dpi), height);
  if (two_sides_) {
    int splitter_px = TwipsToPixels(layout.splitter_left, dpi);
    int list1_px = TwipsToPixels(layout.list1_left, dpi);
    imgSplitter->setGeometry(splitter_px, 0, std::max(1, list1_px - splitter_px), height);
    lists_[1]->setGeometry(list1_px, 0, std::max(0, pane_->width() - list1_px), height);
  }
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pane_ && event->type() == QEvent::Resize) {
    SizeControls(two_sides_ ? splitter_left_ : PaneWidth());
    return false;
  }
  if (watched != imgSplitter || !two_sides_) return QMainWindow::eventFilter(watched, event);
  const double dpi = ScreenDpi();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      QRect splitter = imgSplitter->geometry();
      picSplitter->setGeometry(splitter.x(), splitter.y(), std::max(1, splitter.width() / 2),
                               std::max(1, splitter.height() - TwipsToPixels(20, dpi)));
      picSplitter->show();
      picSplitter->raise();
      moving_ = true;
      return true;
    }
    case QEvent::MouseMove: {
      if (!moving_) break;
      auto* mouse = static_cast<QMouseEvent*>(event);
      int left = PixelsToTwips(mouse->position().toPoint().x() + imgSplitter->x(), dpi);
      picSplitter->move(TwipsToPixels(ClampSplitterBar(left, PaneWidth()), dpi), picSplitter->y());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!moving_) break;
      moving_ = false;
      int left = PixelsToTwips(picSplitter->x(), dpi);
      picSplitter->hide();
      SizeControls(left);
      return true;
    }
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace sectorium
