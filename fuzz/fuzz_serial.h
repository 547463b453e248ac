// An in-memory serial port whose far end is played from the fuzz input, on a make-believe
// clock: every 1 ms sleep moves the clock on by 1 ms, so timeouts cost no real time.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "serial/link.h"
#include "serial/port.h"
#include "serial/reply.h"
#include "serial/trace.h"
#include "serial/transfer.h"

namespace sectorium::fuzz {

// Beyond any transfer of a short input: 160 tracks, each retried a few times with every wait
// at its limit, is far less. Reaching it means a wait without end.
inline constexpr int64_t kClockBound = int64_t{6} * 3600 * 1000;

class ClockPump : public serial::Pump {
 public:
  void Sleep1ms() override {
    ++now;
    FUZZ_CHECK(now < kClockBound);
  }
  void ProcessEvents() override {
    if (on_events) on_events();
  }
  int64_t NowMs() override { return now; }

  int64_t now = 0;
  std::function<void()> on_events;
};

// Bytes written reach the far end at once; its answers are waiting to be read at once.
class MemoryPort : public serial::Port {
 public:
  bool Open() override {
    open_ = true;
    return true;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  void SetBaudRate(int) override {}
  int BytesToRead() override { return static_cast<int>(incoming_.size() - next_); }
  int BytesToWrite() override { return 0; }
  serial::ModemLines Lines() override { return {}; }  // not reported: counted as held
  bool Write(std::span<const uint8_t> bytes) override {
    FUZZ_CHECK(open_);
    if (on_write) on_write(bytes);
    return true;
  }
  // A plain buffer and a read position: every byte of a disc passes here, and a deque's
  // per-byte bookkeeping cost more than the program's own reading.
  int Read() override { return next_ < incoming_.size() ? incoming_[next_++] : -1; }
  std::string Name() const override { return "memory"; }
  std::string Error() const override { return ""; }

  void Send(std::string_view text) {
    Send(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  void Send(std::span<const uint8_t> bytes) {
    if (next_ == incoming_.size()) {
      incoming_.clear();
      next_ = 0;
    }
    incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
  }

  std::function<void(std::span<const uint8_t>)> on_write;

 private:
  bool open_ = false;
  std::vector<uint8_t> incoming_;
  size_t next_ = 0;
};

class QuietUi : public serial::TransferUi {
 public:
  void OpenProgress(const std::string&, const std::string&) override { ++opened; }
  void ShowTrack(const std::string&) override {}
  void ShowProgress(int percent) override { FUZZ_CHECK(percent >= 0 && percent <= 100); }
  void CloseProgress() override { ++closed; }
  void ShowMessage(const std::string&, const std::string&) override { ++messages; }
  void ShowSystemError(const std::string&) override { ++messages; }
  void UnitConfirmed(int unit) override { confirmed.push_back(unit); }

  int opened = 0;
  int closed = 0;
  int messages = 0;
  std::vector<int> confirmed;
};

// Short waits: the far end here answers at once or never, so a silence is a silence whatever
// its length, and every limit is walked a millisecond at a time. The report limits too: at
// their full 30 s, each stalled report or unanswered resynchronisation cost more than the
// rest of the run.
inline serial::Timeouts ShortTimeouts() {
  serial::Timeouts t;
  t.first_reply_ms = 40;
  t.next_byte_ms = 4;
  t.length_byte_ms = 10;
  t.drain_ms = 4;
  t.report_byte_ms = 60;
  t.report_total_ms = 500;
  return t;
}

// Splits what the PC writes into its CR-ended commands.
class CommandReader {
 public:
  // Returns the commands completed by these bytes, a cancel sequence as "\x1B\x02".
  std::vector<std::string> Take(std::span<const uint8_t> bytes) {
    std::vector<std::string> done;
    for (uint8_t b : bytes) {
      if (pending_.empty() && b == 0x1B) {
        pending_.push_back(static_cast<char>(b));
        continue;
      }
      if (pending_ == "\x1B") {
        pending_.clear();
        done.push_back(std::string("\x1B") + static_cast<char>(b));
        continue;
      }
      if (b == '\r') {
        done.push_back(pending_);
        pending_.clear();
      } else {
        pending_.push_back(static_cast<char>(b));
      }
    }
    return done;
  }
  void Clear() { pending_.clear(); }

 private:
  std::string pending_;
};

inline std::string Ack() { return std::string(serial::kAckMarker) + "\r"; }

// The track the far end holds at a drive and track, varying with the seed: a head of up to 56
// single bytes (ESC among them now and then), then runs of equal bytes, some longer than one
// run code can carry. Most packets so take tens of wire bytes rather than thousands (the PC
// reads each wire byte through several calls); seeds from 248 up, with runs of 4, still give
// packets as long as the track. Seed 0, which an input too short to hold one reads, gives the
// shortest.
struct FarLayout {
  FarLayout(int drive, int track, uint8_t seed)
      : base(static_cast<uint8_t>(drive * 17 + track * 3)),
        seed(seed),
        head(8 * (seed & 7)),
        run(4 + 9 * static_cast<size_t>(31 - (seed >> 3))) {}
  // Head bytes differ from one another: the multiplier is odd and the head shorter than 256.
  uint8_t HeadByte(size_t i) const { return static_cast<uint8_t>(base + seed + i * (seed | 1)); }
  uint8_t RunByte(size_t r) const { return static_cast<uint8_t>(base + seed * r); }

  uint8_t base;
  uint8_t seed;
  size_t head;
  size_t run;
};

inline serial::TrackImage FarTrack(int drive, int track, uint8_t seed) {
  const FarLayout layout(drive, track, seed);
  serial::TrackImage image{};
  size_t i = 0;
  for (; i < layout.head; ++i) image[i] = layout.HeadByte(i);
  for (size_t r = 1; i < image.size(); ++r) {
    const size_t end = std::min(image.size(), i + layout.run);
    std::fill(image.begin() + i, image.begin() + end, layout.RunByte(r));
    i = end;
  }
  return image;
}

// The far end's own coding of FarTrack, made from its layout rather than by the PC's
// compressor: the PC decodes a coding that is not its own. On odd tracks a piece of a run
// shorter than 4 goes as a run code too, which the PC's compressor never writes but must read.
// Runs of dashes always go as run codes, so no packet holds the acknowledgement marker.
inline std::vector<uint8_t> FarPacket(int drive, int track, uint8_t seed) {
  const FarLayout layout(drive, track, seed);
  std::vector<uint8_t> packet{0, 0};
  size_t i = 0;
  for (; i < layout.head; ++i) {
    const uint8_t c = layout.HeadByte(i);
    if (c == serial::kEscape) {
      packet.insert(packet.end(), {serial::kEscape, 1});
    } else {
      packet.push_back(c);
    }
  }
  for (size_t r = 1; i < static_cast<size_t>(serial::kTrackImageSize); ++r) {
    const size_t end = std::min<size_t>(serial::kTrackImageSize, i + layout.run);
    const uint8_t c = layout.RunByte(r);
    for (size_t left = end - i; left > 0;) {
      const size_t piece = std::min<size_t>(left, 255);
      if (piece < 4 && c != '-' && c != serial::kEscape && (track & 1) == 0) {
        packet.insert(packet.end(), piece, c);
      } else {
        packet.insert(packet.end(), {serial::kEscape, 0, static_cast<uint8_t>(piece), c});
      }
      left -= piece;
    }
    i = end;
  }
  const size_t body = packet.size() - 2;
  packet[0] = static_cast<uint8_t>(body & 0xFF);
  packet[1] = static_cast<uint8_t>(body >> 8);
  return packet;
}

}  // namespace sectorium::fuzz
