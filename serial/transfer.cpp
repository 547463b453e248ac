#include "serial/transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/disc.h"
#include "core/safe_file.h"
#include "serial/console.h"
#include "serial/reply.h"

namespace sectorium::serial {

namespace {

// The disc geometry is the one the disc core names; a packet carries one track of it.
static_assert(kTrackImageSize == kTrackSize);
constexpr int kSsdTracks80 = kTracksPerDrive;
constexpr int kSsdTracks40 = 40;
constexpr int64_t kSize80Tracks = int64_t{kSsdTracks80} * kTrackSize;
constexpr int64_t kSize40Tracks = int64_t{kSsdTracks40} * kTrackSize;
constexpr int kDsdUnits = kDriveCount * kTracksPerDrive;
constexpr int kSectorBytes = kSectorSize;
constexpr int kSectorsPerUnit = kSectorsPerTrack;

using Outcome = TransferResult::Outcome;

std::string SystemText() { return errno != 0 ? std::strerror(errno) : "Input/output error"; }

// Closes the file whichever way the transfer ends.
class File {
 public:
  File(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode)) {}
  ~File() {
    if (file_ != nullptr) std::fclose(file_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  std::FILE* get() const { return file_; }
  bool Close() {
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed;
  }

 private:
  std::FILE* file_;
};

int Percent(long done, long total) {
  return total == 0 ? 100 : static_cast<int>((done * 100 + total / 2) / total);
}

std::string Num(int64_t n) { return std::to_string(n); }

std::string NoDiscText(int drive) {
  return "No disc in drive " + Num(drive) + " (or the drive is not ready)";
}

// What the BBC said, short and printable, for a message.
std::string Quoted(const std::string& reply) {
  std::string text = VisibleText(reply.substr(0, 40));
  if (reply.size() > 40) text += "...";
  return "\"" + text + "\"";
}

TrackImage MarkerTrack() {
  TrackImage track;
  for (size_t i = 0; i < track.size(); ++i) track[i] = kMarkerPattern[i % kMarkerPattern.size()];
  return track;
}

// "*DISC" and "*DRIVE d", each of which must be acknowledged, and what the far end can do.
bool SelectDrive(SerialLink& link, int drive, TransferUi& ui, TransferResult& result) {
  result.outcome = Outcome::kFailed;
  if (!IsAcknowledgement(link.SendCommand("*DISC\r", true))) {
    result.failure = "Problems changing to DFS";
  } else if (!link.ProbeAndSelectDrive(drive)) {
    result.failure = "Problems setting drive " + Num(drive);
  } else {
    result.outcome = Outcome::kNotStarted;
    return true;
  }
  ui.ShowMessage(result.failure, kGetDiscError);
  return false;
}

void Note(SerialLink& link, const std::string& text) {
  if (link.trace().on()) link.trace().AppendTrace(text + "\r");
}

// Notes the two CRCs and tells whether they agree.
bool CrcsAgree(SerialLink& link, const std::string& reply, uint16_t crc) {
  if (!IsNumberReply(reply)) {
    Note(link, "Not a CRC");
    return false;
  }
  const int64_t theirs = ParseReplyNumber(reply);
  Note(link, "Received Track CRC of  " + Num(theirs));
  Note(link, "My CRC =  " + Num(crc));
  if (theirs == crc) return true;
  Note(link, "Mismatch in CRC");
  return false;
}

TransferResult Fail(TransferResult result, const std::string& text, TransferUi& ui) {
  result.outcome = Outcome::kFailed;
  result.failure = text;
  ui.ShowMessage(text, kGetDiscError);
  return result;
}

// Where a receive writes: a new file beside the target, put in place once the receive has
// ended, so that a receive that fails half-way never costs the user an image they had. A target
// that is no plain file (a device) is written in place: a rename would replace the device.
class ReceiveFile {
 public:
  explicit ReceiveFile(std::string target) : target_(std::move(target)) {}
  ~ReceiveFile() { Discard(); }
  ReceiveFile(const ReceiveFile&) = delete;
  ReceiveFile& operator=(const ReceiveFile&) = delete;

  // False with error() when the new file cannot be made.
  bool Open() {
    mode_t mode = 0666;
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
      if (S_ISREG(st.st_mode)) {
        existed_ = true;
        mode = st.st_mode & 07777;
      } else {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        return fd_ >= 0 || Fail(errno);
      }
    }
    fd_ = OpenTemporaryBeside(target_, mode, ".receiving", &temp_);
    return fd_ >= 0 || Fail(errno);
  }
  bool Write(int64_t offset, std::span<const uint8_t> bytes) {
    const int err = WriteAll(fd_, bytes, offset);
    return err == 0 || Fail(err);
  }
  // Puts what was written at `path` (the target, or a name beside it).
  bool Finish(const std::string& path) {
    if (temp_.empty()) return Close();
    if (::fsync(fd_) != 0) return Fail(errno);
    if (!Close()) return false;
    if (::rename(temp_.c_str(), path.c_str()) != 0) return Fail(errno);
    temp_.clear();
    return true;
  }
  // Forgets what was written; the target is as it was.
  void Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
  }
  // Whether a plain file of the target's name was there before.
  bool existed() const { return existed_; }
  const std::string& error() const { return error_; }

