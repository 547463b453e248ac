// Where a rendering goes: the viewer window's pane, the terminal, or a test's record.
#pragma once

#include <string>
#include <string_view>

namespace sectorium::viewers {

// Underline and bold of the text appended next. One object for the whole program: the
// WordWise formatter leaves it as its document ended, and later renderings inherit that.
struct TextAttributes {
  bool underline_on = false;
  bool bold_on = false;
};

class ViewSink {
 public:
  virtual ~ViewSink() = default;

  // Appends a piece of text in the single-byte code page (see code_page.h); a CR (13) ends a
  // line. A sink may let pending user events run here, so StopRequested can change.
  virtual void ShowData(std::string_view data) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // The name Save File proposes (without ".txt").
  virtual void SetFileName(const std::string& name) = 0;
  // Closes whatever shows the rendering; nothing where there is no window.
  virtual void CloseView() = 0;

  // The close hand-shake: a close request during a rendering only sets this flag, and the
  // renderers that can stop early look at it before each line.
  virtual bool StopRequested() const = 0;
  virtual void SetStopRequested(bool stop) = 0;

  virtual TextAttributes& Attributes() = 0;

  // A message for the user that does not go into the rendering: a message box with the
  // program's title and an OK button, or a line on stderr. The text is in the code page.
  virtual void ShowMessage(const std::string& text) = 0;

  // Makes the window that shows the rendering wider; nothing where there is no window.
  virtual void Widen(int /*twips*/) {}

  // The text shown since the rendering began is the reason the input was refused, not a view
  // of it: a window shows it like any other; the command line says it on stderr.
  virtual void InputRejected() {}
};

// The end of every rendering: if the user asked to close meanwhile, close now; from here on
// a close request is granted at once.
void FinishRendering(ViewSink& sink);

// A renderer that rejects its input has written its one line, the reason; it only opens the
// way to close.
inline void RejectInput(ViewSink& sink) {
  sink.InputRejected();
  sink.SetStopRequested(true);
}

}  // namespace sectorium::viewers
