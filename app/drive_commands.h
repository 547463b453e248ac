// The commands on one drive of the open image: delete, lock, unlock, rename, set addresses,
// export, and the disc's title, boot option and compaction; files dropped on a list and the
// entries dragged out of one. Each change goes through the document's Edit.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "app/app_services.h"

class QPoint;
class QTreeWidgetItem;
class QWidget;

namespace sectorium {

class DriveLists;
class ImageDocument;
class MainActions;

class DriveCommands : public QObject {
  Q_OBJECT
 public:
  DriveCommands(const AppServices& services, ImageDocument& document, MainActions& actions,
                DriveLists& lists, QWidget& window);

  void DeleteCommand();
  void LockCommand(bool lock);
  void RenameCommand();
  void SetAddressesCommand();
  void ExportCommand();
  void SetTitleCommand();
  void SetBootCommand();
  void CompactCommand();
  // Adds host files to a drive in order, stopping at the first refusal, then refills its list.
  void DropFiles(int drive, const QStringList& paths);
  // Writes the selected entries of a list into a new folder of the temporary area and
  // returns the data and .INF paths made, in order.
  QStringList PrepareDrag(int drive);
  // Empties the temporary area of earlier runs.
  void ClearTemporaryArea();

 private:
  void OnNameEdited(int drive, const QString& text, const QString& old_name);
  void OnRightButton(const QPoint& global_position);

  AppServices services_;
  ImageDocument& document_;
  MainActions& actions_;
  DriveLists& lists_;
  QWidget& window_;
  uint16_t temp_counter_ = 0;
};

}  // namespace sectorium