 private:
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0 || Fail(errno);
  }
  bool Fail(int err) {
    error_ = std::strerror(err);
    return false;
  }

  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool existed_ = false;
  std::string error_;
};

class Receiver {
 public:
  Receiver(SerialLink& link, int drive, bool both_sides, int units, const std::string& path,
           TransferUi& ui, TransferResult& result)
      : link_(link),
        drive_(drive),
        both_sides_(both_sides),
        units_(units),
        path_(path),
        ui_(ui),
        result_(result) {}

  void Run();

 private:
  enum class Step { kNext, kStop };
  Step ReceiveUnit(int unit);
  bool WriteUnit(int unit, const TrackImage& track);
  // Fills the units not received with the marker, so the image has its whole size.
  void PadFrom(int unit);
  void Stop(Outcome outcome, const std::string& message);

  SerialLink& link_;
  int drive_;
  bool both_sides_;
  int units_;
  const std::string& path_;
  TransferUi& ui_;
  TransferResult& result_;
  ReceiveFile file_{path_};
  bool write_failed_ = false;
  bool no_disc_ = false;
};

bool Receiver::WriteUnit(int unit, const TrackImage& track) {
  const bool written = file_.Write(int64_t{unit} * kTrackImageSize, track);
  if (!written) {
    // A full disc must not pass for a received image.
    write_failed_ = true;
    result_.outcome = Outcome::kFailed;
    result_.failure = path_ + ": " + file_.error();
    ui_.ShowSystemError(result_.failure);
  }
  return written;
}

void Receiver::PadFrom(int unit) {
  const TrackImage marker = MarkerTrack();
  for (int u = unit; u < units_ && !write_failed_; ++u) {
    const TrackAddress at = UnitAddress(drive_, both_sides_, u);
    result_.report.AddMissingTrack(at.drive, at.track);
    WriteUnit(u, marker);
  }
}

void Receiver::Stop(Outcome outcome, const std::string& message) {
  result_.outcome = outcome;
  result_.failure = message;
}

