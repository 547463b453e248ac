/*
 * Builds the disc title dialog: a line edit preset to the current title with the caret at its end,
 * and OK and Cancel buttons. The caller reads Title() after OK; both directions use Latin-1, so
 * each byte of the title is one character in the edit.
 */
#include "app/frm_title.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sectorium {

frmTitle::frmTitle(const std::string& title, QWidget* parent) : QDialog(parent) {
  setObjectName("frmTitle");
  setWindowTitle("Set Disc Title");
  txtTitle = new QLineEdit(this);
  txtTitle->setObjectName("txtTitle");
  // fromLatin1 maps each byte to one character, so every byte value of the old title can be shown.
  txtTitle->setText(QString::fromLatin1(title.c_str()));
  txtTitle->setCursorPosition(txtTitle->text().size());
  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  cmdOK->setDefault(true);
  cmdCancel = new QPushButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(txtTitle);
  layout->addLayout(buttons);

  // OK closes whatever the title; one the disc refuses is reported when it is applied.
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Characters typed outside Latin-1 become '?' in the returned bytes.
std::string frmTitle::Title() const { return txtTitle->text().toLatin1().toStdString(); }

}  // namespace sectorium
