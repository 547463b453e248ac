/*
 * Disassembles a file by linear sweep. kOpcodeText is turned at compile time into kOpcodes, which
 * pairs each opcode with an index into kAddressingModes. DisassembleLine uses that mode's length
 * and operand template to build one line: address, raw bytes, mnemonic, operand and characters.
 * ShowDis walks the file in DiscBuffer with one call per instruction, advancing the position and
 * the 16-bit address by the length each call returns, so a misread opcode shifts every later line.
 * JSR and JMP to a listed operating system entry are labelled by OsEntryLabel instead of showing
 * their address.
 */
#include "viewers/disassembler.h"

namespace sectorium::viewers {

namespace {

// The opcode map as an assembler writes it: mnemonic, then the operand template.
// clang-format off
constexpr std::array<std::string_view, 256> kOpcodeText = {
    "BRK", "ORA (&l,X)", "???", "???", "TSB &l", "ORA &l", "ASL &l", "???",
    "PHP", "ORA #&l", "ASL A", "???", "TSB &hl", "ORA &hl", "ASL &hl", "???",
    "BPL &r", "ORA (&l),Y", "ORA (&l)", "???", "TRB &l", "ORA &l,X", "ASL &l,X", "???",
    "CLC", "ORA &hl,Y", "INC A", "???", "TRB &hl", "ORA &hl,X", "ASL &hl,X", "???",
    "JSR &hl", "AND (&l,X)", "???", "???", "BIT &l", "AND &l", "ROL &l", "???",
    "PLP", "AND #&l", "ROL A", "???", "BIT &hl", "AND &hl", "ROL &hl", "???",
    "BMI &r", "AND (&l),Y", "AND (&l)", "???", "BIT &l,X", "AND &l,X", "ROL &l,X", "???",
    "SEC", "AND &hl,Y", "DEC A", "???", "BIT &hl,X", "AND &hl,X", "ROL &hl,X", "???",
    "RTI", "EOR (&l,X)", "???", "???", "???", "EOR &l", "LSR &l", "???",
    "PHA", "EOR #&l", "LSR A", "???", "JMP &hl", "EOR &hl", "LSR &hl", "???",
    "BVC &r", "EOR (&l),Y", "EOR (&l)", "???", "???", "EOR &l,X", "LSR &l,X", "???",
    "CLI", "EOR &hl,Y", "PHY", "???", "???", "EOR &hl,X", "LSR &hl,X", "???",
    "RTS", "ADC (&l,X)", "???", "???", "STZ &l", "ADC &l", "ROR &l", "???",
    "PLA", "ADC #&l", "ROR A", "???", "JMP (&hl)", "ADC &hl", "ROR &hl", "???",
    "BVS &r", "ADC (&l),Y", "ADC (&l)", "???", "STZ &l,X", "ADC &l,X", "ROR &l,X", "???",
    "SEI", "ADC &hl,Y", "PLY", "???", "JMP (&hl,X)", "ADC &hl,X", "ROR &hl,X", "???",
    "BRA &r", "STA (&l,X)", "???", "???", "STY &l", "STA &l", "STX &l", "???",
    "DEY", "BIT #&l", "TXA", "???", "STY &hl", "STA &hl", "STX &hl", "???",
    "BCC &r", "STA (&l),Y", "STA (&l)", "???", "STY &l,X", "STA &l,X", "STX &l,Y", "???",
    "TYA", "STA &hl,Y", "TXS", "???", "STZ &hl", "STA &hl,X", "STZ &hl,X", "???",
    "LDY #&l", "LDA (&l,X)", "LDX #&l", "???", "LDY &l", "LDA &l", "LDX &l", "???",
    "TAY", "LDA #&l", "TAX", "???", "LDY &hl", "LDA &hl", "LDX &hl", "???",
    "BCS &r", "LDA (&l),Y", "LDA (&l)", "???", "LDY &l,X", "LDA &l,X", "LDX &l,Y", "???",
    "CLV", "LDA &hl,Y", "TSX", "???", "LDY &hl,X", "LDA &hl,X", "LDX &hl,Y", "???",
    "CPY #&l", "CMP (&l,X)", "???", "???", "CPY &l", "CMP &l", "DEC &l", "???",
    "INY", "CMP #&l", "DEX", "???", "CPY &hl", "CMP &hl", "DEC &hl", "???",
    "BNE &r", "CMP (&l),Y", "CMP (&l)", "???", "???", "CMP &l,X", "DEC &l,X", "???",
    "CLD", "CMP &hl,Y", "PHX", "???", "???", "CMP &hl,X", "DEC &hl,X", "???",
    "CPX #&l", "SBC (&l,X)", "???", "???", "CPX &l", "SBC &l", "INC &l", "???",
    "INX", "SBC #&l", "NOP", "???", "CPX &hl", "SBC &hl", "INC &hl", "???",
    "BEQ &r", "SBC (&l),Y", "SBC (&l)", "???", "NOP", "SBC &l,X", "INC &l,X", "???",
    "SED", "SBC &hl,Y", "PLX", "???", "???", "SBC &hl,X", "INC &hl,X", "???",
};
// clang-format on

constexpr Opcode Decode(std::string_view text) {
  std::string_view mnemonic = text.substr(0, 3);
  std::string_view operand = text.size() > 4 ? text.substr(4) : std::string_view();
  for (int mode = 0; mode < 15; ++mode) {
    if (kAddressingModes[mode].operand == operand) return {mnemonic, mode};
  }
  // -1 leaves the entry without a mode, which AllModesKnown turns into a compile error.
  return {mnemonic, -1};
}

constexpr std::array<Opcode, 256> DecodeAll() {
  std::array<Opcode, 256> opcodes{};
  for (int op = 0; op < 256; ++op) opcodes[op] = Decode(kOpcodeText[op]);
  return opcodes;
}

// The low byte of an entry point whose high byte is 0xFF, and a four-character name; "cli " is
// padded so every label comes out six characters long.
struct OsEntry {
  uint8_t low;
  std::string_view name;
};
constexpr std::array<OsEntry, 15> kOsEntries = {{
    {0xB9, "rdrm"},
    {0xBF, "even"},
    {0xCE, "find"},
    {0xD1, "gbpb"},
    {0xD4, "bput"},
    {0xD7, "bget"},
    {0xDA, "args"},
    {0xDD, "file"},
    {0xE0, "rdch"},
    {0xE3, "asci"},
    {0xE7, "newl"},
    {0xEE, "wrch"},
    {0xF1, "word"},
    {0xF4, "byte"},
    {0xF7, "cli "},
}};

constexpr char kDigits[] = "0123456789ABCDEF";

// Zero past the buffer's end, so an instruction starting in the buffer's last byte or two still
// decodes an operand.
uint8_t ByteAt(std::span<const uint8_t> buffer, size_t position) {
  return position < buffer.size() ? buffer[position] : 0;
}

// Most significant digit first, keeping only the low `digits` digits: 0x1A2B with 4 gives "1A2B",
// and with 2 gives "2B".
void AppendHex(std::string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kDigits[(value >> shift) & 0xF]);
  }
}

