// The command console: runs one "*" command on the BBC through the far end's program and shows
// what comes back, burst by burst, until the BBC has been quiet for a second; an error the BBC
// reports is fetched and shown as a message.
#pragma once

#include <string>
#include <string_view>

#include "serial/link.h"

namespace sectorium::serial {

inline constexpr char kCommandErrorTitle[] = "* Command Error";
inline constexpr char kProblemSending[] = "Problem sending * Command";

// The BBC's bytes as text to show. Line ends are CR, LF, CR LF or LF CR (the BBC's own new
// line); each becomes one "\n", even when a pair is split between two bursts. Every other
// control character is made visible in the BBC's own notation: "|@" for 0, "|A" to "|Z" for
// 1 to 26, "|[" "|\" "|]" "|^" "|_" for 27 to 31, "|?" for 127; a byte from 128 up is "|!"
// followed by the form of its low 7 bits ("|!A" for 193, "|!|M" for 141). Other characters,
// "|" included, show as themselves, so the text is plain ASCII.
class ConsoleText {
 public:
  std::string Render(std::string_view bytes);

 private:
  char pending_ = 0;  // a CR or LF that may yet pair with the next byte
};

// One-off rendering, for the BBC's error messages: trailing line ends dropped.
std::string VisibleText(std::string_view bytes);

class ConsoleUi {
 public:
  virtual ~ConsoleUi() = default;
  // One burst of output, rendered, to append at the end of the pane.
  virtual void AppendOutput(const std::string& text) = 0;
  // "* Command Error" messages, and the system's text (titled "Sectorium") when the port
  // will not open.
  virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
};

struct ConsoleResult {
  enum class Outcome {
    kDone,      // output shown (possibly none after the first burst)
    kBbcError,  // the BBC reported an error; `message` holds its text when it sent one
    kNoReply,   // "Problem sending * Command"
  };
  Outcome outcome = Outcome::kDone;
  std::string message;  // kBbcError: the BBC's message, rendered; empty when it sent none
  bool cut = false;     // a burst reached the reply bound and the rest was left unread
};

class Console {
 public:
  Console(SerialLink& link, ConsoleUi& ui) : link_(link), ui_(ui) {}

  // Sends "*" `text` CR and shows the reply. Each command starts with AbortTransfer cleared,
  // so that a transfer aborted earlier does not leave the console dead; setting it meanwhile
  // (the window closing, Ctrl+C) stops the command after the current burst.
  ConsoleResult RunCommand(std::string_view text);

  // How long the console waits after each burst for more; tests shorten it.
  void set_burst_wait_ms(int ms) { burst_wait_ms_ = ms; }

 private:
  // Waits with event passes; false when AbortTransfer was set meanwhile.
  bool Wait(int ms);

  SerialLink& link_;
  ConsoleUi& ui_;
  ConsoleText text_;
  int burst_wait_ms_ = 1000;
};

}  // namespace sectorium::serial
