// "Set File Addresses": edits a file's load and execution addresses. The texts go in with
// the dialog and come back checked, padded and upper case when OK was accepted.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace sectorium {

namespace ui {
class Ui;
}

class frmAddr : public QDialog {
  Q_OBJECT
 public:
  frmAddr(ui::Ui& ui, const std::string& load_text, const std::string& exec_text,
          QWidget* parent = nullptr);

  bool AddressesAccepted() const { return result() == QDialog::Accepted; }
  const std::string& EditLoadText() const { return load_text_; }
  const std::string& EditExecText() const { return exec_text_; }

  QLineEdit* txtLoad;
  QLineEdit* txtExec;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;

 private:
  void OnOK();

  ui::Ui& ui_;
  std::string load_text_;
  std::string exec_text_;
};

}  // namespace sectorium
