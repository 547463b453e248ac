// frmTeletext: a file shown as a Mode 7 teletext page. The page is painted by the renderer
// into a pixel buffer, which the window shows, saves as a bitmap file and prints; a timer
// repaints it every 500 ms in the other flash phase.
#pragma once

#include <QMainWindow>
#include <optional>
#include <string>

#include "app/settings.h"
#include "core/disc.h"
#include "ui/ui.h"
#include "viewers/data_files.h"
#include "viewers/file_bytes.h"
#include "viewers/pixel_buffer.h"
#include "viewers/teletext.h"

class QAction;
class QLabel;
class QTimer;

namespace sectorium {

class frmTeletext : public QMainWindow {
  Q_OBJECT
 public:
  // `disc` must outlive the window; the page is read from it afresh at every repaint.
  // `font_path` is where teletext.fnt is looked for.
  frmTeletext(Settings& settings, ui::Ui& ui, const Disc& disc, const viewers::FileSource& file,
              const std::string& font_path, QWidget* owner = nullptr);
  ~frmTeletext() override;

  // Loads the font, renders the page in the hidden flash phase, sizes the window to the page
  // and starts the flash timer. When the font cannot be read it says so and closes this
  // window, which deletes itself, and returns false.
  bool Open();

  // One tick of the flash timer: the other phase, the whole page painted again.
  void FlashTick();

  // Menu commands.
  void SaveFileCommand();
  void PrintFileCommand();

  const viewers::PixelBuffer& Picture() const { return picture_; }
  bool FlashShown() const { return flash_shown_; }

  QLabel* picPage;
  QTimer* tmrFlash;
  QAction* mnuFileSave;
  QAction* mnuFilePrint;
  QAction* mnuFileClose;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Render();

  ui::Ui& ui_;
  const Disc& disc_;
  viewers::FileSource file_;
  std::string font_path_;
  WindowPlacement placement_;
  viewers::TeletextGlyphs glyphs_;
  viewers::PixelBuffer picture_;
  bool flash_shown_ = false;
  bool opened_ = false;
};

// View As Teletext: opens a window on `file` and shows it; without a file it does nothing.
// Returns the window, or null when there is none (no file, or no font).
frmTeletext* ViewTeletext(
    Settings& settings, ui::Ui& ui, const Disc& disc,
    const std::optional<viewers::FileSource>& file, QWidget* owner,
    const std::string& font_path = viewers::DataFilePath(viewers::kTeletextFontFile));

}  // namespace sectorium
