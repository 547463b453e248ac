/*
 * Builds one drive's file list as a flat multi-select tree with six columns. It sizes each column
 * from its design width and the widest text it can hold, and sorts by name. It turns keys, clicks,
 * header clicks, drags and drops into signals, and makes no change to the disc itself. Renames go
 * through NameDelegate, which sends the edited text out in a queued call and leaves the label
 * alone. Drags out call the prepare_drag callback to get files to offer. Drops accept only local
 * files, and their paths are sent on in FilesDropped.
 */
#include "app/file_list.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QUrl>
#include <algorithm>

#include "app/icons.h"
#include "app/settings.h"

namespace sectorium {

namespace {

// A column's header text and its design width in twips.
struct Column {
  const char* header;
  int width;  // twips
};
constexpr Column kColumns[] = {{"Filename", 1400}, {"Attr", 500}, {"Load", 800},
                               {"Exec", 800},      {"Size", 800}, {"Sector", 800}};

// The character of `chars` that is widest in `metrics`.
QChar Widest(const QFontMetrics& metrics, const QString& chars) {
  // Reads chars[0], so `chars` must not be empty; both callers pass non-empty strings.
  QChar widest = chars[0];
  for (QChar c : chars) {
    if (metrics.horizontalAdvance(c) > metrics.horizontalAdvance(widest)) widest = c;
  }
  return widest;
}

// Hands the edited text to the list instead of writing it into the entry, so the label always
// reverts and only a refill from the catalogue shows a new name.
class NameDelegate : public QStyledItemDelegate {
 public:
  explicit NameDelegate(FileList* list) : QStyledItemDelegate(list), list_(list) {}
  // Writes nothing to the model; only the line editor's text is sent on, so the label keeps its
  // old name.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    // Queued: the rename refills the list, which must not happen inside the editor's commit.
    // The edited entry's name goes along, since a click that ends the edit has made another
    // entry current by the time the rename runs.
    QMetaObject::invokeMethod(
        list_,
        [list = list_, text = line->text(), old_name = index.data().toString()] {
          emit list->NameEdited(text, old_name);
        },
        Qt::QueuedConnection);
  }

 private:
  FileList* list_;
};

}  // namespace

FileList::FileList(int drive, QWidget* parent) : QTreeWidget(parent), drive_(drive) {
  setObjectName(QString("lvwDB%1").arg(drive));
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Items are flagged editable, but the editor opens only through editItem.
  setEditTriggers(QAbstractItemView::NoEditTriggers);  // editing starts only by command
  setItemDelegateForColumn(0, new NameDelegate(this));
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(true);
  header()->setStretchLastSection(false);
  connect(header(), &QHeaderView::sectionClicked, this, &FileList::SortByColumn);
  // Keyboard moves change the current item too, so they are reported as EntryClicked as well as
  // clicks are.
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) emit EntryClicked(item);
  });
  MakeRootColumns();
}

void FileList::MakeRootColumns() {
  // clear() deletes every item, so any pointer to an old item is no longer valid.
  clear();
  setColumnCount(static_cast<int>(std::size(kColumns)));
  QStringList headers;
  for (const Column& column : kColumns) headers << column.header;
  setHeaderLabels(headers);
  const double dpi = ScreenDpi();
  const double scale = FontScale(font());
  const QStringList widest = WidestTexts();
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    // The cell and the header hint decide the pixels needed, which LayoutPixels weighs against the
    // design width at the screen's dpi and font scale.
    const int needed = std::max(CellWidth(i, widest[i]), header()->sectionSizeHint(i));
    setColumnWidth(i, LayoutPixels(kColumns[i].width, needed, dpi, scale));
  }
  // Shows the sort indicator on the name column, ascending.
  sortItems(0, Qt::AscendingOrder);
}

QStringList FileList::WidestTexts() const {
  const QFontMetrics metrics = fontMetrics();
  QString printable;
  // The printable range 0x21 to 0x7E, space excluded.
  for (char c = 0x21; c < 0x7F; ++c) printable += QLatin1Char(c);
  const QChar character = Widest(metrics, printable);
  const QChar digit = Widest(metrics, "0123456789ABCDEF");
  const QString address(6, digit);
  // One character, a dot, then seven characters, each of them the widest printable character.
  const QString name = QString(character) + "." + QString(7, character);
  // Attr gets "L", the three addresses and the size get six widest digits each, and the sector
  // gets three.
  return {name, "L", address, address, address, QString(3, digit)};
}

