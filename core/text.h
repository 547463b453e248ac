// Small text helpers shared by the disc core and its callers.
#pragma once

#include <cctype>
#include <string>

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

}  // namespace sectorium
