#include "app/editor/services/FindLineStateProjector.h"

#include <utility>

#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/FindDirective.h"
#include "core/search/FindReplaceEngine.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

using document::ItemNode;
using markup::ItemType;
namespace engine = search::FindReplaceEngine;

search::FindReplaceEngine::EngineSettings plainFindEngineSettings(
    const std::vector<kf::Text>&, ItemType, int64_t, const FindResolverOptions& options) {
  engine::EngineSettings settings;
  settings.smartTypography = options.smartTypography;
  settings.locale = options.locale;
  settings.inlineFormattingDisabled = options.inlineFormattingDisabled;
  settings.prefixMapping = options.prefixMapping;
  settings.lockedTypes = options.lockedTypes;
  settings.blocksDisabled = options.blocksDisabled;
  settings.footnoteOrdinals = options.footnoteOrdinals;
  return settings;
}

FindLineStateProjector::FindLineStateProjector(Providers providers, const kf::Defaults& settings,
                                               std::shared_ptr<const FindDisplaySupport> display,
                                               FindEngineSettingsProvider engineSettings)
    : providers_(std::move(providers)),
      settings_(settings),
      display_(display ? std::move(display) : std::make_shared<PlainFindDisplaySupport>()),
      engineSettings_(engineSettings ? std::move(engineSettings)
                                     : FindEngineSettingsProvider(plainFindEngineSettings)) {}

FindLineStateProjector::Projection FindLineStateProjector::project(
    const document::DocumentNode& document, const std::vector<search::FootnotePair>& footnotePairs,
    const std::set<int64_t>& clauseAsPayloadLines, const std::vector<ItemNode*>* items,
    const DeliveryScan* scan) const {
  kf::assertMain();
  const markup::PrefixMapping mapping = providers_.prefixMapping();
  const kf::Text findPrefix = mapping.prefixForType(ItemType::find);
  std::vector<ItemNode*> ownItems;
  if (!items) {
    ownItems = document.flattenedItems();
    items = &ownItems;
  }

  Projection result;
  std::optional<DeliveryScan> ownScan;
  if (!scan) {
    ownScan = DeliveryScan::scan(*items, findPrefix);
    scan = &*ownScan;
  }
  if (!scan->containsFindItem) {
    for (int64_t line : scan->bareFindPrefixLines) result.lineStates[line] = FindLineState::neutral;
    return result;
  }

  const bool inlineFormattingDisabled = providers_.inlineFormattingDisabled();
  const bool smartTypography = providers_.smartTypography();
  const formatting::TypographyLocale locale = providers_.typographyLocale();

  const std::vector<ItemNode*> displayItems = display_->displayItems(*items);
  const std::map<int64_t, kf::Text> footnoteTexts =
      display_->footnoteDisplayTexts(displayItems, footnotePairs);

  std::vector<markup::FindDirective> directives;
  for (ItemNode* item : displayItems) {
    if (item->type() != ItemType::find || item->isRemoved()) continue;
    const int64_t line = item->range().start.line;
    directives.push_back(markup::FindDirective::fromLine(item->contentRawText(), mapping, line,
                                                         inlineFormattingDisabled,
                                                         clauseAsPayloadLines.contains(line)));
  }
  std::set<int64_t> replacingLines;
  std::vector<kf::Text> replacements;
  for (const markup::FindDirective& directive : directives) {
    if (directive.replacement) {
      replacingLines.insert(directive.lineNumber);
      replacements.push_back(*directive.replacement);
    }
  }

  std::set<int64_t> matchedLines;
  if (!directives.empty()) {
    FindResolverOptions options{
        .smartTypography = smartTypography,
        .locale = locale,
        .inlineFormattingDisabled = inlineFormattingDisabled,
        .prefixMapping = mapping,
        .lockedTypes =
            providers_.disabledPrefixes ? providers_.disabledPrefixes() : markup::ItemTypeSet{},
        .blocksDisabled = settings_.boolForKey("multiLineBlocksDisabled"),
        .footnoteOrdinals = {},
        .projection = FindResolverOptions::Projection::renderedRow,
        .vaultURL = providers_.vaultURL ? providers_.vaultURL() : std::nullopt,
        .allowRemoteMedia = settings_.storedBool("allowRemoteMedia").value_or(true),
    };
    for (ItemNode* item : displayItems) {
      if (item->isRemoved() || item->isIgnored() || item->type() == ItemType::find) continue;
      if (item->isCompleted() && item->type() != ItemType::task) continue;
      const int64_t line = item->range().start.line;
      kf::Text text;
      if (auto footnote = footnoteTexts.find(line); footnote != footnoteTexts.end()) {
        text = footnote->second;
      } else if (item->displayContent()) {
        text = *item->displayContent();
      } else {
        text = item->contentRawText();
      }
      const engine::ItemScope scope{.itemType = item->type(),
                                    .lineNumber = line,
                                    .sectionHeading = item->cachedSectionHeading(),
                                    .blockName = item->parentBlockName()};
      std::vector<kf::Text> involved{text};
      involved.insert(involved.end(), replacements.begin(), replacements.end());
      const engine::EngineSettings settings =
          engineSettings_(involved, item->type(), line, options);
      const engine::Resolution resolution = engine::resolve(text, scope, directives, settings);
      matchedLines.insert(resolution.matchedDirectiveLines.begin(),
                          resolution.matchedDirectiveLines.end());
      if (resolution.displayText != text) {
        for (int64_t directiveLine : resolution.matchedDirectiveLines) {
          if (replacingLines.contains(directiveLine)) {
            result.displayContentByLine[line] = resolution.displayText;
            break;
          }
        }
      }
    }
  }

  for (ItemNode* item : *items) {
    if (item->type() == ItemType::plainText && !item->isEscaped() &&
        item->contentRawText() == findPrefix) {
      result.lineStates[item->range().start.line] = FindLineState::neutral;
    }
  }
  for (const markup::FindDirective& directive : directives) {
    FindLineState state = FindLineState::neutral;
    if (!directive.searchTerm.empty()) {
      state = matchedLines.contains(directive.lineNumber) ? FindLineState::matched
                                                          : FindLineState::unmatched;
    }
    result.lineStates[directive.lineNumber] = state;
  }
  return result;
}

std::map<int64_t, resolution::ActionLineState> FindLineStateProjector::mergeIntoActionLineStates(
    const std::map<int64_t, FindLineState>& lineStates,
    std::map<int64_t, resolution::ActionLineState> actionLineStates) {
  for (const auto& [line, state] : lineStates) {
    if (state == FindLineState::matched) {
      actionLineStates[line] = resolution::ActionLineState::matched;
    } else if (state == FindLineState::unmatched) {
      actionLineStates[line] = resolution::ActionLineState::noMatch;
    }
  }
  return actionLineStates;
}

}  // namespace kestrow::editor
