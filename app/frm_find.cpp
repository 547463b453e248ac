/*
 * Builds the modal Find dialog around the shared SearchState. Opening clears find_confirmed; only
 * OK writes the box's text back and sets the flag, so a caller tells OK from Cancel by that flag,
 * not by the text.
 */
#include "app/frm_find.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sectorium {

frmFind::frmFind(viewers::SearchState& search, QWidget* parent) : QDialog(parent), search_(search) {
  setObjectName("frmFind");
  setWindowTitle("Find");
  setModal(true);
  search_.find_confirmed = false;

  lblFind = new QLabel("Find :", this);
  lblFind->setObjectName("lblFind");
  txtFind = new QLineEdit(this);
  txtFind->setObjectName("txtFind");
  // search_text is held as UTF-16, so it passes to and from QString without losing characters.
  txtFind->setText(QString::fromStdU16String(search_.search_text));
  txtFind->selectAll();
  lblFind->setBuddy(txtFind);
  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  cmdOK->setDefault(true);
  cmdCancel = new QPushButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");

  auto* row = new QHBoxLayout;
  row->addWidget(lblFind);
  row->addWidget(txtFind, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);
  // Fixed at 360 pixels wide, with the height the layout asks for.
  resize(360, sizeHint().height());

  connect(cmdOK, &QPushButton::clicked, this, [this] {
    search_.search_text = txtFind->text().toStdU16String();
    search_.find_confirmed = true;
    accept();
  });
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace sectorium
