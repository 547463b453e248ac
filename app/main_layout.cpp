#include "app/main_layout.h"

#include <algorithm>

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

}  // namespace sectorium
