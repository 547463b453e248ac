// The far end's fixed reply lines and how the PC reads numbers out of its replies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sectorium::serial {

inline constexpr std::string_view kAckMarker = "-----BBC-----PC-----";
inline constexpr std::string_view kErrorMarker = "-----BBCerror1-----PC-----";
inline constexpr std::string_view kCancelSequence = "\x1B\x02";

// The marker followed by CR, or by LF and CR; nothing else (not CR LF, not an empty reply).
bool IsAcknowledgement(std::string_view reply);
bool IsErrorLine(std::string_view reply);

// The number at the start of a reply: spaces, tabs and LFs are skipped, the decimal digits that
// follow are the number, anything else stops it; no digits read as 0. A number too long for
// the register saturates instead of wrapping, so it can never match a real CRC or size by
// accident.
int64_t ParseReplyNumber(std::string_view reply);

}  // namespace sectorium::serial
