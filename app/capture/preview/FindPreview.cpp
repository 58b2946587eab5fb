#include <set>
#include <vector>

#include "app/capture/preview/MatchPreviewEngine.h"
#include "app/editor/assist/AppFindReplaceResolver.h"
#include "app/editor/assist/SharedEditorState.h"
#include "core/markup/FindDirective.h"
#include "core/search/FindReplaceEngine.h"
#include "platform/base/L10n.h"
#include "platform/base/MainThread.h"

// The preview of a find line: how many items of the note as it stands the line would find or
// change, counted as the rendered pane resolves each item for display.
namespace kestrow::capture {

using markup::FindDirective;
using markup::ItemType;

MatchPreview MatchPreviewEngine::findHint(const Nodes& baseline, const Nodes& combined,
                                          const markup::PrefixMapping& prefixMapping,
                                          bool inlineFormattingDisabled,
                                          const markup::ItemTypeSet& disabledPrefixes,
                                          bool blocksDisabled,
                                          const FindCountingSettings& settings) {
  kf::assertMain();
  std::set<int64_t> noteFindLines;
  for (const auto& node : baseline) {
    if (node.type == ItemType::find) noteFindLines.insert(node.lineNumber);
  }
  const document::ItemSnapshot* last = nullptr;
  for (const auto& node : combined) {
    if (node.type != ItemType::find || noteFindLines.contains(node.lineNumber)) continue;
    if (last == nullptr || node.lineNumber > last->lineNumber) last = &node;
  }
  if (last == nullptr) return MatchPreview::noMatch();

  FindDirective chosen = FindDirective::fromLine(last->contentText, prefixMapping, last->lineNumber,
                                                 inlineFormattingDisabled,
                                                 /*ignoreLocationClause=*/false);
  if (chosen.hasLocationClause) {
    FindDirective literal = FindDirective::fromLine(last->contentText, prefixMapping,
                                                    last->lineNumber, inlineFormattingDisabled,
                                                    /*ignoreLocationClause=*/true);
    if (literal.searchTerm != chosen.searchTerm) {
      // The whole text, " @ " and all, wins when some item of the note holds it.
      std::vector<search::FindReplaceEngine::ScopedContent> candidates;
      for (const auto& node : baseline) {
        if (node.isIgnored || node.type == ItemType::find) continue;
        candidates.push_back({.content = node.contentText,
                              .scope = {.itemType = node.type, .lineNumber = node.lineNumber}});
      }
      auto literalSettings = search::FindReplaceEngine::EngineSettings::engineBuilt(
          prefixMapping, inlineFormattingDisabled);
      // Math embeds read as their results and timers as their durations, as they show.
      literalSettings.inlineEmbedRenderer =
          [clock = editor::assist::sharedFormulaClock(),
           convention = editor::assist::sharedMathInputConvention()](
              const formatting::InlineEmbedSpan& embed, kf::TextView rawSource) {
            return editor::assist::AppFindReplaceResolver::renderInlineEmbed(embed, rawSource, {},
                                                                             convention, *clock);
          };
      if (search::FindReplaceEngine::payloadReadingWins(literal, candidates, literalSettings)) {
        chosen = std::move(literal);
      }
    }
  }
  if (chosen.searchTerm.empty()) return MatchPreview::none();

  const editor::assist::AppFindReplaceResolver::Options options{
      .smartTypography = settings.smartTypography,
      .locale = settings.locale,
      .inlineFormattingDisabled = inlineFormattingDisabled,
      .prefixMapping = prefixMapping,
      .lockedTypes = disabledPrefixes,
      .blocksDisabled = blocksDisabled,
      .projection = editor::assist::AppFindReplaceResolver::Projection::compactPreview,
      .allowRemoteMedia = settings.allowRemoteMedia};
  const int64_t count = countFindMatches(chosen, baseline, options);
  if (count == 0) return MatchPreview::noMatch();
  if (chosen.replacement) {
    return MatchPreview::matched(replacePreviewText(chosen.searchTerm, *chosen.replacement, count));
  }
  return MatchPreview::matched(findPreviewText(chosen.searchTerm, count));
}

int64_t MatchPreviewEngine::countFindMatches(
    const FindDirective& directive, const Nodes& nodes,
    const editor::assist::AppFindReplaceResolver::Options& options) {
  // One directive matches an item exactly when it reaches the item and its term occurs in the
  // item's display text, which is what the rendered pane's resolution records; asking only
  // that skips the baking of replacements, the costly half of a resolution.
  int64_t count = 0;
  for (const auto& node : nodes) {
    if (node.isIgnored) continue;
    search::FindReplaceEngine::ScopedContent item{.content = node.contentText,
                                                  .scope = {.itemType = node.type,
                                                            .lineNumber = node.lineNumber,
                                                            .sectionHeading = node.sectionHeading,
                                                            .blockName = node.blockName}};
    if (!search::FindReplaceEngine::directiveApplies(directive, item.scope)) continue;
    std::vector<kf::Text> texts{node.contentText};
    if (directive.replacement) texts.push_back(*directive.replacement);
    const auto settings = editor::assist::AppFindReplaceResolver::projectedLine(
        texts, node.type, node.lineNumber, options);
    if (search::FindReplaceEngine::payloadReadingWins(directive, {std::move(item)}, settings)) {
      ++count;
    }
  }
  return count;
}

kf::Text MatchPreviewEngine::findPreviewText(kf::TextView searchTerm, int64_t count) {
  return kf::appStrings.trp("Finds %lld match for %@", "Finds %lld matches for %@",
                            "Capture-bar find preview; plural on the count", count,
                            quoted(searchTerm));
}

kf::Text MatchPreviewEngine::replacePreviewText(kf::TextView searchTerm, kf::TextView replacement,
                                                int64_t count) {
  // The count is the first argument of every plural form, so the operands are positional.
  return kf::appStrings.trp("Replaces %2$@ \u2192 %3$@ in %1$lld item",
                            "Replaces %2$@ \u2192 %3$@ in %1$lld items",
                            "Capture-bar replace preview; plural on the count", count,
                            quoted(searchTerm), quoted(replacement));
}

}  // namespace kestrow::capture
