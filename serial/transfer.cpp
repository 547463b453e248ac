#include "serial/transfer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/disc.h"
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

// "*DISC" and "*DRIVE d", each of which must be acknowledged.
bool SelectDrive(SerialLink& link, int drive, TransferUi& ui) {
  if (!IsAcknowledgement(link.SendCommand("*DISC\r", true))) {
    ui.ShowMessage("Problems changing to DFS", kGetDiscError);
    return false;
  }
  if (!IsAcknowledgement(link.SendCommand("*DRIVE " + Num(drive) + "\r", true))) {
    ui.ShowMessage("Problems setting drive " + Num(drive), kGetDiscError);
    return false;
  }
  return true;
}

void Note(SerialLink& link, const std::string& text) {
  if (link.trace().on()) link.trace().AppendTrace(text + "\r");
}

// Notes the two CRCs and tells whether they agree.
bool CrcsAgree(SerialLink& link, const std::string& reply, uint16_t crc) {
  const int64_t theirs = ParseReplyNumber(reply);
  Note(link, "Received Track CRC of  " + Num(theirs));
  Note(link, "My CRC =  " + Num(crc));
  if (theirs == crc) return true;
  Note(link, "Mismatch in CRC");
  return false;
}

bool ReceiveUnits(SerialLink& link, int drive, bool both_sides, int units, const std::string& path,
                  TransferUi& ui) {
  TransferState& state = link.state();
  // Truncated on opening, so a longer file from before cannot leave stale tracks behind the
  // new image.
  errno = 0;
  File file(path, "wb");
  if (file.get() == nullptr) {
    ui.ShowSystemError(path + ": " + SystemText());
    return false;
  }
  ui.OpenProgress("Receive Disc Image", "Receive In Progress");
  TrackImage track{};
  std::string reply;
  int unit = 0;
  while (unit != units) {
    if (state.abort_transfer) {
      link.DrainInput();
      ui.CloseProgress();
      return false;
    }
    const TrackAddress at = UnitAddress(drive, both_sides, unit);
    ui.ShowTrack("Receiving Track " + Num(at.track) + " of Drive " + Num(at.drive));
    uint16_t crc = 0;
    Note(link, "Reading Track " + Num(at.track) + " of Drive " + Num(at.drive));
    link.SendCommand("G" + Num(at.drive) + "\r" + Num(at.track) + "\r", false);
    bool good = link.ReceivePacket(track, crc);
    if (good) {
      Note(link, "Waiting for Track CRC");
      good = link.ReceiveReply(reply);
    }
    if (!good) {
      link.DrainInput();
    } else if (CrcsAgree(link, reply, crc)) {
      errno = 0;
      const bool written =
          std::fseek(file.get(), static_cast<long>(unit) * kTrackImageSize, SEEK_SET) == 0 &&
          std::fwrite(track.data(), 1, track.size(), file.get()) == track.size() &&
          std::fflush(file.get()) == 0;
      if (!written) {
        // A full disc must not pass for a received image.
        ui.ShowSystemError(path + ": " + SystemText());
        ui.CloseProgress();
        return false;
      }
      ui.UnitConfirmed(unit);
      ++unit;
    }
    if (!state.abort_transfer) ui.ShowProgress(Percent(unit, units));
  }
  errno = 0;
  const bool closed = file.Close();
  ui.CloseProgress();
  if (!closed) ui.ShowSystemError(path + ": " + SystemText());
  return closed;
}

}  // namespace

TrackAddress UnitAddress(int drive, bool both_sides, int unit) {
  if (!both_sides) return {drive, unit};
  return {drive + (unit & 1) * 2, unit / 2};
}

bool ReceiveSsd(SerialLink& link, int drive, const std::string& path, TransferUi& ui) {
  link.state().abort_transfer = false;
  if (path.empty() || drive < 0 || drive > 3) return false;
  if (!SelectDrive(link, drive, ui)) return false;
  const std::string size = link.SendCommand("N\r", true);
  if (size.empty()) {
    ui.ShowMessage("Problems reading size of disc", kGetDiscError);
    return false;
  }
  int tracks = 0;
  switch (ParseReplyNumber(size)) {
    case kSize80Tracks:
      tracks = kSsdTracks80;
      break;
    case kSize40Tracks:
      tracks = kSsdTracks40;
      break;
    default:
      ui.ShowMessage("Unknown Disc Size", kGetDiscError);
      return false;
  }
  return ReceiveUnits(link, drive, false, tracks, path, ui);
}

