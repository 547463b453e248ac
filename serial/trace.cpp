/*
 * Tracing holds an on switch, an optional view and an optional log file. AppendTrace prefixes each
 * piece with the stamp, turns every CR into CR LF, and hands the line to the view and the log. The
 * log is flushed on each write, and write failures go to the reporter. TraceDump splits bytes into
 * 16-byte lines and passes each through AppendTrace, so nothing is recorded until Start. A log
 * opened before Start stays empty until then.
 */
#include "serial/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace sectorium::serial {

std::string LocalTimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  // strftime returns 0 when the text does not fit, which gives an empty stamp.
  size_t n = std::strftime(text, sizeof text, "%x %X", &local);
  return std::string(text, n);
}

Trace::Trace(Stamp stamp) : stamp_(std::move(stamp)) {}

Trace::~Trace() { CloseLog(); }

void Trace::Start(TraceView* view) {
  view_ = view;
  on_ = true;
}

void Trace::Stop() {
  on_ = false;
  view_ = nullptr;
  CloseLog();
}

bool Trace::OpenLog(const std::string& path, bool replace, std::string* error) {
  // A second log replaces the first rather than leaving it open and forgotten.
  CloseLog();
  if (replace) {
    std::error_code ec;
    // A file that is not there is no error here: remove reports a missing file without setting
    // `ec`.
    std::filesystem::remove(path, ec);
    if (ec) {
      *error = ec.message();
      return false;
    }
  }
  log_ = std::fopen(path.c_str(), "ab");
  if (log_ == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

void Trace::CloseLog() {
  if (log_ != nullptr) std::fclose(log_);
  log_ = nullptr;
}

void Trace::AppendTrace(const std::string& text) {
  if (!on_) return;
  std::string line = stamp_() + " ";
  line.reserve(line.size() + text.size() + 4);
  for (char c : text) {
    line += c;
    if (c == '\r') line += '\n';
  }
  if (view_ != nullptr) view_->AppendText(line);
  if (log_ != nullptr) {
    // Cleared so that a failure which sets no errno gets the fixed text instead of a stale one.
    errno = 0;
    bool written = std::fwrite(line.data(), 1, line.size(), log_) == line.size();
    // Flushed each time so that the log is whole up to the last note if the program dies.
    written = (std::fflush(log_) == 0) && written;
    if (!written) {
      std::string reason = errno != 0 ? std::strerror(errno) : "Cannot write the trace log";
      // Clears the stream's error flag so later notes are still attempted.
      std::clearerr(log_);
      if (report_error_) report_error_(reason);
    }
  }
}

void Trace::TraceDump(std::span<const uint8_t> bytes, Direction direction) {
  if (!on_) return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  constexpr size_t kGroup = 16;
  for (size_t offset = 0; offset < bytes.size(); offset += kGroup) {
    std::span<const uint8_t> group = bytes.subspan(offset, std::min(kGroup, bytes.size() - offset));
    std::string line = direction == Direction::kTx ? "TX: " : "RX: ";
    // Four hex digits of offset: offset 32 prints "0020", and offsets above 0xFFFF show only their
    // low 16 bits.
    for (int shift = 12; shift >= 0; shift -= 4) line += kHex[(offset >> shift) & 0xF];
    line += " : ";
    for (uint8_t b : group) {
      line += kHex[b >> 4];
      line += kHex[b & 0xF];
      line += ' ';
    }
    // A short last group is padded, so 10 bytes get 18 spaces and the character column lines up.
    line.append(3 * (kGroup - group.size()), ' ');
    line += ' ';
    for (uint8_t b : group) {
      // The top bit is dropped, so 0xC1 shows as 'A'. Control codes and 127 show as '.'.
      const uint8_t low = b & 0x7F;
      line += (low < 32 || low == 127) ? '.' : static_cast<char>(low);
    }
    line += '\r';
    AppendTrace(line);
  }
}

void Trace::TraceDump(std::string_view bytes, Direction direction) {
  TraceDump(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
            direction);
}

}  // namespace sectorium::serial
