// frmTrace: the trace window. While it is open the serial link records its traffic here (and
// in the trace log, when one is chosen); closing it stops the trace and closes the log.
#pragma once

#include <QWidget>

#include "app/settings.h"
#include "serial/trace.h"

class QPlainTextEdit;

namespace sectorium {

class frmTrace : public QWidget, public serial::TraceView {
  Q_OBJECT
 public:
  explicit frmTrace(Settings& settings);
  ~frmTrace() override;

  // Keeps the text near its limit by cutting the oldest part, then appends and shows the end.
  void AppendText(const std::string& text) override;

  QPlainTextEdit* txtTrace;

 signals:
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  WindowPlacement placement_;
};

}  // namespace sectorium
