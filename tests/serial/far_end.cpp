/*
 * Simulates the BBC end of the serial link on a pseudo-terminal. Start opens the master, keeps the
 * slave open in raw mode, and runs Serve on a thread that polls the master and feeds each byte to
 * Take. Take is a state machine for command lines, escapes and incoming packets: it records lines
 * typed at a BASIC prompt, answers requests for an error message, and passes finished command
 * lines to Dispatch. Dispatch sends acknowledgements, error lines, scripted output, the disc size
 * or a run-length-encoded track, or it starts receiving a packet, which ReceivedPacketDone expands
 * and writes at once or queues. Disc images, scripts, faults, bad sectors and statistics are
 * shared with the test thread under mutex_, while the parser state is touched only by the serving
 * thread.
 */
#include "tests/serial/far_end.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sectorium::serial::testing {

namespace {

constexpr char kAck[] = "-----BBC-----PC-----";
constexpr char kErrorLine[] = "-----BBCerror1-----PC-----";
constexpr uint8_t kEsc = 27;
// A command line that grows past this length is thrown away without an answer.
constexpr size_t kLongestLine = 256;

// BBC BASIC prints a number right-aligned in ten columns.
std::string BasicNumber(long n) {
  char text[32];
  // The number fills ten columns and is followed by CR, so 204800 becomes four spaces, the six
  // digits and then CR.
  std::snprintf(text, sizeof text, "%10ld\r", n);
  return text;
}

// The far end's own coder: like the PC's, but it also packs short runs of ESC bytes, which is
// just as valid and keeps the PC's decoder honest.
std::vector<uint8_t> Encode(std::span<const uint8_t> track) {
  std::vector<uint8_t> body;
  size_t i = 0;
  while (i < track.size()) {
    const uint8_t c = track[i];
    size_t run = 1;
    while (i + run < track.size() && track[i + run] == c && run < 255) ++run;
    // A run of four or more bytes, or of two or more ESC bytes, becomes ESC 0 count value. 600
    // zero bytes give three items (255, 255 and 90), 12 bytes in all. Three equal bytes go out as
    // they are, since packing them would take more room.
    if (run >= 4 || (c == kEsc && run >= 2)) {
      body.insert(body.end(), {kEsc, 0, static_cast<uint8_t>(run), c});
    } else {
      for (size_t k = 0; k < run; ++k) {
        if (c == kEsc) {
          // A lone ESC is sent as ESC 1 so that it cannot be taken for the start of an item.
          body.insert(body.end(), {kEsc, 1});
        } else {
          body.push_back(c);
        }
      }
    }
    i += run;
  }
  std::vector<uint8_t> packet(2 + body.size());
  // The packet starts with the body length, low byte first; a 300-byte body starts 0x2C 0x01.
  packet[0] = static_cast<uint8_t>(body.size() & 0xFF);
  packet[1] = static_cast<uint8_t>(body.size() >> 8);
  std::copy(body.begin(), body.end(), packet.begin() + 2);
  return packet;
}

// Expands a whole packet; false when it is malformed.
bool Expand(const std::vector<uint8_t>& packet, std::vector<uint8_t>* track) {
  if (packet.size() < 2) return false;
  // Only the declared length is decoded, and bytes beyond it are ignored. next() fails when the
  // packet ends before the length is used up.
  const size_t end = 2 + packet[0] + packet[1] * 256u;
  size_t i = 2;
  auto next = [&](uint8_t* b) {
    if (i >= packet.size()) return false;
    *b = packet[i++];
    return true;
  };
  track->clear();
  while (i < end) {
    uint8_t b = 0, c = 0, n = 0, v = 0;
    if (!next(&b)) return false;
    if (b != kEsc) {
      track->push_back(b);
      continue;
    }
    if (!next(&c)) return false;
    if (c == 1) {
      track->push_back(kEsc);
    } else if (c == 0 && next(&n) && next(&v)) {
      track->insert(track->end(), n, v);
    } else {
      return false;
    }
    // Each item adds at most 255 bytes, and this bound stops a malformed packet from growing the
    // track without limit.
    if (track->size() > 65536) return false;
  }
  return true;
}

// The far end keeps its own CRC rather than borrowing the PC's, so a fault in the PC's would
// show as a mismatch: polynomial 0x00AF, most significant bit first, starting from 0.
uint16_t FarCrc(std::span<const uint8_t> bytes) {
  uint16_t crc = 0;
  for (uint8_t byte : bytes) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      const bool top = (crc & 0x8000) != 0;
      crc = static_cast<uint16_t>(crc << 1);
      // The single byte 0x01, for example, shifts up to 0x8000 after seven steps and gives 0x00AF
      // on the eighth.
      if (top) crc ^= 0x00AF;
    }
  }
  return crc;
}

