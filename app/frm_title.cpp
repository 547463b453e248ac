#include "app/frm_title.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/catalogue.h"
#include "core/file_ops.h"

namespace sectorium {

frmTitle::frmTitle(Disc& disc, int drive, Notifier& notifier, QWidget* parent)
    : QDialog(parent), disc_(disc), drive_(drive), notifier_(notifier) {
  setObjectName("frmTitle");
  setWindowTitle("Set Disc Title");
  txtTitle = new QLineEdit(this);
  txtTitle->setObjectName("txtTitle");
  txtTitle->setText(QString::fromLatin1(GetTitle(disc_, drive_).c_str()));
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

  connect(cmdOK, &QPushButton::clicked, this, &frmTitle::OnOK);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmTitle::OnOK() {
  changed_ = SetTitle(disc_, drive_, txtTitle->text().toLatin1().toStdString(), notifier_);
  accept();  // closes whatever the outcome; a refused title was reported already
}

}  // namespace sectorium
