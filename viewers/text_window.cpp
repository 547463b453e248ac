/*
 * Case-insensitive search and saving of a pane's UTF-16 text. FindText compares characters through
 * Fold. TextFinder keeps the last match, so Find starts at 0 and FindNext resumes one past it.
 * SavedTextBytes converts to the code page and writes each LF as CR LF.
 */
#include "viewers/text_window.h"

#include "core/safe_file.h"
#include "viewers/code_page.h"

namespace sectorium::viewers {

namespace {

// Case folding for every character a pane can hold: the code page's letters.
char16_t Fold(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 32;
  // Lower-case letters 0xE0-0xFE sit 32 above their capitals; 0xF7, the division sign, has no
  // case.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  switch (c) {
    case 0x0161:
      return 0x0160;  // š
    case 0x0153:
      return 0x0152;  // œ
    case 0x017E:
      return 0x017D;  // ž
    case 0x00FF:
      // The capital of ÿ lies outside the 0xC0-0xDE block, so it is mapped separately.
      return 0x0178;  // ÿ
    default:
      return c;
  }
}

}  // namespace

int FindText(std::u16string_view text, std::u16string_view needle, int start) {
  if (needle.empty() || start < 0) return -1;
  size_t n = needle.size();
  // A start past the last possible match position skips the loop and returns -1.
  for (size_t i = static_cast<size_t>(start); i + n <= text.size(); ++i) {
    size_t k = 0;
    while (k < n && Fold(text[i + k]) == Fold(needle[k])) ++k;
    if (k == n) return static_cast<int>(i);
  }
  return -1;
}

TextFinder::Outcome TextFinder::Find(std::u16string_view text, const SearchState& search) {
  if (!search.find_confirmed) {
    found_at_ = -1;
    return Outcome::kCancelled;
  }
  found_at_ = FindText(text, search.search_text, 0);
  return found_at_ < 0 ? Outcome::kNotFound : Outcome::kFound;
}

TextFinder::Outcome TextFinder::FindNext(std::u16string_view text, const SearchState& search) {
  if (found_at_ < 0) return Outcome::kIdle;
  // Searching from one past the match stops the same match being found again. A failure sets
  // found_at_ to -1, so later calls return kIdle until Find or CaretMoved.
  found_at_ = FindText(text, search.search_text, found_at_ + 1);
  return found_at_ < 0 ? Outcome::kNotFound : Outcome::kFound;
}

std::string SavedTextBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 32 + 2);
  for (char c : Utf16ToCodePage(text)) {
    if (c == '\n') {
      bytes += "\r\n";
    } else {
      bytes.push_back(c);
    }
  }
  // Added even for empty text, which therefore saves as a single CR LF.
  bytes += "\r\n";
  return bytes;
}

bool SaveText(const std::string& path, std::u16string_view text, std::string* error) {
  return ReplaceFile(path, SavedTextBytes(text), error);
}

}  // namespace sectorium::viewers
