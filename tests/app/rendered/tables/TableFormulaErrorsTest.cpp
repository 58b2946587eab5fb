/*
 * Runs formulaErrorSentence over pairs of evaluator message and formula source, then looks stored
 * sentences up by source range. Recognised messages get a fixed wording, with a name taken from
 * the source where one can be read; other messages keep their text behind a "Formula error: "
 * prefix.
 */
#include <gtest/gtest.h>

#include "app/rendered/tables/TableFormulaErrors.h"

namespace kestrow::rendered::tables {
namespace {

TEST(FormulaErrorSentence, readsTheEvaluatorsMessageWithTheFormulasNames) {
  struct Case {
    std::string message;
    kf::Text source;
    kf::Text sentence;
  };
  // A column name goes in only where the source comes down to one reference: sum(Qtty), a padded
  // Qtty[Apples] and a quoted name each give one, while Prise * 2 and unit-price give none. Row
  // messages need a bracketed row, so a bare Price adds no name.
  const Case cases[] = {
      {"unknown column \u2014 did you mean \"Price\"?", u"Prise",
       u"Unknown column Prise. Did you mean \"Price\"?"},
      {"unknown column \u2014 did you mean \"Price\"?", u"Prise * 2",
       u"Unknown column. Did you mean \"Price\"?"},
      {"unknown column", u"sum(Qtty)", u"Unknown column Qtty."},
      {"unknown column", u" Qtty[Apples] ", u"Unknown column Qtty."},
      {"unknown column", u"\"Unit Price\"", u"Unknown column Unit Price."},
      {"unknown column", u"unit-price", u"Unknown column."},
      {"unknown row \u2014 did you mean \"Apples\"?", u"Price[Aples]",
       u"Unknown row Aples. Did you mean \"Apples\"?"},
      {"unknown row", u"Price", u"Unknown row."},
      {"unknown row \u2014 did you mean \"Apples\"?", u"Price",
       u"Unknown row. Did you mean \"Apples\"?"},
      {"ambiguous row", u"Price[Apples]", u"Ambiguous row Apples."},
      {"ambiguous row", u"Price", u"Ambiguous row."},
      {"circular", u"a", u"Circular reference."},
      {"Can't raise unit to a power", u"a", u"Can't raise a unit to a power."},
      {"Unknown function: foo", u"foo(1)", u"Unknown function foo."},
      {"Unknown function: ", u"foo(1)", u"Formula error: Unknown function: ."},
      {"division by zero", u"1/0", u"Formula error: Division by zero."},
      {"is it?", u"x", u"Formula error: Is it?"},
      {"", u"x", u"Formula error: "},
  };
  // The fallback raises the first letter and ends with a period unless the message already ends in
  // a question mark; an empty message leaves the bare prefix.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + " / " + kf::toUtf8(c.source));
    EXPECT_EQ(formulaErrorSentence(c.message, c.source), c.sentence);
  }
}

TEST(FormulaErrorSentence, theErrorMapFindsASpanByItsWholeRange) {
  // Location and length must both match: the entry covers 3 to 8, so asking for 3 to 7 misses it.
  const FormulaErrorMap map =
      formulaErrorMap({{.sourceRange = {.location = 3, .length = 5}, .sentence = u"Circular."}});
  EXPECT_EQ(formulaErrorSentenceAt(map, {.location = 3, .length = 5}), kf::Text(u"Circular."));
  EXPECT_EQ(formulaErrorSentenceAt(map, {.location = 3, .length = 4}), std::nullopt);
  EXPECT_EQ(formulaErrorSentenceAt({}, {.location = 3, .length = 5}), std::nullopt);
}

}  // namespace
}  // namespace kestrow::rendered::tables