Receiver::Step Receiver::ReceiveUnit(int unit) {
  TransferState& state = link_.state();
  const TrackAddress at = UnitAddress(drive_, both_sides_, unit);
  const std::string where = "Track " + Num(at.track) + " of Drive " + Num(at.drive);
  std::string trouble;
  for (int attempt = 1; attempt <= kTrackAttempts; ++attempt) {
    if (state.abort_transfer) {
      Stop(Outcome::kAborted, "Aborted");
      return Step::kStop;
    }
    ui_.ShowTrack("Receiving " + where);
    TrackImage track{};
    uint16_t crc = 0;
    Note(link_, "Reading " + where);
    link_.SendCommand("G" + Num(at.drive) + "\r" + Num(at.track) + "\r", false);
    const TrackReply reply = link_.ReceiveTrack(track, crc, [&](int sector_reads) {
      ui_.ShowTrack("Recovering " + where + " sector by sector (" + Num(sector_reads) +
                    " sector reads)");
    });
    if (reply.kind == TrackReply::Kind::kAborted) {
      Stop(Outcome::kAborted, "Aborted");
      return Step::kStop;
    }
    if (reply.kind == TrackReply::Kind::kFatal) {
      const FatalReport& fatal = *reply.fatal;
      if (fatal.code == kCodeNotReady) {
        no_disc_ = true;
        Stop(Outcome::kFailed, NoDiscText(at.drive));
        return Step::kStop;
      }
      // Nothing of the track could be read: its place keeps the marker, and the rest of the
      // disc is still worth having.
      Note(link_, where + ": " + FaultText(fatal.code));
      result_.report.AddUnreadableTrack(at.drive, at.track, fatal.code);
      const TrackImage marker = MarkerTrack();
      if (at.track == 0) result_.report.SetFirstTrack(at.drive, marker);
      if (!WriteUnit(unit, marker)) return Step::kStop;
      return Step::kNext;
    }
    bool good = reply.kind == TrackReply::Kind::kPacket;
    if (good && reply.recovery &&
        (reply.recovery->drive != at.drive || reply.recovery->track != at.track)) {
      Note(link_, "The report is for another track");
      good = false;
    }
    std::string crc_reply;
    if (good) {
      Note(link_, "Waiting for Track CRC");
      good = link_.ReceiveReply(crc_reply, ReplyEnd::kLine);
      if (good && !CrcsAgree(link_, crc_reply, crc)) {
        trouble = "the CRC kept failing";
        good = false;
      }
    } else {
      trouble = reply.silent    ? "the BBC stopped answering"
                : reply.stalled ? "the BBC stopped answering while reading the track sector by "
                                  "sector"
                                : "the track kept arriving damaged";
    }
    if (good) {
      if (!WriteUnit(unit, track)) return Step::kStop;
      if (reply.recovery) result_.report.AddRecovery(*reply.recovery);
      if (at.track == 0) result_.report.SetFirstTrack(at.drive, track);
      ui_.UnitConfirmed(unit);
      return Step::kNext;
    }
    // Its answer to this request may still be coming; taken for the next one, it would be
    // written as the wrong track.
    if (!link_.Resynchronise(drive_)) {
      if (state.abort_transfer) {
        Stop(Outcome::kAborted, "Aborted");
      } else {
        Stop(Outcome::kFailed, "Drive " + Num(at.drive) + " track " + Num(at.track) +
                                   ": the BBC stopped answering");
      }
      return Step::kStop;
    }
  }
  Stop(Outcome::kFailed, "Drive " + Num(at.drive) + " track " + Num(at.track) + ": " + trouble +
                             " (" + Num(kTrackAttempts) + " attempts)");
  return Step::kStop;
}

