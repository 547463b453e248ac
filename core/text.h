// Small text helpers shared by the disc core and its callers.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace sectorium {

// Removes leading and trailing spaces (only spaces: DFS names and titles pad with them).
inline std::string TrimSpaces(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

inline std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Appends a byte from outside as a terminal can show it safely: a control byte (below 32, and
// 127) in the BBC's own "|" notation ("|@" for 0, "|G" for a bell, "|[" for ESC, "|?" for
// 127), a byte from 128 up as "|!" and the form of its low 7 bits; any other byte as itself.
inline void AppendVisibleByte(std::string& out, uint8_t byte) {
  if (byte >= 0x80) {
    out += "|!";
    byte &= 0x7F;
  }
  if (byte < 32) {
    out += '|';
    out += static_cast<char>('@' + byte);
  } else if (byte == 127) {
    out += "|?";
  } else {
    out += static_cast<char>(byte);
  }
}

// A name or title from a disc, every byte as AppendVisibleByte shows it: no escape sequence
// or bell on a disc reaches the terminal.
inline std::string VisibleBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendVisibleByte(out, static_cast<uint8_t>(c));
  return out;
}

// The same for the control bytes alone (below 32, and 127): bytes from 128 up are kept, for
// text that is UTF-8 or in the BBC's code page.
inline std::string VisibleControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      AppendVisibleByte(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace sectorium