// Pads the text written since `field_start` to `width` columns. A longer field is left as it is,
// and the later columns then shift.
void PadTo(std::string& out, size_t field_start, size_t width) {
  size_t used = out.size() - field_start;
  if (used < width) out.append(width - used, ' ');
}

constexpr std::array<Opcode, 256> kDecodedOpcodes = DecodeAll();

// A typing error in the map shows up as an operand that is no addressing mode.
constexpr bool AllModesKnown() {
  for (const Opcode& opcode : kDecodedOpcodes) {
    if (opcode.mode < 0) return false;
  }
  return true;
}
static_assert(AllModesKnown());

}  // namespace

// A copy of the compile-time table that the static_assert checked, so opcode.mode is never -1 when
// DisassembleLine indexes kAddressingModes with it.
const std::array<Opcode, 256> kOpcodes = kDecodedOpcodes;

int OsEntryLabel(std::span<const uint8_t> buffer, size_t position, std::string& line) {
  // Only an operand whose high byte is 0xFF can be an entry, and its low byte is then looked up;
  // bytes 20 EE FF give "oswrch".
  if (ByteAt(buffer, position + 2) != 0xFF) return 0;
  uint8_t low = ByteAt(buffer, position + 1);
  for (const OsEntry& entry : kOsEntries) {
    if (entry.low == low) {
      line += "os";
      line += entry.name;
      return 6;
    }
  }
  return 0;
}

