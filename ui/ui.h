// Every question, message and dialog the program puts before the user goes through Ui, so the
// desktop shows real windows and a test answers from a script and reads back what was asked.
#pragma once

#include <string>

#include "core/disc.h"

class QDialog;
class QImage;
class QPrinter;
class QTextDocument;

namespace sectorium::ui {

enum class Buttons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class Answer { kOk, kCancel, kYes, kNo };
enum class Icon { kNone, kInformation, kExclamation, kCritical, kQuestion };

// A file-open or file-save dialog. The filter is written "Description|*.a;*.b|..." and the
// Qt implementation turns it into Qt's own form.
struct FileDialog {
  std::string title;
  std::string filter;
  std::string initial_name;
  std::string start_folder;  // empty: the user's home folder
  // An open dialog that also takes the name of a file not there yet (a new log).
  bool allow_new = false;
};

// A folder picker. The second prompt and the root are kept for callers that name them; the
// Qt picker shows the title and the prompt.
struct FolderDialog {
  std::string title;
  std::string prompt;
  std::string second_prompt;
  std::string root;
  std::string start_folder;  // empty: the user's home folder
};

class Ui {
 public:
  virtual ~Ui() = default;

  virtual Answer Message(const std::string& text, const std::string& title,
                         Buttons buttons = Buttons::kOk, Icon icon = Icon::kNone) = 0;
  // The chosen path, or empty when the user cancelled.
  virtual std::string OpenFileName(const FileDialog& dialog) = 0;
  virtual std::string SaveFileName(const FileDialog& dialog) = 0;
  virtual std::string PickFolder(const FolderDialog& dialog) = 0;
  // Shows one of the program's own dialogs modally and returns its result
  // (QDialog::Accepted or QDialog::Rejected).
  virtual int RunDialog(QDialog& dialog) = 0;
  // Prints on the default printer. With none set up, offers to save the page as a PDF file
  // laid out as the printer would get it. False when nothing was printed or saved.
  bool PrintDocument(const QTextDocument& document);
  bool PrintImage(const QImage& image);
  virtual void SetClipboardText(const std::string& text) = 0;
  // Plays a wave file without waiting; a failure is silent.
  virtual void PlaySound(const std::string& path) = 0;

 protected:
  virtual bool HavePrinter() = 0;
  virtual void PrintOnPrinter(const QTextDocument& document) = 0;
  virtual void PrintOnPrinter(const QImage& image) = 0;

 private:
  template <typename Page>
  bool PrintPage(const Page& page);
  // Asks whether to save a PDF instead and where; empty when the user declines.
  std::string AskPdfPath();
};

// One page layout for the printer and the PDF file alike.
void LayOutPage(QPrinter& printer, const QTextDocument& document);
void LayOutPage(QPrinter& printer, const QImage& image);
// Writes the page into a PDF file at `path`; false with the reason when it cannot.
bool WritePdf(const QTextDocument& document, const std::string& path, std::string* error);
bool WritePdf(const QImage& image, const std::string& path, std::string* error);

// Routes the disc core's reports to message boxes.
class UiNotifier : public Notifier {
 public:
  explicit UiNotifier(Ui& ui) : ui_(ui) {}
  using Notifier::Show;
  void Show(const std::string& text, const std::string& title) override {
    ui_.Message(text, title);
  }

 private:
  Ui& ui_;
};

}  // namespace sectorium::ui
