// A file as 65C02 machine code: a linear sweep, one line per instruction, with the BBC
// Micro's operating system entry points named.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/disc.h"
#include "viewers/file_bytes.h"
#include "viewers/view_sink.h"

namespace sectorium::viewers {

struct AddressingMode {
  std::string_view operand;  // template: l = byte after the opcode, h = the one after, r = target
  int length;                // bytes, opcode included
};
// clang-format off
inline constexpr std::array<AddressingMode, 15> kAddressingModes = {{
    {"", 1},        // implied, and every undefined opcode
    {"#&l", 2},     // immediate
    {"&l", 2},      // zero page
    {"&hl", 3},     // absolute
    {"&l,X", 2},    // zero page,X
    {"&l,Y", 2},    // zero page,Y
    {"&hl,X", 3},   // absolute,X
    {"&hl,Y", 3},   // absolute,Y
    {"(&l,X)", 2},  // indexed indirect
    {"(&l),Y", 2},  // indirect indexed
    {"A", 1},       // accumulator
    {"(&hl)", 3},   // absolute indirect
    {"&r", 2},      // relative (branches)
    {"(&hl,X)", 3}, // absolute indexed indirect
    {"(&l)", 2},    // zero page indirect
}};
// clang-format on

struct Opcode {
  std::string_view mnemonic;  // "???" when undefined
  int mode;
};
extern const std::array<Opcode, 256> kOpcodes;

// Appends "os" and the entry's name to `line` and returns 6 when the instruction at `position`
// of `buffer` calls a named entry point; otherwise appends nothing and returns 0.
int OsEntryLabel(std::span<const uint8_t> buffer, size_t position, std::string& line);

// Builds the text of the instruction at `position` of `buffer`, shown at `address`, into
// `line` and returns its length in bytes. Bytes past the end of `buffer` read as 0.
int DisassembleLine(std::span<const uint8_t> buffer, size_t position, uint16_t address,
                    std::string& line);

void ShowDis(const Disc& disc, const FileSource& file, ViewSink& sink);

}  // namespace sectorium::viewers
