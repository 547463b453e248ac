// What the two picture windows (teletext page, bitmap screen) share: their File menu and the
// way their packed RGB picture becomes a QImage to show, save and print.
#pragma once

#include <QImage>
#include <functional>
#include <string>

#include "ui/ui.h"
#include "viewers/pixel_buffer.h"

class QAction;
class QMainWindow;

namespace sectorium {

// A deep copy, so the image stays valid whatever happens to the buffer afterwards; null for an
// empty picture.
QImage PictureToImage(const viewers::PixelBuffer& picture);

// The File menu's actions, named as the windows expose them.
struct PictureFileMenu {
  QAction* save = nullptr;
  QAction* print = nullptr;
  QAction* close = nullptr;
};

// Adds File > Save File..., Print File and Close to `window`'s menu bar; Close closes it.
PictureFileMenu AddPictureFileMenu(QMainWindow& window, std::function<void()> save,
                                   std::function<void()> print);

// File > Save File...: asks for a name (the DFS name with ".bmp") and writes the picture, a
// BMP unless the user asked for a .png name; a failure keeps any old file and is told.
void SavePicture(ui::Ui& ui, const viewers::PixelBuffer& picture, const std::string& file_name);

// File > Print File.
void PrintPicture(ui::Ui& ui, const viewers::PixelBuffer& picture);

}  // namespace sectorium
