/*
 * Turns a track image into a run-length body behind a two-byte length, and PacketDecoder reverses
 * that one byte at a time. Each Feed returns an event, so a caller can report the declared length
 * as soon as it is known and stop at kDone or kFailed. The decoder keeps a CRC of every byte it
 * accepted, the length bytes included.
 */
#include "serial/packet.h"

#include <algorithm>

#include "serial/crc.h"

namespace sectorium::serial {

namespace {
// A run item costs four bytes, so shorter runs gain nothing and stay literal.
constexpr int kShortestRun = 4;
constexpr int kLongestRun = 255;
constexpr uint8_t kRunCode = 0;
constexpr uint8_t kLiteralEscapeCode = 1;
}  // namespace

std::vector<uint8_t> CompressTrack(std::span<const uint8_t, kTrackImageSize> track) {
  std::vector<uint8_t> body;
  body.reserve(kTrackImageSize);
  size_t pos = 0;
  while (pos < track.size()) {
    const uint8_t c = track[pos];
    // The cap keeps the count within one byte: 600 equal bytes go as runs of 255, 255 and 90.
    size_t run = 1;
    while (pos + run < track.size() && track[pos + run] == c && run < kLongestRun) ++run;
    if (run >= kShortestRun) {
      body.insert(body.end(), {kEscape, kRunCode, static_cast<uint8_t>(run), c});
    } else {
      for (size_t i = 0; i < run; ++i) {
        // A literal escape byte goes as escape then 1, so the decoder never reads it as the start
        // of a run item.
        if (c == kEscape) {
          body.insert(body.end(), {kEscape, kLiteralEscapeCode});
        } else {
          body.push_back(c);
        }
      }
    }
    pos += run;
  }
  return body;
}

std::vector<uint8_t> EncodePacket(std::span<const uint8_t, kTrackImageSize> track) {
  std::vector<uint8_t> body = CompressTrack(track);
  std::vector<uint8_t> packet;
  packet.reserve(body.size() + 2);
  packet.push_back(static_cast<uint8_t>(body.size() & 0xFF));
  // The receiver rejects a declared length above kMaxBodyLength, so an incompressible track must
  // stay within it.
  packet.push_back(static_cast<uint8_t>(body.size() / 256));
  packet.insert(packet.end(), body.begin(), body.end());
  return packet;
}

void PacketDecoder::Append(uint8_t byte, int count) {
  // Only the track's own bytes are kept; anything beyond is just counted for the report.
  const int room = std::max(0, kTrackImageSize - expanded_);
  // Writes only what fits: two slots left and a run of five fills two, yet expanded_ grows by
  // five, so EndOfItem fails with the true length.
  std::fill_n(track_.begin() + (kTrackImageSize - room), std::min(count, room), byte);
  expanded_ += count;
}

PacketDecoder::Event PacketDecoder::Fail(std::string note) {
  state_ = State::kFailed;
  failure_ = std::move(note);
  return Event::kFailed;
}

PacketDecoder::Event PacketDecoder::EndOfItem() {
  state_ = State::kBody;
  if (remaining_ > 0) return Event::kMore;
  // The body must expand to exactly one track; with fewer or more bytes the packet fails.
  if (expanded_ == kTrackImageSize) {
    state_ = State::kDone;
    return Event::kDone;
  }
  return Fail("Track Decompression Failed - Track Length =  " + std::to_string(expanded_));
}

PacketDecoder::Event PacketDecoder::Feed(uint8_t byte) {
  if (Finished()) return state_ == State::kDone ? Event::kDone : Event::kFailed;
  // Updated before the dispatch, so the length bytes count too; bytes fed after the end leave the
  // CRC alone.
  UpdateCrc(crc_, byte);
  switch (state_) {
    case State::kLow:
      low_ = byte;
      state_ = State::kHigh;
      return Event::kMore;
    case State::kHigh: {
      const int length = byte * 256 + low_;
      if (length > kMaxBodyLength) return Fail("Incorrect packet length received");
      declared_length_ = length;
      remaining_ = length;
      // An empty body ends (and fails) here; the caller still learns the length first.
      EndOfItem();
      return Event::kLengthKnown;
    }
    case State::kBody:
      --remaining_;
      if (byte == kEscape) {
        state_ = State::kEscape;
        return Event::kMore;
      }
      Append(byte, 1);
      return EndOfItem();
    case State::kEscape:
      --remaining_;
      if (byte == kLiteralEscapeCode) {
        Append(kEscape, 1);
        return EndOfItem();
      }
      if (byte == kRunCode) {
        state_ = State::kRunCount;
        return Event::kMore;
      }
      return Fail("Unknown ESCAPE sequence");
    case State::kRunCount:
      --remaining_;
      run_count_ = byte;
      state_ = State::kRunValue;
      return Event::kMore;
    case State::kRunValue:
      --remaining_;
      Append(byte, run_count_);
      return EndOfItem();
    case State::kDone:
    case State::kFailed:
      break;
  }
  return Event::kFailed;
}

}  // namespace sectorium::serial