void Receiver::Run() {
  if (!file_.Open()) {
    Stop(Outcome::kFailed, path_ + ": " + file_.error());
    ui_.ShowSystemError(result_.failure);
    return;
  }
  ui_.OpenProgress("Receive Disc Image", "Receive In Progress");
  int unit = 0;
  bool stopped = false;
  while (unit != units_) {
    if (ReceiveUnit(unit) == Step::kStop) {
      stopped = true;
      break;
    }
    ++unit;
    if (!link_.state().abort_transfer) ui_.ShowProgress(Percent(unit, units_));
  }
  // An empty drive found at the first track leaves nothing to keep: no file, as when the size
  // query finds it.
  const bool nothing_to_keep = stopped && unit == 0 && no_disc_;
  if (stopped) {
    if (result_.outcome == Outcome::kAborted) link_.DrainInput();
    if (!write_failed_ && !nothing_to_keep) PadFrom(unit);
  } else {
    result_.outcome =
        result_.report.has_unreadable() ? Outcome::kCompleteWithUnreadable : Outcome::kComplete;
  }
  ui_.CloseProgress();
  if (nothing_to_keep || write_failed_) {
    file_.Discard();
    if (nothing_to_keep) ui_.ShowMessage(result_.failure, kGetDiscError);
    return;
  }
  // A receive that did not end keeps the file it would have replaced.
  const bool beside = stopped && file_.existed();
  const std::string kept = beside ? path_ + kPartialSuffix : path_;
  if (!file_.Finish(kept)) {
    Stop(Outcome::kFailed, kept + ": " + file_.error());
    ui_.ShowSystemError(result_.failure);
    return;
  }
  result_.kept_path = kept;
  if (stopped && result_.outcome == Outcome::kFailed) {
    result_.failure +=
        beside ? ". " + path_ + " is unchanged; what was received is kept, padded to its full "
                                "size, in " + kept
               : ". The image keeps what was received, padded to its full size: " + path_;
    ui_.ShowMessage(result_.failure, kGetDiscError);
  }
  if (!result_.report.empty()) {
    Note(link_, "Rescue report");
    size_t start = 0;
    const std::string text = result_.report.Text();
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      Note(link_, text.substr(start, end - start));
    }
  }
}

TransferResult ReceiveUnits(SerialLink& link, int drive, bool both_sides, int units,
                            const std::string& path, TransferUi& ui, TransferResult result) {
  Receiver(link, drive, both_sides, units, path, ui, result).Run();
  return result;
}

// The number of tracks when the catalogue cannot say: the user's answer, or 0.
int AskTracks(const std::string& why, TransferUi& ui) {
  const int tracks = ui.AskTrackCount(why);
  return tracks == kSsdTracks40 || tracks == kSsdTracks80 ? tracks : 0;
}

}  // namespace

TrackAddress UnitAddress(int drive, bool both_sides, int unit) {
  if (!both_sides) return {drive, unit};
  return {drive + (unit & 1) * 2, unit / 2};
}

TransferResult ReceiveSsd(SerialLink& link, int drive, const std::string& path, TransferUi& ui) {
  TransferResult result;
  link.state().abort_transfer = false;
  if (path.empty() || drive < 0 || drive > 3) return result;
  if (!SelectDrive(link, drive, ui, result)) return result;
  const std::string size = link.SendCommand("N\r", true, ReplyEnd::kLine);
  const std::string problem = "Problems reading size of disc in drive " + Num(drive);
  if (size.empty()) return Fail(result, problem + ": the BBC did not answer", ui);
  std::string why;
  int tracks = 0;
  const bool reports = link.abilities().report;
  if (!IsNumberReply(size) && !(reports && IsFatalReport(size))) {
    return Fail(result, problem + ": the BBC answered " + Quoted(size), ui);
  }
  if (reports && IsFatalReport(size)) {
    const std::optional<FatalReport> fatal = ParseFatalReport(size);
    if (!fatal) return Fail(result, problem + ": the BBC answered " + Quoted(size), ui);
    if (fatal->code == kCodeNotReady) return Fail(result, NoDiscText(drive), ui);
    why = "The catalogue of drive " + Num(drive) + " cannot be read (track 0 sector " +
          Num(fatal->sector) + ": " + FaultText(fatal->code) +
          "), so the size of the disc is unknown";
  } else {
    const int64_t bytes = ParseReplyNumber(size);
    if (bytes == kSize80Tracks) {
      tracks = kSsdTracks80;
    } else if (bytes == kSize40Tracks) {
      tracks = kSsdTracks40;
    } else {
      why = "Unknown Disc Size: the catalogue of drive " + Num(drive) + " gives " + Num(bytes) +
            " bytes";
    }
  }
  if (tracks == 0) {
    Note(link, why);
    tracks = AskTracks(why, ui);
    if (tracks == 0) return Fail(result, why, ui);
  }
  return ReceiveUnits(link, drive, false, tracks, path, ui, result);
}