// As the far end's BASIC reads a number: its digits, whatever else the line holds.
int FarEndNumber(const std::string& text) {
  int value = 0;
  for (char c : text) {
    // Once the value reaches 1000, later digits are ignored, so "98765" reads as 9876 and "1a2" as
    // 12.
    if (c >= '0' && c <= '9' && value < 1000) value = value * 10 + (c - '0');
  }
  return value;
}

bool ParseDecimal(const std::string& text, int* value) {
  // Only one to four plain digits are accepted. "-1", an empty string or "12345" all fail.
  if (text.empty() || text.size() > 4) return false;
  *value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

FarEnd::FarEnd(FarEndOptions options) : options_(std::move(options)) {
  // Every drive starts with kFarMaxTracks blank tracks.
  for (auto& drive : drives_) drive.assign(static_cast<size_t>(kFarMaxTracks) * kFarTrackSize, 0);
}

FarEnd::~FarEnd() { Stop(); }

int64_t FarEnd::NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void FarEnd::LoadSide(int drive, std::span<const uint8_t> image) {
  std::lock_guard lock(mutex_);
  // An image of up to 40 tracks becomes a 40-track side, and anything larger an 80-track side.
  // Short images are padded with zeros and longer ones cut off. Two tracks, for example, give a
  // 102,400-byte side.
  const size_t tracks = image.size() > 40u * kFarTrackSize ? 80 : 40;
  auto& side = drives_.at(drive);
  side.assign(tracks * kFarTrackSize, 0);
  std::copy_n(image.begin(), std::min(image.size(), side.size()), side.begin());
}

void FarEnd::LoadDsd(int drive, std::span<const uint8_t> image) {
  std::lock_guard lock(mutex_);
  auto& side0 = drives_.at(drive);
  // A drive's second side is kept at index drive + 2.
  auto& side1 = drives_.at(drive + 2);
  side0.assign(static_cast<size_t>(kFarMaxTracks) * kFarTrackSize, 0);
  side1.assign(side0.size(), 0);
  // Tracks in the image alternate between the two sides. Unit 5, for example, goes to side 1,
  // track 2, and a final partial track is copied as far as it goes.
  for (size_t unit = 0; unit * kFarTrackSize < image.size() && unit < 2u * kFarMaxTracks; ++unit) {
    auto& side = (unit & 1) ? side1 : side0;
    const size_t from = unit * kFarTrackSize;
    const size_t n = std::min<size_t>(kFarTrackSize, image.size() - from);
    std::copy_n(image.begin() + from, n, side.begin() + (unit / 2) * kFarTrackSize);
  }
}

std::vector<uint8_t> FarEnd::Side(int drive) const {
  std::lock_guard lock(mutex_);
  return drives_.at(drive);
}

std::vector<uint8_t> FarEnd::Dsd(int drive) const {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> image;
  for (int track = 0; track < kFarMaxTracks; ++track) {
    for (int side : {drive, drive + 2}) {
      const auto& d = drives_.at(side);
      const size_t from = static_cast<size_t>(track) * kFarTrackSize;
      // A side shorter than kFarMaxTracks is padded with zero tracks, so the image always holds
      // both sides of every track.
      if (from + kFarTrackSize <= d.size()) {
        image.insert(image.end(), d.begin() + from, d.begin() + from + kFarTrackSize);
      } else {
        image.insert(image.end(), kFarTrackSize, 0);
      }
    }
  }
  return image;
}

void FarEnd::AddFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

void FarEnd::AddBadSector(const BadSector& bad) {
  std::lock_guard lock(mutex_);
  bad_sectors_.push_back(bad);
}

void FarEnd::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  bad_sectors_.clear();
}

int FarEnd::ReadSector(int drive, int track, int sector) {
  std::lock_guard lock(mutex_);
  for (BadSector& bad : bad_sectors_) {
    // Only the first entry that matches and has times left applies. A positive count goes down by
    // one on each read, a negative one fails forever, and zero means the entry is used up.
    if (bad.drive == drive && bad.track == track && bad.sector == sector && bad.times != 0) {
      if (bad.times > 0) --bad.times;
      return bad.code;
    }
  }
  return 0;
}

