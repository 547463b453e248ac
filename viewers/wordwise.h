// A WordWise document as it would come out of the printer: embedded commands obeyed, lines
// filled, wrapped, justified, centred and indented, pages laid out with their top and bottom
// space, headers, footers and page numbers. Underline and double strike reach the sink as its
// Attributes(), one character at a time.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/disc.h"
#include "viewers/file_bytes.h"
#include "viewers/view_sink.h"

namespace sectorium::viewers {

inline constexpr char kNotWordwiseMessage[] = "This does not appear to be a WordWise Document";

// The formatter's whole state, as it stands at the start of a rendering. Underline and double
// strike are not here: they are the sink's Attributes(), which outlive the rendering.
struct WordWiseState {
  // One character of the line being built. Position 0 of a line holds no character, only
  // the mark of positional commands met at the very start of the line.
  struct Cell {
    char ch = ' ';
    int group = -1;  // index into `positional`, or -1 when the character carries no mark
  };
  struct BreakPoint {
    size_t position;  // of the space, 0xAC or tab in the document
    int length;       // of the line when it was met
  };

  int line_length = 70;
  int page_length = 66;
  int top_space = 6;
  int bottom_space = 6;
  int header_position = 2;
  int footer_position = 2;
  int line_spacing = 1;
  int indent = 0;
  int left_margin = 0;
  int page_number = 1;
  char pad_character = '|';
  int grave_replacement = '`';
  bool justify = false;
  bool paging = false;
  bool centre = false;
  int centre_count = 1;
  bool flush_right = false;
  std::array<int, 11> tab_stops = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110};
  std::optional<size_t> header;  // document position of the header's text
  std::optional<size_t> footer;
  size_t reading_position = 0;  // the next byte to read
  std::vector<Cell> line = {Cell{}};
  int indent_end = 0;
  std::optional<BreakPoint> break_point;
  int line_on_page = 1;
  bool justify_forward = false;  // direction of the last justified line
  // For the line being built: the document positions of its positional commands, one group
  // per character that carries a mark.
  std::vector<std::vector<size_t>> positional;
};

// A file is a WordWise document when the list shows its load and execution addresses both as
// "FFFFFF".
bool IsWordwiseDocument(const FileSource& file);

void ShowWordwise(const Disc& disc, const FileSource& file, ViewSink& sink);

}  // namespace sectorium::viewers
