/*
 * Shows an MMB archive's disc table in a tree list and lets the user act on its slots. Every
 * command takes the disc number of the current visible row, calls an MMB routine on the archive
 * path and passes the result to Done. Done reports any error and then calls Refresh, which rereads
 * the table from the file, so the list and table_ always follow the file rather than the change
 * that was asked for. Dragging goes through DiscList's three callbacks: drops into DropImages and
 * drags out from PrepareDrag. Save results come from the document's Saved signal and stay in
 * save_failures_ until a later save to the same slot succeeds.
 */
#include "app/frm_mmb.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/host_path.h"
#include "app/image_document.h"
#include "app/show_failure.h"
#include "core/host_files.h"
#include "core/image_file.h"
#include "core/image_source.h"
#include "core/safe_file.h"
#include "ui/ui.h"

namespace sectorium {

namespace {

// Each row keeps its disc number under this role, so drops and lookups read the number and never
// parse the row's text.
constexpr int kNumberRole = Qt::UserRole;

// Latin-1 turns each byte into exactly one character, so a title's bytes show one to one whatever
// they hold; AddCommand and TitleCommand go back with toLatin1.
QString FromDisc(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Only local file URLs count. Null data, data without URLs and remote URLs all give an empty list,
// and the drag handlers refuse on an empty list.
QStringList LocalFiles(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

// The chooser's list: Enter and a double click open, image files dropped on it go into
// slots, and a slot dragged out becomes a .ssd file.
class DiscList : public QTreeWidget {
 public:
  // Copy is the default action, so a file dragged in or a slot dragged out is never moved away
  // from where it came from.
  explicit DiscList(QWidget* parent) : QTreeWidget(parent) {
    setAcceptDrops(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
  }

  // Set by frmMMB. Each one is checked before it is called, so a list without it ignores Enter,
  // drops or drags.
  std::function<void()> activate;
  std::function<void(const QStringList&, int)> dropped;
  std::function<QStringList()> prepare_drag;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Both the main Return key and the keypad Enter open; every other key keeps the tree's own
    // handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && activate) {
      activate();
      return;
    }
    QTreeWidget::keyPressEvent(event);
  }
  // The .ssd file is only written when a drag begins. An empty result (a free slot, no temporary
  // folder, or a failed export) ends it with no drag, and only copying is offered.
  void startDrag(Qt::DropActions) override {
    QStringList paths = prepare_drag ? prepare_drag() : QStringList();
    if (paths.isEmpty()) return;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    auto* data = new QMimeData;
    data->setUrls(urls);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
  }
  void dragEnterEvent(QDragEnterEvent* event) override { Accept(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { Accept(event); }
  // The target is the disc number of the row under the pointer, or -1 over empty space, which
  // makes DropImages choose the first free slot.
  void dropEvent(QDropEvent* event) override {
    QStringList paths = LocalFiles(event->mimeData());
    // Our own slots dragged over the list are no files to put in.
    if (paths.isEmpty() || event->source() == this) {
      event->ignore();
      return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (dropped) dropped(paths, item ? item->data(0, kNumberRole).toInt() : -1);
  }

 private:
  // Enter and move events use the same test, so the copy cursor only appears where dropEvent would
  // take the files. QDragEnterEvent derives from QDragMoveEvent, so one helper serves both.
  void Accept(QDragMoveEvent* event) {
    if (event->source() != this && !LocalFiles(event->mimeData()).isEmpty()) {
      event->setDropAction(Qt::CopyAction);
      event->accept();
    } else {
      event->ignore();
    }
  }
};

// The boot discs of drives 0 to 3.
class BootDialog : public QDialog {
 public:
  // One spin box per boot drive, each starting at the table's current boot disc for that drive.
  BootDialog(const MmbTable& table, QWidget* parent) : QDialog(parent) {
    setObjectName("frmMmbBoot");
    setWindowTitle("Boot Discs");
    auto* layout = new QVBoxLayout(this);
    for (int d = 0; d < kMmbBootDrives; ++d) {
      auto* row = new QHBoxLayout;
      row->addWidget(new QLabel(QString("Drive %1").arg(d), this));
      drives[d] = new QSpinBox(this);
      drives[d]->setObjectName(QString("txtBoot%1").arg(d));
      // A disc this archive lacks stays choosable, so that a drive left alone keeps it.
      drives[d]->setRange(0, std::max<int>(table.DiscCount() - 1, table.boot[d]));
      drives[d]->setValue(table.boot[d]);
      row->addWidget(drives[d]);
      layout->addLayout(row);
    }
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("cmdOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cmdCancel");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  }
  // Read by BootCommand in drive order after the dialog is accepted.
  QSpinBox* drives[kMmbBootDrives];
};

// A host file name for a disc: its title where that makes a plain name.
std::string DragName(const MmbEntry& entry) {
  // Example: the title "GAMES/1  " becomes "GAMES_1.ssd". Only trailing spaces are trimmed. An
  // empty or all-space title gives "Disc 7.ssd" for disc 7.
  std::string name;
  for (char c : entry.title) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == ' ' || c == '-' || c == '_' || c == '!';
    name.push_back(plain ? c : '_');
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) name = "Disc " + std::to_string(entry.number);
  return name + ".ssd";
}

}  // namespace

// Qt::Window makes this a top-level window that is still a child of owner, which is how
// ShowMmbChooser finds it again. WA_DeleteOnClose frees it when it is closed.
frmMMB::frmMMB(const AppServices& services, ImageDocument& document, OpenImage open, QWidget& owner,
               const QString& path)
    : QWidget(&owner, Qt::Window),
      services_(services),
      document_(document),
      open_(std::move(open)),
      path_(path) {
  setObjectName("frmMMB");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("MMB - " + QFileInfo(path).fileName());

  txtFilter = new QLineEdit(this);
  txtFilter->setObjectName("txtFilter");
  txtFilter->setPlaceholderText("Filter by title");
  txtFilter->setClearButtonEnabled(true);

  auto* list = new DiscList(this);
  lvwDiscs = list;
  lvwDiscs->setObjectName("lvwDiscs");
  lvwDiscs->setRootIsDecorated(false);
  lvwDiscs->setUniformRowHeights(true);
  lvwDiscs->setHeaderLabels({"Disc", "Title", "Status"});
  lvwDiscs->header()->setStretchLastSection(true);
  const QFontMetrics metrics = lvwDiscs->fontMetrics();
  // Column widths come from sample strings in the list's own font, so they follow the font size.
  lvwDiscs->setColumnWidth(0, metrics.horizontalAdvance("Disc 00000"));
  lvwDiscs->setColumnWidth(1, metrics.horizontalAdvance("NNNNNNNNNNNN") + 16);
  // Enter, a double click and the Open button all go through OpenCommand.
  list->activate = [this] { OpenCommand(); };
  list->dropped = [this](const QStringList& paths, int target) { DropImages(paths, target); };
  list->prepare_drag = [this] { return PrepareDrag(); };
  connect(lvwDiscs, &QTreeWidget::itemDoubleClicked, this, [this] { OpenCommand(); });
  connect(txtFilter, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
  connect(txtFilter, &QLineEdit::returnPressed, this, &frmMMB::OpenFirstShown);

  auto button = [this](QPushButton*& b, const char* name, const QString& caption) {
    b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
  };
  button(cmdOpen, "cmdOpen", "&Open");
  button(cmdAdd, "cmdAdd", "&Add...");
  button(cmdRemove, "cmdRemove", "&Remove");
  button(cmdRestore, "cmdRestore", "Re&store");
  button(cmdLock, "cmdLock", "&Lock");
  button(cmdUnlock, "cmdUnlock", "&Unlock");
  button(cmdTitle, "cmdTitle", "&Title...");
  button(cmdBoot, "cmdBoot", "&Boot Discs...");
  connect(cmdOpen, &QPushButton::clicked, this, &frmMMB::OpenCommand);
  connect(cmdAdd, &QPushButton::clicked, this, &frmMMB::AddCommand);
  connect(cmdRemove, &QPushButton::clicked, this, &frmMMB::RemoveCommand);
  connect(cmdRestore, &QPushButton::clicked, this, &frmMMB::RestoreCommand);
  connect(cmdLock, &QPushButton::clicked, this, [this] { LockCommand(true); });
  connect(cmdUnlock, &QPushButton::clicked, this, [this] { LockCommand(false); });
  connect(cmdTitle, &QPushButton::clicked, this, &frmMMB::TitleCommand);
  connect(cmdBoot, &QPushButton::clicked, this, &frmMMB::BootCommand);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b :
       {cmdOpen, cmdAdd, cmdRemove, cmdRestore, cmdLock, cmdUnlock, cmdTitle, cmdBoot}) {
    buttons->addWidget(b);
  }
  buttons->addStretch();
  auto* body = new QHBoxLayout;
  body->addWidget(lvwDiscs, 1);
  body->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(txtFilter);
  layout->addLayout(body);
  resize(480, 420);

  // A save into one of this archive's slots shows in that slot's status.
  connect(&document, &ImageDocument::Saved, this,
          [this](const QString& target, bool saved, const QString& error) {
            // A save counts only when its target parses as a slot and its archive resolves to the
            // same absolute file as this chooser. Saves to plain files or to other archives are
            // ignored.
            const ImageSource source = ImageSource::Parse(ToHost(target));
            if (source.IsSlot() && QFileInfo(FromHost(source.path)).absoluteFilePath() ==
                                       QFileInfo(path_).absoluteFilePath()) {
              SaveFinished(source.slot, saved, ToHost(error));
            }
          });
}

// The archive path and slot number in ImageSource's text form; this is the text open_ is given.
std::string frmMMB::SlotText(int number) const { return ImageSource{ToHost(path_), number}.Text(); }

void frmMMB::Tell(const std::string& text) { ShowFailure(services_.ui, text); }

// The error is shown only for a failure that has a message. Refresh runs even after a failure, so
// the list shows whatever the file now holds. Callers use the returned ok to decide whether to
// select a disc.
bool frmMMB::Done(bool ok, const std::string& error) {
  if (!ok && !error.empty()) Tell(error);
  Refresh();
  return ok;
}

bool frmMMB::Refresh() {
  std::string error;
  MmbTable table;
  // The table is read into a local first, so a failed read leaves table_ and the list as they
  // were.
  if (!ReadMmbTable(ToHost(path_), &table, &error)) {
    ShowFailure(services_.ui, "Cannot read " + ToHost(path_), error);
    return false;
  }
  table_ = std::move(table);
  // Taken before clear() drops the rows, then reselected after the rebuild; a hidden or missing
  // current row gives -1 and nothing is reselected.
  const int current = CurrentDisc();
  // Drawing is held off while every row is replaced, and turned on again only on this success
  // path.
  lvwDiscs->setUpdatesEnabled(false);
  lvwDiscs->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(table_.DiscCount());
  for (const MmbEntry& entry : table_.entries) {
    QString status = FromDisc(StatusText(entry.status));
    // Only entries that hold a disc are marked as cut short.
    if (entry.HoldsDisc() && entry.Truncated()) status += ", cut short by the end of the file";
    // A failure note stays on its slot until SaveFinished records a successful save there.
    auto failure = save_failures_.find(entry.number);
    if (failure != save_failures_.end()) {
      status += " - last save failed: " + FromHost(failure->second);
    }
    auto* item =
        new QTreeWidgetItem({QString::number(entry.number), FromDisc(entry.title), status});
    item->setData(0, kNumberRole, entry.number);
    item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    // Rows are drop-enabled so a drop can land on one and give its number; they are not editable.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
                   Qt::ItemIsDropEnabled);
    // Free slots are greyed in all three columns with the palette's disabled text colour.
    if (entry.Free()) {
      for (int c = 0; c < 3; ++c)
        item->setForeground(c, palette().color(QPalette::Disabled, QPalette::Text));
    }
    items << item;
  }
  lvwDiscs->addTopLevelItems(items);
  ApplyFilter();
  if (current >= 0) SelectDisc(current);
  lvwDiscs->setUpdatesEnabled(true);
  return true;
}

void frmMMB::ApplyFilter() {
  const QString filter = txtFilter->text().trimmed();
  for (int i = 0; i < lvwDiscs->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvwDiscs->topLevelItem(i);
    // This is a case-insensitive substring match on the title column. An empty or all-space filter
    // shows every row. Example: "elite" shows "ELITE" and "Elite II".
    item->setHidden(!filter.isEmpty() && !item->text(1).contains(filter, Qt::CaseInsensitive));
  }
  // A hidden disc stays out of reach of Enter and the buttons: the first shown one is chosen.
  QTreeWidgetItem* current = lvwDiscs->currentItem();
  // If no row is current, or the current row is still visible, nothing changes. If no row is
  // visible at all, the current item is cleared, so CurrentDisc gives -1 and the commands do
  // nothing.
  if (current == nullptr || !current->isHidden()) return;
  for (int i = 0; i < lvwDiscs->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvwDiscs->topLevelItem(i);
    if (!item->isHidden()) {
      lvwDiscs->setCurrentItem(item);
      return;
    }
  }
  lvwDiscs->setCurrentItem(nullptr);
}

void frmMMB::OpenFirstShown() {
  // A disc before a free slot, which would only be refused; a free one when nothing else shows.
  QTreeWidgetItem* first = nullptr;
  for (int i = 0; i < lvwDiscs->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvwDiscs->topLevelItem(i);
    if (item->isHidden()) continue;
    const int number = item->data(0, kNumberRole).toInt();
    // The bounds check keeps the table index in range before an entry is read.
    const bool holds_disc = number < table_.DiscCount() && table_.entries[number].HoldsDisc();
    if (holds_disc) {
      first = item;
      break;
    }
    if (first == nullptr) first = item;
  }
  // When the filter hides every row, Enter opens nothing.
  if (first == nullptr) return;
  lvwDiscs->setCurrentItem(first);
  lvwDiscs->scrollToItem(first);
  OpenCommand();
}

int frmMMB::CurrentDisc() const {
  QTreeWidgetItem* item = lvwDiscs->currentItem();
  // A current row hidden by the filter counts as no disc.
  return item && !item->isHidden() ? item->data(0, kNumberRole).toInt() : -1;
}

QTreeWidgetItem* frmMMB::ItemOf(int number) const {
  // The row position is taken as the disc number, which relies on Refresh adding rows in table
  // order. An out-of-range number gives nullptr, so SelectDisc does nothing.
  if (number < 0 || number >= lvwDiscs->topLevelItemCount()) return nullptr;
  return lvwDiscs->topLevelItem(number);
}

void frmMMB::SelectDisc(int number) {
  if (QTreeWidgetItem* item = ItemOf(number)) {
    lvwDiscs->setCurrentItem(item);
    lvwDiscs->scrollToItem(item);
  }
}

bool frmMMB::ShownInMain(int number) const {
  const ImageSource& shown = document_.Source();
  // Both paths are made absolute, so relative and absolute spellings of the same archive match.
  return shown.slot == number &&
         QFileInfo(FromHost(shown.path)).absoluteFilePath() == QFileInfo(path_).absoluteFilePath();
}

bool frmMMB::OpenWithChanges(int number) {
  // A change is blocked only when the main window shows this very disc and it is modified;
  // anything else goes ahead.
  if (!ShownInMain(number) || !document_.Modified()) return false;
  Tell(MmbDiscName(number) + " is open with unsaved changes: save or discard them first");
  return true;
}

void frmMMB::OpenCommand() {
  const int number = CurrentDisc();
  // Only the range is checked here; a free slot is passed on to the main window.
  if (number < 0 || number >= table_.DiscCount()) return;
  // The main window refuses a free slot with its reason.
  open_(FromHost(SlotText(number)));
}

void frmMMB::AddCommand() {
  int number = CurrentDisc();
  // The current slot is used when it is free, otherwise the first free one. Example: the current
  // disc 3 is in use and slot 7 is the first free, so slot 7 gets the blank disc.
  if (number < 0 || number >= table_.DiscCount() || !table_.entries[number].Free()) {
    number = FirstFreeDisc(table_);
  }
  if (number < 0) {
    Tell("There is no free slot in " + ToHost(path_));
    return;
  }
  QInputDialog dialog(this);
  dialog.setObjectName("frmMmbTitle");
  dialog.setWindowTitle("New Disc");
  dialog.setLabelText(QString("Title of the blank disc in slot %1:").arg(number));
  // Cancelling leaves the archive untouched.
  if (services_.ui.RunDialog(dialog) != QDialog::Accepted) return;
  std::string error;
  // The title goes through toLatin1, so characters outside Latin-1 do not keep their own byte.
  if (Done(FormatMmbDisc(ToHost(path_), number, dialog.textValue().toLatin1().toStdString(),
                         services_.notifier, &error),
           error)) {
    // The new disc is selected after Done's refresh has rebuilt the rows.
    SelectDisc(number);
  }
}

void frmMMB::RemoveCommand() {
  const int number = CurrentDisc();
  // A disc the main window holds with unsaved changes cannot be removed; other discs are passed to
  // RemoveMmbDisc as they are.
  if (number < 0 || OpenWithChanges(number)) return;
  std::string error;
  Done(RemoveMmbDisc(ToHost(path_), number, &error), error);
}

void frmMMB::RestoreCommand() {
  const int number = CurrentDisc();
  if (number < 0) return;
  std::string error;
  Done(RestoreMmbDisc(ToHost(path_), number, &error), error);
}

void frmMMB::LockCommand(bool lock) {
  const int number = CurrentDisc();
  // Only locking is refused for a disc that is open with unsaved changes; unlocking goes ahead.
  if (number < 0 || (lock && OpenWithChanges(number))) return;
  std::string error;
  Done(LockMmbDisc(ToHost(path_), number, lock, &error), error);
}

void frmMMB::TitleCommand() {
  const int number = CurrentDisc();
  if (number < 0 || number >= table_.DiscCount() || OpenWithChanges(number)) return;
  QInputDialog dialog(this);
  dialog.setObjectName("frmMmbTitle");
  dialog.setWindowTitle("Disc Title");
  dialog.setLabelText(QString("Title of disc %1:").arg(number));
  // The dialog opens with the disc's present title for editing.
  dialog.setTextValue(FromDisc(table_.entries[number].title));
  if (services_.ui.RunDialog(dialog) != QDialog::Accepted) return;
  std::string error;
  if (!Done(RetitleMmbDisc(ToHost(path_), number, dialog.textValue().toLatin1().toStdString(),
                           services_.notifier, &error),
            error)) {
    return;
  }
  // The main window shows the disc with its new title.
  if (ShownInMain(number) && !document_.Reload(&error)) {
    ShowFailure(services_.ui, "Cannot open " + ToHost(document_.Path()), error);
  }
}

void frmMMB::BootCommand() {
  BootDialog dialog(table_, this);
  if (services_.ui.RunDialog(dialog) != QDialog::Accepted) return;
  std::vector<uint16_t> discs;
  // The values go in drive order 0 to 3, each written as a 16-bit disc number.
  for (QSpinBox* drive : dialog.drives) discs.push_back(static_cast<uint16_t>(drive->value()));
  std::string error;
  Done(WriteMmbBoot(ToHost(path_), discs, &error), error);
}

void frmMMB::DropImages(const QStringList& paths, int target) {
  for (const QString& path : paths) {
    int number = target;
    // Only the first file may use the drop target. Each later file takes the first free slot of
    // table_, which Done has just reread, so it never lands on a slot a previous file filled.
    target = -1;
    if (number < 0 || number >= table_.DiscCount() || !table_.entries[number].Free()) {
      number = FirstFreeDisc(table_);
    }
    if (number < 0) {
      Tell("There is no free slot in " + ToHost(path_));
      return;
    }
    std::vector<uint8_t> image;
    std::string error;
    // One byte more than a slot tells an image too large for one.
    if (!ReadHostFile(ToHost(path), &image, &error, kMmbSlotSize + 1)) {
      ShowFailure(services_.ui, "Cannot read " + ToHost(path), error);
      return;
    }
    const std::string name = ToHost(QFileInfo(path).fileName());
    // The host file name goes with the image. The first refusal stops the rest of the files, and
    // its message has already been shown.
    if (!Done(PutMmbDisc(ToHost(path_), number, image, name, false, &error), error)) return;
    SelectDisc(number);
  }
}

QStringList frmMMB::PrepareDrag() {
  namespace fs = std::filesystem;
  const int number = CurrentDisc();
  if (number < 0 || number >= table_.DiscCount() || table_.entries[number].Free()) return {};
  // Each drag gets a folder made new by TempRoot, which is given temp_counter_. Because
  // create_directory returns false for a folder that already exists, an existing folder cancels
  // the drag rather than reusing it.
  std::string temp = GetTempFolder();
  if (temp.empty()) return {};
  std::error_code ec;
  // Any error from this call is ignored.
  fs::create_directory(temp + "dfs_temp", ec);
  std::string folder = TempRoot(temp, temp_counter_);
  if (folder.empty() || !fs::create_directory(folder, ec)) return {};
  std::vector<uint8_t> bytes;
  std::string error;
  const std::string file = (fs::path(folder) / DragName(table_.entries[number])).string();
  if (!ReadMmbSlot(ToHost(path_), number, &bytes, &error) || !ReplaceFile(file, bytes, &error)) {
    ShowFailure(services_.ui, "Cannot export disc " + std::to_string(number), error);
    return {};
  }
  // A failure to write the log does not stop the drag.
  ReplaceFile(temp + "drag.log", file + "\n", &error);
  return {FromHost(file)};
}

void frmMMB::SaveFinished(int number, bool saved, const std::string& error) {
  // A success clears the slot's note and a failure replaces it; the refresh then shows the new
  // status.
  if (saved) {
    save_failures_.erase(number);
  } else {
    save_failures_[number] = error;
  }
  Refresh();
}

frmMMB* ShowMmbChooser(const AppServices& services, ImageDocument& document, frmMMB::OpenImage open,
                       QWidget& owner, const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  // Windows are matched by absolute archive path. An open one is reread before it is raised, so it
  // shows the file's present table.
  for (frmMMB* shown : owner.findChildren<frmMMB*>()) {
    if (QFileInfo(shown->ArchivePath()).absoluteFilePath() == full) {
      shown->Refresh();
      shown->show();
      shown->raise();
      shown->activateWindow();
      return shown;
    }
  }
  auto* chooser = new frmMMB(services, document, std::move(open), owner, path);
  // If the first read fails, Refresh has already shown the message; the unshown window is deleted
  // and nullptr is returned.
  if (!chooser->Refresh()) {
    delete chooser;
    return nullptr;
  }
  chooser->show();
  return chooser;
}

}  // namespace sectorium
