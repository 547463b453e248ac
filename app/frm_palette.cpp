/*
 * Builds the modal colour picker: eight fixed-size buttons, each painted with the physical colour
 * of its index and laid out in two rows of four, plus Cancel. Clicking a colour stores it and
 * accepts the dialog, and Cancel clears the stored colour and rejects it, so the caller reads
 * Colour() once the dialog has closed.
 */
#include "app/frm_palette.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sectorium {

void ShowColourOnButton(QPushButton& button, viewers::Rgb colour) {
  // With a border of its own the style paints the colour flat instead of shading it.
  button.setStyleSheet(
      QString("QPushButton { background-color: rgb(%1, %2, %3); border: 1px solid gray; }")
          .arg(colour.r)
          .arg(colour.g)
          .arg(colour.b));
}

frmPalette::frmPalette(QWidget* parent) : QDialog(parent) {
  setObjectName("frmPalette");
  setWindowTitle("Change Palette");
  setModal(true);

  lblSelect = new QLabel("Select New Colour", this);
  lblSelect->setObjectName("lblSelect");
  auto* colours = new QGridLayout;
  for (int i = 0; i < 8; ++i) {
    cmdColour[i] = new QPushButton(this);
    cmdColour[i]->setObjectName(QString("cmdColour%1").arg(i));
    cmdColour[i]->setFixedSize(40, 30);
    ShowColourOnButton(*cmdColour[i], viewers::PhysicalColour(i));
    // Row is i / 4 and column is i % 4, so buttons 0-3 fill the top row and 4-7 the second; button
    // 6, for example, goes to row 1, column 2.
    colours->addWidget(cmdColour[i], i / 4, i % 4);
    // Capturing i by value gives each button its own index.
    connect(cmdColour[i], &QPushButton::clicked, this, [this, i] {
      colour_ = viewers::PhysicalColour(i);
      accept();
    });
  }
  cmdCancel = new QPushButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");
  connect(cmdCancel, &QPushButton::clicked, this, [this] {
    // Clearing it makes Colour() report none after Cancel, even when an earlier run of the same
    // dialog had stored a colour.
    colour_.reset();
    reject();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblSelect);
  layout->addLayout(colours);
  layout->addWidget(cmdCancel, 0, Qt::AlignRight);
}

}  // namespace sectorium
