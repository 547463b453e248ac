// frmHelp: the user's guide in a window of the program. The guide is one Markdown file shipped
// with the program (guide.md); its headings are given anchors named as a forge names them
// ("Connecting a BBC Micro" -> "connecting-a-bbc-micro"), so the guide's own links work both
// here and where docs/guide.md is read on the web, and F1 lands on the part it names.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/settings.h"
#include "ui/ui.h"

class QLabel;
class QLineEdit;
class QTextBrowser;

namespace sectorium {

class frmHelp : public QWidget {
  Q_OBJECT
 public:
  frmHelp(Settings& settings, QWidget* owner = nullptr);
  ~frmHelp() override;

  // Reads the guide; false, with the reason in *error, when it cannot be read.
  bool Load(const QString& path, QString* error);

  // Scrolls to the heading with this anchor; an empty or unknown one shows the top.
  void ShowSection(const QString& anchor);
  // Shows the search box and gives it the focus.
  void ShowSearch();
  // Finds the next place of the search box's text after the caret, going round at the end.
  // False (and "Not found" beside the box) when the guide does not hold it.
  bool FindNext();

  // Every heading's anchor, in order.
  const QStringList& Anchors() const { return anchors_; }

  QTextBrowser* txtGuide;
  QWidget* fraSearch;
  QLineEdit* txtSearch;
  QLabel* lblSearch;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void NameHeadings();

  WindowPlacement placement_;
  QStringList anchors_;
};

// A heading's anchor as forges make them: lower case, punctuation dropped, spaces as "-".
QString HeadingAnchor(const QString& heading);

// The guide's part for a window: F1 there opens the guide at it (empty: the top).
QString HelpSectionFor(const QWidget* window);
// Every part that HelpSectionFor can name, so a test can hold them against the guide.
QStringList HelpSections();

// Help > Contents, Help > Search For Help On... and F1 anywhere in the program. One guide
// window at a time; over a modal window it belongs to that window, so it can be read there.
class HelpDesk : public QObject {
  Q_OBJECT
 public:
  HelpDesk(Settings& settings, ui::Ui& ui, QWidget& main_window);

  // Opens the guide (or brings it forward) at `section`, with the search box when `search`.
  // Null when the guide cannot be read, which has been said in a message.
  frmHelp* Open(const QString& section, bool search = false);
  frmHelp* Window() const { return window_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Settings& settings_;
  ui::Ui& ui_;
  QWidget& main_window_;
  QPointer<frmHelp> window_;
};

}  // namespace sectorium