int FarEnd::ReadSectorWithRetries(int drive, int track, int sector, int* tries) {
  int code = 0;
  // Up to five tries, each preceded by the keep-alive pause when one is set.
  for (*tries = 1; *tries <= 5; ++*tries) {
    if (options_.keep_alive_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(options_.keep_alive_ms));
    }
    code = ReadSector(drive, track, sector);
    if (code == 0) return 0;
  }
  *tries = 5;
  return code;
}

void FarEnd::SendFatal(int drive, int track, int sector, int code) {
  char text[32];
  // For example, "#F 0 2 1 0E" followed by CR, with the code always in two hex digits.
  std::snprintf(text, sizeof text, "#F %d %d %d %02X\r", drive, track, sector, code);
  SendReply(text, 'F', track);
}

void FarEnd::ScriptCommand(const std::string& line, CommandScript script) {
  std::lock_guard lock(mutex_);
  // The key is the whole line including "*", and a later script for the same line replaces the
  // earlier one.
  scripts_[line] = std::move(script);
}

bool FarEnd::LineAt1200() const {
  termios tio{};
  // The slave stays open on the same device as the PC's port, so its output speed shows the rate
  // the PC last set.
  return tcgetattr(slave_, &tio) == 0 && cfgetospeed(&tio) == B1200;
}

void FarEnd::RunScript(const CommandScript& script) {
  for (size_t i = 0; i < script.bursts.size() && !stop_; ++i) {
    // The pause comes between bursts, not before the first one.
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script.pause_ms));
    SendReply(script.bursts[i], '*', -1);
  }
  // Arms the error-message path: the next full error line from the PC is answered with this
  // message.
  if (script.error_message) {
    awaiting_error_request_ = true;
    error_message_ = *script.error_message;
  }
}

FarEndStats FarEnd::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

bool FarEnd::Start(std::string* error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    *error = std::string("pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  // This slave path is the device handed to the PC side.
  device_ = ptsname(master_);
  // Held open for the whole run, so the PC may close and reopen its end without the master
  // seeing a hang-up; it also makes the line raw before the PC first opens it.
  slave_ = open(device_.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ < 0) {
    *error = device_ + ": " + std::strerror(errno);
    return false;
  }
  termios tio{};
  // Raw mode, so no line editing or echo changes the bytes passing through.
  tcgetattr(slave_, &tio);
  cfmakeraw(&tio);
  tcsetattr(slave_, TCSANOW, &tio);
  // A non-blocking master makes Send's writes return EAGAIN when the pseudo-terminal is full,
  // instead of stalling the thread.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // stop_ is cleared before the thread starts, so a restart after Stop serves again.
  stop_ = false;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void FarEnd::Stop() {
  // The thread is joined before the descriptors close, so Serve and Send never use a closed one.
  // Setting them to -1 makes a second call do nothing more.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  slave_ = master_ = -1;
}

void FarEnd::Serve() {
  uint8_t buffer[4096];
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    // A 2 ms limit means stop_ and the packet timeout are checked often even when nothing arrives.
    poll(&p, 1, 2);
    // Looked at before the bytes are read: the PC cannot have closed its port (which puts the
    // old rate back) before the bytes it wrote are read, unless they all fitted in the line.
    // One sending is one visit to the prompt: the PC's port may stay at 1200 a moment after
    // "*FX 2,0".
    if (!LineAt1200()) {
      prompt_armed_ = true;
    } else if (prompt_armed_) {
      prompt_armed_ = false;
      basic_prompt_ = true;
    }
    // Taken before the read, so bytes read in this pass never make the packet look timed out.
    const int64_t now = NowNs();
    if (p.revents & POLLIN) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      for (ssize_t i = 0; i < n; ++i) Take(buffer[i], NowNs());
    }
    // Before the first packet byte the PC gets packet_start_ms; once bytes have arrived, each gap
    // may be at most packet_gap_ms.
    const int limit_ms = packet_.empty() ? options_.packet_start_ms : options_.packet_gap_ms;
    if (state_ == State::kPacket && now - last_byte_ns_ > int64_t{limit_ms} * 1000000) {
      state_ = State::kCommand;  // the PC stopped in mid-packet: abandon it
      queued_.reset();
    }
  }
}

