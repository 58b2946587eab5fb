/*
 * Checks which columns, row keys and formula words are suggested for a query, in which order, with
 * which score and inserted text. The tests go through one helper that hands shared sample names to
 * a fresh source, so no state passes between calls. Most results are compared as one string of
 * labels and scores, which fixes the ranking as well as the content. A name's position in its list
 * enters some scores, so adding or moving a sample name changes expected values.
 */
#include <gtest/gtest.h>

#include "core/autocomplete/TableFormulaSource.h"
#include "tests/core/autocomplete/SuggestionTesting.h"

namespace kestrow::autocomplete {
namespace {

using testing::labelsAndScores;
using Target = TableFormulaCompletionTarget;

// Dropped names still use up a position: Qty at 1 is not offered, yet Price at 2 scores 1 -
// 2/10000 = 0.9998 for an empty query.
const std::vector<kf::Text> columns = {u"Item", u"Qty", u"Price", u"Unit Price", u"Total", u"qty "};
const std::vector<kf::Text> rowKeys = {u"Apples",     u"Pears",  u"2024",
                                       u"Mixed Nuts", u"apples", u"Say \"hi\""};

// The default limit of 12 is what ends the list for "p": Unit Price contains it too, but would
// rank below tsp at 99.9997.
std::vector<Suggestion> suggest(Target target, kf::TextView query,
                                const std::vector<kf::Text>& columnNames = columns,
                                int64_t limit = 12) {
  return TableFormulaSource{}.suggestions(target, query, columnNames, rowKeys, limit);
}

TEST(TableFormulaSource, queriesRankColumnsSymbolsAndTableFunctions) {
  struct Case {
    Target target;
    const char16_t* query;
    std::string expected;
  };
  // A prefix match scores 500 less the letters still to type, an exact match 1000, a match further
  // inside 100. Functions add 100 and pi adds 50: product for "p" gives 500 - 6 + 100 = 594, pi
  // gives 500 - 1 + 50 = 549. Columns and row keys matched inside also lose position/10000, so
  // Price for "ice" gives 100 - 0.0002 = 99.9998.
  const Case cases[] = {
      // Qty and "qty " fold alike: neither is offered. No symbols or functions before typing.
      {Target::columnOrFunction, u"", "Item 1, Price 0.9998, Unit Price 0.9997, Total 0.9996"},
      {Target::columnOrFunction, u"  ", "Item 1, Price 0.9998, Unit Price 0.9997, Total 0.9996"},
      {Target::columnOrFunction, u"p",
       "product(\u2026) 594, percentile(\u2026) 591, pi 549, pt 499, Price 496, exp(\u2026) 200, "
       "cup 100, kph 100, mph 100, mps 100, tbsp 100, tsp 100"},
      // After an opening quote only columns are offered; the quotes are not part of the name.
      {Target::columnOrFunction, u"\"Un", "Unit Price 492"},
      {Target::columnOrFunction, u" \"unit price\"", "Unit Price 1000"},
      {Target::columnOrFunction, u"\"", "Item 1, Price 0.9998, Unit Price 0.9997, Total 0.9996"},
      {Target::columnOrFunction, u"su", "sum(\u2026) 599, sumif() 597"},
      {Target::columnOrFunction, u"ab", "abs(\u2026) 599, above() 597"},
      {Target::columnOrFunction, u"Running", "running() 1100"},
      {Target::columnOrFunction, u"if",
       "avgif() 200, countif() 200, maxif() 200, minif() 200, sumif() 200"},
      {Target::columnOrFunction, u"ice", "Price 99.9998, Unit Price 99.9997"},
      {Target::columnOrFunction, u"TOTAL", "Total 1000"},
      // Row keys: 2024 and Mixed Nuts need quotes, Apples/apples are ambiguous, a key holding a
      // quote cannot be written; no math symbols or functions.
      {Target::rowKey, u"", "Pears 0.9999, 2024 0.9998, Mixed Nuts 0.9997"},
      {Target::rowKey, u"a", "Pears 99.9999"},
      {Target::rowKey, u"s", "Pears 99.9999, Mixed Nuts 99.9997"},
      {Target::rowKey, u"pi", ""},
      {Target::rowKey, u"\"20", "2024 498"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.query));
    EXPECT_EQ(labelsAndScores(suggest(c.target, c.query)), c.expected);
  }
}

TEST(TableFormulaSource, emptyQueryInsertsEveryOfferedColumnAsFormulasReferToIt) {
  std::vector<kf::Text> inserted;
  for (const Suggestion& suggestion : suggest(Target::columnOrFunction, u"")) {
    inserted.push_back(suggestion.insertText);
  }
  EXPECT_EQ(inserted, (std::vector<kf::Text>{u"Item", u"Price", u"\"Unit Price\"", u"Total"}));
}

TEST(TableFormulaSource, insertsNamesAsFormulasReferToThem) {
  struct Case {
    Target target;
    const char16_t* query;
    const char16_t* label;
    const char16_t* insertText;
  };
  const Case cases[] = {
      {Target::columnOrFunction, u"", u"Item", u"Item"},
      {Target::columnOrFunction, u"unit", u"Unit Price", u"\"Unit Price\""},
      {Target::rowKey, u"2", u"2024", u"\"2024\""},
      {Target::rowKey, u"mix", u"Mixed Nuts", u"\"Mixed Nuts\""},
      {Target::rowKey, u"pe", u"Pears", u"Pears"},
      {Target::columnOrFunction, u"sumi", u"sumif()", u"sumif("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.query));
    const auto result = suggest(c.target, c.query);
    // Ends the test on an empty list, since front() below needs an element.
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(result.front().displayLabel, c.label);
    EXPECT_EQ(result.front().insertText, c.insertText);
    EXPECT_EQ(result.front().secondaryText, std::nullopt);
    // A label ending in a closing parenthesis is a function, so the expected kind follows from the
    // label, which must not be empty.
    const bool isName = c.label[kf::TextView(c.label).size() - 1] != u')';
    EXPECT_EQ(result.front().kind, isName ? SuggestionKind{SuggestionKind::TableFormulaName{}}
                                          : SuggestionKind{SuggestionKind::MathFunction{}});
  }
}

