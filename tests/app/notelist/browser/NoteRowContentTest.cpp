/*
 * Checks the pure functions that decide what a note row shows: the emphasised pieces of a search
 * snippet, the tag chips, the match count, the status and priority markers, and the keys that
 * commit a rename. No widget is made here. Snippet cases run through marked(), which turns the
 * pieces into a bracketed string, so that one comparison covers both the text and the emphasis.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/notelist/browser/NoteRowContent.h"

namespace kestrow::notelist::browser {
namespace {

// The snippet with its emphasised runs in brackets: "[Plan]ning the [plan]".
std::string marked(const std::vector<SnippetPiece>& pieces) {
  std::string text;
  for (const SnippetPiece& piece : pieces) {
    const std::string run = kf::toUtf8(piece.text);
    text += piece.isEmphasised ? "[" + run + "]" : run;
  }
  return text;
}

// One- and two-letter queries mark the start of a word: "pl" marks both words in "Planning the
// plan", while "an" occurs in both and marks neither. The query is trimmed first, so a blank one
// marks nothing.
TEST(NoteRowContent, snippetEmphasisFollowsTheQueryLength) {
  struct Case {
    const char16_t* snippet;
    std::optional<kf::Text> query;
    std::string expected;
  };
  const Case cases[] = {
      {.snippet = u"Planning the plan", .query = u"plan", .expected = "[Plan]ning the [plan]"},
      {.snippet = u"Planning the plan", .query = u"pl", .expected = "[Pl]anning the [pl]an"},
      {.snippet = u"Planning the plan", .query = u"an", .expected = "Planning the plan"},
      {.snippet = u"Planning the plan", .query = u"  plan\t", .expected = "[Plan]ning the [plan]"},
      {.snippet = u"Planning the plan", .query = u"   ", .expected = "Planning the plan"},
      {.snippet = u"Planning the plan", .query = std::nullopt, .expected = "Planning the plan"},
      {.snippet = u"Planning the plan", .query = u"", .expected = "Planning the plan"},
      // Overlapping occurrences are not counted twice.
      {.snippet = u"aaaa", .query = u"aaa", .expected = "[aaa]a"},
      // Separators split words for short queries.
      {.snippet = u"re-do/redo.re", .query = u"re", .expected = "[re]-do/[re]do.[re]"},
      {.snippet = u"to do it", .query = u"d", .expected = "to [d]o it"},
      // The folded form is longer than the text: the emphasis covers the snippet's own "ß".
      {.snippet = u"Die Straße hier", .query = u"strasse", .expected = "Die [Straße] hier"},
      {.snippet = u"Maße", .query = u"ss", .expected = "Maße"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.snippet) + " / " + (c.query ? kf::toUtf8(*c.query) : "none"));
    const std::vector<SnippetPiece> pieces = highlightedSnippet(c.snippet, c.query);
    EXPECT_EQ(marked(pieces), c.expected);
    // The pieces give the snippet back.
    kf::Text joined;
    // Joining without brackets catches a piece that was dropped, doubled or replaced by its folded
    // form, such as "strasse" in place of "Straße".
    for (const SnippetPiece& piece : pieces) joined += piece.text;
    EXPECT_EQ(joined, kf::Text(c.snippet));
  }
}

TEST(NoteRowContent, chipsCountsAndMarkers) {
  // At most three chips are shown and the rest become a count: five tags leave 5 - 3 = 2, so "+2".
  // Exactly three leave no count at all.
  EXPECT_EQ(tagChips({u"a", u"b", u"c", u"d", u"e"}),
            (TagChips{.shown = {u"a", u"b", u"c"}, .overflowText = "+2"}));
  EXPECT_EQ(tagChips({u"a", u"b", u"c"}),
            (TagChips{.shown = {u"a", u"b", u"c"}, .overflowText = std::nullopt}));
  EXPECT_EQ(tagChips({}), TagChips{});

  EXPECT_EQ(matchCountText(std::nullopt), std::nullopt);
  // The count begins at two; a single match gives no text, the same as no count.
  EXPECT_EQ(matchCountText(1), std::nullopt);
  EXPECT_EQ(matchCountText(2), " \u00B7 2 matches");

  EXPECT_EQ(statusMarker(std::nullopt), std::nullopt);
  // An empty status counts as no status.
  EXPECT_EQ(statusMarker(kf::Text()), std::nullopt);
  EXPECT_EQ(statusMarker(kf::Text(u"Done")),
            (StatusMarker{.color = themes::ThemeColorField::completionSuccess,
                          .tooltip = "Status: Done"}));
  EXPECT_EQ(
      priorityMarker(markup::MetadataPriority::p1),
      (PriorityMarker{.color = themes::ThemeColorField::highlight, .tooltip = "Priority: P1"}));
  EXPECT_EQ(priorityMarker(markup::MetadataPriority::p3).color, themes::ThemeColorField::tertiary);
}

TEST(NoteRowContent, renameCommitsOnReturnAndKeypadEnterOnly) {
  EXPECT_TRUE(isRenameCommitKey(0xff0d));   // Return
  EXPECT_TRUE(isRenameCommitKey(0xff8d));   // keypad Enter
  EXPECT_FALSE(isRenameCommitKey(0xff1b));  // Escape
  EXPECT_FALSE(isRenameCommitKey('a'));
}

}  // namespace
}  // namespace kestrow::notelist::browser
