// Random tables with per-row formulas against displays computed here from the generated
// numbers. Prices are quarters, so every product and sum is exact in binary.
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/TableFormula.h"

using namespace kestrow::math;

namespace {

using Cell = TableFormulaEvaluator::Cell;

const FormulaClock& formulaClock() {
  static const FormulaClock shared;
  return shared;
}

// Treats the whole source as either one formula or one literal, with no mixing. The 3 removed
// characters are "{=" and "}": "{=Qty}" has 6, leaving the 3 of "Qty". An empty source gives a
// cell without segments.
Cell cell(const std::string& source) {
  Cell result;
  if (source.starts_with("{=") && source.ends_with("}")) {
    result.segments.push_back(Cell::Segment::formula(source.substr(2, source.size() - 3)));
  } else if (!source.empty()) {
    result.segments.push_back(Cell::Segment::literal(source));
  }
  return result;
}

std::vector<Cell> cells(const std::vector<std::string>& sources) {
  std::vector<Cell> result;
  for (const auto& source : sources) result.push_back(cell(source));
  return result;
}

// The test casts a random 0 to 2 to this type, so the enumerators must stay three and keep their
// default numbering.
enum class PriceUnit { none, dollar, kilogram };

// Uses the evaluator's own formatting, so the comparison is about the computed numbers and units,
// not about a second formatter.
std::string amount(double value, PriceUnit unit) {
  switch (unit) {
    case PriceUnit::none:
      return MathEvaluator::format(value);
    case PriceUnit::dollar:
      return MathEvaluator::formatQuantity(value, "$");
    case PriceUnit::kilogram:
      return MathEvaluator::formatQuantity(value, "kg");
  }
  return {};
}

struct GeneratedRow {
  std::optional<int> qty;  // none: blank or text
  std::string qtyText;
  double price = 0;
};

}  // namespace