int DisassembleLine(std::span<const uint8_t> buffer, size_t position, uint16_t address,
                    std::string& line) {
  uint8_t op = ByteAt(buffer, position);
  const Opcode& opcode = kOpcodes[op];
  const AddressingMode& mode = kAddressingModes[opcode.mode];
  int length = mode.length;

  // Layout: four-digit address, two spaces, raw bytes padded to 12 columns (three bytes take 9),
  // mnemonic, two spaces, operand padded to 12, then the bytes as characters.
  AppendHex(line, address, 4);
  line += "  ";

  size_t field = line.size();
  for (int i = 0; i < length; ++i) {
    AppendHex(line, ByteAt(buffer, position + i), 2);
    line.push_back(' ');
  }
  PadTo(line, field, 12);

  line += opcode.mnemonic;
  line += "  ";

  field = line.size();
  // Only JSR (0x20) and absolute JMP (0x4C) get a name. Otherwise the template is copied with each
  // of l, h and r replaced by its value.
  bool named = (op == 0x20 || op == 0x4C) && OsEntryLabel(buffer, position, line) != 0;
  if (!named) {
    for (char c : mode.operand) {
      if (c == 'r') {
        // The target counts from the next instruction: at 0x1000, offset byte 0xFE is -2, giving
        // 0x1000. The sum is cut to 16 bits.
        int offset = static_cast<int8_t>(ByteAt(buffer, position + 1));
        AppendHex(line, static_cast<uint16_t>(address + 2 + offset), 4);
      } else if (c == 'l') {
        AppendHex(line, ByteAt(buffer, position + 1), 2);
      } else if (c == 'h') {
        AppendHex(line, ByteAt(buffer, position + 2), 2);
      } else {
        line.push_back(c);
      }
    }
  }
  PadTo(line, field, 12);

  for (int i = 0; i < length; ++i) {
    // The top bit is dropped first, then control codes and 127 show as '.'.
    uint8_t c = ByteAt(buffer, position + i) & 0x7F;
    line.push_back(c < 32 || c == 127 ? '.' : static_cast<char>(c));
  }

  // A blank line after each return shows where a routine ends.
  if (op == 0x60 || op == 0x40) line.push_back('\r');
  return length;
}

void ShowDis(const Disc& disc, const FileSource& file, ViewSink& sink) {
  sink.SetCaption("Disassemble File - " + file.name);
  sink.SetFileName(file.name);
  FileBytes bytes(disc, file);
  size_t length = bytes.length();
  // A first byte of 13 and a last byte of 0xFF is taken as a tokenised BASIC program, and the view
  // is refused instead of disassembled.
  if (length > 0 && bytes[0] == 13 && bytes[length - 1] == 0xFF) {
    sink.ShowData("This appears to be a BASIC program");
    RejectInput(sink);
    return;
  }

  // Reads the whole disc buffer from the file's offset, not FileBytes, so the last instruction may
  // take operand bytes from after the file's end. ByteAt gives 0 only past the buffer.
  std::span<const uint8_t> buffer(disc.buffer);
  size_t position = bytes.source_offset();
  size_t end = position + length;
  uint16_t address = file.load;
  std::string line;
  // The stop is checked before each line so a long file can be cut short. The address wraps from
  // 0xFFFF to 0.
  while (position < end && !sink.StopRequested()) {
    line.clear();
    int n = DisassembleLine(buffer, position, address, line);
    line.push_back('\r');
    sink.ShowData(line);
    position += n;
    address = static_cast<uint16_t>(address + n);
  }
  FinishRendering(sink);
}

}  // namespace sectorium::viewers
