// A scripted port and a pump on a make-believe clock: each 1 ms sleep moves the clock on by
// 1 ms, so the protocol's timeouts can be checked at their real lengths in no time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "serial/port.h"

namespace sectorium::serial::testing {

class FakePump : public Pump {
 public:
  void Sleep1ms() override { ++now; }
  void ProcessEvents() override {
    ++event_passes;
    if (on_events) on_events(now);
  }
  int64_t NowMs() override { return now; }

  int64_t now = 0;
  int event_passes = 0;
  std::function<void(int64_t now)> on_events;
};

class ScriptedPort : public Port {
 public:
  explicit ScriptedPort(FakePump& pump) : pump_(pump) {}

  // Bytes that reach the port `at_ms` on the pump's clock.
  void Arrive(int64_t at_ms, const std::string& bytes) {
    for (char c : bytes) incoming_.push_back({at_ms, static_cast<uint8_t>(c)});
  }
  int Waiting() const { return static_cast<int>(incoming_.size()); }
  std::string Written() const { return std::string(written_.begin(), written_.end()); }

  bool Open() override {
    ++opens;
    if (open_fails) return false;
    open_ = true;
    open_rates.push_back({pump_.now, baud_rate});
    return true;
  }
  void Close() override {
    if (open_) close_times.push_back(pump_.now);
    open_ = false;
  }
  bool IsOpen() const override { return open_; }
  void SetBaudRate(int baud) override {
    if (baud != baud_rate) rate_changes.push_back({pump_.now, baud});
    baud_rate = baud;
  }
  // Arrivals are scripted in time order.
  int BytesToRead() override {
    auto arrived = std::upper_bound(incoming_.begin(), incoming_.end(), pump_.now,
                                    [](int64_t now, const auto& item) { return now < item.first; });
    return static_cast<int>(arrived - incoming_.begin());
  }
  int BytesToWrite() override { return pending_out; }
  ModemLines Lines() override { return lines; }
  bool Write(std::span<const uint8_t> bytes) override {
    if (!open_) return false;
    written_.insert(written_.end(), bytes.begin(), bytes.end());
    write_times.push_back(pump_.now);
    return true;
  }
  int Read() override {
    if (BytesToRead() == 0) return -1;
    uint8_t byte = incoming_.front().second;
    incoming_.pop_front();
    return byte;
  }
  std::string Name() const override { return "/dev/ttyFAKE"; }
  std::string Error() const override { return "No such device"; }

  bool open_fails = false;
  int opens = 0;
  int baud_rate = 19200;
  int pending_out = 0;
  ModemLines lines{true, true, true};
  std::vector<int64_t> write_times;
  std::vector<int64_t> close_times;
  std::vector<std::pair<int64_t, int>> open_rates;    // when, and the line's speed from then
  std::vector<std::pair<int64_t, int>> rate_changes;  // when, and the rate set for the next open

 private:
  FakePump& pump_;
  bool open_ = false;
  std::deque<std::pair<int64_t, uint8_t>> incoming_;
  std::vector<uint8_t> written_;
};

}  // namespace sectorium::serial::testing
