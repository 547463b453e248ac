// The far end's replies: a number is read as the digits after leading blanks, saturating far
// above any size or CRC; the acknowledgement and error lines are their markers followed by CR
// or by LF CR and nothing else; a fatal or recovery report that parses names a real drive,
// track, sector and controller result, a sound one reads back as written, and one whose result
// says the read went well is refused.
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "serial/far_report.h"
#include "serial/reply.h"

using namespace sectorium;
using namespace sectorium::fuzz;

namespace {

// The plain reading, with arithmetic wide enough never to overflow.
int64_t ExpectedNumber(std::string_view reply) {
  size_t i = 0;
  while (i < reply.size() && (reply[i] == ' ' || reply[i] == '\t' || reply[i] == '\n')) ++i;
  using Wide = unsigned __int128;
  const Wide ceiling = Wide{1} << 40;
  Wide value = 0;
  bool big = false;
  for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9'; ++i) {
    value = value * 10 + static_cast<unsigned>(reply[i] - '0');
    if (value > ceiling) big = true;
    if (big) value = ceiling + 1;
  }
  return big ? -1 : static_cast<int64_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::string reply;
  switch (input.ConsumeIntegralInRange(0, 4)) {
    case 1:
      reply = std::string(serial::kAckMarker);
      break;
    case 2:
      reply = std::string(serial::kErrorMarker);
      break;
    case 3:
      reply = std::string(input.ConsumeIntegralInRange(0, 3), ' ') +
              std::to_string(input.ConsumeIntegral<uint64_t>());
      break;
    case 4: {
      // A sound fatal report reads back as written.
      const int drive = input.ConsumeIntegralInRange(0, 3);
      const int track = input.ConsumeIntegralInRange(0, 79);
      const int sector =
          input.ConsumeBool() ? serial::kNoSector : input.ConsumeIntegralInRange(0, 9);
      const int code = input.ConsumeIntegralInRange(0, 255);
      char text[32];
      std::snprintf(text, sizeof text, "#F %d %d %d %02X\r", drive, track, sector, code);
      auto fatal = serial::ParseFatalReport(text);
      if (code == serial::kCodeRead) {
        // A "failure" whose result says the read went well is refused.
        FUZZ_CHECK(!fatal.has_value());
      } else {
        FUZZ_CHECK(fatal.has_value());
        FUZZ_CHECK(fatal->drive == drive && fatal->track == track && fatal->sector == sector &&
                   fatal->code == code);
      }
      reply = text;
      break;
    }
    default:
      break;
  }
  reply += input.ConsumeRemainingBytesAsString();

  const int64_t number = serial::ParseReplyNumber(reply);
  const int64_t expected = ExpectedNumber(reply);
  FUZZ_CHECK(number >= 0);
  if (expected >= 0) {
    FUZZ_CHECK(number == expected);
  } else {
    // Too big for any reply: never a 16-bit CRC nor a disc size.
    FUZZ_CHECK(number > (int64_t{1} << 32));
  }
  const std::string ack(serial::kAckMarker);
  FUZZ_CHECK(serial::IsAcknowledgement(reply) == (reply == ack + "\r" || reply == ack + "\n\r"));
  // The far end's reports: whatever parses lies within the disc's bounds.
  if (auto fatal = serial::ParseFatalReport(reply)) {
    FUZZ_CHECK(serial::IsFatalReport(reply));
    FUZZ_CHECK(fatal->drive >= 0 && fatal->drive <= 3);
    FUZZ_CHECK(fatal->track >= 0 && fatal->track <= 79);
    FUZZ_CHECK((fatal->sector >= 0 && fatal->sector <= 9) || fatal->sector == serial::kNoSector);
    FUZZ_CHECK(fatal->code > serial::kCodeRead && fatal->code <= 255);
    FUZZ_CHECK(!serial::FaultText(fatal->code).empty());
  }
  if (auto recovery = serial::ParseRecoveryLine(reply)) {
    FUZZ_CHECK(recovery->drive >= 0 && recovery->drive <= 3);
    FUZZ_CHECK(recovery->track >= 0 && recovery->track <= 79);
    for (const serial::SectorResult& sector : recovery->sectors) {
      FUZZ_CHECK(sector.code >= 0 && sector.code <= 255);
      FUZZ_CHECK(sector.tries >= 0);
    }
  }
  const std::string err(serial::kErrorMarker);
  FUZZ_CHECK(serial::IsErrorLine(reply) == (reply == err + "\r" || reply == err + "\n\r"));
  return 0;
}