int FileList::CellWidth(int column, const QString& text) const {
  // A throwaway one-cell model lets the column's delegate measure the text; column 0 gets the leaf
  // icon because real entries carry it.
  QStandardItemModel sample(1, 1);
  auto* cell = new QStandardItem(text);
  if (column == 0) cell->setIcon(icons::Leaf());
  sample.setItem(0, 0, cell);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  QAbstractItemDelegate* delegate = itemDelegateForColumn(column);
  if (delegate == nullptr) delegate = itemDelegate();
  return delegate->sizeHint(option, sample.index(0, 0)).width();
}

int FileList::FullWidth() const {
  return header()->length() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
}

void FileList::SortByColumn(int column) {
  // A single direction serves every column: it starts at kNone, so the first click sorts
  // ascending, and each later click flips it even on another column.
  direction_ = direction_ == SortDirection::kAscending ? SortDirection::kDescending
                                                       : SortDirection::kAscending;
  sortItems(column,
            direction_ == SortDirection::kAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
  FitColumns();
}

void FileList::FitColumns() {
  const int sorted = header()->sortIndicatorSection();
  for (int i = 0; i < columnCount(); ++i) {
    int needed = sizeHintForColumn(i);
    // The sorted column also makes room for its header, which now shows the sort arrow.
    if (i == sorted) needed = std::max(needed, header()->sectionSizeHint(i));
    if (columnWidth(i) < needed) setColumnWidth(i, needed);
  }
}

void FileList::Fill(const std::vector<QStringList>& rows) {
  // The icons are made once and shared by every fill.
  static const QIcon leaf = icons::Leaf();
  static const QIcon book = icons::Book();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<int>(rows.size()));
  for (const QStringList& row : rows) {
    auto* item = new QTreeWidgetItem(row);
    item->setData(0, kKeyRole, "F" + row[0]);
    item->setData(0, kLargeIconRole, book);
    item->setIcon(0, leaf);  // the report view shows the small icon
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable |
                   Qt::ItemIsDragEnabled);
    items << item;
  }
  addTopLevelItems(items);
  // A fill always sorts by name ascending, whatever direction a header click last chose.
  sortItems(0, Qt::AscendingOrder);
  FitColumns();
}

void FileList::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Delete:
      emit DeleteKey();
      return;
    case Qt::Key_F2:
      emit RenameKey();
      return;
    case Qt::Key_F5:
      emit RefreshKey();
      return;
    case Qt::Key_A:
      if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl with Shift or Alt is some other chord, not Select All.
        if (!(event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) emit SelectAllKey();
        // Ctrl+A is consumed even when Shift or Alt is also held, so the tree's own select-all
        // never sees it.
        return;
      }
      break;
    default:
      break;
  }
  QTreeWidget::keyPressEvent(event);
}

void FileList::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  // Emitted after the base handling, so the click has already changed the selection.
  if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) emit EntryClicked(item);
  if (event->button() == Qt::RightButton) {
    emit RightButtonPressed(event->globalPosition().toPoint());
  }
}

// Replaces Qt's item drag: files are written first and offered as local URLs, copy only.
void FileList::startDrag(Qt::DropActions) {
  if (!prepare_drag) return;
  QStringList paths = prepare_drag();
  if (paths.isEmpty()) return;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  auto* data = new QMimeData;
  data->setUrls(urls);
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  // exec runs until the drop ends or is cancelled.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

namespace {
// Data counts as files when at least one of its URLs is a local file.
bool CarriesFiles(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}
}  // namespace

void FileList::dragEnterEvent(QDragEnterEvent* event) {
  if (CarriesFiles(event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void FileList::dragMoveEvent(QDragMoveEvent* event) {
  if (CarriesFiles(event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void FileList::dropEvent(QDropEvent* event) {
  if (!CarriesFiles(event->mimeData())) {
    event->ignore();
    return;
  }
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Only local-file URLs become paths; any other URLs in the same drop are dropped.
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  emit FilesDropped(paths);
}

}  // namespace sectorium