bool ReceiveDsd(SerialLink& link, int drive, const std::string& path, TransferUi& ui) {
  link.state().abort_transfer = false;
  if (path.empty() || drive < 0 || drive > 1) return false;
  if (!SelectDrive(link, drive, ui)) return false;
  return ReceiveUnits(link, drive, true, kDsdUnits, path, ui);
}

bool SendImage(SerialLink& link, int drive, bool single_side, const std::string& path,
               TransferUi& ui) {
  TransferState& state = link.state();
  state.abort_transfer = false;
  if (path.empty() || drive < 0 || drive > (single_side ? 3 : 1)) return false;
  if (!SelectDrive(link, drive, ui)) return false;
  errno = 0;
  File file(path, "rb");
  long length = -1;
  if (file.get() != nullptr && std::fseek(file.get(), 0, SEEK_END) == 0) {
    length = std::ftell(file.get());
  }
  if (length < 0) {
    ui.ShowSystemError(path + ": " + SystemText());
    return false;
  }
  // A trailing part sector is not sent; a part track is padded with zero sectors.
  const long sectors = length / kSectorBytes;
  const long units = (length + kTrackImageSize - 1) / kTrackImageSize;
  ui.OpenProgress("Send Disc Image", "Send In Progress");

  auto abort_steps = [&] {
    // Cleared first, or the cancel sequence itself would not be written.
    state.abort_transfer = false;
    link.SendCommand(kCancelSequence, false);
    link.DrainInput();
    ui.CloseProgress();
    return false;
  };

  TrackImage track{};
  long loaded = -1;
  std::string reply;
  long unit = 0;
  while (unit != units) {
    const TrackAddress at = UnitAddress(drive, !single_side, static_cast<int>(unit));
    ui.ShowTrack("Sending Track " + Num(at.track) + " of Drive " + Num(at.drive));
    Note(link, "Sending Track " + Num(at.track) + " of Drive " + Num(at.drive));
    // Read before the handshake, so that a failing file never leaves the far end waiting for a
    // packet.
    if (loaded != unit) {
      track.fill(0);
      errno = 0;
      for (long s = 0; s < kSectorsPerUnit && unit * kSectorsPerUnit + s < sectors; ++s) {
        const long offset = (unit * kSectorsPerUnit + s) * kSectorBytes;
        if (std::fseek(file.get(), offset, SEEK_SET) != 0 ||
            std::fread(track.data() + s * kSectorBytes, 1, kSectorBytes, file.get()) !=
                static_cast<size_t>(kSectorBytes)) {
          ui.CloseProgress();
          ui.ShowSystemError(
              path + ": " +
              (std::feof(file.get()) ? "the file became shorter while sending" : SystemText()));
          return false;
        }
      }
      loaded = unit;
    }
    const std::string get = "g" + Num(at.drive) + "\r" + Num(at.track) + "\r";
    for (;;) {
      if (state.abort_transfer) return abort_steps();
      if (IsAcknowledgement(link.SendCommand(get, true))) break;
      Note(link,
           "Received no reply for disc " + Num(at.drive) + " track " + Num(at.track) + " from BBC");
      link.SendCommand(kCancelSequence, false);
      link.DrainInput();
    }
    const uint16_t crc = link.SendPacket(track);
    if (state.abort_transfer) return abort_steps();
    Note(link, "Waiting for Track CRC");
    if (link.ReceiveReply(reply)) {
      if (CrcsAgree(link, reply, crc)) {
        ui.UnitConfirmed(static_cast<int>(unit));
        ++unit;
      }
    } else {
      link.SendCommand(kCancelSequence, false);
      link.DrainInput();
    }
    if (!state.abort_transfer) ui.ShowProgress(Percent(unit, units));
  }
  ui.CloseProgress();
  return true;
}

}  // namespace sectorium::serial