bool FarEnd::TakeFault(Fault::Kind kind, char command, int track) {
  std::lock_guard lock(mutex_);
  for (auto& f : faults_) {
    // A fault whose command is 0 matches any command, and one whose track is negative matches any
    // track. Only one use is consumed.
    if (f.kind == kind && f.times > 0 && (f.command == 0 || f.command == command) &&
        (f.track < 0 || f.track == track)) {
      --f.times;
      return true;
    }
  }
  return false;
}

std::optional<int> FarEnd::TakeWriteFault(Fault::Kind kind, int track) {
  std::lock_guard lock(mutex_);
  for (Fault& f : faults_) {
    // Write faults match on kind and track only, and the fault's own code is returned.
    if (f.kind == kind && f.times > 0 && (f.track < 0 || f.track == track)) {
      --f.times;
      return f.code;
    }
  }
  return std::nullopt;
}

void FarEnd::Take(uint8_t byte, int64_t now_ns) {
  {
    std::lock_guard lock(mutex_);
    ++stats_.bytes_in;
  }
  if (options_.bytes_per_second > 0) {
    // Models when this byte finished arriving at the set rate. At 120 bytes/s each byte ends
    // 8,333,333 ns after the later of now and the previous byte.
    rx_clock_ns_ = std::max(now_ns, rx_clock_ns_) + 1000000000 / options_.bytes_per_second;
  }
  last_byte_ns_ = now_ns;
  switch (state_) {
    case State::kPacket: {
      const size_t body_index = packet_.size();
      // Index 20 counts the two length bytes, so these faults hit the packet's 21st byte.
      if (body_index == 20 &&
          TakeFault(Fault::Kind::kDropIncomingByte, packet_command_, packet_track_)) {
        return;
      }
      if (body_index == 20 &&
          TakeFault(Fault::Kind::kCorruptIncomingByte, packet_command_, packet_track_)) {
        // Flipping bit 0x20 changes the byte.
        byte ^= 0x20;
      }
      packet_.push_back(byte);
      if (packet_.size() < 2) return;
      // Complete once the declared length is used up and no escape sequence is open; scan_
      // keeps the start of the first item not yet seen whole.
      const size_t end = 2 + packet_[0] + packet_[1] * 256u;
      // scan_ moves only over items that have fully arrived, so bytes already scanned are not
      // scanned again.
      while (scan_ < end && scan_ < packet_.size()) {
        if (packet_[scan_] != kEsc) {
          ++scan_;
          continue;
        }
        if (scan_ + 1 >= packet_.size()) return;
        const uint8_t code = packet_[scan_ + 1];
        // ESC 2 inside a packet cancels it, and the far end goes back to reading commands.
        if (code == 2) {  // the cancel sequence inside a packet
          state_ = State::kCommand;
          queued_.reset();
          std::lock_guard lock(mutex_);
          ++stats_.cancels;
          return;
        }
        // ESC 0 n v takes four bytes; ESC 1, or any other code, takes two.
        const size_t item = code == 0 ? 4 : 2;
        // An item that is only partly here waits for more bytes.
        if (scan_ + item > packet_.size()) return;
        scan_ += item;
      }
      if (scan_ >= end) ReceivedPacketDone();
      return;
    }
    case State::kEscape:
      // Outside a packet, the byte after an ESC always ends the escape. Only ESC 2 counts as a
      // cancel; any other byte is dropped.
      state_ = State::kCommand;
      if (byte == 2) {
        std::lock_guard lock(mutex_);
        ++stats_.cancels;
      }
      return;
    case State::kCommand:
      break;
  }
  if (basic_prompt_) {
    if (byte != '\r') {
      line_ += static_cast<char>(byte);
      return;
    }
    // "*FX 2,0" ends this visit to the prompt, but it is still recorded as typed.
    if (line_ == "*FX 2,0") basic_prompt_ = false;
    std::lock_guard lock(mutex_);
    stats_.typed.push_back(line_);
    line_.clear();
    return;
  }
  if (byte == kEsc) {
    line_.clear();
    queued_.reset();
    state_ = State::kEscape;
    return;
  }
  if (awaiting_error_request_) {
    line_ += static_cast<char>(byte);
    // Bytes are matched against the error line as they come. A full match sends the stored
    // message, if there is one, while any mismatch drops the wait and the bytes taken so far.
    if (line_ == kErrorLine) {
      line_.clear();
      awaiting_error_request_ = false;
      if (!error_message_.empty()) SendReply(error_message_, '*', -1);
    } else if (!std::string_view(kErrorLine).starts_with(line_)) {
      line_.clear();
      awaiting_error_request_ = false;
    }
    return;
  }
  // A "Q" at the start of a line counts as a quit and is not kept.
  if (line_.empty() && byte == 'Q') {
    std::lock_guard lock(mutex_);
    ++stats_.quits;
    return;
  }
  if (byte == '\r') {
    // G, g and, with queueing on, h come as two CR-ended lines, drive then track: "G0\r5\r" means
    // drive 0, track 5. The first CR is kept inside line_.
    const bool two_lines = !line_.empty() && (line_[0] == 'G' || line_[0] == 'g' ||
                                              (line_[0] == 'h' && options_.queue));
    const size_t first_end = line_.find('\r');
    if (two_lines && first_end == std::string::npos) {
      line_ += '\r';
      return;
    }
    // A lost track line keeps only the first line, so the far end waits for another track line.
    // The track is still read from the lost text so that the fault can match it.
    if (line_[0] == 'G' &&
        TakeFault(Fault::Kind::kLoseTrackLine, 'G', FarEndNumber(line_.substr(first_end + 1)))) {
      line_.resize(first_end + 1);
      return;
    }
    std::string line;
    // line_ is emptied before Dispatch, which may send replies.
    line.swap(line_);
    Dispatch(line);
    return;
  }
  line_ += static_cast<char>(byte);
  if (line_.size() > kLongestLine) line_.clear();
}

