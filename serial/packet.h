// Track packets: a 2,560-byte track travels as two length bytes (low, high) and a body in which
// runs of 4 to 255 equal bytes are written ESC 0 n c and a data byte ESC as ESC 1.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sectorium::serial {

inline constexpr int kTrackImageSize = 2560;
inline constexpr uint8_t kEscape = 27;
// The longest body the receiver takes: a track whose every byte is an escaped ESC. Refusing
// less would leave such a track untransferable, retried for ever.
inline constexpr int kMaxBodyLength = 2 * kTrackImageSize;

using TrackImage = std::array<uint8_t, kTrackImageSize>;

// The escape-coded body of a track.
std::vector<uint8_t> CompressTrack(std::span<const uint8_t, kTrackImageSize> track);

// Length bytes followed by the body, as the bytes go on the wire. The receiver's length limit
// is not checked here: the far end decides.
std::vector<uint8_t> EncodePacket(std::span<const uint8_t, kTrackImageSize> track);

// Takes a packet one wire byte at a time, as it arrives, and expands it into a track. It keeps
// the CRC of every byte fed to it. It never reads past the declared length except to finish an
// escape sequence, so whatever follows the packet is left for the next reader.
class PacketDecoder {
 public:
  // kLengthKnown comes once both length bytes are in; with an empty body the packet is then
  // already finished (and failed), which Finished() tells.
  enum class Event { kMore, kLengthKnown, kDone, kFailed };

  Event Feed(uint8_t byte);

  // True while the next byte is one of the two length bytes.
  bool ExpectsLengthByte() const { return state_ == State::kLow || state_ == State::kHigh; }
  bool Finished() const { return state_ == State::kDone || state_ == State::kFailed; }
  bool Succeeded() const { return state_ == State::kDone; }
  uint16_t crc() const { return crc_; }
  int declared_length() const { return declared_length_; }
  // How many bytes the body expanded to (counted even past the track's size).
  int expanded_length() const { return expanded_; }
  // The trace note that says why the packet failed, without its line end.
  const std::string& failure() const { return failure_; }
  const TrackImage& track() const { return track_; }

 private:
  enum class State { kLow, kHigh, kBody, kEscape, kRunCount, kRunValue, kDone, kFailed };

  void Append(uint8_t byte, int count);
  Event Fail(std::string note);
  // Called after each whole body item: ends the packet once its declared length is used up.
  Event EndOfItem();

  State state_ = State::kLow;
  uint16_t crc_ = 0;
  int low_ = 0;
  int declared_length_ = 0;
  int remaining_ = 0;
  int run_count_ = 0;
  int expanded_ = 0;
  TrackImage track_{};
  std::string failure_;
};

}  // namespace sectorium::serial
