// Track packets: any bytes fed to the decoder keep its CRC that of the bytes taken and end the
// packet within its declared length (plus an escape's tail); a success is exactly one track.
// Any track encoded and decoded comes back the same with the same CRC, and a packet with one
// byte changed never passes for the original.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "serial/crc.h"
#include "serial/packet.h"

using namespace sectorium;
using namespace sectorium::fuzz;
using sectorium::serial::PacketDecoder;

namespace {

// Feeds bytes until the packet ends; returns how many it took.
size_t Decode(PacketDecoder& decoder, const std::vector<uint8_t>& bytes) {
  size_t taken = 0;
  while (taken < bytes.size() && !decoder.Finished()) decoder.Feed(bytes[taken++]);
  return taken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
    PacketDecoder decoder;
    const size_t taken = Decode(decoder, bytes);
    FUZZ_CHECK(decoder.crc() == serial::Crc(std::span(bytes.data(), taken)));
    if (decoder.Finished()) {
      FUZZ_CHECK(taken >= 2);
      FUZZ_CHECK(taken <= 2 + static_cast<size_t>(decoder.declared_length()) + 3);
      FUZZ_CHECK(decoder.declared_length() <= serial::kMaxBodyLength);
      FUZZ_CHECK(decoder.Succeeded() == (decoder.expanded_length() == serial::kTrackImageSize &&
                                         decoder.failure().empty()));
      // Bytes after the end are not taken.
      const uint16_t crc = decoder.crc();
      decoder.Feed(0x1B);
      FUZZ_CHECK(decoder.crc() == crc);
    } else {
      FUZZ_CHECK(taken == bytes.size());
    }
    return 0;
  }

  // A track of runs and single bytes, as real discs are: long runs of fill bytes, ESCs, data.
  serial::TrackImage track{};
  size_t at = 0;
  while (at < track.size() && input.remaining_bytes() > 0) {
    const uint8_t value = input.ConsumeIntegral<uint8_t>();
    const size_t run = input.ConsumeIntegralInRange<size_t>(1, 300);
    for (size_t k = 0; k < run && at < track.size(); ++k) track[at++] = value;
  }
  const std::vector<uint8_t> packet = serial::EncodePacket(track);
  FUZZ_CHECK(packet.size() - 2 <= static_cast<size_t>(serial::kMaxBodyLength));
  FUZZ_CHECK((packet[0] | (packet[1] << 8)) == static_cast<int>(packet.size() - 2));
  PacketDecoder decoder;
  FUZZ_CHECK(Decode(decoder, packet) == packet.size());
  FUZZ_CHECK(decoder.Succeeded());
  FUZZ_CHECK(decoder.track() == track);
  FUZZ_CHECK(decoder.crc() == serial::Crc(packet));

  std::vector<uint8_t> changed = packet;
  const size_t where = input.ConsumeIntegralInRange<size_t>(0, changed.size() - 1);
  const uint8_t flip = input.ConsumeIntegralInRange<uint8_t>(1, 255);
  changed[where] ^= flip;
  PacketDecoder other;
  const size_t taken = Decode(other, changed);
  if (other.Succeeded() && taken == changed.size()) {
    FUZZ_CHECK(other.crc() != decoder.crc());
  }
  return 0;
}
