// A stand-in for the BBC Micro's transfer program: it serves the wire protocol over a
// pseudo-terminal pair from four drives it holds in memory ("*DISC", "*DRIVE ", "N", "G",
// "g", "*" commands, the cancel sequence, "Q"; with `queue`, "h" and "j"), answers the
// capability probe ("?") with its line and takes "V0"/"V1" as the program's own far end does,
// or, with `parts_only`, is a far end that knows only the plain protocol and announces nothing.
// It can be told to misbehave in the ways a real cable and far end do: lost or damaged bytes, a
// wrong CRC, silence, a packet cut off in mid-track, and the 19,200-baud pace of the real line.
// Once it sees the PC's end of the line set to 1200 baud it is the BBC's BASIC prompt instead,
// taking typed lines, until "*FX 2,0" gives the BBC its keyboard back.
//
// Its drives can also fail as old discs do: sectors that do not read (for a number of reads, or
// always), an empty drive, a write-protected disc, writes that fail or do not read back the
// same; it answers them with the far end's reports, and reads a failing track sector by sector
// as the real far end does.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace sectorium::serial::testing {

inline constexpr int kFarTrackSize = 2560;
inline constexpr int kFarDrives = 4;
inline constexpr int kFarMaxTracks = 80;

struct Fault {
  enum class Kind {
    kSilence,              // the command is not answered at all
    kCorruptReply,         // one byte of the reply is damaged (the command is still carried out)
    kWrongCrc,             // the CRC reply is one off
    kDropPacketByte,       // a byte of the packet sent is lost
    kCorruptPacketByte,    // a byte of the packet sent is damaged
    kCutPacket,            // the packet sent stops halfway and nothing follows
    kDropIncomingByte,     // a byte of the packet received is lost
    kCorruptIncomingByte,  // a byte of the packet received is damaged
    kLateReply,            // the reply comes only after FarEndOptions::late_reply_ms
    kWriteFails,           // a track's write ("g", "h" or "j") fails with `code`
    kVerifyMismatch,       // a track's write: the track read back differs (in sector 3)
    kSilentRecovery,       // "G" of a failing track: "#R" and a few keep-alives, then nothing
    kLateTrack,            // "G": the whole answer comes after FarEndOptions::late_reply_ms
    kLoseTrackLine,        // "G": its track line is lost; the next line is read as the track
    kWrongWrittenTrack,    // 'W': the "#W" line names the track after the one written
  };
  Kind kind = Kind::kSilence;
  // 'G', 'g', 'h', 'j', 'N', '*' (any "*" command), 'W' (a queued track's "#W" line) or 0 for
  // any command; the write faults match whichever command writes the track.
  char command = 0;
  int track = -1;  // for 'G', 'g', 'h', 'j' and 'W': only that track; -1 for any
  int times = 1;
  int code = 0;  // kWriteFails: the controller's result
};

// A sector of a drive that fails to read, with the controller's result `code`, for the next
// `times` reads of it (-1: always).
struct BadSector {
  int drive = 0;
  int track = 0;
  int sector = 0;
  int code = 0x0E;
  int times = -1;
};

struct FarEndOptions {
  bool refuse_disc = false;         // "*DISC" gets the error line
  bool refuse_drive = false;        // "*DRIVE " gets the error line
  bool silent_size = false;         // "N" is not answered
  std::string size_reply;           // answers "N" with this instead of the drive's size
  bool ack_lf_cr = false;           // acknowledgement lines end LF CR instead of CR
  int bytes_per_second = 0;         // 0: as fast as the pseudo-terminal goes
  int packet_start_ms = 3000;       // how long a "g" waits for its packet to begin
  int packet_gap_ms = 500;          // a packet from the PC that pauses this long is abandoned
  std::array<bool, 4> not_ready{};  // no disc in that drive
  bool write_protected = false;     // every disc refuses writes
  int late_reply_ms = 0;            // how late a kLateReply reply comes
  int keep_alive_ms = 0;            // the pause before each sector attempt's keep-alive
  int track_read_ms = 0;            // how long each "G" reads its track before answering
  // Knows only the plain protocol: no answer to the probe, "V" unknown, no reports (an empty
  // drive or a failing read leaves the command unanswered, as the DFS would wait).
  bool parts_only = false;
  // The answer to the probe, without its CR (not parts_only). Every reply it sends to "N",
  // "G", "g" and "V" ends with its CR, as CREND promises; "#CAPS VERIFY REPORT" is a far end
  // of the release before, which made no such promise.
  std::string capability_line = "#CAPS VERIFY REPORT CREND";
  // Once asked for this track ("G", "g" or "h"), it answers nothing more: a BBC that fell silent.
  int fall_silent_at_track = -1;
  // Announces QUEUE after the capability line and takes "h" (a track's packet, while the track
  // taken before is written) and "j" (write the track taken last). Any other command, and the
  // cancel sequence, forget a track taken and not yet written.
  bool queue = false;
};

// How the far end answers one "*" command, named by its line as the PC sends it ("*CAT").
struct CommandScript {
  std::vector<std::string> bursts;  // sent in turn, with a pause before each after the first
  int pause_ms = 300;               // longer than the PC's 200 ms gap, so each is a burst
  // When set, the far end then waits for the PC's "-----BBCerror1-----PC-----" and answers it
  // with this text; an empty text leaves it unanswered.
  std::optional<std::string> error_message;
};

