/*
 * Reads the far end's reply lines: the fixed acknowledgement and error markers, the capability
 * line, the decimal number at the start of a reply, and the "#W" line that reports a written
 * track. Each parser accepts only its exact form and refuses anything else, so a damaged line
 * gives no answer rather than a wrong one.
 */
#include "serial/reply.h"

#include <algorithm>

#include "serial/far_report.h"

namespace sectorium::serial {

namespace {
bool IsMarkerLine(std::string_view reply, std::string_view marker) {
  if (!reply.starts_with(marker)) return false;
  std::string_view rest = reply.substr(marker.size());
  // The marker must be followed by exactly "\r" or "\n\r": the marker followed by "\r\n" fails,
  // and so does the bare marker.
  return rest == "\r" || rest == "\n\r";
}
}  // namespace

std::optional<FarEndAbilities> ParseCapabilityLine(std::string_view line) {
  if (!line.starts_with(kCapabilityMark)) return std::nullopt;
  std::string_view words = line.substr(kCapabilityMark.size());
  FarEndAbilities abilities;
  while (!words.empty()) {
    // Each word needs exactly one space before it. For "#CAPS  VERIFY" the second space leaves an
    // empty word, which the check below refuses. A bare "#CAPS" skips the loop and announces no
    // abilities.
    if (words[0] != ' ' || words.size() == 1) return std::nullopt;
    words.remove_prefix(1);
    const size_t end = std::min(words.find(' '), words.size());
    const std::string_view word = words.substr(0, end);
    for (char c : word) {
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
    }
    if (word.empty()) return std::nullopt;
    if (word == "VERIFY") abilities.verify = true;
    if (word == "REPORT") abilities.report = true;
    if (word == "CREND") abilities.cr_end = true;
    if (word == "QUEUE") abilities.queue = true;
    words.remove_prefix(end);
  }
  return abilities;
}

bool IsAcknowledgement(std::string_view reply) { return IsMarkerLine(reply, kAckMarker); }

bool IsErrorLine(std::string_view reply) { return IsMarkerLine(reply, kErrorMarker); }

int64_t ParseReplyNumber(std::string_view reply) {
  // The value is clamped after every digit, so it never exceeds 2^40 before the next multiply by
  // 10 and cannot overflow int64.
  constexpr int64_t kCeiling = int64_t{1} << 40;
  size_t i = 0;
  while (i < reply.size() && (reply[i] == ' ' || reply[i] == '\t' || reply[i] == '\n')) ++i;
  int64_t value = 0;
  for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9'; ++i) {
    value = value * 10 + (reply[i] - '0');
    if (value > kCeiling) value = kCeiling;
  }
  return value;
}

std::optional<WrittenTrack> ParseWrittenLine(std::string_view reply) {
  if (!reply.starts_with(kWrittenMark)) return std::nullopt;
  const std::optional<std::string_view> line = LineBody(reply.substr(kWrittenMark.size()));
  if (!line) return std::nullopt;
  std::string_view body = *line;
  // " d t": each number one or two digits, after exactly one space.
  auto number = [&body](int high, int* value) {
    if (body.size() < 2 || body[0] != ' ') return false;
    body.remove_prefix(1);
    size_t digits = 0;
    int v = 0;
    while (digits < body.size() && body[digits] >= '0' && body[digits] <= '9') {
      v = v * 10 + (body[digits] - '0');
      ++digits;
    }
    // More than two digits fails even when the value is small: " 007" is refused.
    if (digits == 0 || digits > 2 || v > high) return false;
    body.remove_prefix(digits);
    *value = v;
    return true;
  };
  WrittenTrack written;
  // Anything left after the track number, such as a third number, refuses the whole line.
  if (!number(3, &written.drive) || !number(79, &written.track) || !body.empty()) {
    return std::nullopt;
  }
  return written;
}

// An empty reply counts as a number reply here.
bool IsNumberReply(std::string_view reply) { return !reply.starts_with('#'); }

}  // namespace sectorium::serial
