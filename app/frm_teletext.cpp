#include "app/frm_teletext.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QTimer>

#include "app/picture_file.h"

namespace sectorium {

namespace {

constexpr int kMargin = 10;
constexpr int kBorder = 2;  // the picture's sunken frame, each side
constexpr int kFlashMilliseconds = 500;
// The window's layout in twips, as made for a 96-dpi screen: 520 pixels wide, and 110 pixels
// taller than the page's rows.
constexpr int kWindowWidthTwips = 520 * 15;
constexpr int kWindowHeightTwips = 610 * 15;
constexpr int kExtraHeightTwips = 110 * 15;

}  // namespace

frmTeletext::frmTeletext(Settings& settings, ui::Ui& ui, const Disc& disc,
                         const viewers::FileSource& file, const std::string& font_path,
                         QWidget* owner)
    : QMainWindow(owner),
      ui_(ui),
      disc_(disc),
      file_(file),
      font_path_(font_path),
      placement_(settings, settings::kTeletextLeft, settings::kTeletextTop) {
  setObjectName("frmTeletext");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::Window);
  // Modal, so the disc and the selection cannot change under the page.
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle(QString::fromStdString("View Teletext File - " + file_.name));

  const PictureFileMenu file_menu = AddPictureFileMenu(
      *this, [this] { SaveFileCommand(); }, [this] { PrintFileCommand(); });
  mnuFileSave = file_menu.save;
  mnuFilePrint = file_menu.print;
  mnuFileClose = file_menu.close;

  auto* area = new QWidget(this);
  setCentralWidget(area);
  picPage = new QLabel(area);
  picPage->setObjectName("picPage");
  picPage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  picPage->setLineWidth(kBorder);
  picPage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  picPage->move(kMargin, kMargin);
  picPage->setFixedSize(viewers::kTeletextWidth + 2 * kBorder, 600);
  // The size a page-less window opens at, before the page is known.
  const double dpi = ScreenDpi();
  resize(TwipsToPixels(kWindowWidthTwips, dpi), TwipsToPixels(kWindowHeightTwips, dpi));

  tmrFlash = new QTimer(this);
  tmrFlash->setObjectName("tmrFlash");
  tmrFlash->setInterval(kFlashMilliseconds);
  connect(tmrFlash, &QTimer::timeout, this, &frmTeletext::FlashTick);

  placement_.Restore(*this);
}

frmTeletext::~frmTeletext() = default;

bool frmTeletext::Open() {
  std::string error;
  if (!viewers::LoadTeletextGlyphs(font_path_, &glyphs_, &error)) {
    ui_.Message(std::string("Cannot open Teletext font file ") + viewers::kTeletextFontFile,
                "WindowTitle", ui::Buttons::kOkCancel, ui::Icon::kCritical);
    // Only this window ends; the disc and the rest of the program carry on.
    close();
    deleteLater();
    return false;
  }
  opened_ = true;
  flash_shown_ = false;
  Render();
  const int page_height = picture_.height;
  picPage->setFixedSize(viewers::kTeletextWidth + 2 * kBorder, page_height + 2 * kBorder);
  // The twips scaled to the screen as the main window's are, and never smaller than the page
  // with its margins and the menu bar, whatever the screen's resolution and font.
  const double dpi = ScreenDpi();
  const double font_scale = FontScale(font());
  const int rows_twips = PixelsToTwips(page_height, 96) + kExtraHeightTwips;
  resize(LayoutPixels(kWindowWidthTwips, 2 * kMargin + picPage->width(), dpi, font_scale),
         LayoutPixels(rows_twips, menuBar()->sizeHint().height() + 2 * kMargin + picPage->height(),
                      dpi, font_scale));
  tmrFlash->start();
  return true;
}

void frmTeletext::Render() {
  viewers::RenderTeletext(disc_, file_, glyphs_, flash_shown_, &picture_);
  picPage->setPixmap(QPixmap::fromImage(PictureToImage(picture_)));
}

void frmTeletext::FlashTick() {
  flash_shown_ = !flash_shown_;
  Render();
}

void frmTeletext::SaveFileCommand() { SavePicture(ui_, picture_, file_.name); }

void frmTeletext::PrintFileCommand() { PrintPicture(ui_, picture_); }

frmTeletext* ViewTeletext(Settings& settings, ui::Ui& ui, const Disc& disc,
                          const std::optional<viewers::FileSource>& file, QWidget* owner,
                          const std::string& font_path) {
  if (!file) return nullptr;
  auto* window = new frmTeletext(settings, ui, disc, *file, font_path, owner);
  if (!window->Open()) return nullptr;
  window->show();
  return window;
}

void frmTeletext::closeEvent(QCloseEvent* event) {
  tmrFlash->stop();
  if (opened_) placement_.Store(*this);
  event->accept();
}

}  // namespace sectorium
