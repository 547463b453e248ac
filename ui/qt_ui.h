// The Ui of the desktop program: Qt message boxes, file dialogs, printer, clipboard and sound.
#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "ui/ui.h"

class QSoundEffect;
class QWidget;

namespace sectorium::ui {

// "Disc (*.a;*.b)|*.a;*.b|All Files (*.*)|*.*" -> "Disc (*.a *.b *.A *.B);;All Files (*)".
// Upper-case patterns are added because host file names are case-sensitive here.
QString QtFilter(const std::string& filter);

class QtUi : public Ui {
 public:
  QtUi();
  ~QtUi() override;

  // The window that dialogs are shown over.
  void SetParentWindow(QWidget* parent) { parent_ = parent; }

  Answer Message(const std::string& text, const std::string& title, Buttons buttons,
                 Icon icon) override;
  std::string OpenFileName(const FileDialog& dialog) override;
  std::string SaveFileName(const FileDialog& dialog) override;
  std::string PickFolder(const FolderDialog& dialog) override;
  int RunDialog(QDialog& dialog) override;
  void SetClipboardText(const std::string& text) override;
  void PlaySound(const std::string& path) override;

 protected:
  bool HavePrinter() override;
  void PrintOnPrinter(const QTextDocument& document) override;
  void PrintOnPrinter(const QImage& image) override;

 private:
  QPointer<QWidget> parent_;
  std::unique_ptr<QSoundEffect> sound_;
};

}  // namespace sectorium::ui
