// frmMode: a file shown as a BBC Micro bitmap screen (Modes 0, 1, 2, 4 and 5). Each painting
// takes whichever entry is current in the main window at that moment; the window closes itself
// when there is none. Its palette changes live as long as the window.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "app/settings.h"
#include "core/disc.h"
#include "ui/ui.h"
#include "viewers/file_bytes.h"
#include "viewers/pixel_buffer.h"
#include "viewers/screen_mode.h"

class QAction;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

namespace sectorium {

class frmMode : public QMainWindow {
  Q_OBJECT
 public:
  // The main window's current entry with its drive, or none.
  using CurrentEntry = std::function<std::optional<viewers::FileSource>()>;

  frmMode(Settings& settings, ui::Ui& ui, const Disc& disc, CurrentEntry current,
          QWidget* owner = nullptr);
  ~frmMode() override;

  // The mode shown, "0", "1", "2", "4" or "5".
  void SetTag(const QString& tag);
  QString Tag() const { return QString::number(mode_); }

  // Clears the picture, starts the flash timer in Mode 2 (from the first phase) or stops it,
  // and paints.
  void Show_File();

  // The window's controls.
  void ModeCommand(int mode);
  void PaletteCommand(int button);
  void ResetCommand();
  void SaveFileCommand();
  void PrintFileCommand();
  // One tick of the flash timer: the other phase, painted over the picture as it is.
  void FlashTick();

  const viewers::PixelBuffer& Picture() const { return picture_; }
  const viewers::PaletteTable& PaletteTable() const { return palette_table_; }
  bool SecondFlashPhase() const { return second_phase_; }
  bool Flashing() const;
  const std::string& FileName() const { return file_name_; }

  QLabel* picScreen;
  QGroupBox* fraPalette;
  QPushButton* cmdPalette[8];
  QPushButton* cmdReset;
  QPushButton* cmdMode0;
  QPushButton* cmdMode1;
  QPushButton* cmdMode2;
  QPushButton* cmdMode4;
  QPushButton* cmdMode5;
  QTimer* tmrFlash;
  QAction* mnuFileSave;
  QAction* mnuFilePrint;
  QAction* mnuFileClose;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Paint();

  ui::Ui& ui_;
  const Disc& disc_;
  CurrentEntry current_;
  WindowPlacement placement_;

  int mode_ = 0;
  viewers::PaletteTable palette_table_;
  bool second_phase_ = false;
  std::string file_name_;
  viewers::PixelBuffer picture_;
};

}  // namespace sectorium
