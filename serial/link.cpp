#include "serial/link.h"

#include <algorithm>
#include <vector>

#include "serial/crc.h"
#include "serial/reply.h"

namespace sectorium::serial {

namespace {
constexpr size_t kShortestReply = 3;
constexpr size_t kBytesPerEventPass = 128;

// Every far end acknowledges it, which makes it both the drive's choice and a resynchronisation.
std::string DriveCommand(int drive) { return "*DRIVE " + std::to_string(drive) + "\r"; }
}  // namespace

SerialLink::SerialLink(Port& port, Pump& pump, Trace& trace, Timeouts timeouts)
    : port_(port), pump_(pump), trace_(trace), timeouts_(timeouts) {}

void SerialLink::Note(const std::string& text) {
  if (trace_.on()) trace_.AppendTrace(text + "\r");
}

bool SerialLink::EnsureOpen() {
  if (port_.IsOpen()) return true;
  if (finished_) return false;
  // Opening at another rate changes the line's speed, which closing left as it was.
  if (line_baud_ != 0 && line_baud_ != baud_) WaitForLine();
  if (!port_.Open()) {
    open_error_ = port_.Error();
    Note("Cannot open " + port_.Name() + ": " + open_error_);
    return false;
  }
  open_error_.clear();
  lines_note_due_ = true;
  line_baud_ = baud_;
  return true;
}

int SerialLink::ReadByte() {
  if (finished_) {
    state_.timed_out = true;
    return -1;
  }
  state_.timed_out = false;
  state_.EnableTimer(pump_.NowMs());
  for (;;) {
    if (port_.IsOpen() && port_.BytesToRead() > 0) {
      int byte = port_.Read();
      if (byte >= 0) {
        state_.DisableTimer();
        return byte;
      }
    }
    pump_.Sleep1ms();
    pump_.ProcessEvents();
    state_.Tick(pump_.NowMs());
    if (state_.timed_out) {
      state_.DisableTimer();
      return -1;
    }
  }
}

bool SerialLink::ReceiveReply(std::string& reply, ReplyEnd end) {
  reply.clear();
  state_.SetInterval(timeouts_.first_reply_ms);
  int byte = ReadByte();
  if (byte < 0) {
    Note("Timeout waiting for response");
    return false;
  }
  state_.SetInterval(timeouts_.next_byte_ms);
  // Such a far end sends nothing after the CR, so the silence would only cost time.
  const bool ends_at_cr = end == ReplyEnd::kLine && abilities_.cr_end;
  // A far end that never pauses cannot make the reply grow without end.
  while (byte >= 0) {
    reply += static_cast<char>(byte);
    if (reply.size() >= kMaxReplyLength || (ends_at_cr && byte == '\r')) break;
    byte = ReadByte();
  }
  if (reply.size() < kShortestReply) return false;
  if (trace_.on()) trace_.TraceDump(reply, Direction::kRx);
  return true;
}

std::string SerialLink::SendCommand(std::string_view command, bool expect_reply, ReplyEnd end) {
  if (!EnsureOpen()) return {};
  DiscardStaleInput();
  if (trace_.on()) trace_.TraceDump(command, Direction::kTx);
  for (;;) {
    if (state_.abort_transfer) return {};
    ModemLines lines = port_.Lines();
    if (!lines.reported) {
      // Such a port could never show the lines up, so they count as held.
      if (lines_note_due_) {
        Note(port_.Name() + " cannot report CTS and DSR; counting them as held");
        lines_note_due_ = false;
      }
      lines.cts = lines.dsr = true;
    }
    if (port_.BytesToWrite() == 0 && lines.cts && lines.dsr) break;
    pump_.ProcessEvents();
    pump_.Sleep1ms();
  }
  Write(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(command.data()), command.size()));
  if (!expect_reply) return {};
  std::string reply;
  if (!ReceiveReply(reply, end)) return {};
  return reply;
}

void SerialLink::SendRaw(std::span<const uint8_t> bytes) {
  if (!EnsureOpen()) return;
  if (state_.abort_transfer) return;
  Write(bytes);
}

void SerialLink::Write(std::span<const uint8_t> bytes) {
  port_.Write(bytes);
  // However fast the port takes them, the line carries them no faster than its rate.
  const int64_t now_us = pump_.NowMs() * 1000;
  line_free_us_ =
      std::max(line_free_us_, now_us) + WireMicros(static_cast<int64_t>(bytes.size()), LineBaud());
}

int64_t SerialLink::WireMicros(int64_t bytes, int baud) {
  constexpr int64_t kBitsPerByte = 10;
  return (bytes * kBitsPerByte * 1000000 + baud - 1) / baud;
}

uint16_t SerialLink::SendPacket(std::span<const uint8_t, kTrackImageSize> track) {
  std::vector<uint8_t> packet = EncodePacket(track);
  Note("Compressed Packet Size  " + std::to_string(packet.size() - 2));
  uint16_t crc = 0;
  for (size_t i = 0; i < packet.size() && !state_.abort_transfer; ++i) {
    UpdateCrc(crc, packet[i]);
    SendRaw(std::span<const uint8_t>(&packet[i], 1));
    if ((i + 1) % kBytesPerEventPass == 0) pump_.ProcessEvents();
  }
  return crc;
}