TransferResult ReceiveDsd(SerialLink& link, int drive, const std::string& path, TransferUi& ui) {
  TransferResult result;
  link.state().abort_transfer = false;
  if (path.empty() || drive < 0 || drive > 1) return result;
  if (!SelectDrive(link, drive, ui, result)) return result;
  return ReceiveUnits(link, drive, true, kDsdUnits, path, ui, result);
}

namespace {

// The message for a failed write, as the far end reported it.
std::string WriteFailureText(const FatalReport& fatal) {
  switch (fatal.code) {
    case kCodeNotReady:
      return NoDiscText(fatal.drive);
    case kCodeWriteProtected:
      return "The disc in drive " + Num(fatal.drive) + " is write-protected";
    case kCodeVerifyMismatch:
      return "Drive " + Num(fatal.drive) + " track " + Num(fatal.track) + " sector " +
             Num(fatal.sector) + ": what was read back after writing differs from what was sent";
    default:
      break;
  }
  if (fatal.sector != kNoSector) {
    return "Drive " + Num(fatal.drive) + " track " + Num(fatal.track) + " sector " +
           Num(fatal.sector) + ": reading back after writing failed, " + FaultText(fatal.code);
  }
  return "Writing track " + Num(fatal.track) + " of drive " + Num(fatal.drive) +
         " failed: " + FaultText(fatal.code);
}

// One send of an image file, once the drive is selected and the file is open: the plain
// exchange ("g", a track written before the next is sent) or the queued one ("h" and "j", the
// BBC writing one track while the next one's packet comes in).
class Sender {
 public:
  Sender(SerialLink& link, int drive, bool single_side, const std::string& path, std::FILE* file,
         long sectors, long units, TransferUi& ui, TransferResult& result)
      : link_(link),
        state_(link.state()),
        abilities_(link.abilities()),
        drive_(drive),
        both_sides_(!single_side),
        path_(path),
        file_(file),
        sectors_(sectors),
        units_(units),
        ui_(ui),
        result_(result) {}

  void RunPlain();
  void RunQueued();

 private:
  // How one queued track's "#W" slot was answered.
  enum class Written { kYes, kTrouble, kStopped };

  TrackAddress Address(long unit) const {
    return UnitAddress(drive_, both_sides_, static_cast<int>(unit));
  }
  static std::string Where(const TrackAddress& at) {
    return "Drive " + Num(at.drive) + " track " + Num(at.track) + ": ";
  }
  static std::string Named(const TrackAddress& at) {
    return "Track " + Num(at.track) + " of Drive " + Num(at.drive);
  }
  // Reads the unit's track into track_; false (the send failed) when the file will not give it.
  bool Load(long unit);
  // A far end that announced no reports is never taken to have sent one.
  std::optional<FatalReport> Fatal(const std::string& reply) const {
    if (!abilities_.report) return std::nullopt;
    return ParseFatalReport(reply);
  }
  void Abort();
  void Failed(const std::string& text);
  // Whatever the far end was doing is given up, and whatever it still sends is thrown away.
  void CancelExchange() {
    link_.SendCommand(kCancelSequence, false);
    link_.DrainInput();
  }
  // Reads the answer for the queued `unit`; kTrouble sets `trouble`.
  Written AwaitWritten(long unit, std::string& trouble);