void FarEnd::BeginPacket(char command, int drive, int track) {
  {
    std::lock_guard lock(mutex_);
    stats_.requests.push_back({command, drive, track});
  }
  packet_.clear();
  scan_ = 2;
  packet_command_ = command;
  packet_drive_ = drive;
  packet_track_ = track;
  SendAck(command, track);
  state_ = State::kPacket;
  last_byte_ns_ = NowNs();
}

void FarEnd::Dispatch(const std::string& line) {
  std::string shown = line;
  // The logged form shows CR as a space, so "g1\r0" is recorded as "g1 0".
  std::replace(shown.begin(), shown.end(), '\r', ' ');
  {
    std::lock_guard lock(mutex_);
    stats_.commands.push_back(shown);
  }
  const char command = line.empty() ? 0 : line[0];
  // Queue commands exist only with options_.queue: an "h" holding both lines, or the single line
  // "j".
  const bool queue_command =
      options_.queue && ((command == 'h' && line.find('\r') != std::string::npos) || line == "j");
  const bool track_command =
      command == 'G' || command == 'g' || (queue_command && command == 'h');
  // A track taken is written only by the next "h" or by "j".
  if (!queue_command) queued_.reset();
  int drive = -1, track = -1;
  if (track_command) {
    const size_t cr = line.find('\r');
    // The drive comes from the text between the command letter and the first CR, and the track
    // from the text after it.
    drive = FarEndNumber(line.substr(1, cr - 1));
    track = FarEndNumber(line.substr(cr + 1));
  } else if (queue_command && queued_) {
    track = queued_->track;
  }
  // Nothing in this file clears silent_, so once set, every later command goes unanswered.
  if (silent_) return;
  if (track_command && track == options_.fall_silent_at_track) {
    silent_ = true;
    return;
  }
  // A silence fault swallows the command it matches.
  if (TakeFault(Fault::Kind::kSilence, command, track)) return;
  const bool parts_only = options_.parts_only;

  if (options_.bytes_per_second > 0) {
    // Nothing can be answered before the command has come down the line.
    const int64_t wait = rx_clock_ns_ - NowNs();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
  }
  // A non-track command checks the current drive, a track command the drive it names. An
  // out-of-range drive counts as ready here and is dealt with further down.
  const bool ready = !track_command
                         ? !options_.not_ready[current_drive_]
                         : drive < 0 || drive >= kFarDrives || !options_.not_ready[drive];
  // A far end of the plain protocol cannot answer what went wrong: it says nothing.
  if (parts_only && !ready && (command == 'N' || command == 'G' || command == 'g')) return;
  if (line == "*DISC") {
    // "*DISC" switches verifying back on, except for a far end of the plain protocol.
    verify_ = !parts_only;
    options_.refuse_disc ? SendError() : SendAck('*');
  } else if (line == "?") {
    if (!parts_only) {
      // The capability line gets " QUEUE" appended when queueing is on.
      SendReply(options_.capability_line + (options_.queue ? " QUEUE" : "") + "\r", '?', -1);
    }
  } else if (line == "V0" || line == "V1") {
    if (parts_only) return;
    verify_ = line == "V1";
    SendAck('*');
  } else if (line.starts_with("*DRIVE ")) {
    int d = -1;
    // The drive must be a plain number below kFarDrives, and refuse_drive forces an error line.
    if (!options_.refuse_drive && ParseDecimal(line.substr(7), &d) && d < kFarDrives) {
      current_drive_ = d;
      SendAck('*');
    } else {
      SendError();
    }
  } else if (command == '*') {
    std::optional<CommandScript> script;
    {
      std::lock_guard lock(mutex_);
      // The script is copied under the lock so that RunScript can send without holding mutex_,
      // which Send and SendReply take themselves.
      if (auto it = scripts_.find(line); it != scripts_.end()) script = it->second;
    }
    if (script) {
      RunScript(*script);
    } else if (line == "*BAD") {
      SendError();
      awaiting_error_request_ = true;
      error_message_ = "Bad command\r";
    } else {
      // The default answer is "Did " and the text after "*", then CR, the acknowledgement marker
      // and CR. "*CAT" is shown as "Did CAT".
      SendReply("Did " + line.substr(1) + "\r" + kAck + "\r", '*', -1);
    }
  } else if (line == "N") {
    // With silent_size set, the size request gets no answer at all.
    if (options_.silent_size) return;
    if (!ready) return SendFatal(current_drive_, 0, 255, 0x10);
    // Both catalogue sectors, 0 and 1 of track 0, must be readable within five tries before the
    // size is sent.
    for (int sector = 0; sector < 2; ++sector) {
      int tries = 0;
      const int code = ReadSectorWithRetries(current_drive_, 0, sector, &tries);
      if (code != 0 && parts_only) return;
      if (code != 0) return SendFatal(current_drive_, 0, sector, code);
    }
    long size = 0;
    {
      std::lock_guard lock(mutex_);
      // The size is the current side's length in bytes: 102,400 for 40 tracks.
      size = static_cast<long>(drives_[current_drive_].size());
    }
    SendReply(options_.size_reply.empty() ? BasicNumber(size) : options_.size_reply, 'N', -1);
  } else if (command == 'G' && drive >= 0 && drive < kFarDrives) {
    if (!ready) return SendFatal(drive, track, 255, 0x10);
    SendTrack(drive, track);
  } else if (command == 'g' && drive >= 0 && drive < kFarDrives && track < kFarMaxTracks) {
    if (!ready) return SendFatal(drive, track, 255, 0x10);
    // A plain-protocol far end says nothing here; otherwise the drive and track are reported in a
    // fatal line.
    if (options_.write_protected) return parts_only ? void() : SendFatal(drive, track, 255, 0x12);
    BeginPacket('g', drive, track);
  } else if (queue_command && command == 'h' && drive >= 0 && drive < kFarDrives &&
             track < kFarMaxTracks) {
    // The drive is looked at only when nothing is queued: with a track queued it is busy.
    if (!queued_) {
      if (!ready) return SendFatal(drive, track, 255, 0x10);
      if (options_.write_protected) return SendFatal(drive, track, 255, 0x12);
    }
    BeginPacket('h', drive, track);
  } else if (queue_command && command == 'j') {
    {
      std::lock_guard lock(mutex_);
      // "j" is logged with -1 for the drive and track when nothing is queued.
      stats_.requests.push_back(
          {'j', queued_ ? queued_->drive : -1, queued_ ? queued_->track : -1});
    }
    // With nothing queued, "j" simply gets an acknowledgement.
    if (!queued_) return SendAck('j');
    WriteQueued('j');
  } else if (command == 'g' || queue_command) {
    queued_.reset();
    SendError();
  }
}

