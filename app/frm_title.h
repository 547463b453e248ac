// "Set Disc Title": asks for a new title of the current drive, starting from its present one.
// The command that opened it applies the title.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace sectorium {

class frmTitle : public QDialog {
  Q_OBJECT
 public:
  frmTitle(const std::string& title, QWidget* parent = nullptr);

  // The title as the user left it (Latin-1 bytes); meaningful once OK was pressed.
  std::string Title() const;

  QLineEdit* txtTitle;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;
};

}  // namespace sectorium
