// The platform's standard shortcut keys, with a fallback where a platform has none.
#pragma once

#include <QKeySequence>
#include <QList>

namespace sectorium {

// The platform's keys for a standard command, or `fallback` where the platform has none (as
// for Save As on some desktops).
QList<QKeySequence> StandardKeys(QKeySequence::StandardKey key, const QKeySequence& fallback);

}  // namespace sectorium
