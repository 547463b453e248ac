/*
 * Lays out four radio buttons for the boot option, checks the one for the starting option, and
 * reads the choice back from whichever is checked. OK and Cancel only accept or reject.
 */
#include "app/frm_boot.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace sectorium {

frmBoot::frmBoot(int option, QWidget* parent) : QDialog(parent) {
  setObjectName("frmBoot");
  setWindowTitle("Set Boot Attributes");
  optOff = new QRadioButton("Off", this);
  optOff->setObjectName("optOff");
  optLoad = new QRadioButton("Load", this);
  optLoad->setObjectName("optLoad");
  optRun = new QRadioButton("Run", this);
  optRun->setObjectName("optRun");
  optExec = new QRadioButton("Exec", this);
  optExec->setObjectName("optExec");
  QRadioButton* options[] = {optOff, optLoad, optRun, optExec};
  // The mask keeps the index within the four buttons for any int. For example, 5 (binary 101)
  // checks optLoad at index 1.
  options[option & 3]->setChecked(true);

  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  cmdOK->setDefault(true);
  cmdCancel = new QPushButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");

  auto* layout = new QVBoxLayout(this);
  for (QRadioButton* option : options) layout->addWidget(option);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  layout->addLayout(buttons);

  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int frmBoot::Option() const {
  // Tests load, run and exec in turn and falls back to 0, so Off is also the answer when no button
  // is checked.
  return optLoad->isChecked() ? 1 : optRun->isChecked() ? 2 : optExec->isChecked() ? 3 : 0;
}

}  // namespace sectorium
