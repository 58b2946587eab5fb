/*
 * Fixes what MathAggregatorSource and MathSymbolSource suggest for a query: which labels, with
 * which scores, in which order and up to which limit. Most expectations are strings of "label
 * score" pairs, so one comparison covers all of that. The aggregator source offers bare function
 * names, while the symbol source also has constants and units and inserts functions with an
 * opening parenthesis. Both score an exact name highest, then a prefix by how few characters are
 * missing, then a match inside the name.
 */
#include <gtest/gtest.h>

#include "core/autocomplete/MathAggregatorSource.h"
#include "core/autocomplete/MathSymbolSource.h"
#include "tests/core/autocomplete/SuggestionTesting.h"

namespace kestrow::autocomplete {
namespace {

using testing::labelsAndScores;

// With no query all scores are equal, yet the list is not sorted by label as ranked ties are:
// "sqrt" stays ahead of "avg". A limit of 100 exceeds the table and returns all of it.
TEST(MathAggregatorSource, emptyQueryListsTheEvaluatingFunctionsInTableOrder) {
  const auto result = MathAggregatorSource{}.suggestions(u"", 12);
  EXPECT_EQ(labelsAndScores(result),
            "sqrt 1, sum 1, avg 1, stdev 1, min 1, max 1, count 1, median 1, percentile 1, "
            "product 1, range 1, abs 1");
  ASSERT_EQ(result.size(), 12u);
  EXPECT_EQ(result[2], (Suggestion{.insertText = u"avg",
                                   .displayLabel = u"avg",
                                   .secondaryText = u"mean, average",
                                   .kind = SuggestionKind{SuggestionKind::MathAggregator{}},
                                   .score = 1.0}));
  // today and the conditional aggregates are not aggregators.
  const auto all = MathAggregatorSource{}.suggestions(u"", 100);
  EXPECT_EQ(all.size(), 26u);
  EXPECT_EQ(all.back().displayLabel, u"tan");
}

TEST(MathAggregatorSource, queriesRankLikeCodeLanguages) {
  struct Case {
    const char16_t* query;
    std::string expected;
  };
  // For "m", max gets 500 less its 2 missing characters, 498, and ties go by label. avg gets 300
  // because its alias "mean" starts with the query, and lcm and sum get 100 for containing it. A
  // whole alias, as in "AVERAGE", gives 400.
  const Case cases[] = {
      {.query = u"m",
       .expected = "max 498, min 498, mod 498, median 495, avg 300, lcm 100, sum 100"},
      {.query = u"AVERAGE", .expected = "avg 400"},
      {.query = u"log10", .expected = "log 400"},
      {.query = u"to", .expected = ""},
      {.query = u"sumif", .expected = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.query));
    const auto result = MathAggregatorSource{}.suggestions(c.query, 12);
    EXPECT_EQ(labelsAndScores(result), c.expected);
    // Holds for alias matches too: the query "AVERAGE" inserts "avg", not the word typed.
    for (const Suggestion& suggestion : result)
      EXPECT_EQ(suggestion.insertText, suggestion.displayLabel);
  }
}

TEST(MathSymbolSource, entriesComeFromTheMathVocabulary) {
  const auto& entries = MathSymbolSource::entries();
  ASSERT_EQ(entries.size(), 74u);
  EXPECT_EQ(entries.front().identifier, u"today");
  EXPECT_EQ(entries.front().secondary, std::nullopt);
  // The kind is part of the lookup because an identifier alone is ambiguous: "min" is both a
  // function and a unit.
  const auto find = [&](kf::TextView identifier, const SuggestionKind& kind) {
    for (const auto& entry : entries) {
      if (entry.identifier == identifier && entry.kind == kind) return entry;
    }
    // Records the failure and returns an empty entry, so the caller's comparison has a value to
    // work with and the test goes on.
    ADD_FAILURE() << kf::toUtf8(identifier);
    return MathSymbolSource::Entry{};
  };
  const SuggestionKind function{SuggestionKind::MathFunction{}};
  EXPECT_EQ(find(u"avg", function).secondary, u"alias: mean, average");
  // An alias has an entry of its own. Its `aliasGroup` names the main spelling, and that shared
  // group lets a ranking keep one spelling per symbol.
  EXPECT_EQ(find(u"average", function), (MathSymbolSource::Entry{.identifier = u"average",
                                                                 .insertText = u"average(",
                                                                 .displayLabel = u"average(\u2026)",
                                                                 .secondary = u"= avg",
                                                                 .kind = function,
                                                                 .aliasGroup = u"avg"}));
  EXPECT_EQ(find(u"pi", SuggestionKind{SuggestionKind::MathConstant{}}).secondary,
            u"\u2248 3.14159");
  EXPECT_EQ(find(u"hectare", SuggestionKind{SuggestionKind::MathUnit{}}).secondary, u"unit");
  EXPECT_EQ(entries.back().identifier, u"hectare");
}

TEST(MathSymbolSource, queriesRankWithKindBonusAndOneSpellingPerSymbol) {
  struct Case {
    const char16_t* query;
    std::string expected;
  };
  // Functions get 100 on top of the match score, constants 50 and units nothing. So "m" gives max
  // 498 + 100 = 598, "P" gives pi 499 + 50 = 549, and the unit mL stays at 499. For "m" the avg
  // group appears as "mean", 500 - 3 + 100 = 597, since "avg" itself has no m.
  const Case cases[] = {
      {.query = u"", .expected = ""},
      // The unit min shares the function's group and loses to it.
      {.query = u"min", .expected = "min(\u2026) 1100"},
      {.query = u"m",
       .expected = "m 1000, max(\u2026) 598, min(\u2026) 598, mod(\u2026) 598, mean(\u2026) 597, "
                   "median(\u2026) 595, mL 499, mg 499, mi 499, mm 499, ms 499, mph 498"},
      {.query = u"e",
       .expected =
           "e 1050, exp(\u2026) 598, ceil(\u2026) 200, mean(\u2026) 200, median(\u2026) 200, "
           "percentile(\u2026) 200, range(\u2026) 200, stdev(\u2026) 200, acre 100, "
           "hectare 100, weeks 100"},
      {.query = u"pi", .expected = "pi 1050"},
      {.query = u"P",
       .expected = "product(\u2026) 594, percentile(\u2026) 591, pi 549, pt 499, exp(\u2026) 200, "
                   "cup 100, kph 100, mph 100, mps 100, tbsp 100, tsp 100"},
      {.query = u"l",
       .expected =
           "L 1000, ln(\u2026) 599, lcm(\u2026) 598, log(\u2026) 598, lb 499, "
           "ceil(\u2026) 200, floor(\u2026) 200, percentile(\u2026) 200, floz 100, gal 100, "
           "mL 100"},
      {.query = u"to", .expected = "today(\u2026) 597"},
      {.query = u"sumif", .expected = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.query));
    EXPECT_EQ(labelsAndScores(MathSymbolSource{}.suggestions(c.query, 12)), c.expected);
  }
}

