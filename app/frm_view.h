// frmView: the window of every text rendering (text, hex dump, BASIC listing, disassembly,
// *CAT, *EX, free space map, WordWise document). The main window makes one per View command, sets
// its Tag, shows it and calls Show_File; the renderer then appends to the pane line by line through
// ShowData, which keeps the program answering meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QTextCharFormat>
#include <optional>
#include <string>

#include "app/settings.h"
#include "app/text_pane.h"
#include "core/disc.h"
#include "ui/ui.h"
#include "viewers/file_bytes.h"
#include "viewers/text_window.h"
#include "viewers/view_sink.h"

class QAction;

namespace sectorium {

class frmView : public QMainWindow, public viewers::ViewSink {
  Q_OBJECT
 public:
  // `search` and `attributes` are the program's one SearchText/FindConfirmed and
  // UnderlineOn/BoldOn; they outlive every viewer window.
  frmView(Settings& settings, ui::Ui& ui, viewers::SearchState& search,
          viewers::TextAttributes& attributes, QWidget* owner = nullptr);
  ~frmView() override;

  // The view kind code ("0" to "7") that chooses the renderer.
  void SetTag(const QString& tag) { tag_ = tag; }
  const QString& Tag() const { return tag_; }

  // Renders into the pane and puts the caret at the top. The file kinds take `file`, read
  // from the current list entry just before; they render nothing without one. The window
  // must not be deleted while this runs: once closed it deletes itself, after the rendering.
  void Show_File(const Disc& disc, int drive, const std::optional<viewers::FileSource>& file);

  // The renderers' side.
  void ShowData(std::string_view data) override;
  void SetCaption(const std::string& caption) override;
  void SetFileName(const std::string& name) override { file_name_ = name; }
  void CloseView() override;
  bool StopRequested() const override { return stop_requested_; }
  void SetStopRequested(bool stop) override { stop_requested_ = stop; }
  viewers::TextAttributes& Attributes() override { return attributes_; }
  void ShowMessage(const std::string& text) override;
  void Widen(int twips) override;

  // Menu commands.
  void FindCommand();
  void FindNextCommand();
  void CopyCommand();
  void SelectAllCommand();
  void SaveFileCommand();
  void PrintFileCommand();

  int FoundAt() const { return rtbView->FoundAt(); }
  const std::string& FileName() const { return file_name_; }
  // The pane's text, lines separated by LF.
  QString PaneText() const { return rtbView->Text(); }

  TextPane* rtbView;
  QAction* mnuFileSave;
  QAction* mnuFilePrint;
  QAction* mnuFileClose;
  QAction* mnuEditFind;
  QAction* mnuEditFindNext;
  QAction* mnuEditCopy;
  QAction* mnuEditSelectAll;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  // The name File > Save File... proposes.
  std::string SaveName() const;
  // Puts the text that ShowData has collected into the pane.
  void FlushPending();

  ui::Ui& ui_;
  viewers::SearchState& search_;
  viewers::TextAttributes& attributes_;
  WindowPlacement placement_;

  QString tag_;
  std::string file_name_;
  bool stop_requested_ = false;
  // Text not yet in the pane, all in one format, and the time since events last ran.
  QString pending_;
  QTextCharFormat pending_format_;
  QElapsedTimer since_events_;
  bool rendering_ = false;
  bool closed_ = false;
};

}  // namespace sectorium
