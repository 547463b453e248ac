// The main window's menus and toolbar, as typed members: every command object connects to
// the action it serves here, and the options keep their check marks and settings here.
#pragma once

#include <QObject>
#include <array>
#include <vector>

#include "app/settings.h"
#include "core/blank_disc.h"

class QAction;
class QMainWindow;
class QMenu;

namespace sectorium {

class MainActions : public QObject {
  Q_OBJECT
 public:
  // Builds the menus and the toolbar into `window`.
  explicit MainActions(QMainWindow& window);

  // Options: the check marks of their menu items, read from and written to the settings.
  bool DeleteLocked() const;
  bool PlayWave() const;
  bool AutoLoad() const;
  bool Interleaved() const;
  void LoadOptions(const Settings& settings);
  void StoreOptions(Settings& settings) const;

  // Disc
  QMenu* mnuDisc;
  QAction* mnuDiscOpen;
  QMenu* mnuDiscRecent;
  QMenu* mnuDiscNew;
  // One item per blank disc kind, in the order of kBlankDiscKinds.
  std::vector<QAction*> mnuDiscNewKinds;
  QAction* mnuDiscSave;
  QAction* mnuDiscTitle;
  QAction* mnuDiscBoot;
  QAction* mnuDiscCat;
  QAction* mnuDiscEx;
  QAction* mnuDiscMap;
  QAction* mnuDiscCompact;
  QAction* mnuDiscSplit;
  QAction* mnuDiscExit;
  // File
  QMenu* mnuFile;
  QAction* mnuFileViewText;
  QAction* mnuFileViewBasic;
  QAction* mnuFileDisassemble;
  QAction* mnuFileViewHex;
  QAction* mnuFileViewWordwise;
  QAction* mnuFileViewTeletext;
  QMenu* mnuFileViewMode;
  // Modes 0, 1, 2, 4 and 5, with the mode each shows.
  std::vector<std::pair<int, QAction*>> mnuFileViewModes;
  QAction* mnuFileSelectAll;
  QAction* mnuFileLock;
  QAction* mnuFileUnlock;
  QAction* mnuFileAddr;
  QAction* mnuFileDelete;
  QAction* mnuFileRename;
  QAction* mnuFileExport;
  // Edit
  QMenu* mnuEdit;
  QAction* mnuEditUndo;
  QAction* mnuEditRedo;
  // Options
  QMenu* mnuOptions;
  QAction* mnuOptionsDeleteLocked;
  QAction* mnuOptionsPlayWave;
  QAction* mnuOptionsAutoLoad;
  QAction* mnuOptionsInterleaved;
  // DFS Xfer: the Serial Port menu's items belong to the serial commands.
  QMenu* mnuXfer;
  QMenu* mnuXferSerial;
  QAction* mnuXferBasic;
  QAction* mnuXferCli;
  QMenu* mnuXferRX;
  QMenu* mnuXferTX;
  std::array<QAction*, 4> mnuXferRXssd;
  std::array<QAction*, 2> mnuXferRXdsd;
  std::array<QAction*, 4> mnuXferTXssd;
  std::array<QAction*, 2> mnuXferTXdsd;
  QMenu* mnuXferTrace;
  QAction* mnuXferTracewindow;
  QAction* mnuXferTraceFile;
  // Help
  QMenu* mnuHelp;
  QAction* mnuHelpContents;
  QAction* mnuHelpSearch;
  QAction* mnuHelpAbout;
  // The toolbar's buttons.
  QAction* tbNew;
  QAction* tbOpen;
  QAction* tbSave;

 private:
  void BuildMenus(QMainWindow& window);
  void BuildToolBar(QMainWindow& window);
  void SetShortcuts();
};

}  // namespace sectorium
