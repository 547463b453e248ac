/*
 * Turns the Disc and Edit menu actions and the toolbar buttons into operations on the
 * ImageDocument. The constructor wires each action to a command. Each command that would replace
 * the shown disc first calls QuerySaveChanges when the document is modified, and stops if that
 * returns false. Opening ends in OpenImage, which also serves the recent-images menu and the MMB
 * chooser. Saving goes through SaveAsCommand, which leaves the write to the document and adds the
 * result to the recent list. The kRoot setting remembers the last image so that the next dialog
 * starts in its folder.
 */
#include "app/image_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QWidget>
#include <cmath>
#include <memory>

#include "app/drive_lists.h"
#include "app/frm_mmb.h"
#include "app/frm_rx.h"
#include "app/host_path.h"
#include "app/image_document.h"
#include "app/main_actions.h"
#include "app/recent_images.h"
#include "app/show_failure.h"
#include "app/wait_cursor.h"
#include "core/image_source.h"
#include "core/mmb.h"
#include "core/split.h"

namespace sectorium {

ImageCommands::ImageCommands(const AppServices& services, ImageDocument& document,
                             MainActions& actions, DriveLists& lists, QWidget& window)
    : QObject(&window),
      services_(services),
      document_(document),
      actions_(actions),
      lists_(lists),
      window_(window) {
  connect(actions.mnuDiscOpen, &QAction::triggered, this, &ImageCommands::OpenCommand);
  recent_ = new RecentImages(services.settings, services.ui, actions.mnuDiscRecent);
  connect(recent_, &RecentImages::Chosen, this, &ImageCommands::OpenImage);
  // One menu action per blank kind, matched by index. The lambda captures k by value, so each
  // action keeps its own kind.
  for (size_t k = 0; k < kBlankDiscKinds.size(); ++k) {
    connect(actions.mnuDiscNewKinds[k], &QAction::triggered, this,
            [this, k] { NewDisc(kBlankDiscKinds[k]); });
  }
  connect(actions.mnuDiscSave, &QAction::triggered, this, &ImageCommands::SaveAsCommand);
  connect(actions.mnuDiscSplit, &QAction::triggered, this, &ImageCommands::SplitCommand);
  // The toolbar's New makes the first blank kind, the same kind as the first entry in the New
  // menu.
  connect(actions.tbNew, &QAction::triggered, this, [this] { NewDisc(kBlankDiscKinds[0]); });
  connect(actions.tbOpen, &QAction::triggered, this, &ImageCommands::OpenCommand);
  // The toolbar Save follows the menu item's enabled state, which OpenImage turns on after a
  // successful open. Until then the button does nothing.
  connect(actions.tbSave, &QAction::triggered, this, [this] {
    if (actions_.mnuDiscSave->isEnabled()) SaveAsCommand();
  });

  connect(actions.mnuEditUndo, &QAction::triggered, &document, &ImageDocument::Undo);
  connect(actions.mnuEditRedo, &QAction::triggered, &document, &ImageDocument::Redo);
  // The Undo and Redo items are re-evaluated after every edit, undo, redo or cleared history.
  connect(&document, &ImageDocument::HistoryChanged, this, [this] {
    actions_.mnuEditUndo->setEnabled(document_.CanUndo());
    actions_.mnuEditRedo->setEnabled(document_.CanRedo());
  });
  // A refusal from the document is shown as a failure dialog. Its text is converted to the host
  // encoding that the UI layer takes.
  connect(&document, &ImageDocument::Refused, this,
          [this](const QString& text) { ShowFailure(services_.ui, ToHost(text)); });
}

// Resolves the folder for file dialogs from kRoot: the path itself when it is a folder, otherwise
// the folder holding the file. Returns empty when the setting is unset, which leaves the dialog at
// its own default.
QString ImageCommands::StartFolder() const {
  QString root = services_.settings.Get(settings::kRoot);
  if (root.isEmpty()) return {};
  QFileInfo info(root);
  return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void ImageCommands::OpenCommand() {
  if (document_.Modified() && !QuerySaveChanges()) return;
  std::string name = services_.ui.OpenFileName(
      {"Open DFS Disc Image", kOpenDiscFilter, "", ToHost(StartFolder())});
  if (name.empty()) return;
  // The name may carry a slot suffix, so only its file part is checked for existence.
  if (!QFileInfo::exists(FromHost(ImageSource::Parse(name).path))) {
    services_.ui.Message("File Not Found : " + name, std::string(kAppTitle));
    return;
  }
  OpenImage(FromHost(name));
}

void ImageCommands::OpenImage(const QString& path) {
  const ImageSource source = ImageSource::Parse(ToHost(path));
  // An archive opens its disc chooser; the disc shown stays until one is chosen.
  if (!source.IsSlot() && IsMmbName(source.path)) {
    // The chooser calls back into OpenImage with the chosen slot's name, which then takes the
    // ordinary path below. So the save question comes only after a disc is chosen.
    ShowMmbChooser(
        services_, document_, [this](const QString& p) { OpenImage(p); }, window_, path);
    return;
  }
  if (document_.Modified() && !QuerySaveChanges()) return;
  std::string error;
  bool opened;
  {
    // The wait cursor is scoped to the load alone, so it is gone before any failure or findings
    // dialog appears.
    WaitCursor wait;
    opened = document_.Open(path, actions_.Interleaved(), &error);
  }
  if (!opened) {
    ShowFailure(services_.ui, "Cannot open " + ToHost(path), error);
    return;
  }
  // Told once here; the status line keeps showing it while the image is open.
  if (const std::string found = document_.FindingsText(); !found.empty()) {
    services_.ui.Message(found, std::string(kAppTitle), ui::Buttons::kOk, ui::Icon::kExclamation);
  }
  // The setting stores the archive or image file, not the slot name, so StartFolder later resolves
  // to that file's folder.
  services_.settings.Set(settings::kRoot, QFileInfo(FromHost(source.path)).absoluteFilePath());
  recent_->Add(path);
  // Map, Save and Boot become usable after any successful open. A failed open or the chooser path
  // leaves them as they were.
  for (QAction* action : {actions_.mnuDiscMap, actions_.mnuDiscSave, actions_.mnuDiscBoot}) {
    action->setEnabled(true);
  }
}

bool ImageCommands::SaveAsCommand() {
  // The document's current name seeds the dialog, so a changed slot offers its own "FILE.mmb:N"
  // name again.
  std::string name = services_.ui.SaveFileName(
      {"Save DFS Disc Image As", kDiscFilter, ToHost(document_.Path()), ToHost(StartFolder())});
  if (name.empty()) return false;
  // Passed to the document, which asks it only when the target is an archive slot holding another
  // disc.
  auto confirm = [this](const std::string& question) {
    return services_.ui.Message(question, std::string(kAppTitle), ui::Buttons::kYesNo,
                                ui::Icon::kQuestion) == ui::Answer::kYes;
  };
  std::string error;
  ImageDocument::SaveOutcome outcome;
  {
    WaitCursor wait;
    // The drive selected in the lists is written. Whether one side or both go out is left to the
    // document and the target's name.
    outcome = document_.SaveTo(FromHost(name), lists_.CurrentDrive(), actions_.Interleaved(),
                               confirm, &error);
  }
  // A declined replace shows no message. The caller sees false, as after a cancelled dialog.
  if (outcome == ImageDocument::SaveOutcome::kDeclined) return false;
  if (outcome == ImageDocument::SaveOutcome::kFailed) {
    // The image still is what it was; the caption and the next save keep its name.
    ShowFailure(services_.ui, "Cannot save " + name, error);
    return false;
  }
  // After a successful save the document's path is the chosen target, so the recent list gets the
  // new name.
  recent_->Add(document_.Path());
  return true;
}

bool ImageCommands::QuerySaveChanges() {
  // Any answer other than Yes drops the changes, and the caller goes on, for example to show a new
  // disc.
  if (services_.ui.Message("Save your changes now ?", "Changes will be lost", ui::Buttons::kYesNo,
                           ui::Icon::kQuestion) != ui::Answer::kYes) {
    document_.DiscardChanges();
    return true;
  }
  // The user asked for the changes to be kept; losing them now would be silent data loss.
  return SaveAsCommand();
}

void ImageCommands::NewDisc(const BlankDiscKind& kind) {
  if (document_.Modified() && !QuerySaveChanges()) return;
  document_.New(kind);
}

void ImageCommands::SplitCommand() {
  if (document_.Modified() && !QuerySaveChanges()) return;
  ui::Ui& ui = services_.ui;
  // The destination dialog starts in the chosen source folder. Cancelling either dialog skips the
  // split but still reaches the blank disc at the end.
  std::string source =
      ui.PickFolder({"Browse For Source Folder", "Select Source Directory For DSD Images",
                     "Prompt 2", "Desktop", ToHost(QDir::homePath())});
  std::string destination;
  if (!source.empty()) {
    destination = ui.PickFolder({"Browse For Destination Folder",
                                 "Select Destination Directory For SSD Images", "Prompt 2",
                                 "Desktop", source});
  }
  if (!source.empty() && !destination.empty()) {
    // The progress window and SplitFolder both receive abort_split_, which the window's Abort
    // sets.
    frmRX progress(services_.settings, abort_split_, &window_);
    progress.setWindowTitle("Splitting DSD Disc Images");
    progress.show();
    SplitProgress steps;
    steps.starting = [&progress](int i, int count, const std::string& name) {
      progress.lblTtl->setText("Splitting " + FromHost(name));
      progress.lblRX->setText(QString("Splitting File %1 of %2").arg(i).arg(count));
    };
    // Sets the percentage after image i of count, e.g. 3 of 8 gives lround(37.5) = 38.
    // processEvents keeps the window painting and lets Abort be clicked while the split runs on
    // this thread.
    steps.finished = [&progress](int i, int count) {
      progress.pb->setValue(static_cast<int>(std::lround(100.0 * i / count)));
      progress.repaint();
      QCoreApplication::processEvents();
    };
    // Each image passes through a work disc of its own; the disc shown is not touched.
    auto work = std::make_unique<Disc>();
    SplitFolder(*work, source, destination, actions_.Interleaved(), abort_split_, steps,
                services_.notifier);
    progress.Finish();
  }
  // A blank disc is shown now, whatever happened, as it always was after splitting.
  NewDisc(kBlankDiscKinds[0]);
}

}  // namespace sectorium
