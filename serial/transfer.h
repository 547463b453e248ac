// Whole discs over the link: receiving one side or both sides of a disc in a BBC drive into an
// image file, and sending an image file onto a BBC disc, one track packet at a time, each track
// repeated until both ends agree on its CRC. No windows here: the caller shows the file dialog
// first and hands in a TransferUi for the progress window and the messages.
#pragma once

#include <string>

#include "serial/link.h"

namespace sectorium::serial {

inline constexpr char kGetDiscError[] = "GetDisc Error";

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
  // A unit's CRC matched: received and written, or sent and accepted.
  virtual void UnitConfirmed(int /*unit*/) {}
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

// Each returns true only when every track was confirmed (and, receiving, written). An empty
// path means the dialog was cancelled: nothing is sent.
bool ReceiveSsd(SerialLink& link, int drive, const std::string& path, TransferUi& ui);
bool ReceiveDsd(SerialLink& link, int drive, const std::string& path, TransferUi& ui);
bool SendImage(SerialLink& link, int drive, bool single_side, const std::string& path,
               TransferUi& ui);

}  // namespace sectorium::serial
