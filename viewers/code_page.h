// The single-byte code page the renderers write in (Windows-1252, the code page the BBC files
// were viewed in): codes 128 to 255 of a file become the characters of that page.
#pragma once

#include <string>
#include <string_view>

namespace sectorium::viewers {

char16_t CodePageToChar(unsigned char code);
std::u16string CodePageToUtf16(std::string_view text);
std::string CodePageToUtf8(std::string_view text);
// Characters the page has no code for become "?".
std::string Utf16ToCodePage(std::u16string_view text);

}  // namespace sectorium::viewers
