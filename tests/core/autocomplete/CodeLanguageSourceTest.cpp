/*
 * Checks the language table of CodeLanguageSource and how its suggestions are ranked and cut to a
 * limit. An empty query lists the table in its own order with a score of 1 each. Another query is
 * folded and scored in tiers against names and aliases, best first. Expected results are one
 * string of labels and scores, so order, scores and cut are compared together.
 */
#include <set>

#include <gtest/gtest.h>

#include "core/autocomplete/CodeLanguageSource.h"
#include "tests/core/autocomplete/SuggestionTesting.h"

namespace kestrow::autocomplete {
namespace {

using testing::labels;
using testing::labelsAndScores;

TEST(CodeLanguageSource, tableHoldsFiftySevenDistinctLowerCaseLanguagesInOrder) {
  const auto& table = CodeLanguageSource::languages();
  ASSERT_EQ(table.size(), 57u);
  std::set<kf::Text> names;
  size_t withAliases = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(kf::toUtf8(table[i].canonical));
    EXPECT_TRUE(names.insert(table[i].canonical).second);
    if (i > 0) {
      EXPECT_LT(table[i - 1].canonical, table[i].canonical);
    }
    if (!table[i].aliases.empty()) ++withAliases;
  }
  EXPECT_EQ(withAliases, 27u);
}

TEST(CodeLanguageSource, emptyQueryGivesTheTableInOrder) {
  const auto result = CodeLanguageSource{}.suggestions(u"", 12);
  EXPECT_EQ(labelsAndScores(result),
            "bash 1, c 1, clojure 1, cmake 1, cpp 1, crystal 1, csharp 1, css 1, dart 1, diff 1, "
            "dockerfile 1, elixir 1");
  // Stops the test before entries are read from a list that is too short.
  ASSERT_EQ(result.size(), 12u);
  EXPECT_EQ(result[0], (Suggestion{.insertText = u"bash",
                                   .displayLabel = u"bash",
                                   .secondaryText = u"sh, shell, zsh",
                                   .kind = SuggestionKind{SuggestionKind::CodeLanguage{}},
                                   .score = 1.0}));
  // A language without aliases has no secondary text at all, not an empty one.
  EXPECT_EQ(result[1].secondaryText, std::nullopt);
  EXPECT_EQ(CodeLanguageSource{}.suggestions(u"", 100).size(), 57u);
  // The fold trims nothing: blanks are a query like any other.
  EXPECT_TRUE(CodeLanguageSource{}.suggestions(u" ", 12).empty());
}

TEST(CodeLanguageSource, queriesRankByTier) {
  struct Case {
    const char16_t* query;
    int64_t limit;
    std::string expected;
  };
  // An exact name scores 1000, a name prefix 500 less the letters still missing, an exact alias
  // 400, an alias prefix 300 and a match inside the name 100. For "c", cpp lacks two letters and
  // gets 498, clojure lacks six and gets 494. Equal scores stay in alphabetical order, as with
  // clojure and crystal. A limit of zero or less gives an empty list.
  const Case cases[] = {
      {.query = u"c",
       .limit = 12,
       .expected = "c 1000, cpp 498, css 498, cmake 496, csharp 495, clojure 494, crystal 494, "
                   "dockerfile 100, javascript 100, objectivec 100, ocaml 100, scala 100"},
      {.query = u"js", .limit = 12, .expected = "json 498, javascript 400"},
      {.query = u"C#", .limit = 12, .expected = "csharp 400"},
      // Alias prefix (bash by "sh", "shell") sits between canonical prefixes and substrings.
      {.query = u"s",
       .limit = 8,
       .expected = "sql 498, scss 497, scala 496, swift 496, scheme 495, bash 300, crystal 100, "
                   "csharp 100"},
      // "cxx" contains x, but an alias only matches by equality or prefix.
      {.query = u"x", .limit = 12, .expected = "xml 498, elixir 100, latex 100, plaintext 100"},
      {.query = u"\u00C9lixir", .limit = 12, .expected = "elixir 1000"},
      {.query = u"E\u0301LIXIR", .limit = 12, .expected = "elixir 1000"},
      {.query = u"golang", .limit = 12, .expected = "go 400"},
      {.query = u"gol", .limit = 12, .expected = "go 300"},
      {.query = u"c", .limit = 0, .expected = ""},
      {.query = u"", .limit = 0, .expected = ""},
      {.query = u"c", .limit = -1, .expected = ""},
      {.query = u"qqq", .limit = 12, .expected = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.query));
    const auto result = CodeLanguageSource{}.suggestions(c.query, c.limit);
    EXPECT_EQ(labelsAndScores(result), c.expected);
    for (const Suggestion& suggestion : result) {
      // The name is inserted even when an alias matched: "golang" inserts "go".
      EXPECT_EQ(suggestion.insertText, suggestion.displayLabel);
      EXPECT_EQ(suggestion.kind, SuggestionKind{SuggestionKind::CodeLanguage{}});
    }
  }
}

TEST(CodeLanguageSource, scoredSuggestionsCarryTheirAliases) {
  const auto result = CodeLanguageSource{}.suggestions(u"plain", 12);
  ASSERT_EQ(labels(result), "plaintext");
  EXPECT_EQ(result[0].secondaryText, u"text, txt");
  // The name is four letters longer than the query, so the score is 500 - 4.
  EXPECT_EQ(result[0].score, 496);
}

}  // namespace
}  // namespace kestrow::autocomplete
