/*
 * Turns the BBC's bytes into console text and runs "*" commands through the link. A command is
 * sent once; an error line in reply makes the console send the error marker and fetch the BBC's
 * message, otherwise each burst is rendered and appended, then another is read after a quiet wait.
 * The console's one ConsoleText keeps a half-seen line-end pair across bursts. The link's abort
 * flag, shared with the transfer code, is cleared at the start and polled during each wait.
 */
#include "serial/console.h"

#include "core/disc.h"
#include "core/text.h"
#include "serial/reply.h"

namespace sectorium::serial {

std::string ConsoleText::Render(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      // A CR followed by LF gives one "\n": the CR writes it and sets pending_, and the LF only
      // clears pending_. CR CR gives two, since the second CR equals pending_.
      if (pending_ != 0 && pending_ != c) {
        pending_ = 0;  // the second half of a pair
      } else {
        out += '\n';
        pending_ = c;
      }
      continue;
    }
    pending_ = 0;
    AppendVisibleByte(out, static_cast<uint8_t>(c));
  }
  return out;
}

std::string VisibleText(std::string_view bytes) {
  // A fresh ConsoleText, so no pending CR or LF from the console's bursts carries in.
  std::string text = ConsoleText().Render(bytes);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool Console::Wait(int ms) {
  Pump& pump = link_.pump();
  // A zero or negative wait skips the loop and returns at once.
  const int64_t end = pump.NowMs() + ms;
  while (pump.NowMs() < end) {
    if (link_.state().abort_transfer) return false;
    pump.Sleep1ms();
    pump.ProcessEvents();
  }
  return !link_.state().abort_transfer;
}

ConsoleResult Console::RunCommand(std::string_view text) {
  using Outcome = ConsoleResult::Outcome;
  ConsoleResult result;
  link_.state().abort_transfer = false;
  std::string command = "*";
  command += text;
  command += '\r';
  std::string reply = link_.SendCommand(command, true);
  // A port that would not open is shown here, yet the empty reply below still ends the command.
  if (!link_.open_error().empty()) {
    ui_.ShowMessage(link_.open_error(), std::string(kAppTitle));
  }

  if (IsErrorLine(reply)) {
    result.outcome = Outcome::kBbcError;
    // The reply to this marker is the text of the BBC's error.
    link_.SendCommand(kErrorMarker, false);
    std::string message;
    if (link_.ReceiveReply(message)) {
      result.message = VisibleText(message);
      ui_.ShowMessage(result.message, kCommandErrorTitle);
    } else {
      ui_.ShowMessage(kProblemSending, kCommandErrorTitle);
    }
    return result;
  }
  if (reply.empty()) {
    result.outcome = Outcome::kNoReply;
    ui_.ShowMessage(kProblemSending, kCommandErrorTitle);
    return result;
  }

  while (!reply.empty()) {
    // Taken before the cut at the marker, so a full-size read still stops the loop even when an
    // acknowledgement shortened it.
    const bool cut = reply.size() >= kMaxReplyLength;
    // The acknowledgement ends the output, though the loop still takes what follows it.
    if (const size_t marker = reply.find(kAckMarker); marker != std::string::npos) {
      reply.resize(marker);
    }
    if (reply.size() > 1) link_.pump().ProcessEvents();
    ui_.AppendOutput(text_.Render(reply));
    if (cut) {
      // A far end that never pauses would keep the console here for ever.
      result.cut = true;
      break;
    }
    if (!Wait(burst_wait_ms_)) break;
    reply.clear();
    // With nothing queued, reply stays empty and the loop ends: one quiet wait ends the command.
    if (link_.port().IsOpen() && link_.port().BytesToRead() > 0) link_.ReceiveReply(reply);
  }
  return result;
}

}  // namespace sectorium::serial
