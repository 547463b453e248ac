#include "serial/bootstrap.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/disc.h"

namespace sectorium::serial {

namespace {

// The program file, read a line at a time; closed whichever way the sending ends.
class ProgramFile {
 public:
  explicit ProgramFile(const std::string& path) {
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
      error_ = std::strerror(errno != 0 ? errno : ENOENT);
      return;
    }
    struct stat info {};
    if (fstat(fileno(file_), &info) != 0) {
      error_ = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
      error_ = std::strerror(EISDIR);
    } else {
      size_ = static_cast<int64_t>(info.st_size);
    }
  }
  ~ProgramFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  ProgramFile(const ProgramFile&) = delete;
  ProgramFile& operator=(const ProgramFile&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  int64_t size() const { return size_; }
  int64_t position() const { return position_; }

  enum class Read { kLine, kEnd, kError };
  // The next line without its end (CR, CR LF or LF); a last line may have no end.
  Read ReadLine(std::string& line) {
    line.clear();
    const int64_t start = position_;
    for (;;) {
      const int c = std::getc(file_);
      if (c == EOF) {
        if (std::ferror(file_)) {
          error_ = std::strerror(errno != 0 ? errno : EIO);
          return Read::kError;
        }
        return position_ == start ? Read::kEnd : Read::kLine;
      }
      ++position_;
      if (c == '\n') return Read::kLine;
      if (c == '\r') {
        const int next = std::getc(file_);
        if (next == '\n') {
          ++position_;
        } else if (next != EOF) {
          std::ungetc(next, file_);
        }
        return Read::kLine;
      }
      line += static_cast<char>(c);
    }
  }

 private:
  std::FILE* file_ = nullptr;
  std::string error_;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

void SendLine(SerialLink& link, std::string_view line) {
  std::string command(line);
  command += '\r';
  link.SendCommand(command, false);
}

}  // namespace

BootstrapResult SendBootstrap(SerialLink& link, const std::string& path, BootstrapUi& ui) {
  TransferState& state = link.state();
  state.abort_transfer = false;
  // Checked before the port is touched, so that a missing program sends nothing at all.
  ProgramFile file(path);
  if (!file.ok()) {
    ui.ShowMessage("Cannot read " + path + ": " + file.error(), std::string(kAppTitle));
    return BootstrapResult::kRefused;
  }
  Port& port = link.port();
  link.SetBaudRate(kBootstrapBaud);
  if (!link.OpenPort()) {
    link.SetBaudRate(kNormalBaud);
    ui.ShowMessage("Cannot open " + port.Name() + ": " + link.open_error(), std::string(kAppTitle));
    return BootstrapResult::kRefused;
  }

  ui.ShowProgress(0);
  bool read_failed = false;
  std::string line;
  while (file.position() < file.size() && !state.abort_transfer) {
    const ProgramFile::Read read = file.ReadLine(line);
    if (read == ProgramFile::Read::kError) {
      read_failed = true;
      break;
    }
    if (read == ProgramFile::Read::kEnd) break;  // the file became shorter meanwhile
    SendLine(link, line);
    ui.ShowProgress(static_cast<int>(file.position() * 100 / file.size()));
    link.pump().ProcessEvents();
  }

  const bool aborted = state.abort_transfer || read_failed;
  if (read_failed) {
    ui.ShowMessage("Cannot read " + path + ": " + file.error(), std::string(kAppTitle));
  }
  if (aborted) {
    // Cleared first, or the closing lines would not be written.
    state.abort_transfer = false;
    for (std::string_view text : kBootstrapAbortedLines) SendLine(link, text);
  } else {
    for (std::string_view text : kBootstrapCompleteLines) SendLine(link, text);
  }
  for (std::string_view text : kBootstrapFinalLines) SendLine(link, text);

  // The line stays at 1200 baud when the port closes; the next opening sets 19200 only once the
  // last lines can have left, however much an adapter still holds. Sent at the new speed,
  // "*FX 2,0" would arrive as garbage and leave the BBC's keyboard on the serial port.
  link.SetBaudRate(kNormalBaud);
  state.abort_transfer = false;
  return aborted ? BootstrapResult::kAborted : BootstrapResult::kSent;
}

}  // namespace sectorium::serial
