#include "serial/reply.h"

#include <algorithm>

namespace sectorium::serial {

namespace {
bool IsMarkerLine(std::string_view reply, std::string_view marker) {
  if (!reply.starts_with(marker)) return false;
  std::string_view rest = reply.substr(marker.size());
  return rest == "\r" || rest == "\n\r";
}
}  // namespace

std::optional<FarEndAbilities> ParseCapabilityLine(std::string_view line) {
  if (!line.starts_with(kCapabilityMark)) return std::nullopt;
  std::string_view words = line.substr(kCapabilityMark.size());
  FarEndAbilities abilities;
  while (!words.empty()) {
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
    words.remove_prefix(end);
  }
  return abilities;
}

bool IsAcknowledgement(std::string_view reply) { return IsMarkerLine(reply, kAckMarker); }

bool IsErrorLine(std::string_view reply) { return IsMarkerLine(reply, kErrorMarker); }

int64_t ParseReplyNumber(std::string_view reply) {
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

bool IsNumberReply(std::string_view reply) { return !reply.starts_with('#'); }

}  // namespace sectorium::serial
