// The far end's fixed reply lines and how the PC reads numbers out of its replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sectorium::serial {

inline constexpr std::string_view kAckMarker = "-----BBC-----PC-----";
inline constexpr std::string_view kErrorMarker = "-----BBCerror1-----PC-----";
inline constexpr std::string_view kCancelSequence = "\x1B\x02";

// The capability probe. A far end that knows it answers with one line before it reads another
// command: "#CAPS", then a space and a word for each ability, then CR. One that does not skips
// these bytes as it skips every byte that starts no command.
inline constexpr std::string_view kCapabilityProbe = "?\r";
inline constexpr std::string_view kCapabilityMark = "#CAPS";

// What the far end announced. A far end that announced nothing is sent only the plain
// protocol's commands, and its "#" lines are failed replies like any other unknown text.
struct FarEndAbilities {
  bool verify = false;  // "V0"/"V1" turn the read-back of written tracks off and on
  bool report = false;  // it reports failing discs ("#R", "#F") rather than going silent
  // "CREND": every reply of known form ends with its CR (an LF may come just before it), so
  // the PC need not wait for the silence after it.
  bool cr_end = false;
  // "QUEUE": "h" takes a track's packet while the far end writes the track taken before, and
  // "j" writes that last one; each written track is answered with its "#W" line.
  bool queue = false;
  bool operator==(const FarEndAbilities&) const = default;
};

// A capability line without its CR. Unknown words are passed over (a newer far end may know
// more); a line with anything but upper-case letters, digits and single spaces in its words is
// damaged, and gives no answer.
std::optional<FarEndAbilities> ParseCapabilityLine(std::string_view line);

// The marker followed by CR, or by LF and CR; nothing else (not CR LF, not an empty reply).
bool IsAcknowledgement(std::string_view reply);
bool IsErrorLine(std::string_view reply);

// The number at the start of a reply: spaces, tabs and LFs are skipped, the decimal digits that
// follow are the number, anything else stops it; no digits read as 0. A number too long for
// the register saturates instead of wrapping, so it can never match a real CRC or size by
// accident.
int64_t ParseReplyNumber(std::string_view reply);
// The queued send's word that a track was written (and read back, when verifying): "#W", the
// drive (0-3) and the track (0-79) in decimal, each after one space, then CR (or LF CR, or
// CR LF). A failed write is answered with a fatal report in its place.
inline constexpr std::string_view kWrittenMark = "#W";
struct WrittenTrack {
  int drive = 0;
  int track = 0;
  bool operator==(const WrittenTrack&) const = default;
};
std::optional<WrittenTrack> ParseWrittenLine(std::string_view reply);

// Whether a reply can be a number at all: one that starts with '#' is a far end's line (a
// report, a capability line come late) and must never pass for a CRC or a size that reads 0.
bool IsNumberReply(std::string_view reply);

}  // namespace sectorium::serial
