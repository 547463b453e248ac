/*
 * Shows the main window's current file as a bitmap screen in one of five modes, with palette and
 * mode buttons under it. Every change (mode, palette colour, reset, flash tick) ends in Paint.
 * Paint asks current_ for the entry, paints it into picture_ with the mode's geometry and palette,
 * and puts the result on picScreen. In Mode 2 the timer flips second_phase_, which CurrentPalette
 * uses to choose colours. The placement is restored on construction and stored on close.
 */
#include "app/frm_mode.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "app/frm_palette.h"
#include "app/picture_file.h"
#include "viewers/code_page.h"

namespace sectorium {

namespace {

// Each phase lasts 500 ms, so a full flash cycle takes one second.
constexpr int kFlashIntervalMs = 500;
// The frame's line width. The label is made the screen size plus this on each side, so the picture
// is not clipped.
constexpr int kBorder = 2;

}  // namespace

frmMode::frmMode(Settings& settings, ui::Ui& ui, const Disc& disc, CurrentEntry current,
                 QWidget* owner)
    : QMainWindow(owner),
      ui_(ui),
      disc_(disc),
      current_(std::move(current)),
      placement_(settings, settings::kModeLeft, settings::kModeTop),
      picture_(viewers::kScreenWidth, viewers::kScreenHeight) {
  setObjectName("frmMode");
  setWindowTitle("View File");
  setAttribute(Qt::WA_DeleteOnClose);

  const PictureFileMenu file_menu = AddPictureFileMenu(
      *this, [this] { SaveFileCommand(); }, [this] { PrintFileCommand(); });
  mnuFileSave = file_menu.save;
  mnuFilePrint = file_menu.print;
  mnuFileClose = file_menu.close;

  auto* area = new QWidget(this);
  setCentralWidget(area);

  picScreen = new QLabel(area);
  picScreen->setObjectName("picScreen");
  picScreen->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  picScreen->setLineWidth(kBorder);
  picScreen->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  picScreen->setGeometry(10, 10, viewers::kScreenWidth + 2 * kBorder,
                         viewers::kScreenHeight + 2 * kBorder);

  // The y of the palette row: a 10-pixel top margin, the screen height, 4 pixels of frame and an
  // 8-pixel gap.
  const int below = 10 + viewers::kScreenHeight + 2 * kBorder + 8;
  fraPalette = new QGroupBox("Colour Palette", area);
  fraPalette->setObjectName("fraPalette");
  fraPalette->setGeometry(10, below, 380, 70);
  for (int i = 0; i < 8; ++i) {
    cmdPalette[i] = new QPushButton(fraPalette);
    cmdPalette[i]->setObjectName(QString("cmdPalette%1").arg(i));
    cmdPalette[i]->setGeometry(10 + i * 36, 25, 30, 30);
    connect(cmdPalette[i], &QPushButton::clicked, this, [this, i] { PaletteCommand(i); });
  }
  cmdReset = new QPushButton("Reset", fraPalette);
  cmdReset->setObjectName("cmdReset");
  cmdReset->setGeometry(10 + 8 * 36 + 6, 25, 70, 30);
  connect(cmdReset, &QPushButton::clicked, this, &frmMode::ResetCommand);

  QPushButton** mode_buttons[] = {&cmdMode0, &cmdMode1, &cmdMode2, &cmdMode4, &cmdMode5};
  const int modes[] = {0, 1, 2, 4, 5};
  for (int k = 0; k < 5; ++k) {
    auto* button = new QPushButton(QString("Mode %1").arg(modes[k]), area);
    button->setObjectName(QString("cmdMode%1").arg(modes[k]));
    // Two rows of up to three buttons. Example: k = 3 (Mode 4) goes to column 0 of row 1, at x =
    // 400 and y = below + 40.
    button->setGeometry(400 + (k % 3) * 92, below + 6 + (k / 3) * 34, 86, 30);
    const int mode = modes[k];
    connect(button, &QPushButton::clicked, this, [this, mode] { ModeCommand(mode); });
    *mode_buttons[k] = button;
  }

  tmrFlash = new QTimer(this);
  tmrFlash->setObjectName("tmrFlash");
  tmrFlash->setInterval(kFlashIntervalMs);
  connect(tmrFlash, &QTimer::timeout, this, &frmMode::FlashTick);

  // The height fits the palette group, a bottom margin and the menu bar.
  resize(680, below + 70 + 10 + menuBar()->sizeHint().height());
  placement_.Restore(*this);
}

frmMode::~frmMode() = default;

void frmMode::SetTag(const QString& tag) {
  bool ok = false;
  int mode = tag.toInt(&ok);
  // A tag that is not a number, or names a mode FindModeGeometry does not know, leaves mode_
  // unchanged.
  if (ok && viewers::FindModeGeometry(mode) != nullptr) mode_ = mode;
}

bool frmMode::Flashing() const { return tmrFlash->isActive(); }

void frmMode::Show_File() {
  picture_.Fill({});
  if (mode_ == 2) {
    second_phase_ = false;
    tmrFlash->start();
  } else {
    // Any other mode stops the timer, so leaving Mode 2 ends the flashing.
    tmrFlash->stop();
  }
  Paint();
}

void frmMode::ModeCommand(int mode) {
  if (viewers::FindModeGeometry(mode) == nullptr) return;
  SetTag(QString::number(mode));
  Show_File();
}

void frmMode::PaletteCommand(int button) {
  if (button < 0 || button >= 8) return;
  frmPalette dialog(this);
  ui_.RunDialog(dialog);
  // The colour is read however the dialog ended; no colour changes nothing. Colours are kept per
  // mode and per button, so each mode holds its own changes.
  std::optional<viewers::Rgb> colour = dialog.Colour();
  if (!colour) return;
  palette_table_.SetColour(mode_, button, *colour);
  ShowColourOnButton(*cmdPalette[button], *colour);
  Show_File();
}

void frmMode::ResetCommand() {
  // Only the shown mode's colours go back.
  palette_table_.Reset(mode_);
  Show_File();
}

void frmMode::FlashTick() {
  second_phase_ = !second_phase_;
  Paint();
}

void frmMode::Paint() {
  // With no entry the timer is stopped before the window closes, so no tick repaints a closing
  // window.
  std::optional<viewers::FileSource> entry = current_ ? current_() : std::nullopt;
  if (!entry) {
    tmrFlash->stop();
    close();
    return;
  }
  file_name_ = entry->name;
  setWindowTitle(QString::fromStdU16String(
      viewers::CodePageToUtf16("View Mode " + std::to_string(mode_) + " File - " + entry->name)));

  // Not checked for null: mode_ only changes through SetTag, which accepts only modes that have a
  // geometry.
  const viewers::ModeGeometry& geometry = *viewers::FindModeGeometry(mode_);
  const viewers::ModePalette palette =
      viewers::CurrentPalette(palette_table_, mode_, second_phase_);
  for (int i = 0; i < 8; ++i) {
    // Buttons past the mode's palette size lose their colour and are disabled.
    const bool used = i < geometry.palette_buttons;
    if (used) {
      ShowColourOnButton(*cmdPalette[i], palette[i]);
    } else {
      cmdPalette[i]->setStyleSheet({});
    }
    cmdPalette[i]->setEnabled(used);
  }

  // Flash ticks paint over the existing picture_ without clearing it first.
  viewers::PaintScreenFile(disc_, *entry, mode_, palette, picture_);
  picScreen->setPixmap(QPixmap::fromImage(PictureToImage(picture_)));
}

void frmMode::SaveFileCommand() { SavePicture(ui_, picture_, file_name_); }

void frmMode::PrintFileCommand() { PrintPicture(ui_, picture_); }

void frmMode::closeEvent(QCloseEvent* event) {
  tmrFlash->stop();
  placement_.Store(*this);
  event->accept();
}

}  // namespace sectorium
