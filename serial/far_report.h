// What the far end says when a disc fails it. A healthy disc never produces these texts, so a
// healthy transfer's bytes are the same as ever; they appear only when a read or write failed.
//
// Fatal report, no data follows:      "#F" SP drive SP track SP sector SP code CR
//   drive 0-3 and track 0-79 decimal; sector 0-9, or 255 when the failure belongs to no one
//   sector (the drive's status, a whole-track write); code two upper-case hex digits, the disc
//   controller's result, or FF when a track read back after writing differs from what was sent.
//
// Recovery report, a track follows:   "#R" {"."} SP drive SP track {SP code "/" tries} CR
//   sent when a whole-track read failed and the far end read the track sector by sector; the
//   dots are keep-alives (one per sector attempt); then ten "code/tries" fields for sectors 0-9
//   (code 00 = read, tries = the sector-mode attempts used); then the usual packet of the whole
//   track and its CRC text, exactly as for a healthy track. A sector with a data CRC error keeps
//   the bytes the drive delivered; one that delivered nothing holds kMarkerPattern 64 times.
//
// A packet starts with its length, low byte then a high byte of at most 10; a report starts
// with '#' and 'R' or 'F', both above 10, so two bytes tell them apart.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sectorium::serial {

inline constexpr uint8_t kReportStart = '#';
inline constexpr uint8_t kFatalMark = 'F';
inline constexpr uint8_t kRecoveryMark = 'R';
inline constexpr uint8_t kKeepAlive = '.';
inline constexpr int kNoSector = 255;
// Fills a sector the drive delivered nothing for.
inline constexpr std::string_view kMarkerPattern = "BAD!";

// The disc controller's results as the far end passes them on.
inline constexpr int kCodeRead = 0x00;
inline constexpr int kCodeIdCrc = 0x0C;
inline constexpr int kCodeDataCrc = 0x0E;
inline constexpr int kCodeNotReady = 0x10;
inline constexpr int kCodeWriteProtected = 0x12;
inline constexpr int kCodeSectorNotFound = 0x18;
inline constexpr int kCodeVerifyMismatch = 0xFF;

// "data CRC error" and so on; an unknown code is "controller result &XX".
std::string CodeMeaning(int code);
// "Disk fault 0E (data CRC error)", as the user reads it in messages and the report.
std::string FaultText(int code);

struct FatalReport {
  int drive = 0;
  int track = 0;
  int sector = kNoSector;
  int code = 0;
};

// True when a reply starts as a fatal report does, whether or not the rest is sound.
bool IsFatalReport(std::string_view reply);
// A far end's line without its CR (or LF CR, or CR LF); nothing when it ends otherwise.
std::optional<std::string_view> LineBody(std::string_view line);

// The whole reply text: "#F 0 3 255 12" followed by CR, LF CR or CR LF. Empty when it is not a
// sound fatal report.
std::optional<FatalReport> ParseFatalReport(std::string_view reply);

inline constexpr int kReportSectors = 10;

struct SectorResult {
  int code = kCodeRead;
  int tries = 1;
};

struct RecoveryReport {
  int drive = 0;
  int track = 0;
  std::array<SectorResult, kReportSectors> sectors{};
};

// The part after "#R" and its keep-alive dots, without the closing CR: " 0 1 00/1 ... 0E/5".
std::optional<RecoveryReport> ParseRecoveryLine(std::string_view text);

}  // namespace sectorium::serial
