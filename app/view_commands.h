// The commands that open viewer windows on the open image: a file as text, hex, BASIC,
// disassembly, WordWise, teletext or a screen mode, and a drive as *CAT, *EX or its free-space
// map.
#pragma once

#include <QObject>
#include <optional>
#include <string_view>

#include "app/app_services.h"
#include "viewers/file_bytes.h"
#include "viewers/view_sink.h"

class QWidget;

namespace sectorium {

class DriveLists;
class ImageDocument;
class MainActions;

class ViewCommands : public QObject {
  Q_OBJECT
 public:
  ViewCommands(const AppServices& services, const ImageDocument& document, MainActions& actions,
               DriveLists& lists, QWidget& window);

  // Opens a viewer window of a view kind (viewers::kViewText ...). The file kinds need a
  // current entry and do nothing without one.
  void ViewCommand(std::string_view kind);
  void TeletextCommand();
  // A new window on the current entry in `mode`; nothing without a current entry.
  void ModeCommand(int mode);

 private:
  // The current entry with its drive, or none.
  std::optional<viewers::FileSource> CurrentFile() const;

  AppServices services_;
  const ImageDocument& document_;
  DriveLists& lists_;
  QWidget& window_;
  // UnderlineOn/BoldOn, shared by every viewer window.
  viewers::TextAttributes attributes_;
};

}  // namespace sectorium
