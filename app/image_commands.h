// The commands on the whole image: Open (and Open Recent, and an archive's disc chooser),
// Save As, New, Split DSD Discs, Undo and Redo, and the "Save your changes now ?" question
// they share.
#pragma once

#include <QObject>
#include <QString>

#include "app/app_services.h"
#include "core/blank_disc.h"

class QWidget;

namespace sectorium {

class DriveLists;
class ImageDocument;
class MainActions;
class RecentImages;

// The open and save dialogs' filter.
inline constexpr const char* kDiscFilter = "DFS Disc (*.img;*.ssd;*.dsd)|*.img;*.ssd;*.dsd";
// Opening also takes MMB archives, whose discs are chosen in their own window.
inline constexpr const char* kOpenDiscFilter =
    "DFS Disc (*.img;*.ssd;*.dsd;*.mmb)|*.img;*.ssd;*.dsd;*.mmb";

class ImageCommands : public QObject {
  Q_OBJECT
 public:
  ImageCommands(const AppServices& services, ImageDocument& document, MainActions& actions,
                DriveLists& lists, QWidget& window);

  void OpenCommand();
  // Opens an image file or "FILE.mmb:N"; an archive named alone shows its disc chooser.
  void OpenImage(const QString& path);
  bool SaveAsCommand();
  void NewDisc(const BlankDiscKind& kind);
  void SplitCommand();
  // Offers to save a changed image. False when the user chose to save and the image was not
  // saved (dialog cancelled, write failed): the caller then keeps the disc as it is.
  bool QuerySaveChanges();
  // AbortTransfer of the splitting: set by the progress window's Abort.
  bool SplitAborted() const { return abort_split_; }

 private:
  QString StartFolder() const;

  AppServices services_;
  ImageDocument& document_;
  MainActions& actions_;
  DriveLists& lists_;
  QWidget& window_;
  RecentImages* recent_;  // owned by its menu
  bool abort_split_ = false;
};

}  // namespace sectorium
