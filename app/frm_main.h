// frmMain: the program's working window. It owns the disc and the shell state (current drive,
// current entry, image path), shows one file list per disc side, and carries every command.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "app/settings.h"
#include "app/status_bar_panel.h"
#include "core/blank_disc.h"
#include "core/catalogue.h"
#include "core/disc.h"
#include "ui/ui.h"
#include "viewers/text_window.h"
#include "viewers/view_sink.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QTreeWidgetItem;

namespace sectorium {

class FileList;
class RecentImages;
struct ImageSource;

// The open and save dialogs' filter.
inline constexpr const char* kDiscFilter = "DFS Disc (*.img;*.ssd;*.dsd)|*.img;*.ssd;*.dsd";
// Opening also takes MMB archives, whose discs are chosen in their own window.
inline constexpr const char* kOpenDiscFilter =
    "DFS Disc (*.img;*.ssd;*.dsd;*.mmb)|*.img;*.ssd;*.dsd;*.mmb";

class frmMain : public QMainWindow {
  Q_OBJECT
 public:
  frmMain(Settings& settings, ui::Ui& ui);
  ~frmMain() override;

  // The main window's load: position and options from the settings, the serial port number,
  // a blank double-sided disc, the temporary area emptied, and the image named by
  // `command_line` (quotes around it removed) opened when it exists.
  void Load(const QString& command_line);

  // Shell state.
  Disc& disc() { return disc_; }
  int CurrentDrive() const { return current_drive_; }
  QTreeWidgetItem* CurrentItem() const { return current_item_; }
  const QString& ImagePath() const { return image_path_; }
  bool ImageModified() const { return disc_.modified; }
  bool TwoSides() const { return two_sides_; }
  FileList* lvwDB(int drive) const { return lists_[drive]; }
  StatusBarPanel* StatusPanel(int drive) const { return panels_[drive]; }
  // The texts of a list entry, as the .INF files and the dialogs take them.
  static FileRow RowOf(const QTreeWidgetItem& item);
  // The selected entries of a drive's list, in list order.
  std::vector<FileRow> SelectedRows(int drive) const;

  // Options: the check marks of their menu items.
  bool DeleteLocked() const;
  bool PlayWave() const;
  bool AutoLoad() const;
  bool Interleaved() const;
  int PortNumber() const { return port_number_; }
  // Serial Port menu: unchecks Com 1-4, checks the item of `port` when it is one of them.
  void SetPortNumber(int port);
  // SearchText/FindConfirmed, shared by every text window.
  viewers::SearchState& Search() { return search_; }
  // AbortTransfer: set by frmRX's Abort, read by transfers and splitting.
  bool& AbortTransfer() { return abort_transfer_; }

  // A menu item or menu by its name (mnuDiscOpen, mnuFile, ...).
  QAction* Action(const QString& name) const;
  QMenu* Menu(const QString& name) const;
  ui::Ui& user() { return ui_; }
  Settings& settings() { return settings_; }
  Notifier& notifier() { return *notifier_; }

  // Operations the commands share.
  void OpenImage(const QString& path);
  void GetRootTitles(int drive);
  void MakeRootColumns(int drive);
  void ShowSides(bool two_sides);
  void SizeControls(int x);  // twips
  // Offers to save a changed image. False when the user chose to save and the image was not
  // saved (dialog cancelled, write failed): the caller then keeps the disc as it is.
  bool QuerySaveChanges();
  void NewDisc(const BlankDiscKind& kind);
  void RenewCaption();
  void ShowDriveSummary(int drive);

  // Commands.
  void OpenCommand();
  bool SaveAsCommand();
  void ExitCommand();
  void SetTitleCommand();
  void SetBootCommand();
  void CompactCommand();
  void SplitCommand();
  void SelectAllCommand();
  void LockCommand(bool lock);
  void SetAddressesCommand();
  void DeleteCommand();
  void RenameCommand();
  void ExportCommand();
  void HelpCommand();
  void AboutCommand();
  // Opens a viewer window of a view kind ("0" text ... "6" disassembly). The file kinds need a
  // current entry and do nothing without one.
  void ViewCommand(const QString& tag);
  // Adds host files to a drive in order, stopping at the first refusal, then refills its list.
  void DropFiles(int drive, const QStringList& paths);
  // Writes the selected entries of a list into a new folder of the temporary area and
  // returns the data and .INF paths made, in order.
  QStringList PrepareDrag(int drive);

 signals:
  // The Serial Port menu chose another port; an open port is to be closed.
  void PortNumberChanged(int port);
  // The window is closing for good: an open serial port is sent "Q" and closed.
  void ShuttingDown();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBar();
  void BuildLists();
  void ConnectList(FileList* list);
  void OnEntryClicked(int drive, QTreeWidgetItem* item);
  void OnNameEdited(int drive, const QString& text, const QString& old_name);
  void OnRightButton(const QPoint& global_position);
  void PlaceControls();
  int PaneWidth() const;  // twips
  void SetPaneWidth(int twips);
  QString StartFolder() const;
  QAction* AddItem(QMenu* menu, const char* name, const QString& caption);
  void RememberSlot(const ImageSource& source);

  Settings& settings_;
  ui::Ui& ui_;
  std::unique_ptr<Notifier> notifier_;
  WindowPlacement placement_;

  Disc disc_;
  int current_drive_ = 0;
  QTreeWidgetItem* current_item_ = nullptr;
  QString image_path_;
  // The bytes of the archive slot shown, as opened or last saved: a save tells by them whether
  // another command has put something else there since.
  std::vector<uint8_t> slot_bytes_;
  int port_number_ = 1;
  bool abort_transfer_ = false;
  uint16_t temp_counter_ = 0;
  bool filling_ = false;
  // SearchText/FindConfirmed and the text attributes every viewer window shares.
  viewers::SearchState search_;
  viewers::TextAttributes attributes_;

  RecentImages* recent_ = nullptr;  // owned by its menu
  QWidget* pane_ = nullptr;
  FileList* lists_[2] = {nullptr, nullptr};
  QWidget* imgSplitter = nullptr;
  QFrame* picSplitter = nullptr;
  StatusBarPanel* panels_[2] = {nullptr, nullptr};
  bool two_sides_ = true;
  int list0_width_;  // twips
  int splitter_left_;
  bool moving_ = false;
};

}  // namespace sectorium
