// The platform's standard shortcut keys on the main window's commands that a desktop user
// expects them on.
#pragma once

#include <QKeySequence>
#include <QList>

class QWidget;

namespace sectorium {

// The platform's keys for a standard command, or `fallback` where the platform has none (as
// for Save As on some desktops).
QList<QKeySequence> StandardKeys(QKeySequence::StandardKey key, const QKeySequence& fallback);

// Sets the keys on the main window's menu items, found by name; the menus show them.
void SetMainShortcuts(QWidget& window);

}  // namespace sectorium
