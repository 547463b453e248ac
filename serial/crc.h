// The 16-bit CRC that guards each track packet: polynomial 0x00AF, most significant bit first,
// not reflected, no final XOR; every packet starts from 0.
#pragma once

#include <cstdint>
#include <span>

namespace sectorium::serial {

void UpdateCrc(uint16_t& crc, uint8_t byte);

// The CRC of a whole byte string, starting from 0.
uint16_t Crc(std::span<const uint8_t> bytes);

}  // namespace sectorium::serial