bool SerialLink::FinishPacket(PacketDecoder& decoder, TrackImage& track, uint16_t& crc) {
  while (!decoder.Finished()) {
    state_.SetInterval(decoder.ExpectsLengthByte() ? timeouts_.length_byte_ms
                                                   : timeouts_.next_byte_ms);
    int byte = ReadByte();
    if (byte < 0) {
      crc = decoder.crc();
      Note("Timeout waiting for response");
      return false;
    }
    if (decoder.Feed(static_cast<uint8_t>(byte)) == PacketDecoder::Event::kLengthKnown) {
      Note("Compressed Packet Size  " + std::to_string(decoder.declared_length()));
    }
  }
  crc = decoder.crc();
  if (!decoder.Succeeded()) {
    Note(decoder.failure());
    return false;
  }
  track = decoder.track();
  return true;
}

bool SerialLink::ReceivePacket(TrackImage& track, uint16_t& crc) {
  PacketDecoder decoder;
  return FinishPacket(decoder, track, crc);
}

bool SerialLink::ReadReportLine(uint8_t mark, std::string& line,
                                const std::function<void(int)>& keep_alive) {
  // A fatal report is one short burst; a recovery report may take minutes, its keep-alives
  // showing that the far end is still at work.
  const bool recovery = mark == kRecoveryMark;
  const int64_t started = pump_.NowMs();
  const int byte_limit = recovery ? timeouts_.report_byte_ms : timeouts_.length_byte_ms;
  constexpr size_t kLongestReport = 4096;
  int keep_alives = 0;
  int64_t last_byte = started;
  line.clear();
  state_.SetInterval(std::min(byte_limit, 100));
  for (;;) {
    if (state_.abort_transfer) return false;
    const int byte = ReadByte();
    const int64_t now = pump_.NowMs();
    if (byte < 0) {
      if (now - last_byte >= byte_limit) {
        Note(recovery ? "The BBC stopped answering while recovering the track"
                      : "Timeout waiting for response");
        return false;
      }
    } else {
      last_byte = now;
      if (byte == '\r') return true;
      if (byte == kKeepAlive && recovery && line.empty()) {
        if (keep_alive) keep_alive(++keep_alives);
      } else {
        line += static_cast<char>(byte);
      }
      if (line.size() + keep_alives > kLongestReport) {
        Note("Report too long");
        return false;
      }
    }
    if (now - started >= timeouts_.report_total_ms) {
      Note("The report took longer than " + std::to_string(timeouts_.report_total_ms / 1000) +
           " s");
      return false;
    }
  }
}

TrackReply SerialLink::ReceiveTrack(TrackImage& track, uint16_t& crc,
                                    const std::function<void(int)>& keep_alive) {
  TrackReply reply;
  PacketDecoder decoder;
  int first[2] = {-1, -1};
  for (int& byte : first) {
    state_.SetInterval(timeouts_.length_byte_ms);
    byte = ReadByte();
    if (byte < 0) {
      crc = decoder.crc();
      reply.silent = &byte == &first[0];
      Note("Timeout waiting for response");
      return reply;
    }
  }
  // From a far end that announced no reports, "#" is a packet's length byte like any other:
  // the high byte above 10 fails it, as a damaged packet.
  const bool report = abilities_.report && first[0] == kReportStart &&
                      (first[1] == kFatalMark || first[1] == kRecoveryMark);
  if (!report) {
    decoder.Feed(static_cast<uint8_t>(first[0]));
    if (decoder.Feed(static_cast<uint8_t>(first[1])) == PacketDecoder::Event::kLengthKnown) {
      Note("Compressed Packet Size  " + std::to_string(decoder.declared_length()));
    }
    if (FinishPacket(decoder, track, crc)) reply.kind = TrackReply::Kind::kPacket;
    return reply;
  }
  std::string line;
  const bool whole = ReadReportLine(static_cast<uint8_t>(first[1]), line, keep_alive);
  const std::string text = std::string{static_cast<char>(first[0]), static_cast<char>(first[1])} +
                           line + (whole ? "\r" : "");
  if (trace_.on()) trace_.TraceDump(text, Direction::kRx);
  if (!whole) {
    if (state_.abort_transfer) reply.kind = TrackReply::Kind::kAborted;
    reply.stalled = first[1] == kRecoveryMark;
    return reply;
  }
  if (first[1] == kFatalMark) {
    reply.fatal = ParseFatalReport(text);
    if (!reply.fatal) {
      Note("Damaged report");
      return reply;
    }
    reply.kind = TrackReply::Kind::kFatal;
    return reply;
  }
  reply.recovery = ParseRecoveryLine(line);
  if (!reply.recovery) {
    Note("Damaged report");
    return reply;
  }
  PacketDecoder after;
  if (FinishPacket(after, track, crc)) reply.kind = TrackReply::Kind::kPacket;
  return reply;
}