bool FarEnd::WriteTrack(char command, int drive, int track, const std::vector<uint8_t>& data) {
  // The checks run in this order: drive not ready, write protection, an injected write failure,
  // then the store, then a verify mismatch. Each failure sends its own fatal line, except a write
  // failure on a plain-protocol far end.
  if (options_.not_ready[drive]) {
    SendFatal(drive, track, 255, 0x10);
    return false;
  }
  if (options_.write_protected) {
    SendFatal(drive, track, 255, 0x12);
    return false;
  }
  const std::optional<int> write_code = TakeWriteFault(Fault::Kind::kWriteFails, track);
  if (write_code) {
    if (!options_.parts_only) SendFatal(drive, track, 255, *write_code);
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    auto& side = drives_[drive];
    const size_t from = static_cast<size_t>(track) * kFarTrackSize;
    // A track past the side's current end makes the side grow.
    if (side.size() < from + kFarTrackSize) side.resize(from + kFarTrackSize, 0);
    std::copy(data.begin(), data.end(), side.begin() + from);
    stats_.writes.push_back({command, drive, track});
  }
  if (verify_ && TakeWriteFault(Fault::Kind::kVerifyMismatch, track)) {
    // The mismatch is reported after the data has already been stored.
    SendFatal(drive, track, 3, 0xFF);
    return false;
  }
  return true;
}

