/*
 * Turns a viewer's packed RGB buffer into a detached QImage, builds the File menu of the picture
 * windows, and carries out its Save and Print commands. SavePicture asks the Ui for a path and
 * passes the buffer to viewers::WriteImage, reporting any error through ShowFailure. PrintPicture
 * converts the buffer with PictureToImage and hands the image to the Ui.
 */
#include "app/picture_file.h"

#include <QMainWindow>
#include <QMenuBar>
#include <utility>

#include "app/show_failure.h"
#include "core/host_files.h"
#include "viewers/image_writer.h"

namespace sectorium {

QImage PictureToImage(const viewers::PixelBuffer& picture) {
  // A zero or negative size gives a null QImage instead of wrapping an empty buffer.
  if (picture.width <= 0 || picture.height <= 0) return {};
  // The buffer's rows are packed RGB, which QImage takes as it is; copy() detaches it.
  return QImage(picture.rgb.data(), picture.width, picture.height, picture.width * 3,
                QImage::Format_RGB888)
      .copy();
}

PictureFileMenu AddPictureFileMenu(QMainWindow& window, std::function<void()> save,
                                   std::function<void()> print) {
  QMenu* menu = window.menuBar()->addMenu("&File");
  menu->setObjectName("mnuFile");
  PictureFileMenu actions;
  actions.save = menu->addAction("&Save File...", &window, std::move(save));
  actions.save->setObjectName("mnuFileSave");
  actions.print = menu->addAction("&Print File", &window, std::move(print));
  actions.print->setObjectName("mnuFilePrint");
  // Close goes straight to the window's close slot. Save and Print run the moved-in callbacks,
  // with the window as context object, so they stop firing once it is destroyed.
  actions.close = menu->addAction("&Close", &window, &QWidget::close);
  actions.close->setObjectName("mnuFileClose");
  return actions;
}

void SavePicture(ui::Ui& ui, const viewers::PixelBuffer& picture, const std::string& file_name) {
  ui::FileDialog dialog;
  dialog.title = "Save File As";
  dialog.filter = "Save File (*.BMP)|*.bmp|All Files (*.*)|*.*";
  // A DFS name may hold "/", which the dialog would take for a folder.
  dialog.initial_name = MapHostName(file_name) + ".bmp";
  const std::string path = ui.SaveFileName(dialog);
  // An empty path ends the command without writing anything or showing a message.
  if (path.empty()) return;
  std::string error;
  if (viewers::WriteImage(picture, path, &error)) return;
  ShowFailure(ui, "Cannot save " + path, error);
}

void PrintPicture(ui::Ui& ui, const viewers::PixelBuffer& picture) {
  ui.PrintImage(PictureToImage(picture));
}

}  // namespace sectorium
