/*
 * Builds one flat table of function spellings, constants and units from the math vocabulary, then
 * scores its entries against the folded query on each call. Entries with the same alias group
 * compete for one slot, so a symbol with several spellings is offered once. The kind bonus is
 * added before that contest, and the shared ranking then orders and cuts the survivors.
 */
#include "core/autocomplete/MathSymbolSource.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/autocomplete/SuggestionRanking.h"
#include "core/math/MathContext.h"
#include "core/math/MathFunctions.h"
#include "core/math/UnitRegistry.h"
#include "platform/base/Number.h"

namespace kestrow::autocomplete {

namespace {

// With equal match scores a function comes out ahead of a constant, and a constant ahead of a
// unit, which gets no bonus.
constexpr double functionBonus = 100;
constexpr double constantBonus = 50;

void appendFunctionEntries(std::vector<MathSymbolSource::Entry>& entries) {
  const SuggestionKind kind{SuggestionKind::MathFunction{}};
  for (const auto& summary : math::MathFunctions::nonConditionalSummaries()) {
    const kf::Text canonical = kf::toUtf16(summary.canonical);
    std::optional<kf::Text> aliasList;
    for (const std::string& alias : summary.aliases) {
      // The prefix is written once and the separator before each further alias: two aliases f and
      // g give "alias: f, g". Without aliases the text stays unset.
      aliasList = aliasList ? *aliasList + u", " : kf::Text(u"alias: ");
      *aliasList += kf::toUtf16(alias);
    }
    entries.push_back({.identifier = canonical,
                       .insertText = canonical + u"(",
                       .displayLabel = canonical + u"(\u2026)",
                       .secondary = aliasList,
                       .kind = kind,
                       .aliasGroup = canonical});
    // An alias inserts its own spelling, not the canonical one, and its secondary text points to
    // the canonical name. Sharing the group ties the two together.
    for (const std::string& aliasUtf8 : summary.aliases) {
      const kf::Text alias = kf::toUtf16(aliasUtf8);
      entries.push_back({.identifier = alias,
                         .insertText = alias + u"(",
                         .displayLabel = alias + u"(\u2026)",
                         .secondary = u"= " + canonical,
                         .kind = kind,
                         .aliasGroup = canonical});
    }
  }
}

void appendConstantEntries(std::vector<MathSymbolSource::Entry>& entries) {
  // Copied into a vector and sorted by name, so the table's order does not depend on how the
  // source container iterates.
  std::vector<std::pair<std::string, double>> constants(math::MathContext::constants().begin(),
                                                        math::MathContext::constants().end());
  std::sort(constants.begin(), constants.end());
  for (const auto& [nameUtf8, value] : constants) {
    const kf::Text name = kf::toUtf16(nameUtf8);
    // The value is shown with six significant digits, so 3.14159265 reads 3.14159.
    entries.push_back({.identifier = name,
                       .insertText = name,
                       .displayLabel = name,
                       .secondary = u"\u2248 " + kf::toUtf16(kf::formatC("%.6g", value)),
                       .kind = SuggestionKind{SuggestionKind::MathConstant{}},
                       .aliasGroup = name});
  }
}

void appendUnitEntries(std::vector<MathSymbolSource::Entry>& entries) {
  for (const std::string& symbolUtf8 : math::UnitRegistry::canonicalAbbreviations()) {
    const kf::Text symbol = kf::toUtf16(symbolUtf8);
    entries.push_back({.identifier = symbol,
                       .insertText = symbol,
                       .displayLabel = symbol,
                       .secondary = u"unit",
                       .kind = SuggestionKind{SuggestionKind::MathUnit{}},
                       .aliasGroup = symbol});
  }
}

double kindBonus(const SuggestionKind& kind) {
  if (std::holds_alternative<SuggestionKind::MathFunction>(kind.value)) return functionBonus;
  if (std::holds_alternative<SuggestionKind::MathConstant>(kind.value)) return constantBonus;
  return 0;
}

}  // namespace

const std::vector<MathSymbolSource::Entry>& MathSymbolSource::entries() {
  static const std::vector<Entry> table = [] {
    std::vector<Entry> result;
    appendFunctionEntries(result);
    appendConstantEntries(result);
    appendUnitEntries(result);
    return result;
  }();
  return table;
}

std::vector<Suggestion> MathSymbolSource::suggestions(kf::TextView query, int64_t limit) const {
  const kf::Text folded = normalizeSearchKey(query);
  if (folded.empty() || limit <= 0) return {};
  std::vector<Suggestion> kept;
  // Alias group -> position in `kept`.
  std::unordered_map<kf::Text, size_t> groups;
  for (const Entry& entry : entries()) {
    // No score means that the entry does not match at all, so it never claims its group's slot.
    const auto score = sharedTierScore(entry.identifier, folded);
    if (!score) continue;
    Suggestion suggestion{.insertText = entry.insertText,
                          .displayLabel = entry.displayLabel,
                          .secondaryText = entry.secondary,
                          .kind = entry.kind,
                          .score = *score + kindBonus(entry.kind)};
    // kept.size() is read before the push, so a new group stores the index its suggestion is about
    // to take. For a known group the map is left as it is. Groups are compared by text alone: a
    // constant and a unit spelled alike share one, and the constant keeps it by 50 points.
    const auto [found, isNew] = groups.try_emplace(entry.aliasGroup, kept.size());
    if (isNew) {
      kept.push_back(std::move(suggestion));
    } else if (suggestion.score > kept[found->second].score) {
      kept[found->second] = std::move(suggestion);
    }
  }
  return rankedSuggestions(std::move(kept), limit);
}

}  // namespace kestrow::autocomplete
