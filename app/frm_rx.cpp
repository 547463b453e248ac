/*
 * Builds the transfer progress window and ties its closing to the caller's abort flag, which the
 * window holds by reference. The constructor clears the flag, and Abort or any close not preceded
 * by Finish sets it. The window's position is stored on every close and restored when the window
 * is built. The line starts at "Track 0 of 159" and the bar runs from 0 to 100, for the owner to
 * update.
 */
#include "app/frm_rx.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sectorium {

frmRX::frmRX(Settings& settings, bool& abort_transfer, QWidget* owner)
    : QWidget(owner, Qt::Window),
      abort_transfer_(abort_transfer),
      placement_(settings, settings::kRXLeft, settings::kRXTop) {
  setObjectName("frmRX");
  setWindowTitle("Receive Disc Image");
  abort_transfer_ = false;

  lblTtl = new QLabel("Receive In Progress", this);
  lblTtl->setObjectName("lblTtl");
  QFont heading = lblTtl->font();
  heading.setBold(true);
  lblTtl->setFont(heading);
  lblRX = new QLabel("Receiving Track 0 of 159", this);
  lblRX->setObjectName("lblRX");
  pb = new QProgressBar(this);
  pb->setObjectName("pb");
  pb->setRange(0, 100);
  pb->setValue(0);
  cmdAbort = new QPushButton("Abort", this);
  cmdAbort->setObjectName("cmdAbort");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblTtl);
  layout->addWidget(lblRX);
  layout->addWidget(pb);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdAbort);
  layout->addLayout(buttons);
  // 360 pixels wide, and only as tall as the layout asks.
  resize(360, sizeHint().height());

  placement_.Restore(*this);

  connect(cmdAbort, &QPushButton::clicked, this, [this] {
    abort_transfer_ = true;
    close();
  });
}

frmRX::~frmRX() = default;

void frmRX::Finish() {
  // Set before close() so that closeEvent leaves the abort flag untouched.
  finishing_ = true;
  close();
}

void frmRX::closeEvent(QCloseEvent* event) {
  // Abort has already set the flag, so only the title-bar close and other closes without Finish
  // reach this line with new effect.
  if (!finishing_) abort_transfer_ = true;
  placement_.Store(*this);
  QWidget::closeEvent(event);
}

}  // namespace sectorium
