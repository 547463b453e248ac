// "Find": asks for the text to search for. Every text window shares the one SearchState, so
// the dialog offers the text confirmed last in any of them.
#pragma once

#include <QDialog>

#include "viewers/text_window.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace sectorium {

class frmFind : public QDialog {
  Q_OBJECT
 public:
  // Opening clears FindConfirmed and offers SearchText, all of it selected.
  explicit frmFind(viewers::SearchState& search, QWidget* parent = nullptr);

  QLabel* lblFind;
  QLineEdit* txtFind;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;

 private:
  viewers::SearchState& search_;
};

}  // namespace sectorium
