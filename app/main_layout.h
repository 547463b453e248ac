// The main window's layout rules, in twips: the lists are never narrower than 3000 together
// with the window, and the splitter bar stops 500 from either edge of the window.
#pragma once

class QMenuBar;

namespace sectorium {

class FileList;
class StatusBarPanel;

inline constexpr int kListsMinWidth = 3000;
inline constexpr int kSplitterMargin = 500;
inline constexpr int kSplitterWidth = 75;

struct ListsLayout {
  int list0_width = 0;
  int splitter_left = 0;
  int list1_left = 0;
  int list1_width = 0;  // 0 in the one-list layout
};

// SizeControls: the widths for split position x in a window `window_width` wide.
ListsLayout ComputeListsLayout(bool two_sides, int x, int window_width);
// Where the splitter bar goes when dragged to `left`.
int ClampSplitterBar(int left, int window_width);

// The width of list 0 in a new window: half the default window, where one list that wide
// shows the whole menu bar, every column and the widest drive summary in the desktop's font;
// else grown until it does.
int FirstListWidth(const QMenuBar& menus, const FileList& list, const StatusBarPanel& panel);

}  // namespace sectorium
