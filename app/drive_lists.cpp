/*
 * Builds the main window's central pane: two FileList widgets with a splitter strip between them,
 * and one status panel per drive. It keeps the current drive and item, which are updated by clicks
 * and by GetRootTitles, and it lays the controls out in twips. SizeControls takes the splitter's
 * left edge, asks ComputeListsLayout for the widths and sets the geometry through PlaceControls.
 * An event filter re-lays the pane on every resize and runs the splitter drag, which uses a grey
 * bar. Document signals trigger relisting: a load relists both sides, a restore relists one drive
 * and a source change redraws the summaries.
 */
#include "app/drive_lists.h"

#include <QApplication>
#include <QFrame>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTreeWidgetItem>
#include <optional>

#include "app/file_list.h"
#include "app/host_path.h"
#include "app/image_document.h"
#include "app/main_layout.h"
#include "app/settings.h"
#include "app/status_bar_panel.h"
#include "app/wait_cursor.h"

namespace sectorium {

namespace {

// Disc names are 7-bit bytes; Latin-1 keeps every byte as it is.
std::string ToDisc(const QString& text) { return text.toLatin1().toStdString(); }
// Maps each byte to the code point of the same value, keeping the full length.
QString FromDisc(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DriveLists::DriveLists(QMainWindow& window, const ImageDocument& document)
    : QObject(&window),
      window_(window),
      document_(document),
      list0_width_((settings::kMainWidth.default_value - kSplitterWidth) / 2),
      splitter_left_(list0_width_) {
  pane_ = new QWidget(&window);
  pane_->setObjectName("pane");
  pane_->setMinimumWidth(TwipsToPixels(kListsMinWidth, ScreenDpi()));
  // The pane's resize events come to eventFilter, which re-lays the lists.
  pane_->installEventFilter(this);
  window.setCentralWidget(pane_);
  for (int drive = 0; drive < kDriveCount; ++drive) {
    lists_[drive] = new FileList(drive, pane_);
    connect(lists_[drive], &FileList::EntryClicked, this,
            [this, drive](QTreeWidgetItem* item) { OnEntryClicked(drive, item); });
    connect(lists_[drive], &FileList::RefreshKey, this, [this, drive] { GetRootTitles(drive); });
  }
  imgSplitter = new QWidget(pane_);
  imgSplitter->setObjectName("imgSplitter");
  imgSplitter->setCursor(Qt::SplitHCursor);
  // Mouse events on the splitter strip come to eventFilter, which drags the split with them.
  imgSplitter->installEventFilter(this);
  picSplitter = new QFrame(pane_);
  picSplitter->setObjectName("picSplitter");
  picSplitter->setFrameStyle(QFrame::Box | QFrame::Plain);
  // The grey bar that follows the mouse during a splitter drag stays hidden until a left press.
  picSplitter->setStyleSheet("background: #808080");
  picSplitter->hide();

  window.statusBar()->setObjectName("sbStatusBar");
  for (int drive = 0; drive < kDriveCount; ++drive) {
    panels_[drive] = new StatusBarPanel(QString("Disc %1").arg(drive), &window);
    panels_[drive]->setObjectName(QString("Panel%1").arg(drive + 1));
    window.statusBar()->addWidget(panels_[drive]);
  }
  // The starting split is measured once the menu bar, the first list and the first panel exist.
  list0_width_ = splitter_left_ = FirstListWidth(*window.menuBar(), *lists_[0], *panels_[0]);

  connect(&document, &ImageDocument::Loaded, this, &DriveLists::ShowDisc);
  // A save under another name may leave less to tell in the summaries.
  connect(&document, &ImageDocument::SourceChanged, this, [this] {
    for (int drive = 0; drive < kDriveCount; ++drive) ShowDriveSummary(drive);
  });
  // Restored carries the drive whose side was restored, so only that list is refilled.
  connect(&document, &ImageDocument::Restored, this, &DriveLists::GetRootTitles);
}

// Side 1 is listed before side 0, so a non-empty side 0 is what leaves current_drive_ at 0.
void DriveLists::ShowDisc(int sides) {
  ShowSides(sides == 2);
  if (sides == 2) GetRootTitles(1);
  GetRootTitles(0);
}

void DriveLists::ShowDriveSummary(int drive) {
  const QString summary = FromDisc(DriveSummary(document_.disc(), drive));
  // Findings are joined onto one line: "a\nb" becomes "a; b", which then leads the summary as "a;
  // b  |  summary".
  const QString found = FromHost(document_.FindingsText(drive)).replace('\n', "; ");
  panels_[drive]->SetSummary(found.isEmpty() ? summary : found + "  |  " + summary);
}

void DriveLists::MakeRootColumns(int drive) { lists_[drive]->MakeRootColumns(); }

void DriveLists::GetRootTitles(int drive) {
  WaitCursor wait;
  // While filling_ is set, the currentItemChanged signals that Fill and setCurrentItem raise are
  // ignored by OnEntryClicked; current_item_ is cleared because MakeRootColumns deletes every
  // item.
  filling_ = true;
  current_item_ = nullptr;
  FileList* list = lists_[drive];
  list->setUpdatesEnabled(false);
  MakeRootColumns(drive);

  const Disc& disc = document_.disc();
  std::vector<QStringList> rows;
  const int count = FileCount(disc, drive);
  rows.reserve(count);
  for (int k = 0; k < count; ++k) {
    const std::optional<std::string> name = ShownName(disc, drive, k);
    // Listing stops at the first entry that has no name to show.
    if (!name) break;
    FileRow row = MakeRow(DecodeEntry(disc, drive, k));
    rows.push_back({FromDisc(*name), FromDisc(row.attr), FromDisc(row.load), FromDisc(row.exec),
                    FromDisc(row.size), FromDisc(row.sector)});
  }
  list->Fill(rows);
  ShowDriveSummary(drive);

  // On an empty drive current_item_ stays null and current_drive_ keeps its old value, so the file
  // commands do nothing.
  if (list->topLevelItemCount() > 0) {
    current_item_ = list->topLevelItem(0);
    list->setCurrentItem(current_item_);
    current_item_->setSelected(true);
    current_drive_ = drive;
  }
  list->setUpdatesEnabled(true);
  filling_ = false;
}

// Columns are read in order name, attr, load, exec, size, sector.
FileRow DriveLists::RowOf(const QTreeWidgetItem& item) {
  return {ToDisc(item.text(0)), ToDisc(item.text(1)), ToDisc(item.text(2)),
          ToDisc(item.text(3)), ToDisc(item.text(4)), ToDisc(item.text(5))};
}

std::vector<FileRow> DriveLists::SelectedRows(int drive) const {
  std::vector<FileRow> rows;
  const FileList* list = lists_[drive];
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    if (item->isSelected()) rows.push_back(RowOf(*item));
  }
  return rows;
}

void DriveLists::OnEntryClicked(int drive, QTreeWidgetItem* item) {
  // Clicks during a refill, or on empty space, leave the current entry unchanged.
  if (filling_ || !item) return;
  current_item_ = item;
  current_drive_ = drive;
}

void DriveLists::SelectAll() {
  FileList* list = lists_[current_drive_];
  list->selectAll();
  if (list->topLevelItemCount() > 0) current_item_ = list->topLevelItem(0);
  list->setFocus();
  list->viewport()->update();
}

// ---- Layout ----

int DriveLists::PaneWidth() const { return PixelsToTwips(pane_->width(), ScreenDpi()); }

void DriveLists::KeepWindowWidth() {
  // Integer halving of what the splitter leaves, so an odd remainder of one twip is dropped.
  list0_width_ = splitter_left_ = (PaneWidth() - kSplitterWidth) / 2;
}

void DriveLists::SetPaneWidth(int twips) {
  int pixels = TwipsToPixels(twips, ScreenDpi());
  // The window is resized by the difference between the wanted pane width and the present one,
  // keeping the window's height.
  window_.resize(window_.width() + pixels - pane_->width(), window_.height());
}

void DriveLists::ShowSides(bool two_sides) {
  two_sides_ = two_sides;
  imgSplitter->setVisible(two_sides);
  lists_[1]->setVisible(two_sides);
  panels_[1]->setVisible(two_sides);
  if (two_sides) {
    splitter_left_ = list0_width_;
    // Two sides need room for two lists of the first list's width plus the splitter.
    SetPaneWidth(2 * list0_width_ + kSplitterWidth);
    SizeControls(splitter_left_);
  } else {
    SetPaneWidth(list0_width_);
    // With one side, the split point is the full pane width, so list 0 takes the whole pane.
    SizeControls(PaneWidth());
    // The hidden second side is no longer part of the image shown: commands that would act
    // on it (title, compaction, saving) belong to drive 0 now.
    current_drive_ = 0;
  }
}

void DriveLists::SizeControls(int x) {
  ListsLayout layout = ComputeListsLayout(two_sides_, x, PaneWidth());
  list0_width_ = layout.list0_width;
  // The split point is kept only while both sides show, so a one-sided layout does not disturb the
  // remembered split.
  if (two_sides_) splitter_left_ = layout.splitter_left;
  PlaceControls();
  double dpi = ScreenDpi();
  // Each panel is four pixels narrower than its list, and never narrower than one pixel.
  panels_[0]->setFixedWidth(std::max(1, TwipsToPixels(layout.list0_width, dpi) - 4));
  if (two_sides_) {
    panels_[1]->setFixedWidth(std::max(1, TwipsToPixels(layout.list1_width, dpi) - 4));
  }
}

void DriveLists::PlaceControls() {
  double dpi = ScreenDpi();
  ListsLayout layout = ComputeListsLayout(two_sides_, list0_width_, PaneWidth());
  int height = pane_->height();
  lists_[0]->setGeometry(0, 0, TwipsToPixels(layout.list0_width, dpi), height);
  if (two_sides_) {
    int splitter_px = TwipsToPixels(layout.splitter_left, dpi);
    int list1_px = TwipsToPixels(layout.list1_left, dpi);
    // The strip spans from splitter_left to list1_left and is at least one pixel wide; list 1
    // takes the rest of the pane.
    imgSplitter->setGeometry(splitter_px, 0, std::max(1, list1_px - splitter_px), height);
    lists_[1]->setGeometry(list1_px, 0, std::max(0, pane_->width() - list1_px), height);
  }
}

bool DriveLists::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pane_ && event->type() == QEvent::Resize) {
    SizeControls(two_sides_ ? splitter_left_ : PaneWidth());
    // Returning false lets the pane still handle its own resize.
    return false;
  }
  // Splitter events are handled only while both sides show.
  if (watched != imgSplitter || !two_sides_) return QObject::eventFilter(watched, event);
  const double dpi = ScreenDpi();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      QRect splitter = imgSplitter->geometry();
      // The drag bar is half the strip's width and 20 twips shorter than it.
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
      // The mouse x is relative to the strip, so adding the strip's x gives the position in the
      // pane.
      int left = PixelsToTwips(mouse->position().toPoint().x() + imgSplitter->x(), dpi);
      picSplitter->move(TwipsToPixels(ClampSplitterBar(left, PaneWidth()), dpi), picSplitter->y());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!moving_) break;
      moving_ = false;
      // The bar's final x, in twips, becomes the new split.
      int left = PixelsToTwips(picSplitter->x(), dpi);
      picSplitter->hide();
      SizeControls(left);
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace sectorium
