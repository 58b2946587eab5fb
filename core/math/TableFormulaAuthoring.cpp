/*
 * Proposes a total row for a table and works out how a formula can name a column. makeTotalRow
 * first turns the body cells into their display text, then tests each column after the first: its
 * normalised name must be unique, canonicalReference must find a way to write it, and
 * isNumericDisplayText must accept its non-blank cells. Columns that pass get a sum formula; the
 * others stay empty. Reserved words, headers and the duplicate count all go through nameKey, so
 * they compare under one normalisation.
 */
#include <algorithm>
#include <map>

#include "core/math/KestrowRenderer.h"
#include "core/math/MathFunctions.h"
#include "core/math/MathNames.h"
#include "core/math/TableFormula.h"
#include "core/math/UnitRegistry.h"
#include "platform/base/Text.h"
#include "platform/base/Whitespace.h"

namespace kestrow::math {

namespace {

bool isCurrencySymbol(std::string_view unit) {
  return unit == "$" || unit == "\u20AC" || unit == "\u00A3" || unit == "\u00A5";
}

std::string trimmedText(std::string_view text) {
  return kf::toUtf8(kf::trimmedWhitespaceAndNewlinesView(kf::toUtf16(text)));
}

bool isKnownUnitText(std::string_view unit) {
  const std::string trimmed = kf::toUtf8(kf::trimmedView(kf::toUtf16(unit)));
  return isCurrencySymbol(trimmed) || UnitRegistry::lookup(lowerMathName(trimmed)).has_value();
}

}  // namespace

std::string TableFormulaAuthoring::nameKey(std::string_view text) {
  return TableFormulaEvaluator::normalizedColumnName(text);
}

const std::set<std::string>& TableFormulaAuthoring::reservedNameKeys() {
  // Built once on first use, then shared. byName supplies aliases as well as canonical names, so
  // both are reserved.
  static const std::set<std::string> keys = [] {
    std::set<std::string> result;
    for (const auto& [name, value] : MathContext::constants()) result.insert(nameKey(name));
    for (const std::string& word : TableFormulaEvaluator::contextFunctionNames()) {
      result.insert(nameKey(word));
    }
    for (const auto& [name, function] : MathFunctions::byName()) result.insert(nameKey(name));
    return result;
  }();
  return keys;
}

std::optional<std::string> TableFormulaAuthoring::canonicalReference(std::string_view header) {
  const std::string trimmed = trimmedText(header);
  if (trimmed.empty() || trimmed.find('"') != std::string::npos) return std::nullopt;
  // Tested before either form is chosen, so quoting does not rescue a reserved name: a header
  // "Today" gets no reference and its column no total.
  if (reservedNameKeys().contains(nameKey(trimmed))) return std::nullopt;
  if (isPlainName(trimmed)) return trimmed;
  return "\"" + trimmed + "\"";
}

bool TableFormulaAuthoring::isNumericDisplayText(std::string_view text) const {
  using Result = MathEvaluator::Result;
  // The expression reader takes 2024-01-01 for a subtraction; a date column is not summable.
  if (FormulaDate::hasISO8601Shape(trimmedText(text))) return false;
  const MathContext empty;
  const Result result = mathEvaluator.evaluate(text, &empty);
  if (std::holds_alternative<Result::Number>(result.kind)) return true;
  if (const auto* quantity = std::get_if<Result::Quantity>(&result.kind)) {
    return isKnownUnitText(quantity->unit);
  }
  if (const auto* converted = std::get_if<Result::Converted>(&result.kind)) {
    return isKnownUnitText(converted->toUnit);
  }
  return false;
}

std::vector<std::string> TableFormulaAuthoring::makeTotalRow(
    const std::vector<std::string>& headerNames,
    const std::vector<TableFormulaEvaluator::Cell>& headerCells,
    const std::vector<std::vector<TableFormulaEvaluator::Cell>>& rows,
    const std::string& totalLabel) const {
  if (headerNames.empty()) return {};
  std::vector<std::vector<std::string>> bodyTexts(rows.size());
  if (const auto projection = formulaEvaluator.evaluateIfNeeded(headerNames, headerCells, rows)) {
    for (size_t r = 0; r < projection->rows.size(); ++r) {
      for (const auto& cell : projection->rows[r]) bodyTexts[r].push_back(cell.displayText);
    }
  } else {
    for (size_t r = 0; r < rows.size(); ++r) {
      for (const auto& cell : rows[r]) {
        bodyTexts[r].push_back(formulaEvaluator.displayTextWithoutColumnReferences(cell));
      }
    }
  }
  std::map<std::string, int> keyCounts;
  std::vector<std::string> keys;
  for (const std::string& header : headerNames) {
    keys.push_back(nameKey(header));
    ++keyCounts[keys.back()];
  }
  std::vector<std::string> cells(headerNames.size());
  cells[0] = totalLabel;
  for (size_t i = 1; i < headerNames.size(); ++i) {
    // Headers "Price" and " price " share one key with a count of 2, so neither column gets a
    // total. The first column's header counts too, although its own cell holds the label.
    if (keys[i].empty() || keyCounts[keys[i]] != 1) continue;
    const auto reference = canonicalReference(headerNames[i]);
    if (!reference) continue;
    bool anyValue = false;
    bool allNumeric = true;
    for (const auto& row : bodyTexts) {
      // A row may be shorter than the header; its missing cells are skipped like blank ones.
      if (i >= row.size()) continue;
      const std::string text = trimmedText(row[i]);
      if (text.empty()) continue;
      anyValue = true;
      if (!isNumericDisplayText(text)) {
        allNumeric = false;
        break;
      }
    }
    // A column with only blank cells gets no total. A header Unit Price yields {=sum("Unit
    // Price")}, with the quotes coming from canonicalReference.
    if (anyValue && allNumeric) cells[i] = "{=sum(" + *reference + ")}";
  }
  return cells;
}

}  // namespace kestrow::math
