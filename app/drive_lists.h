// The two drive lists of the main window: their layout (the pane, the splitter between them,
// one or two sides), the selection (current drive and entry, selected rows), and the status
// panels below them. They follow the document: a disc loaded or a side restored by Undo is
// listed again.
#pragma once

#include <QObject>
#include <vector>

#include "core/catalogue.h"

class QFrame;
class QMainWindow;
class QPoint;
class QTreeWidgetItem;
class QWidget;

namespace sectorium {

class FileList;
class ImageDocument;
class StatusBarPanel;

class DriveLists : public QObject {
  Q_OBJECT
 public:
  DriveLists(QMainWindow& window, const ImageDocument& document);

  int CurrentDrive() const { return current_drive_; }
  QTreeWidgetItem* CurrentItem() const { return current_item_; }
  bool TwoSides() const { return two_sides_; }
  FileList* lvwDB(int drive) const { return lists_[drive]; }
  // A side's panel shows its drive summary, led by what opening the image found odd about
  // that side (the whole file's findings go with side 0).
  StatusBarPanel* StatusPanel(int drive) const { return panels_[drive]; }
  // The texts of a list entry, as the .INF files and the dialogs take them.
  static FileRow RowOf(const QTreeWidgetItem& item);
  // The selected entries of a drive's list, in list order.
  std::vector<FileRow> SelectedRows(int drive) const;

  // Lists the catalogue of `drive` afresh; its first entry becomes current.
  void GetRootTitles(int drive);
  void MakeRootColumns(int drive);
  void ShowDriveSummary(int drive);
  void ShowSides(bool two_sides);
  void SizeControls(int x);  // twips
  // The window keeps a width it was left at: the lists share it, rather than the width a first
  // start gives them.
  void KeepWindowWidth();
  // Select All: every entry of the current drive, the first one current.
  void SelectAll();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnEntryClicked(int drive, QTreeWidgetItem* item);
  void ShowDisc(int sides);
  void PlaceControls();
  int PaneWidth() const;  // twips
  void SetPaneWidth(int twips);

  QMainWindow& window_;
  const ImageDocument& document_;
  int current_drive_ = 0;
  QTreeWidgetItem* current_item_ = nullptr;
  bool filling_ = false;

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
