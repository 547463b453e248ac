// The bootstrap sender: types the far end's BBC BASIC program into a BBC Micro whose keyboard
// input has been switched to the serial port, line by line at 1200 baud, then a few REM lines
// that tell the user on the BBC what to do next, and gives the BBC its keyboard back.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "serial/link.h"

namespace sectorium::serial {

// What the BBC is told after the program, each line ending CR.
inline constexpr std::array<std::string_view, 4> kBootstrapCompleteLines = {
    "REM ******************************", "REM File Transfer Complete",
    "REM Type SAVE \"DFSXFER\" to save file", "REM Then RUN to start program"};
inline constexpr std::array<std::string_view, 2> kBootstrapAbortedLines = {
    "REM ******************************", "REM File Transfer Aborted"};
// Both endings close with these; "*FX 2,0" takes the BBC's input back to its keyboard.
inline constexpr std::array<std::string_view, 2> kBootstrapFinalLines = {
    "REM ******************************", "*FX 2,0"};

class BootstrapUi {
 public:
  virtual ~BootstrapUi() = default;
  // How much of the program has gone, 0-100.
  virtual void ShowProgress(int percent) = 0;
  // A refusal before anything was sent (the program file, the port), with an OK button.
  virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
};

enum class BootstrapResult {
  kSent,     // the whole program and the closing lines
  kAborted,  // Cancel: the program stopped after a line, then the aborted closing lines
  kRefused,  // the file could not be read or the port not opened: nothing was sent
};

// Types the text file at `path` (lines ending CR, CR LF or LF), each line unchanged and ending
// CR. Cancel is the link's AbortTransfer, set meanwhile from an event pass; it stops the
// program after the line being written. The port is reopened at 1200 baud for the sending,
// and at the end it is closed with the line left at 1200 and the link set back to 19200 baud:
// the next transfer opens it afresh, once every byte typed can have left the line.
// AbortTransfer is False afterwards.
BootstrapResult SendBootstrap(SerialLink& link, const std::string& path, BootstrapUi& ui);

}  // namespace sectorium::serial
