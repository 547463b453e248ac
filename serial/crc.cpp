#include "serial/crc.h"

#include <array>

namespace sectorium::serial {

namespace {

// Deliberately 0x00AF rather than the usual 0x1021: the far end's program uses this one.
constexpr uint16_t kPolynomial = 0x00AF;

// The eight shifts of one byte, worked out ahead: every byte of a 400 KB disc passes here.
constexpr std::array<uint16_t, 256> kTable = [] {
  std::array<uint16_t, 256> table{};
  for (uint32_t high = 0; high < 256; ++high) {
    uint32_t value = high << 8;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 0x8000) ? ((value << 1) ^ kPolynomial) : (value << 1);
    }
    table[high] = static_cast<uint16_t>(value);
  }
  return table;
}();

}  // namespace

void UpdateCrc(uint16_t& crc, uint8_t byte) {
  crc = static_cast<uint16_t>((crc << 8) ^ kTable[(crc >> 8) ^ byte]);
}

uint16_t Crc(std::span<const uint8_t> bytes) {
  uint16_t crc = 0;
  for (uint8_t b : bytes) UpdateCrc(crc, b);
  return crc;
}

}  // namespace sectorium::serial
