// The Ui of the tests: answers come from queues filled beforehand, and every call is recorded
// in order so a test can check what the user would have been asked and told.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/ui.h"

namespace sectorium::ui {

enum class CallKind {
  kMessage,
  kOpenFile,
  kSaveFile,
  kPickFolder,
  kDialog,
  kPrint,
  kClipboard,
  kSound,
};

struct Call {
  CallKind kind = CallKind::kMessage;
  std::string title;   // message or dialog title
  std::string text;    // message text, folder prompt, printed or copied text, sound path
  std::string detail;  // file dialogs: the initial name; folder pickers: the start folder
  std::string filter;  // file dialogs
  Buttons buttons = Buttons::kOk;
  Icon icon = Icon::kNone;
  std::string reply;     // what the script answered: a path, or "Yes", "No", "OK", "Cancel"
  bool answered = true;  // false when the queue was empty and the default reply was used
};

class ScriptedUi : public Ui {
 public:
  using DialogScript = std::function<void(QDialog&)>;

  // Answers to questions (OK/Cancel, Yes/No). Unanswered: Cancel or No.
  std::deque<Answer> answers;
  // Paths for open and save dialogs and folder pickers, in the order they are asked; an empty
  // text cancels. Unanswered: cancel.
  std::deque<std::string> file_names;
  std::deque<std::string> folders;
  // Each runs against one modal dialog, which is shown first; the dialog's result is returned.
  // Unanswered: the dialog is rejected.
  std::deque<DialogScript> dialogs;
  // Without one, printing takes the PDF road: a question, a save dialog, a real file.
  bool printer_available = true;

  std::vector<Call> calls;

  Answer Message(const std::string& text, const std::string& title, Buttons buttons,
                 Icon icon) override;
  std::string OpenFileName(const FileDialog& dialog) override;
  std::string SaveFileName(const FileDialog& dialog) override;
  std::string PickFolder(const FolderDialog& dialog) override;
  int RunDialog(QDialog& dialog) override;
  void SetClipboardText(const std::string& text) override;
  void PlaySound(const std::string& path) override;

  // The calls of one kind, in order.
  std::vector<Call> CallsOf(CallKind kind) const;
  // Texts of the message boxes, in order.
  std::vector<std::string> MessageTexts() const;
  // Calls made with nothing queued for them.
  int Unanswered() const;

 protected:
  bool HavePrinter() override { return printer_available; }
  void PrintOnPrinter(const QTextDocument& document) override;
  void PrintOnPrinter(const QImage& image) override;
};

}  // namespace sectorium::ui
