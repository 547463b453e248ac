#include "serial/reply.h"

namespace sectorium::serial {

namespace {
bool IsMarkerLine(std::string_view reply, std::string_view marker) {
  if (!reply.starts_with(marker)) return false;
  std::string_view rest = reply.substr(marker.size());
  return rest == "\r" || rest == "\n\r";
}
}  // namespace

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

}  // namespace sectorium::serial
