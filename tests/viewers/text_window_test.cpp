/*
 * Tests the text window's search and save logic without a window. A TextFinder keeps the last
 * match position and whether a search is live; Find starts a search and FindNext continues it from
 * the caret. Cancelling, or running past the last match, leaves the finder idle. FindText matches
 * ignoring letter case, including accented letters. SaveText converts the pane's text to bytes in
 * a single-byte code page with CR LF line ends.
 */
#include "viewers/text_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"

namespace sectorium::viewers {
namespace {

using Outcome = TextFinder::Outcome;

// "LDA" at 0 and "lda" at 20 are the two case-blind matches of "lda", and '&' stands at 5 and 24.
const std::u16string kPane = u"LDA #&41\nJSR oswrch\nlda &70\nRTS";

TEST(TextFinder, FindThenFindNextWalksTheMatchesAndStopsAfterTheLast) {
  // The flag says the search was confirmed; false, as in the next test, stands for a cancelled
  // dialog.
  SearchState search{u"lda", true};
  TextFinder finder;
  EXPECT_EQ(finder.Find(kPane, search), Outcome::kFound);
  EXPECT_EQ(finder.found_at(), 0);
  EXPECT_EQ(finder.FindNext(kPane, search), Outcome::kFound);
  EXPECT_EQ(finder.found_at(), 20);
  // After the last match FindNext reports kNotFound and resets found_at to -1. The call after that
  // is kIdle and searches nothing.
  EXPECT_EQ(finder.FindNext(kPane, search), Outcome::kNotFound);
  EXPECT_EQ(finder.found_at(), -1);
  EXPECT_EQ(finder.FindNext(kPane, search), Outcome::kIdle);
  EXPECT_EQ(finder.found_at(), -1);
}

TEST(TextFinder, CancelledFindSearchesNothingAndDisablesFindNext) {
  TextFinder finder;
  ASSERT_EQ(finder.Find(kPane, {u"LDA", true}), Outcome::kFound);
  SearchState cancelled{u"LDA", false};
  EXPECT_EQ(finder.Find(kPane, cancelled), Outcome::kCancelled);
  EXPECT_EQ(finder.found_at(), -1);
  EXPECT_EQ(finder.FindNext(kPane, {u"LDA", true}), Outcome::kIdle);
}

TEST(TextFinder, NoMatchIsReportedByFind) {
  TextFinder finder;
  EXPECT_EQ(finder.Find(kPane, {u"STA", true}), Outcome::kNotFound);
  EXPECT_EQ(finder.Find(kPane, {u"", true}), Outcome::kNotFound);
  EXPECT_EQ(finder.found_at(), -1);
}

TEST(TextFinder, FindNextContinuesFromTheCaret) {
  TextFinder finder;
  // With the caret on the '&' at 5, FindNext skips it and finds the one at 24.
  finder.CaretMoved(5);
  EXPECT_EQ(finder.FindNext(kPane, {u"&", true}), Outcome::kFound);
  EXPECT_EQ(finder.found_at(), 24);
}

TEST(FindText, IgnoresCaseOfTheCodePagesLetters) {
  EXPECT_EQ(FindText(u"abc CAF\u00C9", u"caf\u00E9", 0), 4);
  EXPECT_EQ(FindText(u"\u0160KODA", u"\u0161koda", 0), 0);
  EXPECT_EQ(FindText(u"abc", u"abcd", 0), -1);
  // A start equal to the text's length finds nothing.
  EXPECT_EQ(FindText(u"abc", u"c", 3), -1);
}

TEST(SaveText, WritesCrLfLineEndsAndOneMoreAtTheEnd) {
  // Every "\n" becomes CR LF and one more CR LF ends the file, even for empty text. € and é are
  // saved as the single bytes 0x80 and 0xE9.
  EXPECT_EQ(SavedTextBytes(u""), "\r\n");
  EXPECT_EQ(SavedTextBytes(u"ONE\nTWO"), "ONE\r\nTWO\r\n");
  EXPECT_EQ(SavedTextBytes(u"\u20AC\u00E9\n"), "\x80\xE9\r\n\r\n");

  const test_support::ScratchDir dir;
  const std::string path = dir / "view.txt";
  std::string error;
  ASSERT_TRUE(SaveText(path, u"A\nB", &error)) << error;
  EXPECT_EQ(test_support::ReadText(path), "A\r\nB\r\n");
}

TEST(SaveText, AFileThatCannotBeOpenedGivesTheSystemsReason) {
  std::string error;
  EXPECT_FALSE(SaveText("/nonexistent-folder/view.txt", u"A", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace sectorium::viewers
