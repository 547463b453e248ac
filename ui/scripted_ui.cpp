/*
 * Answers every Ui call from queues that a test fills beforehand, and appends a Call record for
 * each call. Each method builds its record with MakeCall and takes its reply from the matching
 * queue with Take. It notes in answered whether the queue had one, and falls back to the
 * cancelling reply when not. CallsOf, MessageTexts and Unanswered only read the calls vector
 * afterwards.
 */
#include "ui/scripted_ui.h"

#include <QDialog>
#include <QImage>
#include <QTextDocument>

namespace sectorium::ui {

namespace {

// Turns an Answer into the text stored in Call::reply; an out-of-range value gives an empty text.
std::string AnswerText(Answer answer) {
  switch (answer) {
    case Answer::kOk:
      return "OK";
    case Answer::kCancel:
      return "Cancel";
    case Answer::kYes:
      return "Yes";
    case Answer::kNo:
      return "No";
  }
  return {};
}

template <typename T>
bool Take(std::deque<T>& queue, T* value) {
  // On an empty queue, value is left as it was, so the caller's preset default stands.
  if (queue.empty()) return false;
  *value = std::move(queue.front());
  queue.pop_front();
  return true;
}

Call MakeCall(CallKind kind, std::string title, std::string text = {}, std::string detail = {},
              std::string filter = {}) {
  Call call;
  call.kind = kind;
  call.title = std::move(title);
  call.text = std::move(text);
  call.detail = std::move(detail);
  call.filter = std::move(filter);
  return call;
}

}  // namespace

Answer ScriptedUi::Message(const std::string& text, const std::string& title, Buttons buttons,
                           Icon icon) {
  Call call = MakeCall(CallKind::kMessage, title, text);
  call.buttons = buttons;
  call.icon = icon;
  Answer answer = Answer::kOk;
  // A plain OK box asks nothing, so it takes no queued answer and always counts as answered.
  if (buttons != Buttons::kOk) {
    // A queued answer is returned as is, even if it is not among the box's buttons.
    call.answered = Take(answers, &answer);
    // These are the same defaults QtUi gives a box closed without a choice.
    if (!call.answered) answer = buttons == Buttons::kYesNo ? Answer::kNo : Answer::kCancel;
  }
  call.reply = AnswerText(answer);
  calls.push_back(call);
  return answer;
}

std::string ScriptedUi::OpenFileName(const FileDialog& dialog) {
  Call call = MakeCall(CallKind::kOpenFile, dialog.title, {}, dialog.initial_name, dialog.filter);
  // Open and save dialogs share file_names, so a test queues paths in the order both kinds are
  // asked. An empty queue leaves reply empty, which is the cancelled path.
  call.answered = Take(file_names, &call.reply);
  calls.push_back(call);
  return call.reply;
}

std::string ScriptedUi::SaveFileName(const FileDialog& dialog) {
  Call call = MakeCall(CallKind::kSaveFile, dialog.title, {}, dialog.initial_name, dialog.filter);
  call.answered = Take(file_names, &call.reply);
  calls.push_back(call);
  return call.reply;
}

std::string ScriptedUi::PickFolder(const FolderDialog& dialog) {
  // The prompt goes in text and the start folder in detail.
  Call call = MakeCall(CallKind::kPickFolder, dialog.title, dialog.prompt, dialog.start_folder);
  call.answered = Take(folders, &call.reply);
  calls.push_back(call);
  return call.reply;
}

int ScriptedUi::RunDialog(QDialog& dialog) {
  Call call = MakeCall(CallKind::kDialog, dialog.windowTitle().toStdString());
  DialogScript script;
  call.answered = Take(dialogs, &script);
  // The record goes first so that messages the dialog shows follow it.
  calls.push_back(call);
  // An index is kept, not a reference, because the script may append calls and reallocate the
  // vector.
  size_t index = calls.size() - 1;
  // Preset to Rejected so that a script that never accepts, or no script at all, yields Rejected.
  dialog.setResult(QDialog::Rejected);
  if (script) {
    // Shown first so the script works on a visible dialog, and so isVisible below tells whether
    // the script closed it.
    dialog.show();
    script(dialog);
  }
  // A dialog the script left open is rejected, closing it before the result is read.
  if (dialog.isVisible()) dialog.reject();
  calls[index].reply = dialog.result() == QDialog::Accepted ? "OK" : "Cancel";
  return dialog.result();
}

void ScriptedUi::PrintOnPrinter(const QTextDocument& document) {
  calls.push_back(MakeCall(CallKind::kPrint, {}, document.toPlainText().toStdString()));
}

void ScriptedUi::PrintOnPrinter(const QImage& image) {
  // An image is recorded by its size only, for example "640x480".
  calls.push_back(MakeCall(CallKind::kPrint, {},
                           std::to_string(image.width()) + "x" + std::to_string(image.height())));
}

void ScriptedUi::SetClipboardText(const std::string& text) {
  calls.push_back(MakeCall(CallKind::kClipboard, {}, text));
}

void ScriptedUi::PlaySound(const std::string& path) {
  calls.push_back(MakeCall(CallKind::kSound, {}, path));
}

std::vector<Call> ScriptedUi::CallsOf(CallKind kind) const {
  std::vector<Call> result;
  for (const Call& call : calls) {
    if (call.kind == kind) result.push_back(call);
  }
  return result;
}

std::vector<std::string> ScriptedUi::MessageTexts() const {
  std::vector<std::string> result;
  for (const Call& call : CallsOf(CallKind::kMessage)) result.push_back(call.text);
  return result;
}

int ScriptedUi::Unanswered() const {
  int count = 0;
  // Kinds without a queue (print, clipboard, sound) always count as answered.
  for (const Call& call : calls) count += call.answered ? 0 : 1;
  return count;
}

}  // namespace sectorium::ui
