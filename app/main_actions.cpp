/*
 * Creates the main window's menus, toolbar and shortcuts, and keeps a pointer to each action in a
 * public field so other classes can connect to it. The constructor builds the menus, then the
 * toolbar, then the shortcuts; the shortcuts come last because they are set on actions that
 * BuildMenus and the kinds list create. Each menu, item and toolbar action gets an object name as
 * well as a caption. The four options are read straight from their check marks, and LoadOptions
 * and StoreOptions copy that state to and from the settings.
 */
#include "app/main_actions.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <string>

#include "app/icons.h"
#include "app/shortcuts.h"

namespace sectorium {

namespace {

// Kind names are byte strings; Latin-1 maps each byte to exactly one character.
QString FromDisc(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Each item also gets an object name, so the action can be found by name whatever its caption
// says.
QAction* Item(QMenu* menu, const QString& name, const QString& caption) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  return action;
}

}  // namespace

MainActions::MainActions(QMainWindow& window) : QObject(&window) {
  BuildMenus(window);
  BuildToolBar(window);
  SetShortcuts();
}

void MainActions::BuildMenus(QMainWindow& window) {
  // A null parent puts the menu on the menu bar. A submenu's own action is named after the menu
  // plus "Item", e.g. mnuDiscRecentItem.
  auto menu = [&window](QMenu* parent, const char* name, const QString& caption) {
    QMenu* m = parent ? parent->addMenu(caption) : window.menuBar()->addMenu(caption);
    m->setObjectName(name);
    m->menuAction()->setObjectName(QString(name) + "Item");
    return m;
  };

  mnuDisc = menu(nullptr, "mnuDisc", "&Disc");
  mnuDiscOpen = Item(mnuDisc, "mnuDiscOpen", "&Open Disc Image...");
  mnuDiscRecent = menu(mnuDisc, "mnuDiscRecent", "Open &Recent");
  mnuDiscNew = menu(mnuDisc, "mnuDiscNew", "&New Disc Image");
  // One item per blank disc kind, in the kinds' order; ImageCommands connects them by the same
  // index.
  for (const BlankDiscKind& kind : kBlankDiscKinds) {
    mnuDiscNewKinds.push_back(Item(mnuDiscNew, FromDisc(kind.menu_name), FromDisc(kind.caption)));
  }
  mnuDiscSave = Item(mnuDisc, "mnuDiscSave", "Save &Disc Image As...");
  mnuDiscTitle = Item(mnuDisc, "mnuDiscTitle", "Set Title...");
  mnuDiscBoot = Item(mnuDisc, "mnuDiscBoot", "Set &Boot Options...");
  mnuDiscCat = Item(mnuDisc, "mnuDiscCat", "View As *CAT");
  mnuDiscEx = Item(mnuDisc, "mnuDiscEx", "View As *EX");
  mnuDiscMap = Item(mnuDisc, "mnuDiscMap", "&View Free Space Map");
  mnuDiscCompact = Item(mnuDisc, "mnuDiscCompact", "&Compact Disc");
  mnuDiscSplit = Item(mnuDisc, "mnuDiscSplit", "&Split DSD Discs...");
  mnuDisc->addSeparator();
  mnuDiscExit = Item(mnuDisc, "mnuDiscExit", "E&xit");

  mnuFile = menu(nullptr, "mnuFile", "&File");
  mnuFileViewText = Item(mnuFile, "mnuFileViewText", "View As &Text");
  mnuFileViewBasic = Item(mnuFile, "mnuFileViewBasic", "View As &Basic");
  mnuFileDisassemble = Item(mnuFile, "mnuFileDisassemble", "Disassemble File");
  mnuFileViewHex = Item(mnuFile, "mnuFileViewHex", "View As &Hex");
  mnuFileViewWordwise = Item(mnuFile, "mnuFileViewWordwise", "View As &Wordwise");
  mnuFileViewTeletext = Item(mnuFile, "mnuFileViewTeletext", "View As Teletext");
  mnuFileViewMode = menu(mnuFile, "mnuFileViewMode", "View As Mode");
  // Only modes 0, 1, 2, 4 and 5 are offered. Each pair keeps the mode number beside its action, so
  // a handler reads the number without parsing the caption.
  for (int m : {0, 1, 2, 4, 5}) {
    mnuFileViewModes.emplace_back(
        m, Item(mnuFileViewMode, QString("mnuFileViewMode%1").arg(m), QString("Mode %1").arg(m)));
  }
  mnuFileSelectAll = Item(mnuFile, "mnuFileSelectAll", "Select All");
  mnuFileLock = Item(mnuFile, "mnuFileLock", "&Lock File");
  mnuFileUnlock = Item(mnuFile, "mnuFileUnlock", "&Unlock File");
  mnuFileAddr = Item(mnuFile, "mnuFileAddr", "Set File Addresses...");
  mnuFileDelete = Item(mnuFile, "mnuFileDelete", "&Delete File");
  mnuFileRename = Item(mnuFile, "mnuFileRename", "&Rename File...");
  mnuFileExport = Item(mnuFile, "mnuFileExport", "&Export File...");

  mnuEdit = menu(nullptr, "mnuEdit", "&Edit");
  mnuEditUndo = Item(mnuEdit, "mnuEditUndo", "&Undo");
  mnuEditRedo = Item(mnuEdit, "mnuEditRedo", "&Redo");
  mnuEditUndo->setEnabled(false);
  mnuEditRedo->setEnabled(false);

  mnuOptions = menu(nullptr, "mnuOptions", "&Options");
  mnuOptionsDeleteLocked = Item(mnuOptions, "mnuOptionsDeleteLocked", "&Delete Locked Files");
  mnuOptionsPlayWave = Item(mnuOptions, "mnuOptionsPlayWave", "&Play Wave File On Successful XFER");
  mnuOptionsAutoLoad =
      Item(mnuOptions, "mnuOptionsAutoLoad", "&Auto Load Image On Successful XFER");
  mnuOptionsInterleaved = Item(mnuOptions, "mnuOptionsInterleaved", "&Interleaved Discs");
  // These four are toggles: the check mark is the option's value, read back by the accessors
  // below.
  for (QAction* option :
       {mnuOptionsDeleteLocked, mnuOptionsPlayWave, mnuOptionsAutoLoad, mnuOptionsInterleaved}) {
    option->setCheckable(true);
  }

  mnuXfer = menu(nullptr, "mnuXfer", "DFS &Xfer");
  mnuXferSerial = menu(mnuXfer, "mnuXferSerial", "Serial &Port");
  mnuXferBasic = Item(mnuXfer, "mnuXferBasic", "Send &Basic Program");
  mnuXferCli = Item(mnuXfer, "mnuXferCli", "* &Command");
  mnuXferRX = menu(mnuXfer, "mnuXferRX", "&Receive");
  mnuXferTX = menu(mnuXfer, "mnuXferTX", "&Send");
  // One loop builds both Receive and Send. Each gets SSD items for drives 0 to 3, a separator,
  // then DSD items for drives 0 and 1, stored into the matching arrays through the tuple's
  // pointers. E.g. the Send DSD drive 1 item is named mnuXferTXdsd1.
  for (auto [sub, prefix, ssd, dsd] :
       {std::tuple{mnuXferRX, "mnuXferRX", &mnuXferRXssd, &mnuXferRXdsd},
        std::tuple{mnuXferTX, "mnuXferTX", &mnuXferTXssd, &mnuXferTXdsd}}) {
    for (int d = 0; d <= 3; ++d) {
      (*ssd)[d] = Item(sub, QString("%1ssd%2").arg(prefix).arg(d), QString("SSD Drive %1").arg(d));
    }
    sub->addSeparator();
    for (int d = 0; d <= 1; ++d) {
      (*dsd)[d] = Item(sub, QString("%1dsd%2").arg(prefix).arg(d), QString("DSD Drive %1").arg(d));
    }
  }
  mnuXferTrace = menu(mnuXfer, "mnuXferTrace", "&Trace");
  mnuXferTracewindow = Item(mnuXferTrace, "mnuXferTracewindow", "Window");
  mnuXferTraceFile = Item(mnuXferTrace, "mnuXferTraceFile", "To File...");

  mnuHelp = menu(nullptr, "mnuHelp", "&Help");
  mnuHelpContents = Item(mnuHelp, "mnuHelpContents", "&Contents");
  mnuHelpSearch = Item(mnuHelp, "mnuHelpSearch", "&Search For Help On...");
  mnuHelp->addSeparator();
  mnuHelpAbout = Item(mnuHelp, "mnuHelpAbout", "&About Sectorium...");
}

void MainActions::BuildToolBar(QMainWindow& window) {
  // The bar stays fixed in place and shows icons only.
  QToolBar* bar = window.addToolBar("tbToolBar");
  bar->setObjectName("tbToolBar");
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The key serves as the action's text, object name and tooltip, so hovering shows "New", "Open"
  // or "Save".
  auto button = [bar](const char* key, const QIcon& icon) {
    QAction* action = bar->addAction(icon, key);
    action->setObjectName(key);
    action->setToolTip(key);
    return action;
  };
  tbNew = button("New", icons::New());
  tbOpen = button("Open", icons::Open());
  tbSave = button("Save", icons::Save());
}

void MainActions::SetShortcuts() {
  // Each call passes a standard key role and an explicit combination to StandardKeys, and its
  // result replaces the action's shortcuts.
  mnuDiscOpen->setShortcuts(StandardKeys(QKeySequence::Open, Qt::CTRL | Qt::Key_O));
  mnuDiscSave->setShortcuts(StandardKeys(QKeySequence::SaveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  // The first blank kind gets the New shortcut; it is the same kind the toolbar's New makes.
  mnuDiscNewKinds[0]->setShortcuts(StandardKeys(QKeySequence::New, Qt::CTRL | Qt::Key_N));
  mnuFileSelectAll->setShortcuts(StandardKeys(QKeySequence::SelectAll, Qt::CTRL | Qt::Key_A));
  mnuFileDelete->setShortcuts(StandardKeys(QKeySequence::Delete, Qt::Key_Delete));
  // No platform has a standard key for rename; F2 is what file managers use.
  mnuFileRename->setShortcuts({Qt::Key_F2});
  // Redo's explicit combination is Ctrl+Shift+Z, paired with Undo's Ctrl+Z.
  mnuEditUndo->setShortcuts(StandardKeys(QKeySequence::Undo, Qt::CTRL | Qt::Key_Z));
  mnuEditRedo->setShortcuts(StandardKeys(QKeySequence::Redo, Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
}

// No separate copy of the options is kept; the menu's check mark is the value.
bool MainActions::DeleteLocked() const { return mnuOptionsDeleteLocked->isChecked(); }
bool MainActions::PlayWave() const { return mnuOptionsPlayWave->isChecked(); }
bool MainActions::AutoLoad() const { return mnuOptionsAutoLoad->isChecked(); }
bool MainActions::Interleaved() const { return mnuOptionsInterleaved->isChecked(); }

// The options stay unchecked until this runs, since QAction starts unchecked.
void MainActions::LoadOptions(const Settings& settings) {
  mnuOptionsDeleteLocked->setChecked(settings.Get(settings::kDeleteLocked));
  mnuOptionsAutoLoad->setChecked(settings.Get(settings::kAutoLoad));
  mnuOptionsPlayWave->setChecked(settings.Get(settings::kPlayWave));
  mnuOptionsInterleaved->setChecked(settings.Get(settings::kInterleaved));
}

// Writes back the same four keys LoadOptions reads, taken from the current check marks.
void MainActions::StoreOptions(Settings& settings) const {
  settings.Set(settings::kDeleteLocked, DeleteLocked());
  settings.Set(settings::kPlayWave, PlayWave());
  settings.Set(settings::kAutoLoad, AutoLoad());
  settings.Set(settings::kInterleaved, Interleaved());
}

}  // namespace sectorium
