// How the console shows the BBC's bytes: line ends, and control characters made visible.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/console.h"

namespace sectorium::serial {
namespace {

using namespace std::string_literals;

TEST(ConsoleTextTest, RendersBursts) {
  struct Case {
    std::vector<std::string> bursts;
    std::string shown;
  };
  const Case cases[] = {
      // The BBC's own new line is LF CR; CR LF, CR and LF alone are line ends too.
      {{"Drive 0\n\rOption 3\n\r"}, "Drive 0\nOption 3\n"},
      {{"a\r\nb\rc\nd"}, "a\nb\nc\nd"},
      {{"a\r\r\n\rb"}, "a\n\n\nb"},
      // A pair split between two bursts is still one line end.
      {{"one\n", "\rtwo\r", "\nthree"}, "one\ntwo\nthree"},
      {{"one\r", "\r"}, "one\n\n"},
      {{"\x07\x1B[\x00\x7F|\t"s}, "|G|[[|@|?||I"},
      {{"\xC1\x8D\x80\xFF\xA0"}, "|!A|!|M|!|@|!|?|! "},
  };
  for (const Case& c : cases) {
    ConsoleText text;
    std::string shown;
    for (const std::string& burst : c.bursts) shown += text.Render(burst);
    EXPECT_EQ(shown, c.shown) << c.bursts[0];
  }
}

TEST(ConsoleTextTest, MessagesLoseTheirTrailingLineEnds) {
  EXPECT_EQ(VisibleText("Bad command\n\r"), "Bad command");
  EXPECT_EQ(VisibleText("Disc\rfault 18\r\r"), "Disc\nfault 18");
  EXPECT_EQ(VisibleText("\x07Locked"), "|GLocked");
}

}  // namespace
}  // namespace sectorium::serial
