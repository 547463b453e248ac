// What reading an image found beside its bytes: odd things the user is told once (the window's
// status line and a message, the command-line tool's stderr). Each is a kind, so that callers
// decide what it means for them, and the words the user reads.
#pragma once

#include <string>
#include <vector>

namespace sectorium {

enum class FindingKind {
  // A side's sector count is 0, or short of what its own files reach; the image still works
  // and a save keeps every listed file.
  kSectorCount,
  // The file holds more bytes than its kind (told by its name) can: it is never written over.
  kOversized,
  // A side's catalogue could not be read; the side was replaced by a blank one.
  kInvalidCatalogue,
};

struct Finding {
  FindingKind kind;
  int side = -1;  // the side it is about; -1 for the whole file
  std::string text;
  bool operator==(const Finding&) const = default;
};

using Findings = std::vector<Finding>;

// True when a finding of `kind` is among them.
inline bool HasFinding(const Findings& findings, FindingKind kind) {
  for (const Finding& f : findings) {
    if (f.kind == kind) return true;
  }
  return false;
}

// 409600 as "409,600": byte counts the user reads.
inline std::string GroupedNumber(unsigned long long value) {
  const std::string digits = std::to_string(value);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

}  // namespace sectorium
