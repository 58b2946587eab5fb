#include <gtest/gtest.h>

#include "core/autocomplete/SuggestionRanking.h"
#include "tests/core/autocomplete/SuggestionTesting.h"

namespace kestrow::autocomplete {
namespace {

using testing::labelsAndScores;

TEST(SuggestionRanking, tiersCountCharactersAndRespectCanonicalEquivalence) {
  struct Case {
    const char16_t* candidate;
    const char16_t* query;
    std::optional<double> score;
  };
  const Case cases[] = {
      {.candidate = u"Median", .query = u"med", .score = 497},
      {.candidate = u"median", .query = u"median", .score = 1000},
      {.candidate = u"remedial", .query = u"med", .score = 100},
      // Composed and decomposed forms are one text.
      {.candidate = u"caf\u00E9", .query = u"cafe\u0301", .score = 1000},
      // An emoji with its skin tone and a letter with its mark are one character each.
      {.candidate = u"\U0001F44D\U0001F3FDab", .query = u"\U0001F44D\U0001F3FD", .score = 498},
      {.candidate = u"e\u0301tude", .query = u"e\u0301", .score = 496},
      // A match must end between characters: "e" is not the start of "é".
      {.candidate = u"caf\u00E9", .query = u"cafe", .score = std::nullopt},
      {.candidate = u"x", .query = u"y", .score = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.candidate));
    EXPECT_EQ(sharedTierScore(c.candidate, c.query), c.score);
  }
}

TEST(SuggestionRanking, aPrefixScoreOfZeroDropsTheCandidateInsteadOfFallingBack) {
  // 500 characters longer than the query: the prefix tier gives 0, and the substring tier is
  // not tried although the candidate contains the query.
  const kf::Text candidate = u"a" + kf::Text(500, u'b');
  EXPECT_EQ(sharedTierScore(candidate, u"a"), std::nullopt);
  EXPECT_EQ(sharedTierScore(candidate.substr(1), u"a"), std::nullopt);
  EXPECT_EQ(sharedTierScore(candidate.substr(0, 500), u"a"), 1.0);
  EXPECT_EQ(sharedTierScore(u"b" + candidate, u"a"), 100);
}

TEST(SuggestionRanking, ordersByScoreThenByCodePointsOfTheComposedLabel) {
  const auto make = [](const char16_t* label, double score) {
    return Suggestion{.insertText = label,
                      .displayLabel = label,
                      .secondaryText = std::nullopt,
                      .kind = SuggestionKind{SuggestionKind::MathUnit{}},
                      .score = score};
  };
  const std::vector<Suggestion> input = {
      make(u"apple", 5),      make(u"Zebra", 5),  make(u"f", 7),   make(u"e\u0301", 7),
      make(u"\U0001F600", 3), make(u"\uFFFD", 3), make(u"low", 1),
  };
  // Capitals before lower case, "é" (U+00E9 once composed) after "f", and U+FFFD before an
  // astral character although its UTF-16 units sort after the surrogates.
  EXPECT_EQ(labelsAndScores(rankedSuggestions(input, 12)),
            "f 7, e\u0301 7, Zebra 5, apple 5, \uFFFD 3, \U0001F600 3, low 1");
  EXPECT_EQ(labelsAndScores(rankedSuggestions(input, 2)), "f 7, e\u0301 7");
  EXPECT_TRUE(rankedSuggestions(input, 0).empty());
}

TEST(SuggestionRanking, queriesFoldCaseDiacriticsAndFinalSigma) {
  EXPECT_EQ(normalizeSearchKey(u"\u00C9LIXIR"), u"elixir");
  EXPECT_EQ(normalizeSearchKey(u"\u039F\u0394\u039F\u03A3"), u"\u03BF\u03B4\u03BF\u03C3");
  EXPECT_EQ(normalizeSearchKey(u" Ab "), u" ab ");
}

}  // namespace
}  // namespace kestrow::autocomplete