  SerialLink& link_;
  TransferState& state_;
  const FarEndAbilities abilities_;
  const int drive_;
  const bool both_sides_;
  const std::string& path_;
  std::FILE* file_;
  const long sectors_;
  const long units_;
  TransferUi& ui_;
  TransferResult& result_;
  TrackImage track_{};
  long loaded_ = -1;
};

bool Sender::Load(long unit) {
  if (loaded_ == unit) return true;
  track_.fill(0);
  loaded_ = -1;
  errno = 0;
  for (long s = 0; s < kSectorsPerUnit && unit * kSectorsPerUnit + s < sectors_; ++s) {
    const long offset = (unit * kSectorsPerUnit + s) * kSectorBytes;
    if (std::fseek(file_, offset, SEEK_SET) != 0 ||
        std::fread(track_.data() + s * kSectorBytes, 1, kSectorBytes, file_) !=
            static_cast<size_t>(kSectorBytes)) {
      ui_.CloseProgress();
      result_.outcome = Outcome::kFailed;
      result_.failure =
          path_ + ": " +
          (std::feof(file_) ? "the file became shorter while sending" : SystemText());
      ui_.ShowSystemError(result_.failure);
      return false;
    }
  }
  loaded_ = unit;
  return true;
}

void Sender::Abort() {
  // Cleared first, or the cancel sequence itself would not be written.
  state_.abort_transfer = false;
  link_.SendCommand(kCancelSequence, false);
  link_.DrainInput();
  ui_.CloseProgress();
  result_.outcome = Outcome::kAborted;
  result_.failure = "Aborted";
}

void Sender::Failed(const std::string& text) {
  ui_.CloseProgress();
  result_ = Fail(std::move(result_), text, ui_);
}

void Sender::RunPlain() {
  std::string reply;
  long unit = 0;
  int attempts = 0;  // of the current unit
  std::string trouble;
  while (unit != units_) {
    const TrackAddress at = Address(unit);
    const std::string where = Where(at);
    ui_.ShowTrack("Sending " + Named(at));
    Note(link_, "Sending " + Named(at));
    // Read before the handshake, so that a failing file never leaves the far end waiting for a
    // packet.
    if (!Load(unit)) return;
    const std::string get = "g" + Num(at.drive) + "\r" + Num(at.track) + "\r";
    bool acknowledged = false;
    std::string last_answer;
    for (int handshake = 1; handshake <= kTrackAttempts && !acknowledged; ++handshake) {
      if (state_.abort_transfer) return Abort();
      reply = link_.SendCommand(get, true, ReplyEnd::kLine);
      if (IsAcknowledgement(reply)) {
        acknowledged = true;
        break;
      }
      if (const std::optional<FatalReport> fatal = Fatal(reply)) {
        // The far end is back at its command loop: nothing to cancel, and nothing a retry
        // would change.
        return Failed(WriteFailureText(*fatal));
      }
      if (!reply.empty()) last_answer = reply;
      Note(link_,
           "Received no reply for disc " + Num(at.drive) + " track " + Num(at.track) + " from BBC");
      CancelExchange();
    }
    if (state_.abort_transfer) return Abort();
    if (!acknowledged) {
      return Failed(where +
                    (last_answer.empty()
                         ? "the BBC stopped answering"
                         : "the BBC did not acknowledge the track, its last answer was " +
                               Quoted(last_answer)) +
                    " (" + Num(kTrackAttempts) + " attempts)");
    }
    const uint16_t crc = link_.SendPacket(track_);
    if (state_.abort_transfer) return Abort();
    Note(link_, "Waiting for Track CRC");
    if (link_.ReceiveReply(reply, ReplyEnd::kLine)) {
      if (const std::optional<FatalReport> fatal = Fatal(reply)) {
        return Failed(WriteFailureText(*fatal));
      }
      if (CrcsAgree(link_, reply, crc)) {
        ui_.UnitConfirmed(static_cast<int>(unit));
        ++unit;
        attempts = 0;
      } else {
        trouble = "the CRC kept failing";
        ++attempts;
      }
    } else {
      trouble = "the BBC stopped answering after the track was sent";
      ++attempts;
      CancelExchange();
    }
    if (attempts == kTrackAttempts) {
      return Failed(where + trouble + " (" + Num(kTrackAttempts) + " attempts)");
    }
    if (!state_.abort_transfer) ui_.ShowProgress(Percent(unit, units_));
  }
  ui_.CloseProgress();
  result_.outcome = Outcome::kComplete;
}

Sender::Written Sender::AwaitWritten(long unit, std::string& trouble) {
  const TrackAddress at = Address(unit);
  Note(link_, "Waiting for " + Named(at) + " to be written");
  std::string reply;
  if (!link_.ReceiveReply(reply, ReplyEnd::kLine)) {
    trouble = "the BBC stopped answering after the track was sent";
    return Written::kTrouble;
  }
  if (const std::optional<FatalReport> fatal = Fatal(reply)) {
    // The far end has thrown away what came after and forgotten its queue: back at its command
    // loop with nothing to cancel.
    Failed(WriteFailureText(*fatal));
    return Written::kStopped;
  }
  const std::optional<WrittenTrack> written = ParseWrittenLine(reply);
  if (!written) {
    Note(link_, "Not a write result");
    trouble = "the BBC's answer to the write was " + Quoted(reply);
    return Written::kTrouble;
  }
  if (written->drive != at.drive || written->track != at.track) {
    Note(link_, "The result is for another track");
    trouble = "the BBC reported writing another track, " + Quoted(reply);
    return Written::kTrouble;
  }
  Note(link_, Named(at) + " written");
  ui_.UnitConfirmed(static_cast<int>(unit));
  return Written::kYes;
}

// A unit counts as sent only once its "#W" line has come. The PC knows at every moment whether
// the far end holds a track not yet written (the last CRC agreed, and no result has come since),
// and so which answers a packet brings: that track's result, then the packet's CRC. Anything
// else is given up with the cancel sequence, which also makes the far end forget its queue, and
// the send goes on from the first unit not yet written: writing a track twice does no harm.
void Sender::RunQueued() {
  // Failures so far, per unit, and what went wrong last; every failure counts against the unit
  // whose exchange it was, so each unit has its own bounded number of attempts.
  struct Tries {
    int failures = 0;
    std::string last_answer;  // the last answer to its command that was no acknowledgement
  };
  std::vector<Tries> tries(static_cast<size_t>(units_));
  // True when the unit has used up its attempts; the send has then failed.
  auto give_up = [&](long unit, const std::string& trouble) {
    if (++tries[unit].failures < kTrackAttempts) return false;
    Failed(Where(Address(unit)) + trouble + " (" + Num(kTrackAttempts) + " attempts)");
    return true;
  };
  long unit = 0;        // the first unit not yet written
  bool queued = false;  // `unit` is on the far end, waiting to be written
  std::string reply;
  std::string trouble;
  while (unit != units_) {
    if (state_.abort_transfer) return Abort();
    if (queued && unit + 1 == units_) {
      // The last track: no packet is left to overlap its write with.
      const TrackAddress at = Address(unit);
      ui_.ShowTrack("Writing " + Named(at));
      Note(link_, "Writing " + Named(at));
      link_.SendCommand("j\r", false);
      if (state_.abort_transfer) return Abort();
      const Written written = AwaitWritten(unit, trouble);
      if (written == Written::kStopped) return;
      queued = false;
      if (written == Written::kYes) {
        ++unit;
      } else {
        CancelExchange();
        if (give_up(unit, trouble)) return;
      }
      if (!state_.abort_transfer) ui_.ShowProgress(Percent(unit, units_));
      continue;
    }
    const long next = queued ? unit + 1 : unit;
    const TrackAddress at = Address(next);
    ui_.ShowTrack("Sending " + Named(at));
    Note(link_, "Sending " + Named(at));
    // Read before the handshake, so that a failing file never leaves the far end waiting for a
    // packet.
    if (!Load(next)) return;
    reply = link_.SendCommand("h" + Num(at.drive) + "\r" + Num(at.track) + "\r", true,
                              ReplyEnd::kLine);
    if (state_.abort_transfer) return Abort();
    if (!IsAcknowledgement(reply)) {
      if (const std::optional<FatalReport> fatal = Fatal(reply)) {
        return Failed(WriteFailureText(*fatal));
      }
      if (!reply.empty()) tries[next].last_answer = reply;
      Note(link_,
           "Received no reply for disc " + Num(at.drive) + " track " + Num(at.track) + " from BBC");
      CancelExchange();
      queued = false;
      const std::string& last = tries[next].last_answer;
      if (give_up(next, last.empty() ? "the BBC stopped answering"
                                     : "the BBC did not acknowledge the track, its last answer "
                                       "was " + Quoted(last))) {
        return;
      }
      continue;
    }
    const uint16_t crc = link_.SendPacket(track_);
    if (state_.abort_transfer) return Abort();
    if (queued) {
      const Written written = AwaitWritten(unit, trouble);
      if (written == Written::kStopped) return;
      queued = false;
      if (written == Written::kTrouble) {
        CancelExchange();
        if (give_up(unit, trouble)) return;
        continue;
      }
      ++unit;
      if (!state_.abort_transfer) ui_.ShowProgress(Percent(unit, units_));
    }
    Note(link_, "Waiting for Track CRC");
    bool agreed = false;
    if (link_.ReceiveReply(reply, ReplyEnd::kLine)) {
      if (const std::optional<FatalReport> fatal = Fatal(reply)) {
        return Failed(WriteFailureText(*fatal));
      }
      agreed = CrcsAgree(link_, reply, crc);
      trouble = "the CRC kept failing";
    } else {
      trouble = "the BBC stopped answering after the track was sent";
    }
    if (agreed) {
      queued = true;
    } else {
      // The far end may have queued a good packet whose CRC line was damaged on the way.
      CancelExchange();
      if (give_up(next, trouble)) return;
    }
  }
  ui_.CloseProgress();
  result_.outcome = Outcome::kComplete;
}

}  // namespace

