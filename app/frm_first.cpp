/*
 * Shows seven instruction lines, a progress bar and Go/Cancel, and drives serial::SendBootstrap
 * from Go. SendBootstrap reports through the BootstrapUi callbacks ShowProgress and ShowMessage,
 * and it runs inside GoCommand while events keep being handled. sending_ marks that span, so
 * Cancel, Escape and the close button set abort_transfer instead of closing the window.
 */
#include "app/frm_first.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sectorium {

namespace {
constexpr const char* kInstructions[] = {
    "1. Make sure the serial cable is well connected",
    "2. Type at the BBC :",
    "<BREAK>",
    "*BASIC",
    "*FX 7,4",
    "*FX 8,4",
    "*FX 2,1",
};
}  // namespace

frmFirst::frmFirst(serial::SerialLink& link, std::string program, ui::Ui& ui, QWidget* owner)
    : QDialog(owner), link_(link), program_(std::move(program)), ui_(ui) {
  setObjectName("frmFirst");
  setWindowTitle("Send Basic Program");
  auto* layout = new QVBoxLayout(this);
  // The count must match kInstructions and lblInstructions, which both hold seven entries.
  for (int i = 0; i < 7; ++i) {
    lblInstructions[i] = new QLabel(kInstructions[i], this);
    lblInstructions[i]->setObjectName(QString("lblInstructions%1").arg(i + 1));
    // The keys to type stand out from the sentences about them.
    if (i >= 2) {
      lblInstructions[i]->setIndent(24);
      QFont bold = lblInstructions[i]->font();
      bold.setBold(true);
      lblInstructions[i]->setFont(bold);
    }
    layout->addWidget(lblInstructions[i]);
  }
  pb = new QProgressBar(this);
  pb->setObjectName("pb");
  pb->setRange(0, 100);
  pb->setValue(0);
  layout->addWidget(pb);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cmdGo = new QPushButton("Go", this);
  cmdGo->setObjectName("cmdGo");
  cmdGo->setDefault(true);
  cmdCancel = new QPushButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");
  buttons->addWidget(cmdGo);
  buttons->addWidget(cmdCancel);
  layout->addLayout(buttons);

  connect(cmdGo, &QPushButton::clicked, this, &frmFirst::GoCommand);
  connect(cmdCancel, &QPushButton::clicked, this, &frmFirst::CancelCommand);
}

frmFirst::~frmFirst() = default;

void frmFirst::GoCommand() {
  // Events keep running during a sending, so a second Go would otherwise start a nested one.
  if (sending_) return;
  sending_ = true;
  cmdGo->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // result_ keeps the outcome for LastResult, and the window is accepted whatever that outcome is,
  // a cancelled sending included.
  result_ = serial::SendBootstrap(link_, program_, *this);
  QApplication::restoreOverrideCursor();
  sending_ = false;
  accept();
}

void frmFirst::CancelCommand() {
  // During a sending only the flag is set; the window stays open until GoCommand returns and
  // accepts it.
  if (sending_) {
    link_.state().abort_transfer = true;
    return;
  }
  QDialog::reject();
}

// Escape and the window's close button count as Cancel, so a sending always ends in its
// closing lines and with the port put back.
void frmFirst::reject() { CancelCommand(); }

void frmFirst::ShowProgress(int percent) { pb->setValue(percent); }

void frmFirst::ShowMessage(const std::string& text, const std::string& title) {
  ui_.Message(text, title, ui::Buttons::kOk, ui::Icon::kExclamation);
}

}  // namespace sectorium