struct FarEndStats {
  struct Exchange {
    char command;
    int drive;
    int track;
  };
  // Every "G", "g", "h" and "j" carried out, in order ("j" with nothing taken: drive and track
  // -1).
  std::vector<Exchange> requests;
  std::vector<Exchange> writes;  // every track written to a drive, by the command that wrote it
  std::vector<Exchange> writes_tried;  // every whole packet taken for writing
  std::vector<std::string> commands;   // every command line ("*DISC", "N", "G0 5", ...)
  std::vector<std::string> typed;      // every line typed at the BASIC prompt, without its CR
  int cancels = 0;
  int quits = 0;
  int replies = 0;  // answers (acknowledgements, sizes, CRCs, reports, output)
  int64_t bytes_in = 0;
  int64_t bytes_out = 0;
};

class FarEnd {
 public:
  explicit FarEnd(FarEndOptions options = {});
  ~FarEnd();
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;

  // A single side: 40 or 80 tracks, taken from the image's length (shorter images padded).
  void LoadSide(int drive, std::span<const uint8_t> image);
  // Both sides of a disc, interleaved track by track: `drive` and `drive` + 2, 80 tracks each.
  void LoadDsd(int drive, std::span<const uint8_t> image);
  std::vector<uint8_t> Side(int drive) const;
  std::vector<uint8_t> Dsd(int drive) const;

  void AddFault(const Fault& fault);
  void AddBadSector(const BadSector& bad);
  // Forgets every fault and bad sector: the next disc is sound.
  void ClearFaults();
  void ScriptCommand(const std::string& line, CommandScript script);
  // Creates the pseudo-terminal and starts serving; device() is then the PC's end.
  bool Start(std::string* error);
  void Stop();
  const std::string& device() const { return device_; }
  // True from the moment the far end has seen the line at 1200 baud until "*FX 2,0". The PC's
  // port puts the line's old settings back when it closes, so a test that opens at 1200 and
  // writes at once waits for this first: otherwise a short sending could be over before the
  // far end ever looked.
  bool AtBasicPrompt() const { return basic_prompt_; }
  FarEndStats stats() const;

 private:
  enum class State { kCommand, kEscape, kPacket };

  void Serve();
  void Take(uint8_t byte, int64_t now_ns);
  void Dispatch(const std::string& line);
  // "g" or "h" accepted: the acknowledgement, then the packet is taken in.
  void BeginPacket(char command, int drive, int track);
  void ReceivedPacketDone();
  // Writes a track (and reads it back when verifying), with the disc's faults; false when it
  // failed, once its report has been sent.
  bool WriteTrack(char command, int drive, int track, const std::vector<uint8_t>& data);
  // Writes the track taken by the last "h" and answers "#W" (or the report): true when written.
  bool WriteQueued(char command);
  bool TakeFault(Fault::Kind kind, char command, int track);
  // A fault of the disc, whichever command writes the track: its code when one is due.
  std::optional<int> TakeWriteFault(Fault::Kind kind, int track);
  bool LineAt1200() const;
  void RunScript(const CommandScript& script);
  void Send(std::vector<uint8_t> bytes);
  void SendReply(std::string text, char command, int track);
  void SendAck(char command, int track = -1);
  void SendError();
  void SendTrack(int drive, int track);
  // One read of a sector: the controller's result (0 = read), using up one failure.
  int ReadSector(int drive, int track, int sector);
  // Up to five reads of a sector, as the far end's sector-by-sector recovery does.
  int ReadSectorWithRetries(int drive, int track, int sector, int* tries);
  void SendFatal(int drive, int track, int sector, int code);
  static int64_t NowNs();

  FarEndOptions options_;
  mutable std::mutex mutex_;
  std::array<std::vector<uint8_t>, kFarDrives> drives_;
  std::vector<Fault> faults_;
  std::vector<BadSector> bad_sectors_;
  std::map<std::string, CommandScript> scripts_;
  FarEndStats stats_;

  int master_ = -1;
  int slave_ = -1;
  std::string device_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> basic_prompt_{false};

  // Serving state (the server thread only).
  State state_ = State::kCommand;
  std::string line_;
  int current_drive_ = 0;
  bool verify_ = true;
  bool silent_ = false;
  bool prompt_armed_ = true;
  bool awaiting_error_request_ = false;
  std::string error_message_;
  std::vector<uint8_t> packet_;
  char packet_command_ = 'g';
  int packet_drive_ = 0;
  int packet_track_ = 0;
  size_t scan_ = 2;
  struct QueuedTrack {
    int drive = 0;
    int track = 0;
    std::vector<uint8_t> data;
  };
  std::optional<QueuedTrack> queued_;  // taken by "h", not yet written
  int64_t last_byte_ns_ = 0;
  // The pace of the line: when the last byte received has fully arrived, and when the last
  // byte sent has fully left.
  int64_t rx_clock_ns_ = 0;
  int64_t tx_clock_ns_ = 0;
};

}  // namespace sectorium::serial::testing
