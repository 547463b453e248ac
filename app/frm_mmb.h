// frmMMB: the disc chooser of an MMB archive. It shows the disc table (number, title,
// status), filters it by title, opens a disc into the main window, adds, removes, restores,
// locks, unlocks and retitles slots, sets the boot discs, takes image files dropped on it
// into free slots and gives a slot as a .ssd file when dragged out.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "app/app_services.h"
#include "core/mmb.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace sectorium {

class ImageDocument;

class frmMMB : public QWidget {
  Q_OBJECT
 public:
  // Opens an image file or slot in the main window.
  using OpenImage = std::function<void(const QString& path)>;

  frmMMB(const AppServices& services, ImageDocument& document, OpenImage open, QWidget& owner,
         const QString& path);

  const QString& ArchivePath() const { return path_; }
  const MmbTable& Table() const { return table_; }
  // Reads the table again and refills the list; false (after a message) when it cannot.
  bool Refresh();
  // The disc of the current entry, or -1.
  int CurrentDisc() const;
  void SelectDisc(int number);
  // The entry of a disc in the list, or nullptr.
  QTreeWidgetItem* ItemOf(int number) const;

  // Commands, acting on the current entry.
  void OpenCommand();
  // Enter in the filter: opens the first disc the list shows.
  void OpenFirstShown();
  void AddCommand();
  void RemoveCommand();
  void RestoreCommand();
  void LockCommand(bool lock);
  void TitleCommand();
  void BootCommand();
  // Puts image files into slots: the first into `target` when that slot is free, every
  // other into the next free slot; stops at the first refusal.
  void DropImages(const QStringList& paths, int target = -1);
  // Writes the current disc as a .ssd file into a new folder of the temporary area and
  // returns its path; empty when there is nothing to drag.
  QStringList PrepareDrag();
  // A save of the open image into disc `number` ended; a failure shows in its status.
  void SaveFinished(int number, bool saved, const std::string& error);

  QLineEdit* txtFilter;
  QTreeWidget* lvwDiscs;
  QPushButton* cmdOpen;
  QPushButton* cmdAdd;
  QPushButton* cmdRemove;
  QPushButton* cmdRestore;
  QPushButton* cmdLock;
  QPushButton* cmdUnlock;
  QPushButton* cmdTitle;
  QPushButton* cmdBoot;

 private:
  void ApplyFilter();
  std::string SlotText(int number) const;
  // True when the main window shows disc `number` of this archive.
  bool ShownInMain(int number) const;
  // Refuses (with a message) a change to a disc that the main window holds with unsaved
  // changes: saving those would undo it.
  bool OpenWithChanges(int number);
  bool Done(bool ok, const std::string& error);
  void Tell(const std::string& text);

  AppServices services_;
  ImageDocument& document_;
  OpenImage open_;
  QString path_;
  MmbTable table_;
  std::map<int, std::string> save_failures_;
  uint16_t temp_counter_ = 0;
};

// Shows the chooser of an archive; one that is open already comes to the front. Nothing is
// shown (after a message) when the archive cannot be read.
frmMMB* ShowMmbChooser(const AppServices& services, ImageDocument& document, frmMMB::OpenImage open,
                       QWidget& owner, const QString& path);

}  // namespace sectorium
