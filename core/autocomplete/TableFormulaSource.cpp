/*
 * Gathers what can be typed at a place in a table formula and ranks it as one list. A row key
 * target uses the row keys alone; otherwise columns, math symbols and table-only functions are
 * collected and sorted together, which works because their scores are compared on one scale.
 * Column names and row keys share `nameSuggestions`, which folds them as the evaluator does and
 * leaves out those a formula could not refer to. The function list is built once and then only
 * read.
 */
#include "core/autocomplete/TableFormulaSource.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "core/autocomplete/SuggestionRanking.h"
#include "core/math/TableFormula.h"
#include "platform/base/Whitespace.h"

namespace kestrow::autocomplete {

namespace {

using math::TableFormulaAuthoring;
using math::TableFormulaEvaluator;

// Decides only how the inserted text is written; matching and scoring are the same for both.
enum class NameRole { column, rowKey };

constexpr double exactScore = 1000;
constexpr double prefixBase = 500;
constexpr double substringBase = 100;
// Each keyword tier lies 100 above the matching name tier, so at equal tier and extra length a
// function comes before a column.
constexpr double keywordExactScore = 1100;
constexpr double keywordPrefixBase = 600;
constexpr double keywordSubstringScore = 200;
// Small enough to settle ties by position within a tier: the third name (index 2) loses 0.0002.
constexpr double positionStep = 1.0 / 10000;

// How formulas compare names: trimmed of blanks and line breaks, case-folded (en_US_POSIX).
kf::Text foldedName(kf::TextView text) {
  // The evaluator's own normalizer is called so that completion and formulas agree on which names
  // are equal. It works on UTF-8, hence the two conversions.
  return kf::toUtf16(TableFormulaEvaluator::normalizedColumnName(kf::toUtf8(text)));
}

// The query as a name: blanks trimmed (not line breaks), then one opening and one closing
// double quote dropped.
kf::Text symbolQuery(kf::TextView query) {
  kf::TextView text = kf::trimmedView(query);
  // The two quotes are dropped independently, so a half-typed quoted name works too. A lone quote
  // is removed here, leaving an empty text that the next test passes over.
  if (text.starts_with(u'"')) text.remove_prefix(1);
  if (text.ends_with(u'"')) text.remove_suffix(1);
  return kf::Text(text);
}

// What a formula writes for a name, or none when the name cannot be referred to.
std::optional<kf::Text> insertTextFor(const kf::Text& name, const kf::Text& label, NameRole role) {
  if (role == NameRole::column) {
    const auto reference = TableFormulaAuthoring::canonicalReference(kf::toUtf8(name));
    if (!reference) return std::nullopt;
    return kf::toUtf16(*reference);
  }
  // The quoted form below escapes nothing, so a row key containing a double quote cannot be
  // written.
  if (label.find(u'"') != kf::Text::npos) return std::nullopt;
  if (math::isPlainName(kf::toUtf8(label))) return label;
  return u"\"" + label + u"\"";
}

// With an empty query the fourth name scores 0.9997, which keeps table order. A substring hit
// there scores 99.9997. Prefix hits ignore position, so those with equal extra length are ordered
// by label.
std::optional<double> nameScore(kf::TextView foldedName, kf::TextView foldedQuery, size_t index) {
  const double position = static_cast<double>(index) * positionStep;
  if (foldedQuery.empty()) return 1 - position;
  const auto match = matchText(foldedName, foldedQuery);
  if (!match) return std::nullopt;
  switch (match->tier) {
    case TextMatch::Tier::exact:
      return exactScore;
    case TextMatch::Tier::prefix:
      // Kept even when not positive: a long column name stays reachable.
      return prefixBase - static_cast<double>(match->extraLength);
    case TextMatch::Tier::substring:
      return substringBase - position;
  }
  return std::nullopt;
}

std::vector<Suggestion> nameSuggestions(const std::vector<kf::Text>& names, kf::TextView query,
                                        NameRole role, int64_t limit) {
  const kf::Text folded = foldedName(symbolQuery(query));
  std::vector<kf::Text> foldedNames;
  std::unordered_map<kf::Text, int> occurrences;
  foldedNames.reserve(names.size());
  // The counts must be complete before any name is judged; otherwise the first of two names such
  // as "Total" and "total" would still be offered.
  for (const kf::Text& name : names) {
    foldedNames.push_back(foldedName(name));
    ++occurrences[foldedNames.back()];
  }
  std::vector<Suggestion> result;
  // The index is the place in the full list, so skipped names still count towards the position.
  for (size_t i = 0; i < names.size(); ++i) {
    const kf::Text label = kf::trimmedWhitespaceAndNewlines(names[i]);
    if (label.empty() || occurrences[foldedNames[i]] > 1) continue;
    // Scored first: most names miss the query, and the insert text is the dearer test.
    const auto score = nameScore(foldedNames[i], folded, i);
    if (!score) continue;
    const auto insertText = insertTextFor(names[i], label, role);
    if (!insertText) continue;
    result.push_back({.insertText = *insertText,
                      .displayLabel = label,
                      .secondaryText = std::nullopt,
                      .kind = SuggestionKind{SuggestionKind::TableFormulaName{}},
                      .score = *score});
  }
  return rankedSuggestions(std::move(result), limit);
}

// The functions only table formulas know, in the order they are offered.
const std::vector<kf::Text>& formulaKeywords() {
  // A function-local static is initialized once even when several threads make the first call.
  static const std::vector<kf::Text> keywords = [] {
    std::vector<kf::Text> result;
    for (const std::string& name : TableFormulaEvaluator::contextFunctionNames()) {
      result.push_back(kf::toUtf16(name));
    }
    for (const std::string& name : TableFormulaEvaluator::conditionalAggregateFunctionNames()) {
      result.push_back(kf::toUtf16(name));
    }
    return result;
  }();
  return keywords;
}

std::optional<Suggestion> keywordSuggestion(const kf::Text& keyword, kf::TextView foldedQuery) {
  // Without a query no function is offered here, although names still are.
  if (foldedQuery.empty()) return std::nullopt;
  // The keyword is compared as it stands, so it has to be in folded form already to match.
  const auto match = matchText(keyword, foldedQuery);
  if (!match) return std::nullopt;
  double score = keywordSubstringScore;
  if (match->tier == TextMatch::Tier::exact) score = keywordExactScore;
  if (match->tier == TextMatch::Tier::prefix) {
    // "above" against "ab" has three extra characters and scores 597.
    score = keywordPrefixBase - static_cast<double>(match->extraLength);
  }
  // Only the opening parenthesis is inserted, while the label shows both.
  return Suggestion{.insertText = keyword + u"(",
                    .displayLabel = keyword + u"()",
                    .secondaryText = std::nullopt,
                    .kind = SuggestionKind{SuggestionKind::MathFunction{}},
                    .score = score};
}

}  // namespace

std::vector<Suggestion> TableFormulaSource::suggestions(TableFormulaCompletionTarget target,
                                                        kf::TextView query,
                                                        const std::vector<kf::Text>& columnNames,
                                                        const std::vector<kf::Text>& rowKeys,
                                                        int64_t limit) const {
  if (target == TableFormulaCompletionTarget::rowKey) {
    return nameSuggestions(rowKeys, query, NameRole::rowKey, limit);
  }
  // Cutting the columns before the merge loses nothing: a column with `limit` better ones ahead of
  // it could not make the merged list either.
  std::vector<Suggestion> result = nameSuggestions(columnNames, query, NameRole::column, limit);
  // After an opening double quote the user is writing a column name: nothing else fits.
  if (!kf::trimmedView(query).starts_with(u'"')) {
    // Only a closing quote can be dropped at this point. The math symbols get this text with its
    // case kept, the keywords its folded form.
    const kf::Text symbol = symbolQuery(query);
    for (Suggestion& suggestion : mathSymbols.suggestions(symbol, limit)) {
      result.push_back(std::move(suggestion));
    }
    const kf::Text folded = foldedName(symbol);
    for (const kf::Text& keyword : formulaKeywords()) {
      if (auto suggestion = keywordSuggestion(keyword, folded)) {
        result.push_back(std::move(*suggestion));
      }
    }
  }
  // The parts must be sorted again because they interleave: for "ab", the function "above" at 597
  // goes ahead of a column "Abc" at 499.
  return rankedSuggestions(std::move(result), limit);
}

}  // namespace kestrow::autocomplete