void SerialLink::DiscardStaleInput() {
  if (!port_.IsOpen()) return;
  // An event pass first: a port fed by the event loop has then taken in what has arrived.
  pump_.ProcessEvents();
  std::string stale;
  // A far end that never stops talking cannot hold the command back for ever.
  while (stale.size() < kMaxReplyLength && port_.BytesToRead() > 0) {
    const int byte = port_.Read();
    if (byte < 0) break;
    stale += static_cast<char>(byte);
  }
  if (stale.empty() || !trace_.on()) return;
  Note("Discarded " + std::to_string(stale.size()) + " bytes that arrived before the command");
  trace_.TraceDump(stale, Direction::kRx);
}

void SerialLink::DrainInput() {
  state_.SetInterval(timeouts_.drain_ms);
  while (ReadByte() >= 0) {
  }
}

bool SerialLink::ProbeAndSelectDrive(int drive) {
  abilities_ = {};
  const std::string command = DriveCommand(drive);
  std::string reply = SendCommand(std::string(kCapabilityProbe) + command, true);
  if (!reply.starts_with(kCapabilityMark)) return IsAcknowledgement(reply);
  // The far end answered the probe before it read the drive command: its line comes first,
  // the acknowledgement in the same burst or after a pause.
  const size_t end = reply.find('\r');
  std::string rest = end == std::string::npos ? std::string() : reply.substr(end + 1);
  const std::optional<FarEndAbilities> announced = ParseCapabilityLine(reply.substr(0, end));
  if (announced) {
    abilities_ = *announced;
  } else {
    Note("Damaged capability line: the far end is taken to have announced nothing");
  }
  if (rest.empty() && !ReceiveReply(rest)) return false;
  return IsAcknowledgement(rest);
}

bool SerialLink::Resynchronise(int drive) {
  const std::string command = DriveCommand(drive);
  // A far end that lost the end of a two-line command reads the next line as its track number
  // and answers that instead; the command after it is acknowledged.
  constexpr int kSends = 3;
  int sends = 0;
  bool send_due = true;
  const int64_t started = pump_.NowMs();
  int64_t last_byte = started;
  std::string tail;
  size_t discarded = 0;
  state_.SetInterval(100);
  for (;;) {
    if (state_.abort_transfer) return false;
    if (send_due) {
      if (sends == kSends) {
        Note("The BBC stopped answering");
        return false;
      }
      SendCommand(command, false);
      ++sends;
      send_due = false;
      last_byte = pump_.NowMs();
      tail.clear();
    }
    const int byte = ReadByte();
    const int64_t now = pump_.NowMs();
    if (byte >= 0) {
      last_byte = now;
      ++discarded;
      tail += static_cast<char>(byte);
      if (tail.size() > kAckMarker.size()) tail.erase(0, 1);
      // A packet body cannot hold the marker: its runs of five dashes go as run codes.
      if (tail == kAckMarker) break;
    } else if (now - last_byte >= timeouts_.first_reply_ms) {
      send_due = true;
    }
    if (now - started >= timeouts_.report_total_ms) {
      Note("No acknowledgement within " + std::to_string(timeouts_.report_total_ms / 1000) + " s");
      return false;
    }
  }
  // The line end after the marker.
  state_.SetInterval(timeouts_.next_byte_ms);
  while (ReadByte() >= 0) {
  }
  Note("In step again after discarding " + std::to_string(discarded - kAckMarker.size()) +
       " bytes");
  return true;
}

void SerialLink::DrainQueue() {
  if (!port_.IsOpen()) return;
  // Bytes held back by CTS could wait for ever: allow twice their time on the line, and a
  // second more.
  const int64_t limit =
      pump_.NowMs() + 1000 + 2 * WireMicros(port_.BytesToWrite(), LineBaud()) / 1000;
  while (port_.BytesToWrite() > 0 && pump_.NowMs() < limit) {
    pump_.Sleep1ms();
    pump_.ProcessEvents();
  }
}

void SerialLink::WaitForLine() {
  if (line_free_us_ < 0) return;
  // An adapter may hold a buffer's worth its driver no longer shows, and nothing written can
  // have left before its own time on the line.
  const int64_t until_us =
      line_free_us_ + WireMicros(timeouts_.adapter_buffer_bytes, LineBaud());
  while (pump_.NowMs() * 1000 < until_us) {
    pump_.Sleep1ms();
    pump_.ProcessEvents();
  }
}

void SerialLink::ClosePort() {
  if (!port_.IsOpen()) return;
  DrainQueue();
  port_.Close();
}

void SerialLink::SetBaudRate(int baud) {
  if (baud != baud_) ClosePort();
  baud_ = baud;
  port_.SetBaudRate(baud);
}

void SerialLink::SendQuitAndClose() {
  finished_ = true;
  state_.abort_transfer = true;
  if (!port_.IsOpen()) return;
  // Written directly: a transfer aborted earlier leaves Abort set, and the far end must still
  // be told to stop.
  static constexpr uint8_t kQuit[] = {'Q'};
  Write(kQuit);
  DrainQueue();
  port_.Close();
}

}  // namespace sectorium::serial