bool FarEnd::WriteQueued(char command) {
  // The track is taken out of queued_ before writing, so a failed write leaves nothing queued.
  const QueuedTrack queued = std::move(*queued_);
  queued_.reset();
  if (!WriteTrack(command, queued.drive, queued.track, queued.data)) return false;
  const int named =
      queued.track + (TakeFault(Fault::Kind::kWrongWrittenTrack, 'W', queued.track) ? 1 : 0);
  SendReply("#W " + std::to_string(queued.drive) + " " + std::to_string(named) + "\r", 'W',
            queued.track);
  return true;
}

void FarEnd::ReceivedPacketDone() {
  state_ = State::kCommand;
  std::vector<uint8_t> track;
  // A packet counts as whole only if it expands cleanly to exactly one track.
  const bool whole = Expand(packet_, &track) && track.size() == kFarTrackSize;
  if (whole) {
    std::lock_guard lock(mutex_);
    stats_.writes_tried.push_back({packet_command_, packet_drive_, packet_track_});
  }
  // The CRC covers the raw packet as received, length bytes and escapes included, not the expanded
  // track.
  uint16_t crc = FarCrc(packet_);
  if (packet_command_ == 'h') {
    // The track taken before is written while this packet comes in; a failure throws this
    // one away and answers nothing more.
    if (queued_ && !WriteQueued('h')) return;
    if (whole) {
      queued_ = QueuedTrack{packet_drive_, packet_track_, std::move(track)};
    } else {
      // A broken "h" packet gets an inverted CRC, so the PC sees a mismatch.
      crc = static_cast<uint16_t>(~crc);
    }
  } else if (whole) {
    // A "g" track is written at once. A failure has already been reported, or left silent, by
    // WriteTrack.
    if (!WriteTrack('g', packet_drive_, packet_track_, track)) return;
  }
  if (TakeFault(Fault::Kind::kWrongCrc, packet_command_, packet_track_)) ++crc;
  SendReply(BasicNumber(crc), packet_command_, packet_track_);
}

void FarEnd::SendTrack(int drive, int track) {
  std::vector<uint8_t> image;
  {
    std::lock_guard lock(mutex_);
    const auto& side = drives_[drive];
    const size_t from = static_cast<size_t>(track) * kFarTrackSize;
    // A track outside the side gets no answer and is not logged as a request.
    if (track < 0 || from + kFarTrackSize > side.size()) return;  // no such track: no answer
    image.assign(side.begin() + from, side.begin() + from + kFarTrackSize);
    stats_.requests.push_back({'G', drive, track});
  }
  if (options_.track_read_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.track_read_ms));
  }
  if (TakeFault(Fault::Kind::kLateTrack, 'G', track)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.late_reply_ms));
  }
  // The whole-track read: one read of every sector. A failure starts the sector-by-sector
  // recovery, reported before the track.
  bool whole = true;
  std::array<int, 10> codes{};
  // One read of each sector. Limited bad sectors count down here as well, so a sector that fails
  // now may read during recovery.
  for (int s = 0; s < 10; ++s) codes[s] = ReadSector(drive, track, s);
  for (int code : codes) whole = whole && code == 0;
  if (!whole && options_.parts_only) return;
  if (!whole) {
    Send({'#', 'R'});
    if (TakeFault(Fault::Kind::kSilentRecovery, 'G', track)) {
      // A silent-recovery fault sends keep-alive dots and then nothing more.
      Send({'.', '.', '.'});
      return;
    }
    // The recovery line is " drive track", then " CC/T" for each sector. A sector read at the
    // first try adds " 00/1", and one failing all five tries with code 0x18 adds " 18/5".
    std::string line = " " + std::to_string(drive) + " " + std::to_string(track);
    for (int s = 0; s < 10; ++s) {
      int tries = 0;
      const int code = ReadSectorWithRetries(drive, track, s, &tries);
      // One dot is sent for each try before that sector's result.
      std::vector<uint8_t> keep_alive(static_cast<size_t>(tries), '.');
      Send(keep_alive);
      char field[16];
      std::snprintf(field, sizeof field, " %02X/%d", code, tries);
      line += field;
      uint8_t* sector = image.data() + s * 256;
      if (code == 0x0E) {
        sector[0] ^= 0xFF;  // a data CRC error: the bytes came, one of them wrong
      } else if (code != 0) {
        for (int i = 0; i < 256; ++i) sector[i] = "BAD!"[i % 4];
      }
    }
    line += '\r';
    Send(std::vector<uint8_t>(line.begin(), line.end()));
  }
  std::vector<uint8_t> packet = Encode(image);
  // The CRC is taken before any packet fault, so a cut, dropped or corrupted packet fails to match
  // it.
  uint16_t crc = FarCrc(packet);
  // The middle byte, for example byte 500 of a 1000-byte packet.
  const size_t middle = packet.size() / 2;
  if (TakeFault(Fault::Kind::kCutPacket, 'G', track)) {
    packet.resize(middle);
    Send(packet);
    return;
  }
  if (TakeFault(Fault::Kind::kDropPacketByte, 'G', track)) {
    packet.erase(packet.begin() + middle);
  } else if (TakeFault(Fault::Kind::kCorruptPacketByte, 'G', track)) {
    packet[middle] ^= 0x20;
  }
  Send(packet);
  if (TakeFault(Fault::Kind::kWrongCrc, 'G', track)) ++crc;
  SendReply(BasicNumber(crc), 'G', track);
}

