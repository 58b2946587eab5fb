#include "core/search/FindReplaceEngine.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>

#include "core/formatting/InlineFormatter.h"
#include "core/markup/DurationParser.h"
#include "core/math/FormulaClock.h"
#include "core/math/KestrowRenderer.h"
#include "core/math/MathEvaluator.h"
#include "core/math/MathInputConvention.h"
#include "core/search/DisplayDerivation.h"
#include "core/search/DisplayDerivationCache.h"
#include "core/search/DisplayUnitBound.h"
#include "core/search/FindTermIndex.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CaseFoldSearch.h"

namespace kestrow::search::FindReplaceEngine {

namespace {

using markup::FindDirective;
using markup::ItemType;

kf::Text displayReplacementOf(kf::TextView replacement, bool literal) {
  if (literal) return kf::Text(replacement);
  return formatting::InlineFormatter::cachedParse(replacement)->text();
}

bool containsCi(const std::optional<kf::Text>& text, const kf::Text& term) {
  return kf::localizedCiContains(text ? kf::TextView(*text) : kf::TextView(), term);
}

}  // namespace

EngineSettings EngineSettings::engineBuilt(markup::PrefixMapping prefixMapping,
                                           bool inlineFormattingDisabled) {
  return {.smartTypography = false,
          .locale = formatting::TypographyLocale::current(),
          .inlineFormattingDisabled = inlineFormattingDisabled,
          .prefixMapping = std::move(prefixMapping),
          .inlineEmbedRenderer = defaultInlineEmbedDisplay,
          .inlineMetadataRenderer = [](const formatting::InlineMetadataSpan&, kf::TextView) {
            return kf::Text();
          }};
}

std::vector<kf::Range> matches(kf::TextView term, kf::TextView text) {
  if (term.empty()) return {};
  return kf::findAllCi(text, term);
}

bool directiveApplies(const FindDirective& directive, const ItemScope& scope) {
  if (directive.searchTerm.empty()) return false;
  if (directive.targetType && directive.targetType != scope.itemType) return false;
  if (scope.lineNumber >= directive.lineNumber) return false;
  if (directive.locationHeading && !containsCi(scope.sectionHeading, *directive.locationHeading)) {
    return false;
  }
  if (directive.locationType && directive.locationType != scope.itemType) return false;
  if (directive.locationBlockName && !containsCi(scope.blockName, *directive.locationBlockName)) {
    return false;
  }
  return true;
}

DisplayResolution resolveDisplay(kf::TextView displayText, const ItemScope& scope,
                                 const std::vector<FindDirective>& directives,
                                 bool inlineFormattingDisabled) {
  const bool literal = inlineFormattingDisabled || scope.itemType == ItemType::escape;
  DisplayResolution result{.displayText = kf::Text(displayText)};
  // The text is folded once for every directive until one replaces in it, where each term's
  // search folded it again: a note holds many directives, and most terms occur in no row.
  std::optional<kf::FoldedSearchText> folded;
  for (const FindDirective& directive : directives) {
    if (!directiveApplies(directive, scope)) continue;
    if (!folded) folded.emplace(result.displayText);
    if (!folded->mayFind(directive.searchTerm)) continue;
    std::vector<kf::Range> found = folded->findAll(directive.searchTerm);
    if (found.empty()) continue;
    result.matchedDirectiveLines.insert(directive.lineNumber);
    if (!directive.replacement) {
      result.operations.push_back(
          {DisplayOperation::Highlight{.directiveLine = directive.lineNumber, .ranges = found}});
      continue;
    }
    // The folding borrows the text about to change.
    folded.reset();
    kf::Text shown = displayReplacementOf(*directive.replacement, literal);
    for (auto range = found.rbegin(); range != found.rend(); ++range) {
      result.displayText.replace(size_t(range->location), size_t(range->length), shown);
    }
    result.operations.push_back(
        {DisplayOperation::Replace{.directiveLine = directive.lineNumber,
                                   .ranges = std::move(found),
                                   .replacement = *directive.replacement,
                                   .displayReplacement = std::move(shown)}});
  }
  return result;
}

kf::Text defaultInlineEmbedDisplay(const formatting::InlineEmbedSpan& embed,
                                   kf::TextView /*rawSource*/) {
  switch (embed.type) {
    case formatting::InlineEmbedType::math: {
      // The result the embed shows, read against the system's clock as it stands now; an
      // expression that does not evaluate shows as written.
      const math::FormulaClock clock;
      const math::MathEvaluator evaluator(math::MathInputConvention::canonical, clock);
      return kf::toUtf16(
          math::KestrowRenderer::inlineMathText(kf::toUtf8(embed.content.rawText), evaluator));
    }
    case formatting::InlineEmbedType::timer:
      // A timer shows its duration as a clock.
      if (const auto seconds = markup::DurationParser::totalSeconds(embed.content.rawText)) {
        return markup::DurationParser::formatClock(*seconds);
      }
      break;
    case formatting::InlineEmbedType::code:
    case formatting::InlineEmbedType::media:
      break;
  }
  return embed.content.rawText;
}

Resolution resolve(kf::TextView content, const ItemScope& scope,
                   const std::vector<FindDirective>& directives, const EngineSettings& settings) {
  return resolveItem(content, scope, directives, settings);
}

bool payloadReadingWins(const FindDirective& directive,
                        const std::vector<ScopedContent>& candidates,
                        const EngineSettings& settings) {
  if (directive.searchTerm.empty()) return false;
  return std::any_of(candidates.begin(), candidates.end(), [&](const ScopedContent& candidate) {
    if (!directiveApplies(directive, candidate.scope)) return false;
    const DisplayDerivation derived =
        deriveDisplay(candidate.content, candidate.scope.itemType, settings);
    return !matches(directive.searchTerm, derived.text).empty();
  });
}

std::set<int64_t> payloadReadingFindLines(const std::vector<NoteLineItem>& items,
                                          const markup::PrefixMapping& prefixMapping,
                                          bool inlineFormattingDisabled) {
  // The find lines whose two readings search different text, each with its payload reading.
  std::vector<FindDirective> payloadReadings;
  std::vector<int64_t> findLines;
  int64_t lastLine = std::numeric_limits<int64_t>::min();
  for (const NoteLineItem& item : items) {
    if (item.itemType != ItemType::find || item.content.empty()) continue;
    const FindDirective first = FindDirective::parse(item.content, prefixMapping, item.lineNumber,
                                                     inlineFormattingDisabled, false);
    if (!first.hasLocationClause) continue;
    FindDirective second = FindDirective::parse(item.content, prefixMapping, item.lineNumber,
                                                inlineFormattingDisabled, true);
    if (second.searchTerm == first.searchTerm) continue;
    lastLine = std::max(lastLine, second.lineNumber);
    findLines.push_back(item.lineNumber);
    payloadReadings.push_back(std::move(second));
  }
  std::set<int64_t> result;
  if (payloadReadings.empty()) return result;

  // Each reading wins when its term shows in an item it reaches (`payloadReadingWins` over the
  // note's other items). One pass over the items answers all of them: each item's display is
  // derived once, and only the readings whose term can occur in it are searched.
  const EngineSettings settings =
      EngineSettings::engineBuilt(prefixMapping, inlineFormattingDisabled);
  std::vector<bool> won(payloadReadings.size(), false);
  std::size_t undecided = payloadReadings.size();
  // A reading reaches only the items above its line. With the readings in line order, those
  // that can still win are the ones from `live` on, and the index is made again over them once
  // they are at most half of what it holds: on a long note the automaton shrinks as the pass
  // goes down instead of carrying every reading the pass has left behind.
  const bool inLineOrder = std::is_sorted(
      payloadReadings.begin(), payloadReadings.end(),
      [](const FindDirective& a, const FindDirective& b) { return a.lineNumber < b.lineNumber; });
  std::optional<FindTermIndex> index;
  std::size_t indexed = 0;  // the position of the index's first reading
  std::size_t live = 0;
  // The lines of a note repeat (the same task, the same code line): each distinct source of a
  // type is derived once. The keys borrow the items' contents.
  std::unordered_map<SourceOfType, kf::Text, SourceOfTypeHash> derivedTexts;
  for (const NoteLineItem& item : items) {
    if (undecided == 0) break;
    // No reading reaches an item on or below the last of their lines.
    if (item.itemType == ItemType::find || item.lineNumber >= lastLine) continue;
    while (inLineOrder && payloadReadings[live].lineNumber <= item.lineNumber) ++live;
    if (!index || 2 * (payloadReadings.size() - live) <= payloadReadings.size() - indexed) {
      index = FindTermIndex::ofDirectives(std::span(payloadReadings).subspan(live));
      indexed = live;
    }
    const ItemScope scope{.itemType = item.itemType, .lineNumber = item.lineNumber};
    // An item whose display cannot hold the unit every indexed term holds is named by no term:
    // most items are ruled out from their source, without a derivation or a folded copy.
    if (const auto required = index->requiredUnit();
        required && !foldedDisplayMayHold(item.content, *required)) {
      continue;
    }
    // Most items show as written: their own text is searched, with no derivation or copy.
    kf::TextView display = item.content;
    if (!displaysAsSource(item.content, item.itemType, settings)) {
      const auto [derived, inserted] =
          derivedTexts.try_emplace(SourceOfType::of(item.content, item.itemType));
      if (inserted) derived->second = deriveDisplayText(item.content, item.itemType, settings);
      display = derived->second;
    }
    for (const uint32_t found : index->candidates(display)) {
      const std::size_t position = indexed + found;
      const FindDirective& reading = payloadReadings[position];
      if (won[position] || !directiveApplies(reading, scope)) continue;
      if (matches(reading.searchTerm, display).empty()) continue;
      won[position] = true;
      --undecided;
    }
  }
  for (std::size_t k = 0; k < payloadReadings.size(); ++k) {
    if (won[k]) result.insert(findLines[k]);
  }
  return result;
}

}  // namespace kestrow::search::FindReplaceEngine
