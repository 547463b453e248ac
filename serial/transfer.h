// Whole discs over the link: receiving one side or both sides of a disc in a BBC drive into an
// image file, and sending an image file onto a BBC disc, one track packet at a time. A track
// that arrives damaged is asked for again, a few times; a disc that fails is rescued: the
// receive goes on past bad tracks, writes the whole image and reports the sectors it could
// not read and the files they belong to. No windows here: the caller shows the file dialog
// first and hands in a TransferUi for the progress window, the messages and the questions.
#pragma once

#include <string>
#include <vector>

#include "serial/link.h"
#include "serial/rescue_report.h"

namespace sectorium::serial {

inline constexpr char kGetDiscError[] = "GetDisc Error";

// How many times one track (or one send handshake) is tried over a noisy line before the
// transfer gives up.
inline constexpr int kTrackAttempts = 5;

class TransferUi {
 public:
  virtual ~TransferUi() = default;
  // The progress window, opened once the image file is open and closed at the end whatever the
  // outcome (after Abort it may already be closed by its own button).
  virtual void OpenProgress(const std::string& caption, const std::string& heading) = 0;
  virtual void ShowTrack(const std::string& text) = 0;
  virtual void ShowProgress(int percent) = 0;
  virtual void CloseProgress() = 0;
  // A refusal in a message box with an OK button.
  virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
  // The system's reason for a file failure, with the exclamation icon.
  virtual void ShowSystemError(const std::string& text) = 0;
  // A unit is done: its CRC matched and it was written to the image, or it was sent and
  // accepted (by a far end that queues tracks, once it reported the track written).
  virtual void UnitConfirmed(int /*unit*/) {}
  // The disc's size cannot be read from its catalogue (`why` says what went wrong): 40 or 80
  // tracks to receive all the same, or 0 to stop.
  virtual int AskTrackCount(const std::string& /*why*/) { return 0; }
};

// Where unit u of a transfer lives on the far end.
struct TrackAddress {
  int drive = 0;
  int track = 0;
  bool operator==(const TrackAddress&) const = default;
};
// Single side: unit u is track u of `drive`. Both sides: units alternate between `drive` and
// `drive` + 2 (the disc's second side), track 0 of both sides first.
TrackAddress UnitAddress(int drive, bool both_sides, int unit);

struct TransferResult {
  enum class Outcome {
    kNotStarted,              // no file named: nothing was sent
    kComplete,                // every track received and written, or sent and accepted
    kCompleteWithUnreadable,  // receive: the whole image written, some sectors unreadable
    kFailed,                  // stopped with a message; a receive keeps its padded image
    kAborted,                 // the user stopped it
  };
  Outcome outcome = Outcome::kNotStarted;
  // The receive's account of damaged sectors and tracks not received; empty on a sound disc.
  RescueReport report;
  // The message that ended a failed transfer.
  std::string failure;
  // Where the received image is: the file named (complete, or no file of that name before),
  // the same name with ".partial" after it (a failed or aborted receive over an existing file,
  // which is left as it was), or empty (nothing kept).
  std::string kept_path;
  // What the user should know although it stopped nothing: the far end does not verify what
  // it writes.
  std::vector<std::string> notes;

  bool complete() const {
    return outcome == Outcome::kComplete || outcome == Outcome::kCompleteWithUnreadable;
  }
};

struct SendOptions {
  // Each track is read back on the BBC after writing and compared with what was sent, when the
  // far end announced that it can.
  bool verify = true;
};

inline constexpr char kPartialSuffix[] = ".partial";
inline constexpr char kNoVerifyNote[] =
    "The BBC's transfer program did not announce read-back verification: the tracks sent were "
    "not read back and compared";

// An empty path means the dialog was cancelled: nothing is sent. A receive writes a new file
// beside `path` and puts it in place once the receive has ended (see kept_path).
TransferResult ReceiveSsd(SerialLink& link, int drive, const std::string& path, TransferUi& ui);
TransferResult ReceiveDsd(SerialLink& link, int drive, const std::string& path, TransferUi& ui);
TransferResult SendImage(SerialLink& link, int drive, bool single_side, const std::string& path,
                         TransferUi& ui, SendOptions options = {});

}  // namespace sectorium::serial
