#include "viewers/wordwise.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_sink.h"

namespace sectorium::viewers {
namespace {

using testing::AddTestFile;
using testing::FormatBlank;
using testing::RecordingSink;

// A document written readably: "{" starts an embedded command and "}" ends it, a line end is
// the document's CR and "\t" its tab byte; everything else stands as it is.
std::vector<uint8_t> Doc(std::string_view text) {
  std::vector<uint8_t> bytes;
  for (char c : text) {
    switch (c) {
      case '{':
        bytes.push_back(2);
        break;
      case '}':
        bytes.push_back(7);
        break;
      case '\n':
        bytes.push_back(13);
        break;
      case '\t':
        bytes.push_back(0xDD);
        break;
      default:
        bytes.push_back(static_cast<uint8_t>(c));
    }
  }
  return bytes;
}

// Also keeps the underline and bold of every character: "u", "b", "B" (both) or " ".
class StyledSink : public RecordingSink {
 public:
  void ShowData(std::string_view data) override {
    RecordingSink::ShowData(data);
    char mark = attributes.underline_on ? (attributes.bold_on ? 'B' : 'u')
                                        : (attributes.bold_on ? 'b' : ' ');
    marks.append(data.size(), mark);
  }
  std::string marks;
};

class WordWise : public ::testing::Test {
 protected:
  WordWise() { FormatBlank(disc_); }

  // Renders `document` saved with the addresses of a WordWise document; the page comes back
  // with each CR as "\n".
  std::string Render(std::string_view document) { return Render(Doc(document)); }
  std::string Render(const std::vector<uint8_t>& bytes) {
    FileSource file = AddTestFile(disc_, 0, "$.D" + std::to_string(++files_), bytes, "FFFFFF");
    TextAttributes left = sink_.attributes;  // the program's one UnderlineOn and BoldOn
    sink_ = StyledSink();
    sink_.attributes = left;
    ShowWordwise(disc_, file, sink_);
    return Lines(sink_.Text());
  }
  static std::string Lines(std::string text) {
    for (char& c : text) c = c == '\r' ? '\n' : c;
    return text;
  }