void FarEnd::SendAck(char command, int track) {
  // ack_lf_cr chooses LF CR in place of a plain CR after the marker.
  SendReply(std::string(kAck) + (options_.ack_lf_cr ? "\n\r" : "\r"), command, track);
}

void FarEnd::SendError() { SendReply(std::string(kErrorLine) + "\r", '*', -1); }

void FarEnd::SendReply(std::string text, char command, int track) {
  // Flips bit 0x20 of the middle character of the reply.
  if (TakeFault(Fault::Kind::kCorruptReply, command, track)) text[text.size() / 2] ^= 0x20;
  if (TakeFault(Fault::Kind::kLateReply, command, track)) {
    // As a BBC still busy with an earlier command: the answer comes after the PC gave up.
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.late_reply_ms));
  }
  {
    std::lock_guard lock(mutex_);
    ++stats_.replies;
  }
  Send(std::vector<uint8_t>(text.begin(), text.end()));
}

void FarEnd::Send(std::vector<uint8_t> bytes) {
  {
    std::lock_guard lock(mutex_);
    stats_.bytes_out += static_cast<int64_t>(bytes.size());
  }
  const int rate = options_.bytes_per_second;
  // At 1000 bytes/s each byte takes 1,000,000 ns; a rate of 0 means no pacing.
  const int64_t byte_ns = rate > 0 ? 1000000000 / rate : 0;
  // Output starts no earlier than the end of the previous send and the arrival of the last
  // received byte.
  const int64_t start = std::max({NowNs(), tx_clock_ns_, rx_clock_ns_});
  size_t sent = 0;
  while (sent < bytes.size() && !stop_) {
    size_t ready = bytes.size();
    if (rate > 0) {
      // Each byte is handed over once its whole time on the wire has passed.
      const int64_t now = NowNs();
      ready =
          std::min(bytes.size(), static_cast<size_t>(std::max<int64_t>(0, now - start) / byte_ns));
      if (ready <= sent) {
        // Sleeps until the next byte is due.
        std::this_thread::sleep_for(
            std::chrono::nanoseconds(start + static_cast<int64_t>(sent + 1) * byte_ns - now));
        continue;
      }
    }
    const ssize_t n = write(master_, bytes.data() + sent, ready - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      // Any other write error drops the rest of the message.
      return;
    } else {
      pollfd p{master_, POLLOUT, 0};
      // The pseudo-terminal is full: wait up to 5 ms for room.
      poll(&p, 1, 5);
    }
  }
  // When paced, the clock moves to the nominal end of the whole message, even if stop_ cut it
  // short.
  tx_clock_ns_ = rate > 0 ? start + static_cast<int64_t>(bytes.size()) * byte_ns : NowNs();
}

}  // namespace sectorium::serial::testing
