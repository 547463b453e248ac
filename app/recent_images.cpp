/*
 * Keeps the Open Recent list as a string list in the settings and mirrors it into a menu. Every
 * change starts from Paths, which drops empty entries and trims the list to kMaxImages. It then
 * writes the settings and rebuilds the menu. The menu is also rebuilt each time it is about to
 * show, so the setting and the menu agree. Choosing an item emits Chosen only when the image's
 * file, or its archive's file, still exists; otherwise the entry is dropped.
 */
#include "app/recent_images.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include "app/show_failure.h"
#include "core/image_source.h"

namespace sectorium {

namespace {
// One spelling per file, so the same image opened two ways is listed once.
QString Canonical(const QString& path) {
  // absoluteFilePath resolves a relative path against the current directory, and cleanPath folds
  // ".", ".." and doubled separators; symbolic links are left as they are.
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
}  // namespace

RecentImages::RecentImages(Settings& settings, ui::Ui& ui, QMenu* menu)
    : QObject(menu), settings_(settings), ui_(ui), menu_(menu) {
  connect(menu_, &QMenu::aboutToShow, this, &RecentImages::FillMenu);
  FillMenu();
}

QStringList RecentImages::Paths() const {
  QStringList paths = settings_.Get(settings::kRecentImages);
  paths.removeAll(QString());
  // A settings value longer than eight entries is cut here, so every reader sees at most
  // kMaxImages.
  if (paths.size() > kMaxImages) paths.erase(paths.begin() + kMaxImages, paths.end());
  return paths;
}

void RecentImages::Add(const QString& path) {
  const QString image = Canonical(path);
  QStringList paths = Paths();
  paths.removeAll(image);
  paths.prepend(image);
  if (paths.size() > kMaxImages) paths.erase(paths.begin() + kMaxImages, paths.end());
  settings_.Set(settings::kRecentImages, paths);
  FillMenu();
}

void RecentImages::Remove(const QString& path) {
  QStringList paths = Paths();
  // The path is removed both as given and in canonical form, so the entry goes whichever spelling
  // the caller holds.
  paths.removeAll(path);
  paths.removeAll(Canonical(path));
  settings_.Set(settings::kRecentImages, paths);
  FillMenu();
}

void RecentImages::FillMenu() {
  menu_->clear();
  const QStringList paths = Paths();
  if (paths.isEmpty()) {
    menu_->addAction("(Empty)")->setEnabled(false);
    return;
  }
  for (int i = 0; i < paths.size(); ++i) {
    const QString path = paths[i];
    // "&" in a path would otherwise be taken for an access key.
    QString shown = path;
    shown.replace('&', "&&");
    // For example, the third entry of /discs/a&b.ssd reads "&3 /discs/a&&b.ssd" and shows as "3
    // /discs/a&b.ssd" with 3 as its access key. The unescaped path goes into the item's data and
    // its lambda.
    QAction* item = menu_->addAction(QString("&%1 %2").arg(i + 1).arg(shown));
    item->setObjectName(QString("mnuDiscRecent%1").arg(i + 1));
    item->setData(path);
    connect(item, &QAction::triggered, this, [this, path] { Choose(path); });
  }
}

void RecentImages::Choose(const QString& path) {
  // One disc of an archive is remembered as FILE.mmb:N; it is there while its archive is.
  const std::string file = ImageSource::Parse(QFile::encodeName(path).toStdString()).path;
  if (QFileInfo(QFile::decodeName(QByteArray::fromStdString(file))).isFile()) {
    emit Chosen(path);
    return;
  }
  // Remove rebuilds the menu before the message is shown.
  Remove(path);
  ShowFailure(ui_, "File Not Found : " + path.toStdString() +
                       "\nIt has been taken off the Open Recent list.");
}

}  // namespace sectorium
