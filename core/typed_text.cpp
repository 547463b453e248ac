/*
 * Reads what a user types in DFS terms. ParseTypedName splits an optional ":drive." prefix from a
 * name and completes the directory through WithDirectory. ParseAddress reads a hexadecimal address
 * and maps I/O processor addresses into the catalogue's 18-bit form. Neither keeps state between
 * calls.
 */
#include "core/typed_text.h"

namespace sectorium {

std::optional<TypedName> ParseTypedName(std::string_view text, std::string* error) {
  TypedName typed;
  if (!text.empty() && text[0] == ':') {
    if (text.size() < 3 || text[1] < '0' || text[1] > '9' || text[2] != '.') {
      if (error) {
        *error = "No drive in " + std::string(text) + " (write :0. or :2. before the name)";
      }
      return std::nullopt;
    }
    const int drive = text[1] - '0';
    if (drive != 0 && drive != 2) {
      if (error) {
        *error = "Drive " + std::to_string(drive) +
                 " is not in an image: a double-sided image holds drives 0 and 2";
      }
      return std::nullopt;
    }
    // Drive 0 is side 0 and drive 2 is side 1: ":2.B.X" gives side 1 and name "B.X".
    typed.side = drive / 2;
    text.remove_prefix(3);
  }
  typed.name = WithDirectory(text);
  return typed;
}

std::string WithDirectory(std::string_view name) {
  // Any '.' anywhere counts as a directory, so "A.B.C" is kept, and an empty name becomes "$.".
  if (name.find('.') != std::string_view::npos) return std::string(name);
  return "$." + std::string(name);
}

AddressProblem ParseAddress(std::string_view text, uint32_t* value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '&') {
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  // "&" or "0x" alone, or only spaces, has no digits.
  if (text.empty()) return AddressProblem::kWrongLength;
  uint64_t number = 0;
  int significant = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return AddressProblem::kIllegalCharacters;
    }
    // Leading zeros are not counted, so "&000001900" has four significant digits.
    if (number != 0 || digit != 0) ++significant;
    number = (number << 4) | static_cast<uint64_t>(digit);
    // Past 8 digits the number could overflow; no address has that many.
    if (significant > 8) return AddressProblem::kWrongLength;
  }
  // "&FFFF1900" and "&FF1900" both keep 0x1900 and become 0x31900.
  const bool io_processor =
      (number >= 0xFF0000 && number <= 0xFFFFFF) || (number >= 0xFFFF0000 && number <= 0xFFFFFFFF);
  // "&40000" is refused here, since it is above 0x3FFFF and in neither I/O range.
  if (number > 0x3FFFF && !io_processor) return AddressProblem::kTooLarge;
  if (value)
    *value = io_processor ? (0x30000 | static_cast<uint32_t>(number & 0xFFFF))
                          : static_cast<uint32_t>(number);
  return AddressProblem::kNone;
}

}  // namespace sectorium