TEST(TableFormulaDifferential, randomTablesMatchTheReference) {
  // The fixed seed and the use of raw generator output with % keep the tables the same on each run
  // and with each standard library, which the standard distributions would not promise.
  std::mt19937 random(20261217);
  const std::string notANumber = "(not a number)";
  const std::vector<std::string> headers = {"Key", "Qty", "Price", "Line", "Run",
                                            "Bal", "N",   "Ref",   "Cnt",  "S"};
  const TableFormulaAuthoring authoring(MathInputConvention::canonical, formulaClock());
  int totalsChecked = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const auto unit = static_cast<PriceUnit>(random() % 3);
    const int count = 1 + static_cast<int>(random() % 9);
    std::vector<GeneratedRow> generated;
    for (int r = 0; r < count; ++r) {
      GeneratedRow row;
      // About one row in ten has a blank quantity and one in ten has text. Both are unreadable to
      // a row formula, but they differ later: a blank does not keep a column from being totalled,
      // and text does.
      const auto kind = random() % 10;
      if (kind == 0) {
        row.qtyText = "";
      } else if (kind == 1) {
        row.qtyText = "n/a";
      } else {
        row.qty = 1 + static_cast<int>(random() % 9);
        row.qtyText = std::to_string(*row.qty);
      }
      row.price = 0.25 * static_cast<double>(1 + random() % 40);
      generated.push_back(row);
    }

    std::vector<std::vector<std::string>> sources;
    for (int r = 0; r < count; ++r) {
      const int row = r + 1;
      // The keyed reference points to the next row and wraps around: with 3 rows, row 1 reads k2,
      // row 2 reads k3 and row 3 reads k1. A single row reads itself. The reference below finds
      // the same row with (r + 1) % count.
      sources.push_back({"k" + std::to_string(row), generated[r].qtyText,
                         amount(generated[r].price, unit), "{=Qty * Price}", "{=running(Qty)}",
                         row == 1 ? "{=Qty}" : "{=above() + Qty}", "{=sequential()}",
                         "{=Qty[k" + std::to_string(row % count + 1) + "]}", "{=countif(Qty > 4)}",
                         "{=sumif(Price, Qty > 4)}"});
    }
    // The aggregate row: its Qty and Price are plain numbers so the conditions can read them.
    std::vector<std::string> aggregateRow = {"Total", "0", "0", "{=sum(Line)}", "", "", "",
                                             "",      "",  ""};

    // Reference displays.
    std::vector<std::vector<std::string>> expected;
    double running = 0;
    std::optional<double> balance = 0;
    double lineSum = 0;
    for (int r = 0; r < count; ++r) {
      const GeneratedRow& g = generated[r];
      std::vector<std::string> row = sources[r];
      row[3] = g.qty ? amount(*g.qty * g.price, unit) : notANumber;
      if (g.qty) {
        lineSum += *g.qty * g.price;
        // An unreadable quantity adds nothing to running(), which then repeats the previous value.
        running += *g.qty;
      }
      row[4] = MathEvaluator::format(running);
      // above() behaves differently from running(): one unreadable quantity makes this cell an
      // error, and each later row reads the error above it. Once empty, the balance therefore
      // stays empty for the rest of the table.
      balance = balance && g.qty ? std::optional<double>(*balance + *g.qty) : std::nullopt;
      row[5] = balance ? MathEvaluator::format(*balance) : notANumber;
      row[6] = std::to_string(r + 1);
      const auto& referenced = generated[(r + 1) % count];
      row[7] = referenced.qty ? std::to_string(*referenced.qty) : notANumber;
      bool failed = false;
      int matches = 0;
      double matched = 0;
      for (int other = 0; other < count; ++other) {
        // A conditional aggregate leaves out the row it stands in. The aggregate row is not
        // visited here either; its quantity of 0 cannot satisfy "> 4", so it changes neither the
        // count nor the sum.
        if (other == r) continue;
        // One unreadable quantity in another row spoils the whole condition, whatever the
        // remaining rows hold.
        if (!generated[other].qty) {
          failed = true;
          break;
        }
        if (*generated[other].qty > 4) {
          ++matches;
          matched += generated[other].price;
        }
      }
      row[8] = failed ? notANumber : std::to_string(matches);
      // Without a match the sum is a bare 0, since no price was read that could supply a unit.
      row[9] = failed ? notANumber : (matches == 0 ? "0" : amount(matched, unit));
      expected.push_back(row);
    }
    std::vector<std::string> aggregateExpected = aggregateRow;
    const bool anyLine = std::any_of(generated.begin(), generated.end(),
                                     [](const GeneratedRow& g) { return g.qty.has_value(); });
    // The same holds for sum(Line): rows without a number are left out, and if no row has one, the
    // result is 0 without a unit.
    aggregateExpected[3] = anyLine ? amount(lineSum, unit) : "0";
    expected.push_back(aggregateExpected);

    std::vector<std::vector<Cell>> body;
    for (const auto& row : sources) body.push_back(cells(row));
    body.push_back(cells(aggregateRow));
    const auto projection =
        authoring.formulaEvaluator.evaluateIfNeeded(headers, cells(headers), body);
    ASSERT_TRUE(projection.has_value());
    std::vector<std::vector<std::string>> actual;
    for (const auto& row : projection->rows) {
      actual.emplace_back();
      for (const auto& c : row) actual.back().push_back(c.displayText);
    }
    EXPECT_EQ(actual, expected);

    // The total row over the row formulas alone (conditional columns read the columns a total
    // sums, which the cycle rules forbid by design).
    const std::vector<std::string> totalHeaders(headers.begin(), headers.begin() + 8);
    std::vector<std::vector<Cell>> plainBody;
    for (const auto& row : sources) {
      plainBody.push_back(cells(std::vector<std::string>(row.begin(), row.begin() + 8)));
    }
    const auto total =
        authoring.makeTotalRow(totalHeaders, cells(totalHeaders), plainBody, "Total");
    // ASSERT protects the indexing by column below.
    ASSERT_EQ(total.size(), totalHeaders.size());
    EXPECT_EQ(total[0], "Total");
    // The generated total row is fed back as an ordinary last row, so its formulas are tested by
    // evaluating them as well as by their text.
    plainBody.push_back(cells(total));
    const auto withTotal =
        authoring.formulaEvaluator.evaluateIfNeeded(totalHeaders, cells(totalHeaders), plainBody);
    ASSERT_TRUE(withTotal.has_value());
    // Starts at 1 because column 0 holds the label.
    for (size_t c = 1; c < totalHeaders.size(); ++c) {
      SCOPED_TRACE(totalHeaders[c]);
      // The reference: summable when every non-empty display reads as a number or amount.
      bool summable = false;
      bool allNumeric = true;
      double sum = 0;
      bool withUnit = false;
      for (int r = 0; r < count; ++r) {
        const std::string& text = expected[r][c];
        if (text.empty()) continue;
        summable = true;
        if (c == 1) {
          if (!generated[r].qty) {
            allNumeric = false;
            continue;
          }
          // Sums come from the generated numbers where possible, not from the display texts, which
          // may carry a unit.
          sum += *generated[r].qty;
        } else if (c == 2 || c == 3) {
          if (text == notANumber) {
            allNumeric = false;
            continue;
          }
          sum += c == 2 ? generated[r].price : *generated[r].qty * generated[r].price;
          withUnit = unit != PriceUnit::none;
        } else {
          if (text == notANumber) {
            allNumeric = false;
            continue;
          }
          // The remaining columns, Run to Ref, show plain numbers without units, so their texts
          // can be parsed directly.
          sum += std::stod(text);
        }
      }
      if (!summable || !allNumeric) {
        // A column with nothing in it, or with one display that is not a number, gets an empty
        // total cell.
        EXPECT_EQ(total[c], "");
        continue;
      }
      EXPECT_EQ(total[c], "{=sum(" + totalHeaders[c] + ")}");
      // running() waits for the aggregate pass, and a column series may not read such cells.
      const std::string expectedTotal =
          totalHeaders[c] == "Run" ? "(circular)"
                                   : (withUnit ? amount(sum, unit) : MathEvaluator::format(sum));
      EXPECT_EQ(withTotal->rows.back()[c].displayText, expectedTotal);
      ++totalsChecked;
    }
  }
  // Guards against a run in which nearly every column is skipped and the comparisons above prove
  // little. At most 40 rounds times 7 columns can count.
  EXPECT_GT(totalsChecked, 100);
}
