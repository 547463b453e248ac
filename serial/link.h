// The PC's side of the wire protocol: reading bytes against the response timer, commands and
// their replies, track packets in both directions, and draining the line after a failure.
// Everything runs on the caller's thread; waits poll the port with a 1 ms sleep and one pass of
// the event loop, so the windows stay live and an Abort click can land.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "serial/far_report.h"
#include "serial/packet.h"
#include "serial/port.h"
#include "serial/reply.h"
#include "serial/trace.h"

namespace sectorium::serial {

// Limits per byte, counted from the start of each read.
struct Timeouts {
  int first_reply_ms = 10000;
  int next_byte_ms = 200;  // also the silence that ends a reply
  int length_byte_ms = 2000;
  int drain_ms = 1000;  // the silence that ends DrainInput
  // While the far end reads a failing track sector by sector: the longest silence between its
  // keep-alives, and the longest the whole report (of either kind) may take.
  int report_byte_ms = 30000;
  int report_total_ms = 300000;
  // What a USB serial adapter may still hold when its driver's queue is empty (commonly 256
  // bytes, up to 1 KB); no driver reports it. The line's speed is not changed until that many
  // bytes more than were written can have left.
  int adapter_buffer_bytes = 1024;
};

// What came back for a track asked for with "G".
struct TrackReply {
  enum class Kind {
    kPacket,   // a whole track (after a recovery report when `recovery` is set)
    kFailed,   // no answer, a damaged packet or report: line trouble, worth asking again
    kFatal,    // the far end could not read the track at all: `fatal`
    kAborted,  // Abort while a recovery report was coming
  };
  Kind kind = Kind::kFailed;
  bool silent = false;   // kFailed with not a byte received
  bool stalled = false;  // kFailed: a recovery report that stopped coming
  std::optional<RecoveryReport> recovery;
  std::optional<FatalReport> fatal;
};

// A reply longer than this is cut there; the rest stays in the port for the next read.
inline constexpr size_t kMaxReplyLength = 65536;

// Where a reply ends. Every reply ends at a silence of Timeouts::next_byte_ms. One of known
// form (a size, a CRC line, an acknowledgement, or the report that may come instead) ends at
// its CR as well, once the far end has announced CREND; without that announcement it waits out
// the silence like any other. Output of "*" commands may hold several lines, and always does.
enum class ReplyEnd { kSilence, kLine };

// The flags that stop a transfer, with the one-shot response timer that sets TimedOut.
class TransferState {
 public:
  bool abort_transfer = false;
  bool timed_out = false;

  void SetInterval(int ms) { interval_ms_ = ms; }
  int interval_ms() const { return interval_ms_; }
  void EnableTimer(int64_t now_ms) {
    timer_enabled_ = true;
    timer_started_ms_ = now_ms;
  }
  void DisableTimer() { timer_enabled_ = false; }
  bool timer_enabled() const { return timer_enabled_; }
  // Run after each event pass: once the interval has gone by, the timer fires, which sets
  // timed_out and disables it.
  void Tick(int64_t now_ms) {
    if (timer_enabled_ && now_ms - timer_started_ms_ >= interval_ms_) {
      timed_out = true;
      timer_enabled_ = false;
    }
  }

 private:
  int interval_ms_ = 0;
  bool timer_enabled_ = false;
  int64_t timer_started_ms_ = 0;
};

class SerialLink {
 public:
  SerialLink(Port& port, Pump& pump, Trace& trace, Timeouts timeouts = {});

  Port& port() { return port_; }
  Pump& pump() { return pump_; }
  Trace& trace() { return trace_; }
  TransferState& state() { return state_; }
  const Timeouts& timeouts() const { return timeouts_; }
  void set_timeouts(const Timeouts& timeouts) { timeouts_ = timeouts; }
  // Why the last attempt to open the port failed; empty after a successful open.
  const std::string& open_error() const { return open_error_; }
  // What the far end announced to the last probe; nothing until a probe was answered.
  const FarEndAbilities& abilities() const { return abilities_; }
  void set_abilities(const FarEndAbilities& abilities) { abilities_ = abilities; }

