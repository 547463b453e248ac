// Texts a BBC user types, read as the DFS reads them: file names with their drive and
// directory, and addresses. The command line and the window's dialogs both read them here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sectorium {

// A file name with an optional drive in front (":0." or ":2.") and an optional directory ("$."
// when none is given, as the DFS takes "LOAD" for "$.LOAD").
struct TypedName {
  // The image side the drive names: the DFS numbers the two sides of drive 0 as drives 0 and
  // 2. -1 when no drive was given.
  int side = -1;
  std::string name;  // with its directory: "$.LOAD", "B.SIDE1"
};

// Reads `text` as a name. A drive other than 0 or 2 (1 and 3 are the second physical drive,
// which no image holds) or a ":" not followed by a drive number and "." is refused, with the
// reason in *error.
std::optional<TypedName> ParseTypedName(std::string_view text, std::string* error);

// The name with its directory: "$." in front of a name without "." (the name is otherwise kept
// as it is).
std::string WithDirectory(std::string_view name);

enum class AddressProblem {
  kNone,
  kWrongLength,        // no digits, or more than 8 after any leading zeros
  kIllegalCharacters,  // anything but hexadecimal digits after the "&" or "0x"
  kTooLarge,           // more than 18 bits, and no address of the I/O processor
};

// An address as a BBC user writes it, always hexadecimal as *INFO shows it: "&1900", "0x1900"
// and "1900" are the same address. Spaces around it are ignored. A value up to &3FFFF is the
// address itself; &FF0000-&FFFFFF and &FFFF0000-&FFFFFFFF (the I/O processor's addresses, as
// *INFO shows and .INF files write them) keep their low 16 bits with the two high bits set,
// which the catalogue shows as "FF". Any other value over 18 bits is refused, never cut.
AddressProblem ParseAddress(std::string_view text, uint32_t* value);

}  // namespace sectorium
