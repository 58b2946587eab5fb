/*
 * Checks the fixed paragraphs of the reference sections, which are lists of styled pieces. A test
 * looks at a paragraph in one of two ways: joinedText flattens it to compare the wording, and a
 * search through the pieces checks which parts are monospaced, verbatim or localizable. Both are
 * needed, since the joined text stays the same when a piece has the wrong style or is split
 * differently.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "app/cheatsheet/ReferenceTexts.h"

namespace kestrow::cheatsheet {
namespace {

// count_if returns a signed difference; the cast lets the result be compared with unsigned
// literals such as 7u without a sign warning.
size_t count(const StyledText& text, PieceStyle style) {
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [&](const StyledPiece& piece) { return piece.style == style; }));
}

// The length test must come first. Sizes are unsigned, so a text of 3 and an end of 5 would make
// the subtraction wrap to a huge position, and substr would throw.
bool endsWith(kf::TextView text, kf::TextView end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Separators stand between names only, so one name gives one piece and two names give three. The
// commas are verbatim pieces, distinct from the localizable ones.
TEST(ReferenceTexts, aNameListSeparatesMonospacedNamesWithPlainCommas) {
  EXPECT_EQ(nameList({u"x"}), (StyledText{{PieceStyle::monospaced, u"x"}}));
  EXPECT_EQ(nameList({u"a", u"b"}), (StyledText{{PieceStyle::monospaced, u"a"},
                                                {PieceStyle::verbatim, u", "},
                                                {PieceStyle::monospaced, u"b"}}));
}

TEST(ReferenceTexts, mathTextsReadAsWritten) {
  EXPECT_EQ(joinedText(mathFunctionsIntro()),
            u"Functions like sum, avg, min, max, count, stdev, and percentile summarize lists of "
            u"values.");
  // One for each function named in the sentence, from sum to percentile; the commas and the "and"
  // do not count.
  EXPECT_EQ(count(mathFunctionsIntro(), PieceStyle::monospaced), 7u);
  EXPECT_EQ(
      joinedText(mathReference()),
      u"Supports + - * / ^ (power), parentheses, and the constants pi and e. Functions: sqrt, "
      u"cbrt, sum, avg, mean, average, stdev, percentile, min, max, count, median, product, "
      u"range, abs, sign, floor, ceil, round, mod, gcd, lcm, log, log10, ln, exp, sin, cos, tan, "
      u"today. Trigonometry uses radians. Assign variables (x = 5) and reuse them on later lines. "
      u"Converts length, mass, temperature, time (including days and weeks), volume, speed, and "
      u"area (e.g. 5 km to mi). Currency uses the non-convertible prefixes $ \u20AC \u00A3 "
      u"\u00A5 ($5 + $3 \u2192 $8).");
}

TEST(ReferenceTexts, theMathReferenceListsThirtyFunctionsEndingWithToday) {
  const StyledText text = mathReference();
  // The search matches style and text together, so the lead-in has to be a localizable piece with
  // exactly this wording, including the leading full stop and the trailing space.
  const auto functions =
      std::find(text.begin(), text.end(), StyledPiece{PieceStyle::localizable, u". Functions: "});
  ASSERT_NE(functions, text.end());
  std::vector<kf::Text> names;
  auto piece = functions + 1;
  // Collects names until the next localizable piece, which is where the sentence after the list
  // begins. Whatever lies between must be a monospaced name or the ", " separator; thirty names
  // take 29 separators, 59 pieces in all.
  for (; piece != text.end() && piece->style != PieceStyle::localizable; ++piece) {
    if (piece->style == PieceStyle::monospaced) {
      names.push_back(piece->text);
    } else {
      EXPECT_EQ(piece->text, u", ");
    }
  }
  ASSERT_EQ(names.size(), 30u);
  EXPECT_EQ(names.front(), u"sqrt");
  EXPECT_EQ(names.back(), u"today");
  // `piece` now stands just past the list, so piece - 1 is "today" and piece - 2 the separator
  // before it. The last name is joined by a plain comma, with no "and". The count asserted above
  // ensures that stepping back two stays inside the text.
  EXPECT_EQ((piece - 2)->text, u", ");
}

TEST(ReferenceTexts, tableParagraphsReadAsWritten) {
  EXPECT_EQ(joinedText(tableRunningAndSequential()),
            u"Use the same {=running(Price)} formula in every row for a running total; it includes "
            u"the current row and skips non-numeric cells. {=sequential()} gives each data row a "
            u"1-based position and renumbers after reordering.");
  EXPECT_EQ(joinedText(tableRowLookup()),
            u"Target a specific row with the first column as its key: {=Price[Widget]}. Or name a "
            u"different key column before the colon: {=Price[SKU: W7]}. Multi-word names compose "
            u"on both axes: {=\"Unit Price\"[\"Order ID\": \"A-7\"]}. Matching is exact after "
            u"ignoring case and surrounding whitespace; missing or duplicate keys fail visibly.");
  const kf::Text basics = joinedText(tableFormulaBasics());
  // Searches for a part of the paragraph only, so the wording around this sentence is not fixed by
  // the test.
  EXPECT_NE(basics.find(u"Function names such as sum, stdev, percentile, running, sequential, "
                        u"sumif, avgif, minif, maxif, countif, today and headers containing \" "
                        u"cannot be referenced"),
            kf::Text::npos);
  // The lone double quote is code, not punctuation of the sentence.
  EXPECT_NE(std::find(tableFormulaBasics().begin(), tableFormulaBasics().end(),
                      StyledPiece{PieceStyle::monospaced, u"\""}),
            tableFormulaBasics().end());
}

TEST(ReferenceTexts, theConditionsKeepTheirDoubleSpaces) {
  const StyledText text = tableConditionalAggregates();
  // Found by its first operator and the two spaces after it, so the search itself already fails if
  // the gap shrinks to one space.
  const auto operators = std::find_if(text.begin(), text.end(), [](const StyledPiece& piece) {
    return piece.text.starts_with(u"<  ");
  });
  ASSERT_NE(operators, text.end());
  EXPECT_EQ(operators->style, PieceStyle::monospaced);
  EXPECT_EQ(operators->text, u"<  <=  >  >=  =  !=");
  // The six operators take 9 characters and the five gaps of two spaces take 10, which makes 19. A
  // collapsed gap would change the length.
  EXPECT_EQ(operators->text.size(), 19u);
}

TEST(ReferenceTexts, theDatesParagraphNamesItsFixedDay) {
  const StyledText text = tableDates();
  EXPECT_TRUE(endsWith(joinedText(text), u"The example below is shown as resolved on 2026-08-29."));
  // The date is a piece of its own, next to last, because the closing full stop is a separate
  // piece after it.
  EXPECT_EQ(text[text.size() - 2], (StyledPiece{PieceStyle::monospaced, u"2026-08-29"}));
  EXPECT_EQ(count(text, PieceStyle::monospaced), 5u);
}

// A piece that contains a brace must be entirely a formula: monospaced, with "{=" as its first two
// characters. This catches a formula left inside a sentence piece as well as one whose opening
// brace was escaped or doubled. Pieces without a brace are passed over.
TEST(ReferenceTexts, formulasAreWrittenWithALiteralOpening) {
  for (const StyledText& text :
       {tableFormulaBasics(), tableRowLookup(), tableRunningAndSequential(),
        tableConditionalAggregates(), tableDates()}) {
    for (const StyledPiece& piece : text) {
      if (piece.text.find(u"{") != kf::Text::npos) {
        EXPECT_EQ(piece.style, PieceStyle::monospaced);
        EXPECT_TRUE(piece.text.starts_with(u"{=")) << kf::toUtf8(piece.text);
      }
    }
  }
}

}  // namespace
}  // namespace kestrow::cheatsheet