  // The next received byte, or -1 when the response timer fired first.
  int ReadByte();
  // Collects one reply: its first byte within the first-reply limit, then bytes until a gap
  // (or its CR: see ReplyEnd). True when it holds 3 characters or more; `reply` keeps whatever
  // was read either way.
  bool ReceiveReply(std::string& reply, ReplyEnd end = ReplyEnd::kSilence);
  // Waits until the line is free (nothing left to send, CTS and DSR held) or Abort, writes the
  // command and, if asked, returns the reply; empty on no reply, Abort or a port that will not
  // open.
  std::string SendCommand(std::string_view command, bool expect_reply,
                          ReplyEnd end = ReplyEnd::kSilence);
  // Writes at once, without waiting or tracing, unless Abort is set.
  void SendRaw(std::span<const uint8_t> bytes);
  // Sends the track as one packet and returns the CRC of what went out; stops early on Abort.
  uint16_t SendPacket(std::span<const uint8_t, kTrackImageSize> track);
  // True when one packet arrived and expanded to exactly one track; `crc` is the CRC of the
  // wire bytes read.
  bool ReceivePacket(TrackImage& track, uint16_t& crc);
  // As ReceivePacket, but a far end that announced its reports may first send a recovery report
  // (then the packet follows) or a fatal report (then nothing follows). `keep_alive` is called for each
  // keep-alive byte of a recovery report, with the count so far.
  TrackReply ReceiveTrack(TrackImage& track, uint16_t& crc,
                          const std::function<void(int)>& keep_alive = {});
  // Throws away whatever has already arrived, noting it in the trace: nothing can be the
  // answer to a command not yet sent. SendCommand does this before it writes.
  void DiscardStaleInput();
  // Discards input until it has been silent for the drain limit.
  void DrainInput();
  // "*DRIVE d" with the capability probe before it, so that a far end that knows the probe
  // costs no wait of its own and one that does not skips it. The abilities announced (none
  // when no capability line came first) replace those of before. True when the drive command
  // was acknowledged.
  bool ProbeAndSelectDrive(int drive);
  // After an exchange that failed, the far end may still owe answers to commands sent before
  // (a track it was slow to read, asked for again): taken for the answer to the next command,
  // one track's bytes would be written as another's. It answers in order, so this sends
  // "*DRIVE d", which every far end acknowledges, and discards everything up to that
  // acknowledgement. When the far end stays silent the command is sent again (it may have been
  // read as the end of an earlier command cut short). False when it stopped answering, when
  // the whole wait passed the report's total limit, or on Abort.
  bool Resynchronise(int drive);

  // Opens the port now if it is closed; false (with open_error()) when it will not open.
  bool OpenPort() { return EnsureOpen(); }
  // Closes the port once its driver has taken every byte out of its queue (within a limit);
  // the line keeps its speed, so whatever an adapter still holds goes out as it was written.
  // The next write opens the port again (on the device chosen meanwhile).
  void ClosePort();
  // The rate from the next opening of the port on; an open port is closed first. That opening
  // changes the line's speed only once every byte written at the old one can have left: their
  // time on the line from the first, and an adapter's buffer more (see
  // Timeouts::adapter_buffer_bytes).
  void SetBaudRate(int baud);
  int baud_rate() const { return baud_; }
  // At program exit: "Q" asks the far end's program to stop, then the port is closed. The link
  // is finished then: a transfer still under way is aborted, its waits end at once and nothing
  // more is written, so the program can end rather than go on unseen.
  void SendQuitAndClose();

 private:
  bool EnsureOpen();
  // Feeds bytes into `decoder` until the packet ends; false on a timeout or a bad packet.
  bool FinishPacket(PacketDecoder& decoder, TrackImage& track, uint16_t& crc);
  // The rest of a report after its two first bytes, up to its CR; false on silence past the
  // limits, a report too long to be one, or Abort.
  bool ReadReportLine(uint8_t mark, std::string& line, const std::function<void(int)>& keep_alive);
  void Note(const std::string& text);
  // Writes to the port and counts the bytes' time on the line.
  void Write(std::span<const uint8_t> bytes);
  // How long `bytes` take on the line at `baud`: a start bit, eight data bits, a stop bit.
  static int64_t WireMicros(int64_t bytes, int baud);
  // A port opened before the link was made is taken to be at the link's rate.
  int LineBaud() const { return line_baud_ != 0 ? line_baud_ : baud_; }
  // Waits (running the event passes) until the driver's queue is empty, within a limit for
  // bytes held back by CTS.
  void DrainQueue();
  // Waits (running the event passes) until every byte written can have left the line.
  void WaitForLine();

  Port& port_;
  Pump& pump_;
  Trace& trace_;
  Timeouts timeouts_;
  TransferState state_;
  std::string open_error_;
  bool lines_note_due_ = true;
  bool finished_ = false;
  FarEndAbilities abilities_;
  int baud_ = kNormalBaud;
  // The speed the line was last opened at (0: never), and when the last byte written can have
  // left it at the earliest (pump clock, in microseconds; -1: nothing written).
  int line_baud_ = 0;
  int64_t line_free_us_ = -1;
};

}  // namespace sectorium::serial
