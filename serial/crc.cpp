#include "serial/crc.h"

namespace sectorium::serial {

void UpdateCrc(uint16_t& crc, uint8_t byte) {
  // Deliberately 0x00AF rather than the usual 0x1021: the far end's program uses this one.
  constexpr uint16_t kPolynomial = 0x00AF;
  uint32_t value = crc ^ (static_cast<uint32_t>(byte) << 8);
  for (int bit = 0; bit < 8; ++bit) {
    value = (value & 0x8000) ? ((value << 1) ^ kPolynomial) : (value << 1);
  }
  crc = static_cast<uint16_t>(value & 0xFFFF);
}

uint16_t Crc(std::span<const uint8_t> bytes) {
  uint16_t crc = 0;
  for (uint8_t b : bytes) UpdateCrc(crc, b);
  return crc;
}

}  // namespace sectorium::serial