  Disc disc_;
  StyledSink sink_;
  int files_ = 0;
};

std::string Spaces(int n) { return std::string(n, ' '); }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

TEST_F(WordWise, RendersOnlyFilesWithBothAddressesFFFFFF) {
  RecordingNotifier notifier;
  NewFile file{"$.LETTER", "FFFFFF", "FFFF00", "000006", " "};
  AddFileData(disc_, 0, file, Doc("Hello\n"), notifier);
  int index = FindEntry(disc_, 0, "$.LETTER");
  ASSERT_GE(index, 0);
  FileSource source = FileSourceFromRow(MakeRow(DecodeEntry(disc_, 0, index)), 0);
  RecordingSink sink;
  ShowWordwise(disc_, source, sink);
  EXPECT_EQ(sink.Text(), "This does not appear to be a WordWise Document");
  EXPECT_EQ(sink.caption, "View File - $.LETTER");
  EXPECT_EQ(sink.file_name, "$.LETTER");
  EXPECT_TRUE(sink.stop);
  EXPECT_EQ(sink.closes, 0);

  EXPECT_EQ(Render("Hello\n"), "Hello\n");
  EXPECT_EQ(sink_.caption, "View File - $.D1");
  EXPECT_TRUE(sink_.stop);
}

TEST_F(WordWise, PlainTextWrapsAtTheLastSpaceAndCutsAWordLongerThanTheLine) {
  std::string words;
  for (int i = 0; i < 20; ++i) words += "abcd ";
  std::string line1 = "abcd";
  for (int i = 1; i < 14; ++i) line1 += " abcd";  // 69 characters: the next word would pass 70
  EXPECT_EQ(Render(words + "\n" + std::string(75, 'x') + " yy\n"),
            line1 + "\nabcd abcd abcd abcd abcd abcd \n" + std::string(70, 'x') + "\nxxxxx yy\n");
}

TEST_F(WordWise, LineLengthIsRefusedWhenItLeavesLessThanTenColumnsAfterTheIndent) {
  std::string words;
  for (int i = 0; i < 30; ++i) words += "abcd ";
  struct Case {
    std::string commands;
    size_t first_line;
  };
  const std::vector<Case> cases = {
      {"{LL5}", 69},        {"{LL}", 69},         {"{LL40}", 39},
      {"{LL11}", 9},        {"{IN20}{LL30}", 69},  // 30 - 20 - 1 is 9: refused
      {"{IN20}{LL31}", 29},                        // accepted: 20 of indent and "abcd abcd"
  };
  for (const auto& c : cases) {
    std::string page = Render(c.commands + words + "\n");
    EXPECT_EQ(SplitLines(page)[0].size(), c.first_line) << c.commands;
  }
}

TEST_F(WordWise, CentresTheNextLinesEndedByReturn) {
  EXPECT_EQ(Render("{CE2}one\nmiddle\nthree\n{CE}{US}four{UE}\nfive\n{FI}{DS}six{DE}\n"),
            Spaces(33) + "one\n" + Spaces(32) + "middle\nthree\n" + Spaces(33) + "four\nfive\n" +
                Spaces(67) + "six\n");
  // The padding before a centred or flush right line carries none of the line's attributes.
  EXPECT_EQ(sink_.marks, std::string(33 + 4 + 32 + 7 + 6 + 33, ' ') + "uuuu" + std::string(6, ' ') +
                             Spaces(67) + "bbb ");
}

TEST_F(WordWise, JustifiedLinesAlternateTheirDirectionAndTheLastLineStaysAsItIs) {
  EXPECT_EQ(Render("{LL20}{JO}aaa bbb ccc ddd eee fff ggg hhh iii jjj kk l mm nnnnnnnnnnnnn\n"),
            "aaa  bbb ccc ddd eee\n"  // forward: the first gap gets the one space
            "fff ggg hhh iii  jjj\n"  // backward: the last gap
            "kk        l       mm\n"  // forward again: 13 spaces over 2 gaps
            "nnnnnnnnnnnnn\n");

  std::string paragraph =
      "Sectorium shows a WordWise document as the printer would have put it on paper, with "
      "its lines filled and justified between the margins, its headers and footers, page "
      "numbers and all the rest of it.";
  std::vector<std::string> lines = SplitLines(Render("{JO}" + paragraph + "\n"));
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(lines[i].size(), 70u) << lines[i];
    EXPECT_NE(lines[i].back(), ' ');
  }
  EXPECT_EQ(lines[0].substr(0, 19), "Sectorium  shows  a");
  EXPECT_EQ(lines[2], "headers and footers, page numbers and all the rest of it.");
  EXPECT_EQ(lines[3], "");

