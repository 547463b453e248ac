/*
 * Connects the main window's view menu actions to new viewer windows on the open image. Each
 * command reads the current entry and drive from DriveLists when it runs. It then creates a window
 * parented to the main window, tags it with the view kind or mode, shows it, and asks it to
 * display. As the main window's child, this object's lifetime follows that window. Its attributes_
 * are passed to every frmView it makes.
 */
#include "app/view_commands.h"

#include <QAction>
#include <QString>
#include <QWidget>

#include "app/drive_lists.h"
#include "app/frm_mode.h"
#include "app/frm_teletext.h"
#include "app/frm_view.h"
#include "app/image_document.h"
#include "app/main_actions.h"
#include "viewers/render_kind.h"

namespace sectorium {

ViewCommands::ViewCommands(const AppServices& services, const ImageDocument& document,
                           MainActions& actions, DriveLists& lists, QWidget& window)
    : QObject(&window), services_(services), document_(document), lists_(lists), window_(window) {
  // Pairs each action with its view kind; the loop below gives each one a handler that captures
  // its kind.
  const std::pair<QAction*, std::string_view> kinds[] = {
      {actions.mnuDiscCat, viewers::kViewCat},
      {actions.mnuDiscEx, viewers::kViewEx},
      {actions.mnuDiscMap, viewers::kViewMap},
      {actions.mnuFileViewText, viewers::kViewText},
      {actions.mnuFileViewBasic, viewers::kViewBasic},
      {actions.mnuFileDisassemble, viewers::kViewDisassembly},
      {actions.mnuFileViewHex, viewers::kViewHex},
      {actions.mnuFileViewWordwise, viewers::kViewWordwise},
  };
  for (auto [action, kind] : kinds) {
    connect(action, &QAction::triggered, this, [this, kind] { ViewCommand(kind); });
  }
  connect(actions.mnuFileViewTeletext, &QAction::triggered, this, &ViewCommands::TeletextCommand);
  // Each mode action gets a handler that captures its own mode number.
  for (auto [mode, action] : actions.mnuFileViewModes) {
    connect(action, &QAction::triggered, this, [this, mode] { ModeCommand(mode); });
  }
}

std::optional<viewers::FileSource> ViewCommands::CurrentFile() const {
  // No current item means no file; otherwise the row and the current drive build the source.
  if (lists_.CurrentItem() == nullptr) return std::nullopt;
  return viewers::FileSourceFromRow(DriveLists::RowOf(*lists_.CurrentItem()),
                                    lists_.CurrentDrive());
}

void ViewCommands::ViewCommand(std::string_view kind) {
  const std::optional<viewers::FileSource> file = CurrentFile();
  // Kinds that IsFileKind rejects, such as the drive views, open even with no current entry and
  // get an empty file.
  if (viewers::IsFileKind(kind) && !file) return;
  // The window deletes itself once closed; the main window keeps no pointer to it.
  auto* view =
      new frmView(services_.settings, services_.ui, services_.search, attributes_, &window_);
  // Converted from data and size, since a string_view need not end in a null.
  view->SetTag(QString::fromLatin1(kind.data(), static_cast<qsizetype>(kind.size())));
  view->show();
  view->Show_File(document_.disc(), lists_.CurrentDrive(), file);
}

void ViewCommands::TeletextCommand() {
  const std::optional<viewers::FileSource> file = CurrentFile();
  if (!file) return;
  // With a current file, the whole job goes to ViewTeletext.
  ViewTeletext(services_.settings, services_.ui, document_.disc(), file, &window_);
}

void ViewCommands::ModeCommand(int mode) {
  // Checked once here, yet the window is given a callable rather than a file, so a later painting
  // can still see no current entry.
  if (lists_.CurrentItem() == nullptr) return;
  // Each painting takes the entry current at that moment.
  auto current = [this] { return CurrentFile(); };
  // The window deletes itself once closed; the main window keeps no pointer to it.
  auto* window = new frmMode(services_.settings, services_.ui, document_.disc(), current, &window_);
  window->SetTag(QString::number(mode));
  window->show();
  window->Show_File();
}

}  // namespace sectorium
