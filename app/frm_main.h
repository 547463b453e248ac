// frmMain: the program's working window, and the place where its parts are made and wired:
// the open image (ImageDocument), the menus and toolbar, the two drive lists, and the command
// objects that act on them. It keeps only the window's own concerns: its caption, its place on
// the screen, starting up and closing.
#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>

#include "app/app_services.h"
#include "app/settings.h"
#include "core/disc.h"
#include "ui/ui.h"
#include "viewers/text_window.h"

namespace sectorium {

class DriveCommands;
class DriveLists;
class HelpDesk;
class ImageCommands;
class ImageDocument;
class MainActions;
class SerialCommands;
class ViewCommands;

class frmMain : public QMainWindow {
  Q_OBJECT
 public:
  frmMain(Settings& settings, ui::Ui& ui);
  ~frmMain() override;

  // The main window's load: position and options from the settings, a blank double-sided
  // disc, the temporary area emptied, and the image named by `command_line` (quotes around it
  // removed) opened when it exists.
  void Load(const QString& command_line);

  // The parts.
  const AppServices& services() const { return services_; }
  ImageDocument& document() { return *document_; }
  MainActions& actions() { return *actions_; }
  DriveLists& lists() { return *lists_; }
  ImageCommands& images() { return *images_; }
  DriveCommands& drives() { return *drives_; }
  ViewCommands& views() { return *views_; }
  SerialCommands& serial() { return *serial_; }

  // Help > Contents: the user's guide from its top. Help > Search For Help On...: the same
  // with its search box.
  void HelpCommand();
  void SearchHelpCommand();
  HelpDesk& help() { return *help_; }
  void AboutCommand();
  void ExitCommand();

 signals:
  // The window is closing for good.
  void ShuttingDown();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The caption: the image's name, with "*" while it holds unsaved changes.
  void RenewCaption();

  Settings& settings_;
  ui::Ui& ui_;
  std::unique_ptr<Notifier> notifier_;
  // SearchText/FindConfirmed, shared by every text window.
  viewers::SearchState search_;
  AppServices services_;
  WindowPlacement placement_;

  ImageDocument* document_;  // the parts are children of the window
  MainActions* actions_;
  DriveLists* lists_;
  ImageCommands* images_;
  DriveCommands* drives_;
  ViewCommands* views_;
  SerialCommands* serial_;
  HelpDesk* help_;
};

}  // namespace sectorium
