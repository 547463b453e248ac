// What the text windows (viewer, command console, trace) share apart from their widgets:
// Find and Find Next over the pane's text, and saving that text.
#pragma once

#include <string>
#include <string_view>

namespace sectorium::viewers {

// SearchText and FindConfirmed: one for the whole program, so every window searches for the
// text confirmed last in any of them.
struct SearchState {
  std::u16string search_text;
  bool find_confirmed = false;
};

// Case-insensitive search of `needle` in `text` from `start`; -1 when there is no match (an
// empty needle never matches).
int FindText(std::u16string_view text, std::u16string_view needle, int start);

// FoundAt of one window: where the last match was, or the caret after the user moved it.
class TextFinder {
 public:
  enum class Outcome { kCancelled, kFound, kNotFound, kIdle };

  // After the Find dialog closed: searches from the top when it was confirmed.
  // kNotFound is the case that gets the "Text Not Found" message.
  Outcome Find(std::u16string_view text, const SearchState& search);
  // Continues after the last match; does nothing (kIdle) once a search has failed.
  Outcome FindNext(std::u16string_view text, const SearchState& search);
  // The user moved the caret: the next search continues from there.
  void CaretMoved(int position) { found_at_ = position; }

  int found_at() const { return found_at_; }

 private:
  int found_at_ = -1;
};

// The pane's text as a file: each line break (LF) as CR LF, one CR LF more at the end, in the
// renderers' code page. On failure returns false with the system's description in *error.
bool SaveText(const std::string& path, std::u16string_view text, std::string* error);

// The bytes SaveText writes.
std::string SavedTextBytes(std::u16string_view text);

}  // namespace sectorium::viewers
