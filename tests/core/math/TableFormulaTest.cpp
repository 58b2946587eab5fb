/*
 * Tests formulas in table cells, from the quick scan for column references to the evaluation of
 * whole tables and the making of total rows. Tables are written as plain strings, and cell()
 * splits each into literal and formula segments. project() derives the column names, then passes
 * names, header cells and body to evaluateIfNeeded(). displays() flattens the projection into
 * texts with the header as row 0, so the first data row has index 1 wherever a test picks out
 * single cells. Column lookup, edit distance and error display are also tested directly.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/TableFormula.h"

using namespace kestrow::math;

namespace {

using Cell = TableFormulaEvaluator::Cell;
using Segment = Cell::Segment;

// The static gives the evaluators a clock that lives for the whole run, whether they copy it or
// refer to it.
const FormulaClock& formulaClock() {
  static const FormulaClock shared;
  return shared;
}

TableFormulaEvaluator makeEvaluator(
    MathInputConvention convention = MathInputConvention::canonical) {
  return TableFormulaEvaluator(MathEvaluator(convention, formulaClock()));
}

// "Total: {=2 * 21}" → text "Total: ", formula "2 * 21".
Cell cell(std::string_view source) {
  // Splits from left to right: text before "{=" becomes a literal, the part up to the next "}" a
  // formula, and the rest is handled in the next turn. Each "{=" needs a closing brace, and an
  // expression may not contain one itself.
  Cell result;
  size_t at = 0;
  while (at < source.size()) {
    const size_t open = source.find("{=", at);
    if (open == std::string_view::npos) {
      result.segments.push_back(Segment::literal(std::string(source.substr(at))));
      break;
    }
    // Without this check, a formula at the very start or two formulas side by side would produce
    // an empty literal between them.
    if (open > at)
      result.segments.push_back(Segment::literal(std::string(source.substr(at, open - at))));
    const size_t close = source.find('}', open);
    // Skips the two characters of "{=": with open at 7 and close at 16, as in "Total: {=2 * 21}",
    // the 7 characters from 9 onwards remain. The actual count is close - open - 2.
    result.segments.push_back(
        Segment::formula(std::string(source.substr(open + 2, close - open - 2))));
    at = close + 1;
  }
  return result;
}

// Rows may be shorter than the header; one of the whole-table cases depends on that.
struct Table {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
};

std::vector<std::vector<Cell>> bodyCells(const Table& table) {
  std::vector<std::vector<Cell>> rows;
  for (const auto& row : table.rows) {
    rows.emplace_back();
    for (const auto& text : row) rows.back().push_back(cell(text));
  }
  return rows;
}

std::vector<Cell> headerCells(const Table& table) {
  std::vector<Cell> cells;
  for (const auto& text : table.headers) cells.push_back(cell(text));
  return cells;
}

// Column names are the headers' displays without a table. A header formula that needs a column
// keeps its source text there, so "Qty {=Qty}" is named "Qty Qty" and a formula asking for Qty
// does not find it.
std::vector<std::string> headerNames(const TableFormulaEvaluator& evaluator, const Table& table) {
  std::vector<std::string> names;
  for (const auto& header : headerCells(table)) {
    names.push_back(evaluator.displayTextWithoutColumnReferences(header));
  }
  return names;
}

// Gives no projection when no formula in the table needs one.
std::optional<TableFormulaEvaluator::Projection> project(
    const Table& table, const TableFormulaEvaluator& evaluator = makeEvaluator()) {
  return evaluator.evaluateIfNeeded(headerNames(evaluator, table), headerCells(table),
                                    bodyCells(table));
}

// Display texts: row 0 the header, then the data rows.
std::vector<std::vector<std::string>> displays(
    const Table& table, const TableFormulaEvaluator& evaluator = makeEvaluator()) {
  const auto projection = project(table, evaluator);
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
  // returns one. The check below then leaves with an empty list, which fails the caller's
  // comparison too.
  EXPECT_TRUE(projection.has_value());
  std::vector<std::vector<std::string>> texts;
  if (!projection) return texts;
  texts.emplace_back();
  for (const auto& header : projection->headers) texts.back().push_back(header.displayText);
  for (const auto& row : projection->rows) {
    texts.emplace_back();
    for (const auto& c : row) texts.back().push_back(c.displayText);
  }
  return texts;
}

}  // namespace

TEST(TableFormula, mayReferenceColumnScan) {
  // The scan works on the text and may say yes too often: "1e3" counts as a possible reference
  // although it is a number. A unit is recognised after a number or a closing parenthesis, so "3
  // kg" and "(2 + 3) kg" need no table, while "kg" alone or after a name might be a column.
  // Functions that depend on the position in the table, such as sequential(), count as references
  // without naming a column.
  const struct {
    const char* expression;
    bool expected;
  } cases[] = {
      {"", false},
      {"2 * 3", false},
      {"5 kg + 3 kg", false},
      {"(2 + 3) kg", false},
      {"pi * 2", false},
      {"today()", false},
      {"round(2.5)", false},
      {"2e", false},
      {"3 kg", false},
      {"1e3", true},
      {"x kg", true},
      {"kg", true},
      {"sequential()", true},
      {"Qty * Price", true},
      {"\"Unit Price\" * 2", true},
      {"above() + 1", true},
      {"countif(x > 1)", true},
      {"SUMIF (a, b > 1)", true},
      {"sum(Price)", true},
      {"2 * Größe", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(TableFormulaEvaluator::expressionMayReferenceColumn(c.expression), c.expected);
  }
}

TEST(TableFormula, cellAloneDisplay) {
  const auto evaluator = makeEvaluator();
  // A formula that needs a column cannot be computed from the cell alone, so its source is shown
  // without the braces instead of an error.
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"Total: {=2 * 21}", "Total: 42"},
      {"a {=1 + 1} b {=2 * 3}", "a 2 b 6"},
      {"{=1 / 3}", "0.333333"},
      {"{=10 / 4}", "2.5"},
      {"{=$12}", "$12"},
      {"{=3 kg}", "3 kg"},
      {"{=1 mi to km}", "1.609344 km"},
      {"{=Price * 2}", "Price * 2"},
      {"plain text", "plain text"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(evaluator.displayTextWithoutColumnReferences(cell(c.source)), c.expected);
  }
}

TEST(TableFormula, tableDisplayOfErrors) {
  using Result = MathEvaluator::Result;
  // Errors appear in parentheses. The evaluator's "Undefined variable" is reworded because, inside
  // a table, an unknown name is an unknown column; other messages pass through unchanged.
  EXPECT_EQ(TableFormulaEvaluator::tableDisplay({Result::Error{"unknown column"}}),
            "(unknown column)");
  EXPECT_EQ(TableFormulaEvaluator::tableDisplay({Result::Error{"Undefined variable: x"}}),
            "(unknown column)");
  EXPECT_EQ(TableFormulaEvaluator::tableDisplay({Result::Error{"Division by zero"}}),
            "(Division by zero)");
}

TEST(TableFormula, columnLookupMessages) {
  const std::string multiWord(TableFormulaEvaluator::multiWordColumnError);
  // Names match after trimming and without regard to case, so "Amount" and "amount" as two headers
  // make both unusable. A word taken from a longer header gets the multi-word message. Otherwise a
  // close name is suggested: "Prise" is one edit from "Price", but "Qty" is five from "Quantity"
  // and gets no hint. With "Cost" and "Cast" equally close to "Cist", the first header wins. A
  // header containing a quotation mark is not suggested.
  const struct {
    std::vector<std::string> headers;
    const char* name;
    // No column means that the lookup must fail with the message below; when a column is given,
    // the message is not looked at.
    std::optional<int64_t> column;
    std::string message;
  } cases[] = {
      {{"Item", "Qty", "Unit Price"}, "Qty", 1, ""},
      {{"Item", "Qty", "Unit Price"}, " qty ", 1, ""},
      {{"Item", "Qty", "Unit Price"}, "Unit Price", 2, ""},
      {{"Item", "Qty", "Unit Price"}, "Unit", std::nullopt, multiWord},
      {{"Item", "Net (€)"}, "Net", std::nullopt, multiWord},
      {{"Item", "2024"}, "2024", 1, ""},
      {{"Amount", "amount"}, "Amount", std::nullopt, "unknown column"},
      {{"Price", "Quantity"},
       "Prise",
       std::nullopt,
       "unknown column \u2014 did you mean \"Price\"?"},
      {{"Price", "Quantity"},
       "Quantty",
       std::nullopt,
       "unknown column \u2014 did you mean \"Quantity\"?"},
      {{"Price", "Quantity"}, "Qty", std::nullopt, "unknown column"},
      {{"Cost", "Cast"}, "Cist", std::nullopt, "unknown column \u2014 did you mean \"Cost\"?"},
      {{"  ", "Price"}, "", std::nullopt, "unknown column"},
      {{"Pri\"ce", "Item"}, "Price", std::nullopt, "unknown column"},
      // Canonically equivalent spellings are one character: the decomposed é matches.
      {{"Caf\u00e9s"},
       "Cafe\u0301z",
       std::nullopt,
       "unknown column \u2014 did you mean \"Caf\u00e9s\"?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ColumnLookup lookup(c.headers);
    const auto resolved = lookup.resolve(c.name);
    if (c.column) {
      // The message is read only if the assertion fails, which is when an error exists.
      ASSERT_TRUE(resolved.has_value()) << resolved.error().message;
      EXPECT_EQ(*resolved, *c.column);
    } else {
      ASSERT_FALSE(resolved.has_value());
      EXPECT_EQ(resolved.error().message, c.message);
    }
  }
}

TEST(TableFormula, editDistanceOverCharacters) {
  EXPECT_EQ(editDistance("kitten", "sitting", 3), 3);
  // The third argument is a cap. The true distance is 6, but anything above the cap is reported as
  // cap + 1, here 3. A distance equal to the cap, as in the line above, is still exact.
  EXPECT_EQ(editDistance("", "abcdef", 2), 3);
  EXPECT_EQ(editDistance("\u00e9t\u00e9", "e\u0301te\u0301", 1), 0);
  // The emoji counts as one character although it takes four bytes in UTF-8; a count by bytes
  // would exceed the cap.
  EXPECT_EQ(editDistance("a\U0001F600b", "ab", 1), 1);
  EXPECT_EQ(identifierWords("Unit Price"), (std::set<std::string>{"unit", "price"}));
  // Words are lowercased, and characters that cannot belong to an identifier, such as the
  // parentheses and the euro sign, are dropped.
  EXPECT_EQ(identifierWords("Net (€)"), (std::set<std::string>{"net"}));
  // A name equal to a candidate after normalisation is never suggested.
  EXPECT_EQ(closestCandidate("price", {" Price "}), std::nullopt);
}

TEST(TableFormula, constantFormulasNeedNoTable) {
  // 2 * 3 reads no column, so the evaluator reports that there is nothing to project.
  EXPECT_FALSE(project({{"A", "B"}, {{"{=2 * 3}", "x"}}}).has_value());
}

TEST(TableFormula, wholeTableCases) {
  // An aggregate skips the cell it stands in, so one sum below 2, 3 and 5 gives 10. Two aggregates
  // in the same column read each other and both become circular. Conditional aggregates also skip
  // their own row: with quantities 1, 3, 5, 4, 0, 0, the first row counts 3, 5 and 4, while the
  // row holding 5 finds only two above 2. sumif passes over the matching "n/a" and adds 7 alone.
  const struct {
    const char* name;
    // Keys in brackets are trimmed and compared without case, and "Fruit: Pear" also names the key
    // column. A key that fits two rows is an error, not a choice of the first. Cell texts are read
    // as dates or amounts where they are valid; 2024-02-30 is no real day and therefore not a
    // number.
    Table table;
    // The header comes first, then one list for each data row, as displays() returns them. A short
    // row stays short and is not padded with empty cells.
    std::vector<std::vector<std::string>> expected;
  } cases[] = {
      {"row products",
       {{"Qty", "Price", "Total"}, {{"2", "3.5", "{=Qty * Price}"}, {"4", "$2", "{=Qty * Price}"}}},
       {{"Qty", "Price", "Total"}, {"2", "3.5", "7"}, {"4", "$2", "$8"}}},
      {"sum and avg of a column",
       {{"Item", "Price"},
        {{"A", "2"}, {"B", "3"}, {"C", "5"}, {"Sum", "{=sum(Price)}"}, {"Avg", "{=avg(Price)}"}}},
       {{"Item", "Price"},
        {"A", "2"},
        {"B", "3"},
        {"C", "5"},
        {"Sum", "(circular)"},
        {"Avg", "(circular)"}}},
      {"a sum at the bottom",
       {{"Item", "Price"}, {{"A", "2"}, {"B", "3"}, {"C", "5"}, {"Sum", "{=sum(Price)}"}}},
       {{"Item", "Price"}, {"A", "2"}, {"B", "3"}, {"C", "5"}, {"Sum", "10"}}},
      {"one aggregate",
       {{"Item", "Price"}, {{"A", "2"}, {"B", "3"}, {"C", "5"}, {"Avg", "{=avg(Price)}"}}},
       {{"Item", "Price"}, {"A", "2"}, {"B", "3"}, {"C", "5"}, {"Avg", "3.333333"}}},
      {"running",
       {{"Amount", "Balance"},
        {{"5", "{=running(Amount)}"}, {"7", "{=running(Amount)}"}, {"1", "{=running(Amount)}"}}},
       {{"Amount", "Balance"}, {"5", "5"}, {"7", "12"}, {"1", "13"}}},
      {"running over its own column, and in the header",
       {{"Amount", "Balance", "{=running(Amount)}"}, {{"5", "{=running(Balance)}", ""}}},
       {{"Amount", "Balance", "(Unknown function: running)"}, {"5", "(circular)", ""}}},
      {"above",
       {{"Amount", "Balance"},
        {{"5", "{=Amount}"}, {"7", "{=above() + Amount}"}, {"1", "{=above() + Amount}"}}},
       {{"Amount", "Balance"}, {"5", "5"}, {"7", "12"}, {"1", "13"}}},
      {"above at the edges",
       {{"A {=above()}", "B"}, {{"{=above()}", "x"}, {"{=above()}", "text"}, {"1", "{=above()}"}}},
       {{"A (Unknown function: above)", "B"},
        {"(no cell above)", "x"},
        {"(not a number)", "text"},
        {"1", "(not a number)"}}},
      {"sequential",
       {{"N", "M"},
        {{"{=sequential()}", ""},
         {"{=sequential()}", ""},
         {"{=sequential()}", "{=sequential(1)}"}}},
       {{"N", "M"}, {"1", ""}, {"2", ""}, {"3", "(sequential() requires 0 arguments (got 1))"}}},
      {"keyed rows",
       {{"Fruit", "Price", "Out"},
        {{"Apple", "2", "{=Price[apple ]}"},
         {"Pear", "3", "{=Price[Fruit: Pear] * 2}"},
         {"Kiwi", "", "{=Price[Aple]}"},
         {"Fig", "", "{=Price[Kiwi]}"}}},
       {{"Fruit", "Price", "Out"},
        {"Apple", "2", "2"},
        {"Pear", "3", "6"},
        {"Kiwi", "", "(unknown row \u2014 did you mean \"Apple\"?)"},
        {"Fig", "", "(not a number)"}}},
      {"ambiguous row",
       {{"Fruit", "Price", "Out"}, {{"Apple", "2", "{=Price[Apple]}"}, {"apple", "3", ""}}},
       {{"Fruit", "Price", "Out"}, {"Apple", "2", "(ambiguous row)"}, {"apple", "3", ""}}},
      {"conditional aggregates",
       {{"Qty", "Amount", "Out"},
        {{"1", "10", "{=countif(Qty > 2)}"},
         {"3", "20", "{=sumif(Amount, Qty > 2)}"},
         {"5", "n/a", "{=countif(Qty > 2)}"},
         {"4", "7", "{=sumif(Amount, Qty > 9)}"},
         {"0", "1", "{=avgif(Amount, Qty > 9)}"},
         {"0", "1", "{=countif(Qty > 2) x}"}}},
       {{"Qty", "Amount", "Out"},
        {"1", "10", "3"},
        {"3", "20", "7"},
        {"5", "n/a", "2"},
        {"4", "7", "0"},
        {"0", "1", "(No values to aggregate)"},
        {"0", "1", "(Unexpected: x)"}}},
      {"quoted name inside a condition is a column",
       {
           {"Category", "Food", "Out"},
           {{"1", "1", "{=countif(Category = \"Food\")}"},
            {"2", "2", "{=countif(Category = \"Drink\")}"},
            {"3", "4", ""}},
       },
       {{"Category", "Food", "Out"},
        {"1", "1", "1"},
        {"2", "2", "(unknown column)"},
        {"3", "4", ""}}},
      {"cycles",
       {{"A", "B", "C", "Total"}, {{"{=B}", "{=A}", "{=A + 1}", "{=Total}"}}},
       {{"A", "B", "C", "Total"}, {"(circular)", "(circular)", "(circular)", "(circular)"}}},
      {"aggregate against a row formula in the same row",
       {{"Price", "Double"}, {{"2", ""}, {"{=sum(Price)}", "{=Price * 2}"}}},
       {{"Price", "Double"}, {"2", ""}, {"(circular)", "(circular)"}}},
      {"header formulas, short rows, reserved names",
       {{"Qty {=Qty}", "sum", "X"}, {{"2", "3", "{=sum * 2}"}, {"{=X}"}, {"4", "5", "{=Price}"}}},
       {{"Qty (unknown column)", "sum", "X"},
        {"2", "3", "(unknown column)"},
        {"(not a number)"},
        {"4", "5", "(unknown column)"}}},
      {"literals of other cells",
       {{"V", "Out"},
        {{"2024-05-01", "{=V + 1 day}"},
         {"$3.50", "{=V * 2}"},
         {"2024-02-30", "{=V}"},
         {"", "{=V}"}}},
       {{"V", "Out"},
        {"2024-05-01", "2024-05-02"},
        {"$3.50", "$7"},
        {"2024-02-30", "(not a number)"},
        {"", "(not a number)"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(displays(c.table), c.expected);
  }
}

TEST(TableFormula, commaDecimalCellsReadAsNumbers) {
  const Table table{{"V", "Out"}, {{"1,5", "{=V * 2}"}}};
  // Under this convention "1,5" is one and a half, so doubling it gives 3. The index picks the
  // first data row and its second column.
  EXPECT_EQ(displays(table, makeEvaluator(MathInputConvention::commaDecimal))[1][1], "3");
}

TEST(TableFormula, formulaDisplaysPerFormula) {
  const auto projection = project({{"A", "B"}, {{"2", "x {=A + 1} y {=A * 3}"}}});
  ASSERT_TRUE(projection);
  // The results are listed in the order of the formulas and without the literal text around them.
  EXPECT_EQ(projection->rows[0][1].formulaDisplays, (std::vector<std::string>{"3", "6"}));
  EXPECT_EQ(projection->rows[0][1].displayText, "x 3 y 6");
}

TEST(TableFormula, cellsAreMemoisedOnce) {
  // Declared before the evaluator because the callback keeps a reference to it.
  std::map<std::pair<int64_t, int64_t>, int> counts;
  const TableFormulaEvaluator evaluator(
      MathEvaluator(MathInputConvention::canonical, formulaClock()), [&](int64_t r, int64_t c) {
        ++counts[{r, c}];
      });
  // B is read by C and again by D, and D also reads C, so without stored results B would be
  // computed several times. The values follow as 1 + 1 = 2, 2 * 2 = 4 and 2 + 4 = 6.
  const Table table{{"A", "B", "C", "D"}, {{"1", "{=A + 1}", "{=B * 2}", "{=B + C}"}}};
  EXPECT_EQ(displays(table, evaluator)[1], (std::vector<std::string>{"1", "2", "4", "6"}));
  // Checks only cells the callback reported, so it shows that none was computed twice, not that
  // each was computed.
  for (const auto& [cellAt, count] : counts) EXPECT_EQ(count, 1);
}

// Row i reads row i + 1 by key: evaluating row 1 would recurse through every row.
TEST(TableFormula, longKeyedChainsStopAtTheDepthCap) {
  Table table{{"Key", "Value"}, {}};
  // The chain must be longer than the depth cap, since the cap is used as a row index below.
  const int count = 10000;
  for (int i = 0; i < count; ++i) {
    // The last row holds a plain 0 that ends the chain, so a row's value is its distance from the
    // end.
    table.rows.push_back({"k" + std::to_string(i),
                          i + 1 < count ? "{=Value[k" + std::to_string(i + 1) + "] + 1}" : "0"});
  }
  const auto texts = displays(table);
  ASSERT_EQ(texts.size(), static_cast<size_t>(count + 1));
  // The formula at the cap shows why; the rows reading it see an error cell, which is no
  // number.
  const auto depth = TableFormulaEvaluator::maximumEvaluationDepth;
  // Data rows start at index 1, so this is the row reached after as many steps as the cap allows,
  // counted from the first row.
  EXPECT_EQ(texts[depth][1], "(Expression too deeply nested)");
  EXPECT_EQ(texts[1][1], "(not a number)");
  // Near the end the chain is short enough to finish.
  EXPECT_EQ(texts[count - 1][1], "1");
  // Index count - 10 lies ten rows before the final 0, and each of them adds 1.
  EXPECT_EQ(texts[count - 10][1], "10");
}

TEST(TableFormula, totalRow) {
  const TableFormulaAuthoring authoring(MathInputConvention::canonical, formulaClock());
  // Builds the names with the evaluator that belongs to the authoring object, so names and total
  // row come from the same settings.
  const auto total = [&](const Table& table) {
    std::vector<std::string> names;
    for (const auto& header : headerCells(table)) {
      names.push_back(authoring.formulaEvaluator.displayTextWithoutColumnReferences(header));
    }
    return authoring.makeTotalRow(names, headerCells(table), bodyCells(table), "Total");
  };
  // A column is totalled only if its cells can be added and its header can be referenced without
  // ambiguity. Two headers that differ only in case get nothing, nor do names such as Sum, MEAN or
  // e, nor one with a quotation mark in it. Plain identifiers are written bare after trimming,
  // others in quotes, like "2024". Mixed units are accepted when they convert, such as km and m,
  // and the first column gets the label even if it is numeric.
  const struct {
    const char* name;
    Table table;
    // Holds formula sources, not results; these cases do not evaluate the total row.
    std::vector<std::string> expected;
  } cases[] = {
      {"quoted multi-word header",
       {{"Item", "Qty", "Unit Price"}, {{"Apple", "2", "$1.50"}, {"Pear", "3", "$2"}}},
       {"Total", "{=sum(Qty)}", "{=sum(\"Unit Price\")}"}},
      {"numeric first column gets the label", {{"N", "M"}, {{"1", "2"}}}, {"Total", "{=sum(M)}"}},
      {"same key twice", {{"X", "Amount", "amount"}, {{"a", "1", "2"}}}, {"Total", "", ""}},
      {"reserved and quoted headers",
       {{"X", "Sum", "MEAN", "e", "Pi\"x", "Above"}, {{"a", "1", "1", "1", "1", "1"}}},
       {"Total", "", "", "", "", ""}},
      {"text and empty columns",
       {{"X", "A", "B", "C"}, {{"a", "1", "", "3 km"}, {"b", "n/a", "", "2 m"}}},
       {"Total", "", "", "{=sum(C)}"}},
      {"dates and unknown units",
       {{"X", "D", "U"}, {{"a", "2024-01-01", "3 zorks"}}},
       {"Total", "", ""}},
      {"projected formula column",
       {{"Item", "Qty", "Price", "Line"},
        {{"a", "2", "3", "{=Qty * Price}"}, {"b", "1", "4", "{=Qty * Price}"}}},
       {"Total", "{=sum(Qty)}", "{=sum(Price)}", "{=sum(Line)}"}},
      {"bare, quoted and trimmed references",
       {{"X", "Größe", "2024", "Net (€)", " Qty "}, {{"a", "1", "2", "3", "4"}}},
       {"Total", "{=sum(Größe)}", "{=sum(\"2024\")}", "{=sum(\"Net (€)\")}", "{=sum(Qty)}"}},
      {"no headers", {{}, {}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(total(c.table), c.expected);
  }
}