TEST(TableFormulaSource, columnsNamedLikeFormulaWordsOrUnwritableAreNeverOffered) {
  // The first six are refused: formula words are recognised regardless of case and outer blanks,
  // and a name that is blank or holds a quote is left out. The last two sit at positions 6 and 7,
  // hence 0.9994 and 0.9993.
  const std::vector<kf::Text> headers = {u"sum",       u"PI", u" Mean ",          u"running",
                                         u"Say \"x\"", u"  ", u"Gr\u00F6\u00DFe", u"Net (\u20AC)"};
  EXPECT_EQ(labelsAndScores(suggest(Target::columnOrFunction, u"", headers)),
            "Gr\u00F6\u00DFe 0.9994, Net (\u20AC) 0.9993");
  // Case folding turns ß into ss but keeps accents.
  EXPECT_EQ(labelsAndScores(suggest(Target::columnOrFunction, u"GR\u00D6S", headers)),
            "Gr\u00F6\u00DFe 498");
  // Length is counted after folding: the name above becomes six letters, four are typed, so it
  // scores 500 - 2 = 498.
  EXPECT_EQ(labelsAndScores(suggest(Target::columnOrFunction, u"gros", headers)), "");
  EXPECT_EQ(suggest(Target::columnOrFunction, u"net", headers).front().insertText,
            u"\"Net (\u20AC)\"");
}

TEST(TableFormulaSource, longNamesStayReachableAndTheLimitCutsTheWholeList) {
  // 600 characters past the query: the prefix score is negative but the column is kept.
  const std::vector<kf::Text> headers = {u"L" + kf::Text(600, u'x')};
  const auto result = suggest(Target::columnOrFunction, u"lx", headers);
  ASSERT_EQ(result.size(), 1u);
  // The name has 601 letters and two are typed, so 599 remain and the score is -99.
  EXPECT_EQ(result.front().score, 500 - 599);
  EXPECT_EQ(labelsAndScores(suggest(Target::columnOrFunction, u"p", columns, 3)),
            "product(\u2026) 594, percentile(\u2026) 591, pi 549");
  EXPECT_TRUE(suggest(Target::columnOrFunction, u"p", columns, 0).empty());
  EXPECT_TRUE(suggest(Target::rowKey, u"", columns, 0).empty());
}

}  // namespace
}  // namespace kestrow::autocomplete
