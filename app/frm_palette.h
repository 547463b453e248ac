// "Change Palette": picks one of the BBC Micro's eight physical colours for a logical colour
// of the screen mode window.
#pragma once

#include <QDialog>
#include <optional>

#include "viewers/pixel_buffer.h"

class QLabel;
class QPushButton;

namespace sectorium {

class frmPalette : public QDialog {
  Q_OBJECT
 public:
  explicit frmPalette(QWidget* parent = nullptr);

  // The colour of the button clicked; none when the dialog was cancelled.
  std::optional<viewers::Rgb> Colour() const { return colour_; }

  QLabel* lblSelect;
  QPushButton* cmdColour[8];  // physical colours 0-7
  QPushButton* cmdCancel;

 private:
  std::optional<viewers::Rgb> colour_;
};

// A button's face in a colour, as the palette buttons of both windows show it.
void ShowColourOnButton(QPushButton& button, viewers::Rgb colour);

}  // namespace sectorium
