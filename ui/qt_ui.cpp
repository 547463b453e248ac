/*
 * Puts the Ui interface on real Qt windows. Every std::string crosses into Qt through FromUtf8 and
 * comes back through toStdString. Dialogs are parented to parent_ when one is set, and the
 * pipe-separated filters of FileDialog are rewritten by QtFilter. Printing goes to the default
 * printer through LayOutPage, the same layout the PDF path uses. Sounds share one QSoundEffect
 * that is made on first use.
 */
#include "ui/qt_ui.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSoundEffect>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>

namespace sectorium::ui {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// An empty folder means the home folder, as FileDialog and FolderDialog promise.
QString StartFolder(const std::string& folder) {
  return folder.empty() ? QDir::homePath() : FromUtf8(folder);
}

// The folder and name a file dialog opens on: a bare name is put in the start folder.
QString StartPath(const FileDialog& dialog) {
  QString name = FromUtf8(dialog.initial_name);
  QString folder = StartFolder(dialog.start_folder);
  if (name.isEmpty()) return folder;
  // An absolute initial name overrides the start folder. A relative one such as "log.txt" with no
  // start folder ends up as "log.txt" under the home path.
  if (QFileInfo(name).isAbsolute()) return name;
  return QDir(folder).filePath(name);
}

}  // namespace

// Entries come in description and pattern pairs, so a trailing description without its pattern
// part is dropped. For "Text|*.txt" the result is "Text (*.txt *.TXT)".
QString QtFilter(const std::string& filter) {
  QStringList parts = FromUtf8(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    int paren = description.lastIndexOf('(');
    // A parenthesised pattern list already in the description is cut off and rebuilt below; a "("
    // at position 0 is left in place.
    if (paren > 0) description = description.left(paren).trimmed();
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      patterns << (pattern == "*.*" ? QString("*") : pattern);
    }
    QStringList upper;
    for (const QString& pattern : patterns) {
      // Only patterns that change when upper-cased are added, so "*" is not listed twice.
      if (pattern.toUpper() != pattern) upper << pattern.toUpper();
    }
    filters << description + " (" + (patterns + upper).join(' ') + ")";
  }
  return filters.join(";;");
}

QtUi::QtUi() = default;
QtUi::~QtUi() = default;

Answer QtUi::Message(const std::string& text, const std::string& title, Buttons buttons,
                     Icon icon) {
  QMessageBox::Icon box_icon = QMessageBox::NoIcon;
  switch (icon) {
    case Icon::kNone:
      break;
    case Icon::kInformation:
      box_icon = QMessageBox::Information;
      break;
    case Icon::kExclamation:
      box_icon = QMessageBox::Warning;
      break;
    case Icon::kCritical:
      box_icon = QMessageBox::Critical;
      break;
    case Icon::kQuestion:
      box_icon = QMessageBox::Question;
      break;
  }
  // kOk, and any value not tested below, shows a single OK button.
  QMessageBox::StandardButtons standard = QMessageBox::Ok;
  if (buttons == Buttons::kOkCancel) standard = QMessageBox::Ok | QMessageBox::Cancel;
  if (buttons == Buttons::kYesNo) standard = QMessageBox::Yes | QMessageBox::No;
  if (buttons == Buttons::kYesNoCancel) {
    standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  QMessageBox box(box_icon, FromUtf8(title), FromUtf8(text), standard, parent_);
  // exec returns the standard button that was clicked; any other value falls through to the
  // fallback below.
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::kYes;
    case QMessageBox::No:
      return Answer::kNo;
    case QMessageBox::Cancel:
      return Answer::kCancel;
    case QMessageBox::Ok:
      return Answer::kOk;
    default:
      break;
  }
  // Closed with Escape or the window's close control.
  if (buttons == Buttons::kYesNo) return Answer::kNo;
  // ScriptedUi uses the same No-or-Cancel defaults when its answer queue is empty, so tests see
  // what a dismissed box gives.
  if (buttons == Buttons::kOkCancel || buttons == Buttons::kYesNoCancel) return Answer::kCancel;
  return Answer::kOk;
}

std::string QtUi::OpenFileName(const FileDialog& dialog) {
  // The static open dialog only accepts files that exist. With allow_new, a dialog object set to
  // AnyFile is needed so that a new name can be typed.
  if (!dialog.allow_new) {
    return QFileDialog::getOpenFileName(parent_, FromUtf8(dialog.title), StartPath(dialog),
                                        QtFilter(dialog.filter))
        .toStdString();
  }
  QFileDialog chooser(parent_, FromUtf8(dialog.title), StartPath(dialog), QtFilter(dialog.filter));
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  chooser.setFileMode(QFileDialog::AnyFile);
  // Cancelling gives the empty path that the Ui contract uses for "cancelled".
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return "";
  return chooser.selectedFiles().first().toStdString();
}

std::string QtUi::SaveFileName(const FileDialog& dialog) {
  // The static save dialog returns an empty string on cancel, which passes through as an empty
  // path.
  return QFileDialog::getSaveFileName(parent_, FromUtf8(dialog.title), StartPath(dialog),
                                      QtFilter(dialog.filter))
      .toStdString();
}

std::string QtUi::PickFolder(const FolderDialog& dialog) {
  QFileDialog picker(parent_, FromUtf8(dialog.title), StartFolder(dialog.start_folder));
  picker.setFileMode(QFileDialog::Directory);
  picker.setOption(QFileDialog::ShowDirsOnly);
  picker.setOption(QFileDialog::DontUseNativeDialog);  // the prompt needs Qt's own dialog
  // The prompt replaces the "Look in" label.
  picker.setLabelText(QFileDialog::LookIn, FromUtf8(dialog.prompt));
  if (picker.exec() != QDialog::Accepted || picker.selectedFiles().isEmpty()) return {};
  return picker.selectedFiles().first().toStdString();
}

int QtUi::RunDialog(QDialog& dialog) { return dialog.exec(); }

// A default-printer QPrinterInfo is null when no printer is configured, which sends Ui::PrintPage
// down the PDF road.
bool QtUi::HavePrinter() { return !QPrinterInfo::defaultPrinter().isNull(); }

void QtUi::PrintOnPrinter(const QTextDocument& document) {
  // The page is laid out by LayOutPage, the same function WritePdf uses, so print and PDF match.
  QPrinter printer(QPrinterInfo::defaultPrinter());
  LayOutPage(printer, document);
}

void QtUi::PrintOnPrinter(const QImage& image) {
  QPrinter printer(QPrinterInfo::defaultPrinter());
  LayOutPage(printer, image);
}

void QtUi::SetClipboardText(const std::string& text) {
  QApplication::clipboard()->setText(FromUtf8(text));
}

void QtUi::PlaySound(const std::string& path) {
  // A missing file returns quietly, keeping the header's promise that a failure is silent.
  if (!QFileInfo::exists(FromUtf8(path))) return;
  // One effect is made on first use and kept, so each later call points the same object at the new
  // file.
  if (!sound_) sound_ = std::make_unique<QSoundEffect>();
  sound_->setSource(QUrl::fromLocalFile(FromUtf8(path)));
  sound_->play();
}

}  // namespace sectorium::ui
