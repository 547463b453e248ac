#include "viewers/wordwise.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

namespace sectorium::viewers {

namespace {

constexpr uint8_t kCommandStart = 2;
constexpr uint8_t kCommandEnd = 7;
constexpr uint8_t kReturn = 13;
constexpr uint8_t kEndOfText = 0x81;
constexpr uint8_t kSpace = 32;
constexpr uint8_t kSoftBreak = 0xAC;
constexpr uint8_t kTab = 0xDD;
constexpr uint8_t kIgnoredReturn = 0x8D;
constexpr uint8_t kDelete = 0x7F;
constexpr char kDefaultPad = '|';
// A document's window is a little wider than the other viewers'.
constexpr int kWidenTwips = 50;

enum class Class { kImmediate, kLineStart, kPositional };

enum class Op {
  kIN,
  kTI,
  kCI,
  kFL,
  kLL,
  kPL,
  kTS,
  kBS,
  kLS,
  kCE,
  kSP,
  kBP,
  kPN,
  kCP,
  kPC,
  kDH,
  kDF,
  kJO,
  kNJ,
  kSS,
  kCO,
  kEP,
  kDT,
  kGF,
  kOC,
  kHP,
  kFP,
  kDP,
  kEM,
  kDM,
  kPP,
  kLM,
  kUS,
  kUE,
  kDS,
  kDE,
  kES,
  kStar,
  kFI
};

struct Command {
  std::string_view code;
  Class cls;
  Op op;
};

// Searched in this order; a name matches the first entry it starts with.
constexpr Command kCommands[] = {
    {"IN", Class::kImmediate, Op::kIN},  {"TI", Class::kLineStart, Op::kTI},
    {"CI", Class::kImmediate, Op::kCI},  {"FL", Class::kImmediate, Op::kFL},
    {"LL", Class::kImmediate, Op::kLL},  {"PL", Class::kImmediate, Op::kPL},
    {"TS", Class::kImmediate, Op::kTS},  {"BS", Class::kImmediate, Op::kBS},
    {"LS", Class::kImmediate, Op::kLS},  {"CE", Class::kLineStart, Op::kCE},
    {"SP", Class::kLineStart, Op::kSP},  {"BP", Class::kLineStart, Op::kBP},
    {"PN", Class::kImmediate, Op::kPN},  {"CP", Class::kLineStart, Op::kCP},
    {"PC", Class::kImmediate, Op::kPC},  {"DH", Class::kImmediate, Op::kDH},
    {"DF", Class::kImmediate, Op::kDF},  {"JO", Class::kImmediate, Op::kJO},
    {"NJ", Class::kImmediate, Op::kNJ},  {"SS", Class::kImmediate, Op::kSS},
    {"CO", Class::kImmediate, Op::kCO},  {"EP", Class::kImmediate, Op::kEP},
    {"DT", Class::kImmediate, Op::kDT},  {"GF", Class::kPositional, Op::kGF},
    {"OC", Class::kPositional, Op::kOC}, {"HP", Class::kImmediate, Op::kHP},
    {"FP", Class::kImmediate, Op::kFP},  {"DP", Class::kImmediate, Op::kDP},
    {"EM", Class::kImmediate, Op::kEM},  {"DM", Class::kImmediate, Op::kDM},
    {"PP", Class::kImmediate, Op::kPP},  {"LM", Class::kImmediate, Op::kLM},
    {"US", Class::kPositional, Op::kUS}, {"UE", Class::kPositional, Op::kUE},
    {"DS", Class::kPositional, Op::kDS}, {"DE", Class::kPositional, Op::kDE},
    {"ES", Class::kPositional, Op::kES}, {"*", Class::kImmediate, Op::kStar},
    {"FI", Class::kLineStart, Op::kFI},
};

// Why a line stopped filling.
enum class LineEnd { kReturn, kWrap, kEndOfText, kCommand, kBlankLines };

// As many newlines as it takes to reach the end of the page.
constexpr int kToPageEnd = INT_MAX;

char Upper(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

class Formatter {
 public:
  Formatter(const Disc& disc, const FileSource& file, ViewSink& sink)
      : bytes_(disc, file), sink_(sink), reported_(bytes_.length(), false) {}

  void Render();

 private:
  using Cell = WordWiseState::Cell;

  // A command's name as read from the document.
  struct Name {
    const Command* command = nullptr;  // none for an unknown name
    std::string text;                  // its characters, for the message
    size_t arguments = 0;              // where its arguments start
  };

  size_t Length() const { return bytes_.length(); }
  int LineLength() const { return static_cast<int>(s_.line.size()) - 1; }
  bool AtLineStart() const { return LineLength() == s_.indent_end; }
  bool Room() const { return s_.line_on_page <= s_.page_length - s_.bottom_space; }

  // Reading.
  std::optional<LineEnd> ReadCharacter(uint8_t* byte);
  std::optional<LineEnd> RunCommand(size_t at);
  Name ReadName(size_t at) const;
  size_t SkipArguments(size_t position) const;
  std::optional<int> ReadNumber(size_t* position) const;
  int NumberAt(size_t position) const;
  void Report(size_t at, const Name& name);

  // Effects.
  void ApplyImmediate(Op op, size_t arguments, size_t end);
  std::optional<LineEnd> ApplyLineStart(Op op, size_t arguments);
  void ApplyPositional(size_t at);
  void RecordPositional(size_t at);
  void DefineTabs(size_t arguments);
  std::optional<size_t> RunningText(size_t arguments, size_t end);
  void PutPageNumber();

  // Lines.
  LineEnd FillLine();
  void Tab(size_t at);
  void Reindent(int indent);
  void CutTo(const WordWiseState::BreakPoint& point);
  void InsertSpaces(int position, int count);
  void PadStart(int count);
  void FinishLine(LineEnd end);
  void Justify();
  void OutputLine();
  void RunGroup(int group);
  void Emit(char c);

  // Pages.
  void StartPage();
  void Newline();
  void Newlines(int count);
  void SpaceBlock(int lines, int position, const std::optional<size_t>& text);
  void RunningLine(size_t position);

  FileBytes bytes_;
  ViewSink& sink_;
  WordWiseState s_;
  // Set by a line start command that ends its line with blank lines.
  int blank_lines_ = 0;
  // Commands already reported as unrecognised: a line is read more than once (the look at
  // a page's first line, a wrapped line's tail, a header on every page) but says so once.
  std::vector<bool> reported_;
};

// ---- Reading ----

std::optional<LineEnd> Formatter::ReadCharacter(uint8_t* byte) {
  for (;;) {
    if (s_.reading_position >= Length()) {
      s_.reading_position = Length();
      *byte = kEndOfText;
      return LineEnd::kEndOfText;
    }
    size_t at = s_.reading_position++;
    uint8_t b = bytes_[at];
    *byte = b;
    switch (b) {
      case kIgnoredReturn:
      case kDelete:
        continue;
      case kSpace:
      case kSoftBreak:
        s_.break_point = WordWiseState::BreakPoint{at, LineLength()};
        return std::nullopt;
      case kCommandStart:
        if (auto end = RunCommand(at)) return end;
        continue;
      case kReturn:
        return LineEnd::kReturn;
      case kEndOfText:
        return LineEnd::kEndOfText;
      default:
        return std::nullopt;
    }
  }
}

Formatter::Name Formatter::ReadName(size_t at) const {
  Name name;
  size_t first = at + 1;
  name.arguments = first;
  if (first >= Length() || bytes_[first] < 32) return name;
  uint8_t c1 = bytes_[first];
  name.text.push_back(static_cast<char>(c1));
  name.arguments = first + 1;
  std::optional<uint8_t> c2;
  if (first + 1 < Length()) {
    uint8_t b = bytes_[first + 1];
    if (b != kCommandStart && b != kCommandEnd && b != kReturn) {
      c2 = b;
      name.text.push_back(static_cast<char>(b));
      name.arguments = first + 2;
    }
  }
  for (const Command& command : kCommands) {
    if (command.code[0] != Upper(c1)) continue;
    if (command.code.size() == 1 || (c2 && command.code[1] == Upper(*c2))) {
      name.command = &command;
      break;
    }
  }
  return name;
}

size_t Formatter::SkipArguments(size_t position) const {
  while (position < Length()) {
    uint8_t b = bytes_[position];
    if (b == kCommandStart) return position;
    ++position;
    if (b == kCommandEnd || b == kReturn) return position;
  }
  return Length();
}

std::optional<int> Formatter::ReadNumber(size_t* position) const {
  int value = 0;
  int digits = 0;
  while (digits < 3 && *position < Length() && bytes_[*position] >= '0' &&
         bytes_[*position] <= '9') {
    value = value * 10 + (bytes_[*position] - '0');
    ++*position;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

int Formatter::NumberAt(size_t position) const { return ReadNumber(&position).value_or(-1); }

void Formatter::Report(size_t at, const Name& name) {
  if (reported_[at]) return;
  reported_[at] = true;
  sink_.ShowMessage("Unrecognised Command " + name.text);
}

std::optional<LineEnd> Formatter::RunCommand(size_t at) {
  Name name = ReadName(at);
  size_t end = SkipArguments(name.arguments);
  if (name.text.empty()) {  // a control character where the name should be
    s_.reading_position = end;
    return std::nullopt;
  }
  if (name.command == nullptr) {
    Report(at, name);
    s_.reading_position = end;
    return std::nullopt;
  }
  s_.reading_position = end;
  switch (name.command->cls) {
    case Class::kImmediate:
      ApplyImmediate(name.command->op, name.arguments, end);
      return std::nullopt;
    case Class::kLineStart:
      if (!AtLineStart()) return LineEnd::kCommand;
      return ApplyLineStart(name.command->op, name.arguments);
    case Class::kPositional:
      RecordPositional(at);
      return std::nullopt;
  }
  return std::nullopt;
}

// ---- Effects ----

void Formatter::ApplyImmediate(Op op, size_t arguments, size_t end) {
  int n = NumberAt(arguments);  // -1 when missing
  switch (op) {
    case Op::kIN:
      s_.indent = (n < 0 || n + 10 >= s_.line_length) ? 0 : n;
      if (AtLineStart()) Reindent(s_.indent);
      break;
    case Op::kCI:
      s_.indent = 0;
      if (AtLineStart()) Reindent(0);
      break;
    case Op::kFL:
      s_.left_margin = std::max(n, 0);
      break;
    case Op::kLL:
      s_.line_length = (n - s_.indent - 1 >= 10) ? n : 70;
      break;
    case Op::kPL:
      s_.page_length = n < 10 ? 66 : n;
      break;
    case Op::kTS:
      s_.top_space = (n < 0 || n >= 80) ? 6 : n;
      break;
    case Op::kBS:
      s_.bottom_space = (n < 0 || n >= 80) ? 6 : n;
      break;
    case Op::kLS:
      s_.line_spacing = n < 0 ? 1 : n;
      break;
    case Op::kPN:
      if (n >= 0) s_.page_number = n;
      break;
    case Op::kPC: {
      uint8_t c = arguments < Length() ? bytes_[arguments] : 0;
      s_.pad_character = (c >= 32 && c <= 126) ? static_cast<char>(c) : kDefaultPad;
      break;
    }
    case Op::kDH:
      s_.header = RunningText(arguments, end);
      break;
    case Op::kDF:
      s_.footer = RunningText(arguments, end);
      break;
    case Op::kJO:
      s_.justify = true;
      break;
    case Op::kNJ:
      s_.justify = false;
      break;
    case Op::kSS:
      s_.line_spacing = 1;
      break;
    case Op::kCO:
      s_.paging = false;
      break;
    case Op::kEP:
      s_.paging = true;
      break;
    case Op::kDT:
      DefineTabs(arguments);
      break;
    case Op::kHP:
      s_.header_position = (n < 0 || n >= 80) ? 2 : n;
      break;
    case Op::kFP:
      s_.footer_position = (n < 0 || n >= 80) ? 2 : n;
      break;
    case Op::kDP:
      s_.grave_replacement = n < 0 ? '`' : n;
      break;
    case Op::kPP:
      PutPageNumber();
      break;
    case Op::kLM:
      if (n >= 0) s_.left_margin = n;
      break;
    default:  // EM, DM, *: nothing to show
      break;
  }
}

std::optional<LineEnd> Formatter::ApplyLineStart(Op op, size_t arguments) {
  int n = NumberAt(arguments);
  switch (op) {
    case Op::kTI:
      Reindent((n < 0 || n + 10 >= s_.line_length) ? 0 : n);
      return std::nullopt;
    case Op::kCE:
      s_.centre = true;
      s_.centre_count = n < 0 ? 1 : n;
      Reindent(0);
      return std::nullopt;
    case Op::kFI:
      s_.flush_right = true;
      Reindent(0);
      return std::nullopt;
    case Op::kSP:
      if (n <= 0) return std::nullopt;
      blank_lines_ = n;
      return LineEnd::kBlankLines;
    case Op::kBP:
      if (!s_.paging) return std::nullopt;
      blank_lines_ = kToPageEnd;
      return LineEnd::kBlankLines;
    case Op::kCP:
      if (n < 0 || s_.line_on_page + n - 1 <= s_.page_length - s_.bottom_space) {
        return std::nullopt;
      }
      blank_lines_ = kToPageEnd;
      return LineEnd::kBlankLines;
    default:
      return std::nullopt;
  }
}

void Formatter::ApplyPositional(size_t at) {
  Name name = ReadName(at);
  if (name.command == nullptr) return;
  TextAttributes& attributes = sink_.Attributes();
  switch (name.command->op) {
    case Op::kUS:
      attributes.underline_on = true;
      break;
    case Op::kUE:
      attributes.underline_on = false;
      break;
    case Op::kDS:
      attributes.bold_on = true;
      break;
    case Op::kDE:
      attributes.bold_on = false;
      break;
    default:  // GF, OC, ES: for the printer only
      break;
  }
}

void Formatter::RecordPositional(size_t at) {
  Cell& last = s_.line.back();
  if (last.group < 0) {
    last.group = static_cast<int>(s_.positional.size());
    s_.positional.emplace_back();
  }
  s_.positional[last.group].push_back(at);
}

void Formatter::DefineTabs(size_t arguments) {
  size_t position = arguments;
  std::optional<int> first = ReadNumber(&position);
  if (!first) {
    s_.tab_stops = WordWiseState{}.tab_stops;
    return;
  }
  s_.tab_stops.fill(0);
  s_.tab_stops[0] = *first;
  for (size_t i = 1; i < s_.tab_stops.size(); ++i) {
    // To the "," that starts the next number, or the end of the command.
    while (position < Length() && bytes_[position] != ',' && bytes_[position] != kCommandStart &&
           bytes_[position] != kCommandEnd && bytes_[position] != kReturn) {
      ++position;
    }
    if (position >= Length() || bytes_[position] != ',') return;
    ++position;
    s_.tab_stops[i] = ReadNumber(&position).value_or(0);
  }
}

// DH and DF: the text runs from the command's end to the end of its document line, and the
// body goes on after that line.
std::optional<size_t> Formatter::RunningText(size_t arguments, size_t end) {
  size_t start = end;
  if (end > arguments && end <= Length() && bytes_[end - 1] == kReturn) start = end - 1;
  size_t position = start;
  while (position < Length() && bytes_[position] != kReturn) ++position;
  s_.reading_position = std::min(position + 1, Length());
  return start;
}

// The number goes in whole, even past the line's length: a cut number would be a wrong one.
void Formatter::PutPageNumber() {
  for (char c : " " + std::to_string(s_.page_number)) s_.line.push_back(Cell{c, -1});
}

// ---- Lines ----

LineEnd Formatter::FillLine() {
  int indent = s_.centre ? 0 : s_.indent;
  s_.line.assign(1, Cell{});
  s_.positional.clear();
  s_.indent_end = 0;
  Reindent(std::clamp(indent, 0, std::max(s_.line_length - 1, 0)));
  s_.break_point.reset();
  blank_lines_ = 0;
  for (;;) {
    uint8_t byte = 0;
    if (auto end = ReadCharacter(&byte)) return *end;
    size_t at = s_.reading_position - 1;
    if (byte == kTab) {
      Tab(at);
      continue;
    }
    char c = static_cast<char>(byte & 0x7F);
    if (LineLength() >= s_.line_length) {
      if (c == ' ') return LineEnd::kWrap;
      if (s_.break_point) {
        CutTo(*s_.break_point);
        s_.reading_position = s_.break_point->position + 1;
      } else {
        s_.reading_position = at;
      }
      return LineEnd::kWrap;
    }
    s_.line.push_back(Cell{c, -1});
  }
}

void Formatter::Tab(size_t at) {
  int column = LineLength() + 1;
  std::optional<int> stop;
  for (int candidate : s_.tab_stops) {
    if (candidate == column) return;
    if (candidate > column) {
      stop = candidate;
      break;
    }
  }
  if (!stop) return;
  // Padding never takes the line past its length.
  int target = std::min(*stop - 1, s_.line_length);
  while (LineLength() < target) s_.line.push_back(Cell{s_.pad_character, -1});
  s_.break_point = WordWiseState::BreakPoint{at, LineLength()};
}

// At a line start: the line becomes `indent` spaces. Marks met so far stay at the line's
// start, on its last indent space, where they would have been had the indent come first.
void Formatter::Reindent(int indent) {
  int merged = -1;
  for (Cell& cell : s_.line) {
    if (cell.group < 0) continue;
    if (merged < 0) {
      merged = cell.group;
    } else {
      auto& into = s_.positional[merged];
      auto& from = s_.positional[cell.group];
      into.insert(into.end(), from.begin(), from.end());
      from.clear();
    }
    cell.group = -1;
  }
  s_.line.resize(1 + indent, Cell{});
  s_.line[0].ch = 0;
  s_.line.back().group = merged;
  s_.indent_end = indent;
}

// What follows the break is read again for the next line, its commands too; so they leave
// the characters that stay (after a tab, its last pad character).
void Formatter::CutTo(const WordWiseState::BreakPoint& point) {
  s_.line.resize(1 + std::max(point.length, 0));
  int group = s_.line.back().group;
  if (group < 0) return;
  auto& commands = s_.positional[group];
  std::erase_if(commands, [&](size_t at) { return at > point.position; });
}

void Formatter::InsertSpaces(int position, int count) {
  if (count <= 0) return;
  s_.line.insert(s_.line.begin() + position, count, Cell{' ', -1});
}

// Flush right and centring put their spaces before the text, and before the commands met at
// the line's very start too: an underlined title is underlined from its first letter.
void Formatter::PadStart(int count) {
  if (count <= 0) return;
  InsertSpaces(1, count);
  std::swap(s_.line[0].group, s_.line[count].group);
}

void Formatter::FinishLine(LineEnd end) {
  if (s_.flush_right && end == LineEnd::kReturn) {
    PadStart(s_.line_length - LineLength());
    s_.flush_right = false;
  } else if (s_.centre && end == LineEnd::kReturn) {
    PadStart((s_.line_length - LineLength()) / 2);
  } else if (s_.justify && (end == LineEnd::kWrap || end == LineEnd::kCommand)) {
    Justify();
  }
}

void Formatter::Justify() {
  // Trailing spaces go; their marks move to the character before them.
  while (LineLength() > s_.indent_end && s_.line.back().ch == ' ') {
    int group = s_.line.back().group;
    s_.line.pop_back();
    if (group < 0) continue;
    Cell& last = s_.line.back();
    if (last.group < 0) {
      last.group = group;
    } else {
      auto& into = s_.positional[last.group];
      into.insert(into.end(), s_.positional[group].begin(), s_.positional[group].end());
    }
  }
  int need = s_.line_length - LineLength();
  if (need <= 0) return;
  s_.justify_forward = !s_.justify_forward;

  // The runs of spaces, each by its first and last position.
  std::vector<std::pair<int, int>> runs;
  for (int i = s_.indent_end + 1; i <= LineLength(); ++i) {
    if (s_.line[i].ch != ' ') continue;
    int first = i;
    while (i + 1 <= LineLength() && s_.line[i + 1].ch == ' ') ++i;
    runs.emplace_back(first, i);
  }
  if (runs.empty()) return;
  // Each pass gives every run one space more, in the pass's direction, until the line is full;
  // so every run gets the whole passes, and the runs met first in the last pass one more.
  int count = static_cast<int>(runs.size());
  std::vector<int> extra(count, need / count);
  for (int k = 0; k < need % count; ++k) extra[s_.justify_forward ? k : count - 1 - k] += 1;
  // The spaces go after the first space met: forward, after a run's first space; backward,
  // before its last. From the end, so the earlier positions stay put.
  for (int k = count - 1; k >= 0; --k) {
    int position = s_.justify_forward ? runs[k].first + 1 : runs[k].second;
    InsertSpaces(position, extra[k]);
  }
}

void Formatter::Emit(char c) {
  int code = static_cast<unsigned char>(c);
  if (c == s_.pad_character) {
    code = ' ';
  } else if (c == '`') {
    code = s_.grave_replacement;
  }
  if (code < 32 || code > 126) return;
  char out = static_cast<char>(code);
  sink_.ShowData(std::string_view(&out, 1));
}

void Formatter::RunGroup(int group) {
  if (group < 0) return;
  for (size_t at : s_.positional[group]) ApplyPositional(at);
}

void Formatter::OutputLine() {
  for (int i = 0; i < s_.left_margin; ++i) Emit(' ');
  RunGroup(s_.line[0].group);
  for (size_t i = 1; i < s_.line.size(); ++i) {
    Emit(s_.line[i].ch);
    RunGroup(s_.line[i].group);
  }
}

// ---- Pages ----

void Formatter::Newline() {
  sink_.ShowData("\r");
  ++s_.line_on_page;
}

// Filling the page's first line once, unseen, lets its commands (EP, PN, DH, ...) shape the
// page's top space before the line is read again for real.
void Formatter::StartPage() {
  size_t position = s_.reading_position;
  FillLine();
  s_.reading_position = position;
  s_.line_on_page = 1;
}

void Formatter::Newlines(int count) {
  for (int i = 0; i < count; ++i) {
    Newline();
    if (!Room()) {
      SpaceBlock(s_.bottom_space, s_.footer_position, s_.footer);
      ++s_.page_number;
      StartPage();
      return;
    }
  }
}

void Formatter::RunningLine(size_t position) {
  size_t body = s_.reading_position;
  s_.reading_position = position;
  LineEnd end = FillLine();
  FinishLine(end);
  OutputLine();
  s_.reading_position = body;
}

void Formatter::SpaceBlock(int lines, int position, const std::optional<size_t>& text) {
  for (int i = 0; i < lines; ++i) {
    if (i == position) {
      // Neither the body's centring reaches the header nor the header's the body.
      s_.centre = false;
      s_.flush_right = false;
      if (text) RunningLine(*text);
      s_.centre = false;
      s_.flush_right = false;
    }
    Newline();
  }
}

void Formatter::Render() {
  TextAttributes& attributes = sink_.Attributes();
  attributes.underline_on = false;
  attributes.bold_on = false;
  StartPage();
  for (;;) {
    if (s_.paging && s_.line_on_page == 1) {
      SpaceBlock(s_.top_space, s_.header_position, s_.header);
    }
    LineEnd end = FillLine();
    if (end == LineEnd::kBlankLines) {
      OutputLine();
      Newlines(blank_lines_);
      continue;
    }
    FinishLine(end);
    OutputLine();
    if (end == LineEnd::kEndOfText) break;
    if (s_.centre && --s_.centre_count <= 0) s_.centre = false;
    Newlines(s_.line_spacing);
  }
}

}  // namespace

bool IsWordwiseDocument(const FileSource& file) {
  return file.load_text == "FFFFFF" && file.exec_text == "FFFFFF";
}

void ShowWordwise(const Disc& disc, const FileSource& file, ViewSink& sink) {
  sink.SetCaption("View File - " + file.name);
  sink.SetFileName(file.name);
  if (!IsWordwiseDocument(file)) {
    sink.ShowData(kNotWordwiseMessage);
    RejectInput(sink);
    return;
  }
  sink.Widen(kWidenTwips);
  Formatter(disc, file, sink).Render();
  FinishRendering(sink);
}

}  // namespace sectorium::viewers
