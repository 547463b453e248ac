#include "app/main_layout.h"

#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>

#include "app/file_list.h"
#include "app/settings.h"
#include "app/status_bar_panel.h"
#include "core/catalogue.h"

namespace sectorium {

ListsLayout ComputeListsLayout(bool two_sides, int x, int window_width) {
  ListsLayout layout;
  layout.list0_width = std::max(x, kListsMinWidth);
  if (!two_sides) return layout;
  layout.splitter_left = layout.list0_width;
  layout.list1_left = layout.list0_width + kSplitterWidth;
  layout.list1_width = std::max(0, window_width - (layout.list0_width + kSplitterWidth));
  return layout;
}

int ClampSplitterBar(int left, int window_width) {
  return std::max(kSplitterMargin, std::min(left, window_width - kSplitterMargin));
}

int FirstListWidth(const QMenuBar& menus, const FileList& list, const StatusBarPanel& panel) {
  // The longest summary of an 80-track disc: 62 files, both byte counts of six digits, every
  // digit drawn as the widest one.
  QString summary = QString::fromStdString(DriveSummaryText(1, 62, 102400, 102400));
  const QFontMetrics metrics = panel.fontMetrics();
  QChar digit = '0';
  for (QChar c : QString("0123456789")) {
    if (metrics.horizontalAdvance(c) > metrics.horizontalAdvance(digit)) digit = c;
  }
  for (QChar& c : summary) {
    if (c.isDigit()) c = digit;
  }
  // A panel is 4 pixels narrower than its list, and the status bar's size grip may cover
  // the end of the last one.
  int grip = 0;
  if (auto* bar = qobject_cast<const QStatusBar*>(panel.parentWidget())) {
    grip = bar->isSizeGripEnabled() ? bar->style()->pixelMetric(QStyle::PM_SizeGripSize) : 0;
  }
  const int status = metrics.horizontalAdvance(summary) + 2 * panel.frameWidth() + 4 + grip;
  const int needed = std::max({menus.sizeHint().width(), list.FullWidth(), status});

  const double dpi = ScreenDpi();
  const int half = (settings::kMainWidth.default_value - kSplitterWidth) / 2;
  const int pixels = LayoutPixels(half, needed, dpi, FontScale(list.font()));
  return pixels == TwipsToPixels(half, dpi) ? half : PixelsToTwips(pixels, dpi);
}

}  // namespace sectorium
