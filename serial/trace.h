// The transfer trace: time-stamped notes and hex dumps of the serial traffic, shown in the trace
// window and copied to a log file. Tracing is on only while it has been started (the trace
// window is open, or the command-line tool asked for a log).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace sectorium::serial {

enum class Direction { kTx, kRx };

// The trace window keeps its text below this many characters by cutting the oldest part.
inline constexpr size_t kTraceTextLimit = 32000;
inline constexpr size_t kTraceTextTrim = 4096;

class TraceView {
 public:
  virtual ~TraceView() = default;
  // Appends text (already time-stamped, lines ending CR LF) and shows the newest line.
  virtual void AppendText(const std::string& text) = 0;
};

// The local date and time in the locale's own short form.
std::string LocalTimeStamp();

class Trace {
 public:
  using Stamp = std::function<std::string()>;
  using ErrorReporter = std::function<void(const std::string& system_text)>;

  explicit Trace(Stamp stamp = LocalTimeStamp);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // `view` may be null: then only the log records.
  void Start(TraceView* view);
  // Stops tracing and closes the log, as closing the trace window does.
  void Stop();
  bool on() const { return on_; }

  // A log write that fails is reported here (the text is then missing from the log).
  void SetErrorReporter(ErrorReporter reporter) { report_error_ = std::move(reporter); }

  // Opens the log for appending; with `replace` an existing file is deleted first. A log
  // already open is closed before. On failure returns false, *error holds the system's text
  // and no log is open.
  bool OpenLog(const std::string& path, bool replace, std::string* error);
  void CloseLog();
  bool log_open() const { return log_ != nullptr; }

  // One piece of trace text; the notes of the protocol end with CR.
  void AppendTrace(const std::string& text);
  // Lines of up to 16 bytes: direction, offset, hex column, then the characters.
  void TraceDump(std::span<const uint8_t> bytes, Direction direction);
  void TraceDump(std::string_view bytes, Direction direction);

 private:
  Stamp stamp_;
  ErrorReporter report_error_;
  TraceView* view_ = nullptr;
  bool on_ = false;
  std::FILE* log_ = nullptr;
};

}  // namespace sectorium::serial