  // A line ended by a line start command in mid-line is not a paragraph's end: it is
  // justified too.
  EXPECT_EQ(Render("{LL20}{JO}aaa bbb ccc {CE}ddd\n"), "aaa      bbb     ccc\nddd\n");
}

TEST_F(WordWise, TabsPadToTheNextStopWithThePadCharacterShownAsSpace) {
  EXPECT_EQ(
      Render("{DT5,15}\tx\n"
             "{DT5,15}abcd\te\n"  // a stop at the very next column: no padding
             "a\tb\tc\n"
             "{DT}\ty\n"
             "{PC#}a#b\tc\n"
             "{PC}x|y#\n"),
      Spaces(4) + "x\nabcde\na   b         c\n" + Spaces(9) + "y\na b" + Spaces(6) + "c\nx y#\n");
}

TEST_F(WordWise, UnderlineAndDoubleStrikeCoverExactlyTheirWords) {
  sink_.attributes.bold_on = true;
  EXPECT_EQ(Render("A {US}word{UE} B {DS}bold{DE} and {US}{DS}both{UE}{DE}\n{US}left on"),
            "A word B bold and both\nleft on");
  EXPECT_EQ(sink_.marks, "  uuuu   bbbb     BBBB uuuuuuu");
  // What the document leaves on stays on for whatever is appended next.
  EXPECT_TRUE(sink_.attributes.underline_on);
  EXPECT_FALSE(sink_.attributes.bold_on);
}

TEST_F(WordWise, WithPagingOffEachPageIsSixtyLinesThenSixEmptyOnes) {
  std::string document;
  std::string expected;
  for (int i = 1; i <= 61; ++i) {
    document += "L" + std::to_string(i) + "\n";
    expected += "L" + std::to_string(i) + "\n";
    if (i == 60) expected += std::string(6, '\n');
  }
  EXPECT_EQ(Render(document), expected);
}

TEST_F(WordWise, HeadersAndFootersShowTheCurrentPageNumber) {
  std::string document = "{EP}{PL12}{TS3}{BS3}{HP1}{FP1}{LL20}{DH}Page{PP}\n{DF}{CE}-{PP} -\n";
  for (int i = 1; i <= 8; ++i) document += "l" + std::to_string(i) + "\n";
  EXPECT_EQ(Render(document),
            "\nPage 1\n\n"
            "l1\nl2\nl3\nl4\nl5\nl6\n"
            "\n" +
                Spaces(7) +
                "- 1 -\n\n"
                "\nPage 2\n\n"
                "l7\nl8\n");

  // A page number near the end of the line keeps all its digits.
  EXPECT_EQ(Render("{LL20}{PN12}aaaa bbbb cccc dddd{PP}\n"), "aaaa bbbb cccc dddd 12\n");
}

TEST_F(WordWise, UnknownCommandsAreReportedOnceAndSkipped) {
  EXPECT_EQ(Render("ab{XY}cd\n{xy9}ef {GF\"x\"}{*FX3}{ES}{OC1,2}g\n"), "abcd\nef g\n");
  EXPECT_EQ(sink_.messages,
            (std::vector<std::string>{"Unrecognised Command XY", "Unrecognised Command xy"}));
}

// Whatever the document says, the formatter stays inside its line and the file, and ends.
TEST_F(WordWise, StrangeDocumentsEndWithinTheirBounds) {
  struct Case {
    std::string name;
    std::string document;
    std::string page;
  };
  const std::vector<Case> cases = {
      {"line length 255", "{LL255}" + std::string(300, 'x') + "\n",
       std::string(255, 'x') + "\n" + std::string(45, 'x') + "\n"},
      {"line length 999", "{LL999}" + std::string(1200, 'x'),
       std::string(999, 'x') + "\n" + std::string(201, 'x')},
      // The last line, empty, still gets its margin and indent.
      {"left margin wider than the line", "{LM200}word\n", Spaces(200) + "word\n" + Spaces(200)},
      {"indent too large for the line", "{IN65}word\n", "word\n"},
      {"line shortened under the indent", "{LL100}{IN80}{LL20}te\n",
       Spaces(80) + "\n" + Spaces(69) + "t\n" + Spaces(69) + "e\n" + Spaces(69)},
      {"tab stop past the line", "{LL20}{DT30}abc\tdef\n", "abc" + Spaces(17) + "\ndef\n"},
      {"page numbers filling the line",
       "{LL20}" +
           [] {
             std::string pp;
             for (int i = 0; i < 30; ++i) pp += "{PP}";
             return pp;
           }() +
           "\n",
       [] {
         std::string numbers;
         for (int i = 0; i < 30; ++i) numbers += " 1";
         return numbers + "\n";
       }()},
      {"GF name without its closing quote", "ab{GF\"name", "ab"},
      {"command start as the last byte", "text\x02", "text"},
      {"command name cut by the end", "text\x02L", "text"},
      {"command without its terminator", "text{LL", "text"},
      {"control character as a name",
       "\x02\x0D"
       "abc\n",
       "abc\n"},
      {"nothing but commands", "{LL40}{JO}{CE3}{SS}{DT}{US}{SP0}{XX}", ""},
      {"header at the end of the file", "{EP}{DH}Title", "\n\nTitle\n\n\n\n"},
      {"end of text byte", "one\ntwo\x81three\n", "one\ntwo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Render(c.document), c.page) << c.name;
  }
}

TEST_F(WordWise, ReadsNoFurtherThanTheDiscBuffer) {
  // A catalogue length that runs far past the last sector of drive 1.
  size_t offset = Disc::DriveBase(1) + 799 * kSectorSize;
  std::string text = "end of disc\r";
  std::fill(disc_.buffer.begin() + offset, disc_.buffer.end(), 'z');
  std::copy(text.begin(), text.end(), disc_.buffer.begin() + offset);
  FileSource file{"$.BIG", 0x3FFFF, 799, 0, 1, "FFFFFF", "FFFFFF"};
  ShowWordwise(disc_, file, sink_);
  // 257 bytes are left in the buffer: the line, then 245 z's in lines of 70.
  EXPECT_EQ(Lines(sink_.Text()), "end of disc\n" + std::string(70, 'z') + "\n" +
                                     std::string(70, 'z') + "\n" + std::string(70, 'z') + "\n" +
                                     std::string(35, 'z'));
}

// Most commands in one document, across three pages and a bit: paging with top and bottom
// space, a centred header and a flush-right footer with page numbers, margins, indents,
// justification, tabs, pad and grave characters, blank lines, line spacing, conditional and
// forced page breaks.
TEST_F(WordWise, ADocumentUsingMostCommandsComesOutPageByPage) {
  std::string document =
      "{EP}{PL14}{TS2}{BS2}{HP0}{FP1}{LL30}{LM2}{PN7\n"
      "{DH}{CE}Report{PP}\n"
      "{DF}{FI}p.{PP}\n"
      "{*FX3}{EM}{DM}{OC1,2}{GF\"dat\"\n"
      "{CE}Title\n"
      "{JO}The quick brown fox jumped over the lazy dog and ran far away.\n"
      "{NJ}{IN4}Indented text\n"
      "{TI0}Back{CI}\n"
      "{DT5,12}a\tb\tc\n"
      "{PC#}x#y\n"
      "{DP36}`1\n"
      "{SP2\n"
      "{US}under{UE} {DS}bold{DE}\n"
      "{LS2}two\n"
      "{SS}co\xAC"
      "op\x8D"
      "er\x7F"
      "ate \xC1"
      "BC\n"
      "{CP6\n"
      "next\n"
      "{CP6\n"
      "{BP\n"
      "last";
  std::string footer = "\n" + Spaces(28) + "p. ";
  std::string expected =
      // page 7
      Spaces(13) + "Report 7\n\n" + Spaces(14) +
      "Title\n"
      "  The  quick  brown  fox  jumped\n"
      "  over the lazy dog and ran  far\n"
      "  away.\n"
      "      Indented text\n"
      "  Back\n"
      "  a   b      c\n"
      "  x y\n"
      "  $1\n"
      "  \n" +  // the blank lines of SP2 run into the bottom space
      footer +
      "7\n" +
      // page 8
      Spaces(13) +
      "Report 8\n\n"
      "  under bold\n"
      "  two\n"
      "\n"
      "  co,operate ABC\n"
      "  next\n"
      "  \n" +
      std::string(4, '\n') +  // CP6 does not fit: to the end of the page
      footer + "8\n" +
      // page 9: BP
      Spaces(13) +
      "Report 9\n\n"
      "  \n" +
      std::string(9, '\n') + footer + "9\n" +
      // page 10
      Spaces(12) +
      "Report 10\n\n"
      "  last";
  EXPECT_EQ(Render(document), expected);
  EXPECT_TRUE(sink_.messages.empty());

  std::vector<std::string> lines = SplitLines(Lines(sink_.Text()));
  ASSERT_GE(lines.size(), 43u);
  EXPECT_EQ(lines.size() - 1, 3 * 14 + 2u) << "every page is 14 lines long";
  // The underlined and the bold word of page 8.
  size_t start = expected.find("  under bold");
  EXPECT_EQ(sink_.marks.substr(start, 13), "  uuuuu bbbb ");
}

}  // namespace
}  // namespace sectorium::viewers
