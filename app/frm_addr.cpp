/*
 * Builds the address dialog from two line edits and OK/Cancel buttons, and on OK runs the typed
 * texts through CheckAddressTexts before keeping them. Texts cross between std::string and QString
 * as Latin-1 in both directions, so each character stands for exactly one byte.
 */
#include "app/frm_addr.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/file_ops.h"
#include "ui/ui.h"

namespace sectorium {

frmAddr::frmAddr(ui::Ui& ui, const std::string& load_text, const std::string& exec_text,
                 QWidget* parent)
    : QDialog(parent), ui_(ui), load_text_(load_text), exec_text_(exec_text) {
  setObjectName("frmAddr");
  setWindowTitle("Set File Addresses");
  txtLoad = new QLineEdit(QString::fromLatin1(load_text.c_str()), this);
  txtLoad->setObjectName("txtLoad");
  txtExec = new QLineEdit(QString::fromLatin1(exec_text.c_str()), this);
  txtExec->setObjectName("txtExec");
  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  cmdOK->setDefault(true);
  cmdCancel = new QPushButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");

  auto* fields = new QFormLayout;
  fields->addRow("Load", txtLoad);
  fields->addRow("Exec", txtExec);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  connect(cmdOK, &QPushButton::clicked, this, &frmAddr::OnOK);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmAddr::OnOK() {
  std::string load = txtLoad->text().toLatin1().toStdString();
  std::string exec = txtExec->text().toLatin1().toStdString();
  // CheckAddressTexts yields an error text when the pair is refused. Otherwise both members are
  // replaced together, so the kept pair is never half old and half new.
  if (auto error = CheckAddressTexts(load, exec)) {
    ui_.Message(*error, "Error");
    return;  // the dialog stays open for a correction
  }
  load_text_ = load;
  exec_text_ = exec;
  accept();
}

}  // namespace sectorium
