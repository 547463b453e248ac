/*
 * Wires the main window's drive menu actions and each drive list's key, click, edit, drop and drag
 * signals to the commands on the open image. Every command reads the current drive and its
 * selected rows from DriveLists. It then makes its change to the disc inside the document's Edit,
 * and afterwards either lists the drive again with GetRootTitles or, for addresses, rewrites one
 * row. Export and drag both write entries through ExportFolder and WriteEntry. Drag writes into a
 * folder of the temporary area named from temp_counter_, which ClearTemporaryArea resets along
 * with deleting that area.
 */
#include "app/drive_commands.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTreeWidgetItem>
#include <filesystem>
#include <system_error>

#include "app/drive_lists.h"
#include "app/file_list.h"
#include "app/frm_addr.h"
#include "app/frm_boot.h"
#include "app/frm_title.h"
#include "app/host_path.h"
#include "app/image_document.h"
#include "app/main_actions.h"
#include "app/show_failure.h"
#include "app/wait_cursor.h"
#include "core/catalogue.h"
#include "core/compact.h"
#include "core/file_ops.h"
#include "core/host_files.h"
#include "core/safe_file.h"

namespace sectorium {

namespace {

// Disc names are 7-bit bytes; Latin-1 keeps every byte as it is.
std::string ToDisc(const QString& text) { return text.toLatin1().toStdString(); }
// The explicit length keeps every byte of the disc text, embedded zero bytes included, and maps
// each one to the same code point so ToDisc gives it back unchanged.
QString FromDisc(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Strips only the space character, not tabs or other whitespace: "  A.B " gives "A.B", and an
// all-space name gives an empty string.
QString TrimSpaces(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return text.mid(begin, end - begin);
}

}  // namespace

// Parented to the window, so Qt deletes it with the window; services_ copies a struct that holds
// only references.
DriveCommands::DriveCommands(const AppServices& services, ImageDocument& document,
                             MainActions& actions, DriveLists& lists, QWidget& window)
    : QObject(&window),
      services_(services),
      document_(document),
      actions_(actions),
      lists_(lists),
      window_(window) {
  connect(actions.mnuDiscTitle, &QAction::triggered, this, &DriveCommands::SetTitleCommand);
  connect(actions.mnuDiscBoot, &QAction::triggered, this, &DriveCommands::SetBootCommand);
  connect(actions.mnuDiscCompact, &QAction::triggered, this, &DriveCommands::CompactCommand);
  connect(actions.mnuFileSelectAll, &QAction::triggered, &lists, &DriveLists::SelectAll);
  connect(actions.mnuFileLock, &QAction::triggered, this, [this] { LockCommand(true); });
  connect(actions.mnuFileUnlock, &QAction::triggered, this, [this] { LockCommand(false); });
  connect(actions.mnuFileAddr, &QAction::triggered, this, &DriveCommands::SetAddressesCommand);
  connect(actions.mnuFileDelete, &QAction::triggered, this, &DriveCommands::DeleteCommand);
  connect(actions.mnuFileRename, &QAction::triggered, this, &DriveCommands::RenameCommand);
  connect(actions.mnuFileExport, &QAction::triggered, this, &DriveCommands::ExportCommand);

  // Each lambda captures its own drive by value, so a signal from list 1 acts on drive 1 whatever
  // drive is current.
  for (int drive = 0; drive < kDriveCount; ++drive) {
    FileList* list = lists.lvwDB(drive);
    connect(list, &FileList::DeleteKey, this, &DriveCommands::DeleteCommand);
    connect(list, &FileList::RenameKey, this, &DriveCommands::RenameCommand);
    connect(list, &FileList::SelectAllKey, &lists, &DriveLists::SelectAll);
    connect(list, &FileList::RightButtonPressed, this, &DriveCommands::OnRightButton);
    connect(list, &FileList::NameEdited, this,
            [this, drive](const QString& text, const QString& old_name) {
              OnNameEdited(drive, text, old_name);
            });
    connect(list, &FileList::FilesDropped, this,
            [this, drive](const QStringList& paths) { DropFiles(drive, paths); });
    // FileList::startDrag calls this to get the files it offers to a drop target.
    list->prepare_drag = [this, drive] { return PrepareDrag(drive); };
  }
}

// The file menu opens only when some entry is current, so an empty list shows no menu.
void DriveCommands::OnRightButton(const QPoint& global_position) {
  if (lists_.CurrentItem()) actions_.mnuFile->popup(global_position);
}

// ---- File commands ----

void DriveCommands::DeleteCommand() {
  if (!lists_.CurrentItem()) return;
  const int drive = lists_.CurrentDrive();
  // The selection is taken as texts before the edit, so the loop works on names rather than on
  // list items that the refill afterwards deletes.
  const std::vector<FileRow> rows = lists_.SelectedRows(drive);
  document_.Edit(drive, [&](Disc& disc) {
    for (const FileRow& row : rows) {
      DeleteFile(disc, drive, row.name, actions_.DeleteLocked(), services_.notifier);
    }
  });
  // The list is filled again from the catalogue so it shows what the edit left behind.
  lists_.GetRootTitles(drive);
}

void DriveCommands::LockCommand(bool lock) {
  if (!lists_.CurrentItem()) return;
  const int drive = lists_.CurrentDrive();
  const std::vector<FileRow> rows = lists_.SelectedRows(drive);
  document_.Edit(drive, [&](Disc& disc) {
    for (const FileRow& row : rows) {
      if (lock) {
        LockFile(disc, drive, row.name);
      } else {
        UnlockFile(disc, drive, row.name);
      }
    }
  });
  lists_.GetRootTitles(drive);
}

void DriveCommands::RenameCommand() {
  if (!lists_.CurrentItem()) return;
  // Opens the NameDelegate editor on the name column; the result comes back later through
  // NameEdited to OnNameEdited.
  lists_.lvwDB(lists_.CurrentDrive())->editItem(lists_.CurrentItem(), 0);
}

void DriveCommands::OnNameEdited(int drive, const QString& text, const QString& old_name) {
  QString new_text = TrimSpaces(text);
  if (new_text.isEmpty() || !lists_.CurrentItem()) return;
  std::string new_name = ToDisc(new_text);
  // Stays kRefused unless the lambda sets it, so the list is filled again only after a rename that
  // succeeded.
  int result = kRefused;
  document_.Edit(drive, [&](Disc& disc) {
    // The old name comes from the edited entry itself, which may no longer be the current item by
    // the time this runs.
    result = RenameFile(disc, drive, new_name, ToDisc(old_name), actions_.DeleteLocked(),
                        services_.notifier);
  });
  if (result == kDone) lists_.GetRootTitles(drive);
}

void DriveCommands::SetAddressesCommand() {
  QTreeWidgetItem* item = lists_.CurrentItem();
  if (!item) return;
  const int drive = lists_.CurrentDrive();
  FileRow row = DriveLists::RowOf(*item);
  // The dialog opens with the row's present load and exec texts.
  frmAddr dialog(services_.ui, row.load, row.exec, &window_);
  if (services_.ui.RunDialog(dialog) != QDialog::Accepted) return;
  document_.Edit(drive, [&](Disc& disc) {
    SetAddresses(disc, drive, row.name, dialog.EditLoadText(), dialog.EditExecText());
  });
  // The entry is found again by name and only the Load and Exec columns are rewritten, so the
  // selection survives; if the name is not found, the row keeps its old texts.
  int index = FindEntry(document_.disc(), drive, row.name);
  if (index >= 0) {
    CatalogueEntry entry = DecodeEntry(document_.disc(), drive, index);
    item->setText(2, FromDisc(LoadText(entry.load)));
    item->setText(3, FromDisc(ExecText(entry.exec)));
  }
  lists_.ShowDriveSummary(drive);
}

void DriveCommands::ExportCommand() {
  // An empty folder means the user cancelled the picker.
  std::string folder = services_.ui.PickFolder({"Browse For Folder", "Select destination for file",
                                                "Prompt 2", "Desktop", ToHost(QDir::homePath())});
  if (folder.empty()) return;
  WaitCursor wait;
  ExportFolder to(folder);
  const int drive = lists_.CurrentDrive();
  for (const FileRow& row : lists_.SelectedRows(drive)) {
    std::string error;
    // WriteEntry returns an empty path on failure. The first failure is shown and ends the export,
    // and files written before it stay in the folder.
    if (WriteEntry(document_.disc(), drive, row, to, &error).empty()) {
      ShowFailure(services_.ui, "Cannot export " + row.name, error);
      return;
    }
  }
}

void DriveCommands::DropFiles(int drive, const QStringList& paths) {
  document_.Edit(drive, [&](Disc& disc) {
    for (const QString& path : paths) {
      // Stops at the first refused file; files added before it stay on the disc.
      if (AddFile(disc, drive, ToHost(path), services_.notifier) == kRefused) break;
    }
  });
  lists_.GetRootTitles(drive);
}

QStringList DriveCommands::PrepareDrag(int drive) {
  namespace fs = std::filesystem;
  WaitCursor wait;
  QStringList drag_list;
  std::string temp = GetTempFolder();
  // With no temporary folder the returned list is empty, so startDrag offers nothing.
  if (temp.empty()) return drag_list;
  std::error_code ec;
  // The error code is ignored here, so a dfs_temp folder that already exists is not an obstacle.
  fs::create_directory(temp + "dfs_temp", ec);
  std::string folder = TempRoot(temp, temp_counter_);
  // create_directory returns false when the folder already exists or cannot be made; either way
  // nothing is dragged.
  if (!fs::create_directory(folder, ec)) return drag_list;
  ExportFolder to(folder);
  for (const FileRow& row : lists_.SelectedRows(drive)) {
    std::string error;
    std::string data_path = WriteEntry(document_.disc(), drive, row, to, &error);
    if (data_path.empty()) {
      ShowFailure(services_.ui, "Cannot export " + row.name, error);
      break;
    }
    // Each entry contributes two paths: its data file and its .INF file.
    drag_list << FromHost(data_path) << FromHost(data_path + ".INF");
  }
  std::string log;
  for (const QString& path : drag_list) log += ToHost(path) + "\n";
  std::string error;
  // The log lists every offered path, one per line; a write failure is not reported and does not
  // change the returned list.
  ReplaceFile(temp + "drag.log", log, &error);
  return drag_list;
}

void DriveCommands::ClearTemporaryArea() {
  std::string temp = GetTempFolder();
  if (!temp.empty()) DeleteTree(temp + "dfs_temp");
  // Reset together with the deletion, so the next drag starts naming folders afresh.
  temp_counter_ = 0;
}

// ---- Disc commands ----

void DriveCommands::SetTitleCommand() {
  const int drive = lists_.CurrentDrive();
  frmTitle dialog(GetTitle(document_.disc(), drive), &window_);
  if (services_.ui.RunDialog(dialog) != QDialog::Accepted) return;
  bool changed = false;
  document_.Edit(drive, [&](Disc& disc) {
    changed = SetTitle(disc, drive, dialog.Title(), services_.notifier);
  });
  // The list is refilled only when SetTitle reports a change.
  if (changed) lists_.GetRootTitles(drive);
}

void DriveCommands::SetBootCommand() {
  const int drive = lists_.CurrentDrive();
  frmBoot dialog(BootOption(document_.disc(), drive), &window_);
  if (services_.ui.RunDialog(dialog) != QDialog::Accepted) return;
  // A new boot option changes nothing in the rows, so the list is left as it is.
  document_.Edit(drive, [&](Disc& disc) { SetBootOption(disc, drive, dialog.Option()); });
}

void DriveCommands::CompactCommand() {
  const int drive = lists_.CurrentDrive();
  {
    WaitCursor wait;
    document_.Edit(drive, [&](Disc& disc) { CompactDrive(disc, drive, services_.notifier); });
  }
  lists_.GetRootTitles(drive);
}

}  // namespace sectorium
