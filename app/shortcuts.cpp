#include "app/shortcuts.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

#include "core/blank_disc.h"

namespace sectorium {

QList<QKeySequence> StandardKeys(QKeySequence::StandardKey key, const QKeySequence& fallback) {
  const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
  return keys.isEmpty() ? QList<QKeySequence>{fallback} : keys;
}

void SetMainShortcuts(QWidget& window) {
  const QString new_dsd(std::string(kBlankDiscKinds[0].menu_name).c_str());
  const struct {
    QString item;
    QList<QKeySequence> keys;
  } shortcuts[] = {
      {"mnuDiscOpen", StandardKeys(QKeySequence::Open, Qt::CTRL | Qt::Key_O)},
      {"mnuDiscSave", StandardKeys(QKeySequence::SaveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {new_dsd, StandardKeys(QKeySequence::New, Qt::CTRL | Qt::Key_N)},
      {"mnuFileSelectAll", StandardKeys(QKeySequence::SelectAll, Qt::CTRL | Qt::Key_A)},
      {"mnuFileDelete", StandardKeys(QKeySequence::Delete, Qt::Key_Delete)},
      // No platform has a standard key for rename; F2 is what file managers use.
      {"mnuFileRename", {Qt::Key_F2}},
  };
  for (const auto& s : shortcuts) {
    if (auto* action = window.findChild<QAction*>(s.item)) action->setShortcuts(s.keys);
  }
}

}  // namespace sectorium
