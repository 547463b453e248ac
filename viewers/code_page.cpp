/*
 * Converts text between the single-byte code page and UTF-16 or UTF-8. Codes 0x80 to 0x9F are
 * looked up in kHighControls, and every other code keeps its value as its character.
 * Utf16ToCodePage goes the other way by searching that same table.
 */
#include "viewers/code_page.h"

#include <array>

namespace sectorium::viewers {

namespace {

// 0x80 to 0x9F; the five codes the page leaves undefined map to the C1 controls of the same
// value, as the system's own conversion does.
// clang-format off
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

void AppendUtf8(std::string& out, char16_t c) {
  // One, two or three bytes by the value's size: 0x7F stays one byte, 0xE9 becomes C3 A9, and
  // anything from 0x800 up takes three. A char16_t never exceeds 0xFFFF, so no four-byte form is
  // needed.
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

char16_t CodePageToChar(unsigned char code) {
  // Only the 32 codes 0x80 to 0x9F change; for example 0x41 returns 0x41 and 0xE9 returns 0xE9.
  if (code >= 0x80 && code < 0xA0) return kHighControls[code - 0x80];
  return code;
}

std::u16string CodePageToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(CodePageToChar(static_cast<unsigned char>(c)));
  return out;
}

std::string CodePageToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, CodePageToChar(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf16ToCodePage(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // These ranges are their own byte. Anything else must be found in kHighControls, and the first
    // match gives 0x80 plus its index.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char mapped = '?';
    for (size_t i = 0; i < kHighControls.size(); ++i) {
      if (kHighControls[i] == c) {
        mapped = static_cast<char>(0x80 + i);
        break;
      }
    }
    out.push_back(mapped);
  }
  return out;
}

}  // namespace sectorium::viewers