// "log1" misses one character of "log10", so that alias scores 500 - 1 + 100 = 599 and inserts
// "log10(" rather than the main spelling "log(".
TEST(MathSymbolSource, theBestSpellingOfAGroupIsOfferedWithItsOwnTexts) {
  struct Case {
    const char16_t* query;
    Suggestion expected;
  };
  const SuggestionKind function{SuggestionKind::MathFunction{}};
  const Case cases[] = {
      {.query = u"log1",
       .expected = {.insertText = u"log10(",
                    .displayLabel = u"log10(\u2026)",
                    .secondaryText = u"= log",
                    .kind = function,
                    .score = 599}},
      // A group is shown by the spelling that matched (with "e", mean and average tie at 200
      // and the earlier mean stays: see the ranking table).
      {.query = u"aver",
       .expected = {.insertText = u"average(",
                    .displayLabel = u"average(\u2026)",
                    .secondaryText = u"= avg",
                    .kind = function,
                    .score = 597}},
      {.query = u"L",
       .expected = {.insertText = u"L",
                    .displayLabel = u"L",
                    .secondaryText = u"unit",
                    .kind = SuggestionKind{SuggestionKind::MathUnit{}},
                    .score = 1000}},
      {.query = u"E",
       .expected = {.insertText = u"e",
                    .displayLabel = u"e",
                    .secondaryText = u"\u2248 2.71828",
                    .kind = SuggestionKind{SuggestionKind::MathConstant{}},
                    .score = 1050}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.query));
    const auto result = MathSymbolSource{}.suggestions(c.query, 12);
    // Guards `front()` below; only the best suggestion is compared, not the rest of the list.
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(result.front(), c.expected);
  }
  // "av": avg (599) and average (595) are one symbol; avg wins.
  EXPECT_EQ(labelsAndScores(MathSymbolSource{}.suggestions(u"av", 12)), "avg(\u2026) 599");
  // The limit cuts the ranked list, so the three best remain, not the first three of the table.
  EXPECT_EQ(labelsAndScores(MathSymbolSource{}.suggestions(u"m", 3)),
            "m 1000, max(\u2026) 598, min(\u2026) 598");
  EXPECT_TRUE(MathSymbolSource{}.suggestions(u"m", 0).empty());
}

}  // namespace
}  // namespace kestrow::autocomplete
