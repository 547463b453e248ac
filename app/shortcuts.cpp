/*
 * Returns the platform's key bindings for a standard command, or a single fallback key when the
 * platform defines none.
 */
#include "app/shortcuts.h"

#include <QKeySequence>

namespace sectorium {

QList<QKeySequence> StandardKeys(QKeySequence::StandardKey key, const QKeySequence& fallback) {
  const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
  return keys.isEmpty() ? QList<QKeySequence>{fallback} : keys;
}

}  // namespace sectorium
