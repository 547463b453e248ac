// lvwDB: one drive's file list. It turns keys, clicks, header clicks, drags and drops into
// signals; the drive commands decide what they do to the disc.
#pragma once

#include <QStringList>
#include <QTreeWidget>
#include <functional>

namespace sectorium {

enum class SortDirection { kNone, kAscending, kDescending };

inline constexpr int kKeyRole = Qt::UserRole;            // "F" + full name
inline constexpr int kLargeIconRole = Qt::UserRole + 1;  // "book"

class FileList : public QTreeWidget {
  Q_OBJECT
 public:
  FileList(int drive, QWidget* parent);

  int drive() const { return drive_; }
  SortDirection RememberedDirection() const { return direction_; }

  // MakeRootColumns: a fresh column set, each column wide enough for its widest text, sorted by
  // name ascending, no entries.
  void MakeRootColumns();
  // The width that shows every column whole beside a vertical scroll bar.
  int FullWidth() const;
  // The header click: flips the remembered direction and sorts by `column`.
  void SortByColumn(int column);
  // Adds one entry per row (name, attr, load, exec, size, sector), then sorts by name.
  void Fill(const std::vector<QStringList>& rows);

  // Writes the selected rows somewhere a drop target can read them and returns their paths;
  // an empty list offers nothing.
  std::function<QStringList()> prepare_drag;

 signals:
  void DeleteKey();
  void RenameKey();
  void RefreshKey();
  void SelectAllKey();
  void EntryClicked(QTreeWidgetItem* item);
  void RightButtonPressed(const QPoint& global_position);
  void FilesDropped(const QStringList& paths);
  // The text of an in-place edit as the user left it, and the name of the entry it was made
  // on; the label itself never changes.
  void NameEdited(const QString& text, const QString& old_name);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions supported) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The widest text each column can hold for an 80-track disc.
  QStringList WidestTexts() const;
  // The width an entry's cell needs for `text` in `column`.
  int CellWidth(int column, const QString& text) const;
  // Widens the columns whose texts (or sorted header) the design widths cannot show in the
  // font in use; never narrows one.
  void FitColumns();

  int drive_;
  SortDirection direction_ = SortDirection::kNone;
};

}  // namespace sectorium
