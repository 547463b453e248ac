// An in-memory serial port whose far end is played from the fuzz input, on a make-believe
// clock: every 1 ms sleep moves the clock on by 1 ms, so timeouts cost no real time.
#pragma once

#include <deque>
#include <functional>
#include <string>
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
  int BytesToRead() override { return static_cast<int>(incoming.size()); }
  int BytesToWrite() override { return 0; }
  serial::ModemLines Lines() override { return {}; }  // not reported: counted as held
  bool Write(std::span<const uint8_t> bytes) override {
    FUZZ_CHECK(open_);
    if (on_write) on_write(bytes);
    return true;
  }
  int Read() override {
    if (incoming.empty()) return -1;
    const int byte = incoming.front();
    incoming.pop_front();
    return byte;
  }
  std::string Name() const override { return "memory"; }
  std::string Error() const override { return ""; }

  void Send(const std::string& text) { incoming.insert(incoming.end(), text.begin(), text.end()); }
  void Send(const std::vector<uint8_t>& bytes) {
    incoming.insert(incoming.end(), bytes.begin(), bytes.end());
  }

  std::deque<uint8_t> incoming;
  std::function<void(std::span<const uint8_t>)> on_write;

 private:
  bool open_ = false;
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

// Short waits: the far end here answers at once or never.
inline serial::Timeouts ShortTimeouts() {
  serial::Timeouts t;
  t.first_reply_ms = 40;
  t.next_byte_ms = 4;
  t.length_byte_ms = 10;
  t.drain_ms = 4;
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

// The track the far end holds at a drive and track: runs and bytes that vary with the seed.
inline serial::TrackImage FarTrack(int drive, int track, uint8_t seed) {
  serial::TrackImage image{};
  for (size_t i = 0; i < image.size(); ++i) {
    const size_t run = i / (1 + (seed & 31));
    image[i] =
        static_cast<uint8_t>(seed * (run + 1) + drive * 17 + track * 3 + (seed & 64 ? i : 0));
  }
  return image;
}

}  // namespace sectorium::fuzz
