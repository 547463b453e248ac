/*
 * Reads the far end's reports on failed and retried tracks. A fatal report is the start byte and
 * the fatal mark, then one line of drive, track, sector and a hex result code; a recovery line
 * gives drive and track, then a code and a try count for each sector. Every parser returns nullopt
 * at the first field out of form or range, so a caller gets either a whole report or none.
 * CodeMeaning and FaultText turn a result code into the message shown.
 */
#include "serial/far_report.h"

#include <vector>

#include "core/catalogue.h"

namespace sectorium::serial {

namespace {

// Splits on spaces only, so runs of spaces count as one and a tab stays inside a field.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) fields.push_back(text.substr(start, i - start));
  }
  return fields;
}

bool Decimal(std::string_view text, int low, int high, int* value) {
  // At most three digits, so v never overflows; "007" is read as 7, and "080" for a track fails
  // against 79.
  if (text.empty() || text.size() > 3) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool HexByte(std::string_view text, int* value) {
  // Exactly two digits in either case: "0a" and "0A" both give 10.
  if (text.size() != 2 || HexDigit(text[0]) < 0 || HexDigit(text[1]) < 0) return false;
  *value = HexDigit(text[0]) * 16 + HexDigit(text[1]);
  return true;
}

bool DriveAndTrack(std::string_view drive, std::string_view track, int* d, int* t) {
  return Decimal(drive, 0, 3, d) && Decimal(track, 0, 79, t);
}

}  // namespace

std::string CodeMeaning(int code) {
  switch (code) {
    case kCodeRead:
      return "read";
    case kCodeIdCrc:
      return "ID CRC error";
    case kCodeDataCrc:
      return "data CRC error";
    case kCodeNotReady:
      return "drive not ready";
    case kCodeWriteProtected:
      return "write protected";
    case kCodeSectorNotFound:
      return "sector not found";
    case kCodeVerifyMismatch:
      return "read back after writing differs";
    default:
      // Codes without a name still get a message, carrying their value.
      return "controller result &" + Hex(static_cast<uint32_t>(code), 2);
  }
}

std::string FaultText(int code) {
  return "Disk fault " + Hex(static_cast<uint32_t>(code), 2) + " (" + CodeMeaning(code) + ")";
}

bool IsFatalReport(std::string_view reply) {
  // Compared as uint8_t, so marks from 128 up match whether char is signed or not.
  return reply.size() >= 2 && static_cast<uint8_t>(reply[0]) == kReportStart &&
         static_cast<uint8_t>(reply[1]) == kFatalMark;
}

std::optional<std::string_view> LineBody(std::string_view line) {
  // The two-byte endings are tried first: "\n\r" also ends with '\r', and would otherwise keep its
  // LF.
  if (line.ends_with("\n\r") || line.ends_with("\r\n")) {
    line.remove_suffix(2);
  } else if (line.ends_with('\r')) {
    line.remove_suffix(1);
  } else {
    return std::nullopt;
  }
  return line;
}

std::optional<FatalReport> ParseFatalReport(std::string_view reply) {
  if (!IsFatalReport(reply)) return std::nullopt;
  const std::optional<std::string_view> line = LineBody(reply.substr(2));
  if (!line) return std::nullopt;
  std::string_view body = *line;
  // The body must open with a space; the four fields follow it.
  if (body.empty() || body[0] != ' ') return std::nullopt;
  const std::vector<std::string_view> fields = Fields(body);
  FatalReport report;
  if (fields.size() != 4 || !DriveAndTrack(fields[0], fields[1], &report.drive, &report.track) ||
      !Decimal(fields[2], 0, kNoSector, &report.sector) || !HexByte(fields[3], &report.code)) {
    return std::nullopt;
  }
  if (report.sector >= kReportSectors && report.sector != kNoSector) return std::nullopt;
  // A failure whose result says the read went well is no report to act on: taken as one, the
  // track would be passed over while the transfer claimed to be complete.
  if (report.code == kCodeRead) return std::nullopt;
  return report;
}

std::optional<RecoveryReport> ParseRecoveryLine(std::string_view text) {
  // The text comes without its line end: a trailing CR would join the last field and make it fail.
  const std::vector<std::string_view> fields = Fields(text);
  RecoveryReport report;
  if (fields.size() != 2 + kReportSectors ||
      !DriveAndTrack(fields[0], fields[1], &report.drive, &report.track)) {
    return std::nullopt;
  }
  for (int s = 0; s < kReportSectors; ++s) {
    const std::string_view field = fields[2 + s];
    // Each field is "hh/n", as "00/1"; the first slash splits it, so "00/1/2" fails on "1/2".
    const size_t slash = field.find('/');
    if (slash == std::string_view::npos ||
        !HexByte(field.substr(0, slash), &report.sectors[s].code) ||
        !Decimal(field.substr(slash + 1), 1, 99, &report.sectors[s].tries)) {
      return std::nullopt;
    }
  }
  return report;
}

}  // namespace sectorium::serial
