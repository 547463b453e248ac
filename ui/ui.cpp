/*
 * Holds the printing flow shared by every Ui. PrintPage, instantiated for text documents and
 * images, prints directly when HavePrinter says so. Otherwise AskPdfPath asks through Message and
 * SaveFileName, so a script can answer it in tests. WritePdf then lays the page out with the same
 * LayOutPage a printer gets, and a failed write is reported in a message box.
 */
#include "ui/ui.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

namespace sectorium::ui {

namespace {

// The page size and resolution are the printer defaults, so a PDF looks as a print would.
template <typename Page>
bool WritePdfPage(const Page& page, const std::string& path, std::string* error) {
  const QString file_name = QString::fromUtf8(path.c_str());
  // QPrinter would fail without a word; the file is tried first so the user learns why.
  QFile file(file_name);
  // Truncate empties an existing file; the handle is closed again so that QPrinter can open the
  // file itself.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    if (error) *error = "Cannot write " + path + ": " + file.errorString().toStdString();
    return false;
  }
  file.close();
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file_name);
  LayOutPage(printer, page);
  return true;
}

}  // namespace

void LayOutPage(QPrinter& printer, const QTextDocument& document) { document.print(&printer); }

void LayOutPage(QPrinter& printer, const QImage& image) {
  QPainter painter(&printer);
  // The image is drawn at the page's top-left corner at its own pixel size.
  painter.drawImage(QPoint(0, 0), image);
}

bool WritePdf(const QTextDocument& document, const std::string& path, std::string* error) {
  return WritePdfPage(document, path, error);
}

bool WritePdf(const QImage& image, const std::string& path, std::string* error) {
  return WritePdfPage(image, path, error);
}

std::string Ui::AskPdfPath() {
  if (Message("No printer is set up on this computer.\nSave the page as a PDF file instead?",
              std::string(kAppTitle), Buttons::kYesNo, Icon::kQuestion) != Answer::kYes) {
    return {};
  }
  FileDialog dialog;
  dialog.title = "Save As PDF";
  dialog.filter = "PDF File (*.pdf)|*.pdf";
  dialog.initial_name = "Sectorium.pdf";
  std::string path = SaveFileName(dialog);
  // A name without a suffix gets one: "report" becomes "report.pdf", while "report.txt" is kept.
  if (!path.empty() && QFileInfo(QString::fromUtf8(path.c_str())).suffix().isEmpty()) {
    path += ".pdf";
  }
  return path;
}

template <typename Page>
bool Ui::PrintPage(const Page& page) {
  if (HavePrinter()) {
    PrintOnPrinter(page);
    return true;
  }
  const std::string path = AskPdfPath();
  // Declined or cancelled: returns false without any message.
  if (path.empty()) return false;
  std::string error;
  if (WritePdf(page, path, &error)) return true;
  // The error carries the path and the file system's reason from WritePdfPage.
  Message(error, std::string(kAppTitle), Buttons::kOk, Icon::kExclamation);
  return false;
}

bool Ui::PrintDocument(const QTextDocument& document) { return PrintPage(document); }

bool Ui::PrintImage(const QImage& image) { return PrintPage(image); }

}  // namespace sectorium::ui