TransferResult SendImage(SerialLink& link, int drive, bool single_side, const std::string& path,
                         TransferUi& ui, SendOptions options) {
  TransferResult result;
  TransferState& state = link.state();
  state.abort_transfer = false;
  if (path.empty() || drive < 0 || drive > (single_side ? 3 : 1)) return result;
  if (!SelectDrive(link, drive, ui, result)) return result;
  const FarEndAbilities abilities = link.abilities();
  if (abilities.verify) {
    const bool set = IsAcknowledgement(
        link.SendCommand(options.verify ? "V1\r" : "V0\r", true, ReplyEnd::kLine));
    if (!set) {
      return Fail(result,
                  std::string("Problems turning verification ") + (options.verify ? "on" : "off"),
                  ui);
    }
  } else if (options.verify) {
    Note(link, kNoVerifyNote);
    result.notes.push_back(kNoVerifyNote);
  }
  errno = 0;
  File file(path, "rb");
  long length = -1;
  if (file.get() != nullptr && std::fseek(file.get(), 0, SEEK_END) == 0) {
    length = std::ftell(file.get());
  }
  if (length < 0) {
    result.outcome = Outcome::kFailed;
    result.failure = path + ": " + SystemText();
    ui.ShowSystemError(result.failure);
    return result;
  }
  // A trailing part sector is not sent; a part track is padded with zero sectors.
  const long sectors = length / kSectorBytes;
  const long units = (length + kTrackImageSize - 1) / kTrackImageSize;
  ui.OpenProgress("Send Disc Image", "Send In Progress");
  Sender sender(link, drive, single_side, path, file.get(), sectors, units, ui, result);
  // A packet's two answers come back to back, parted only by their CRs; a failed write is
  // answered with a report.
  if (abilities.queue && abilities.cr_end && abilities.report) {
    sender.RunQueued();
  } else {
    sender.RunPlain();
  }
  return result;
}

}  // namespace sectorium::serial
