/*
 * Works out the words an item shows once find directives have run over its raw text. Both public
 * functions let display content already set on the node win, and otherwise share one resolution
 * that gives nothing when no directive matched.
 */
#include "app/rendered/mathtimers/FindDisplay.h"

#include <optional>

#include "core/document/DocumentBuilder.h"
#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"
#include "core/search/FindReplaceEngine.h"

namespace kestrow::rendered {

namespace {

std::optional<kf::Text> replacedText(const document::ItemNode& node,
                                     const FindDisplayReading& reading) {
  // A line of a block of math or timers is a line of one composite item, which find lines
  // leave alone, as directive resolution does.
  if (reading.directives.empty() || node.parentBlockGroupId()) return std::nullopt;
  const search::FindReplaceEngine::ItemScope scope{.itemType = node.type(),
                                                   .lineNumber = node.lineNumber(),
                                                   .sectionHeading = node.cachedSectionHeading(),
                                                   .blockName = node.parentBlockName()};
  const auto settings = search::FindReplaceEngine::EngineSettings::engineBuilt(
      reading.prefixMapping, reading.inlineFormattingDisabled);
  auto resolution = search::FindReplaceEngine::resolveItem(node.contentRawText(), scope,
                                                           reading.directives, settings);
  // Matches decide here, not a changed text: a directive replacing a word by itself still yields a
  // value, so timerDisplayNode compares the texts again.
  if (resolution.matchedDirectiveLines.empty()) return std::nullopt;
  return std::move(resolution.displayText);
}

}  // namespace

kf::Text findDisplayText(const document::ItemNode& node, const FindDisplayReading& reading) {
  if (node.displayContent()) return *node.displayContent();
  return replacedText(node, reading).value_or(node.contentRawText());
}

document::ItemPtr timerDisplayNode(document::ItemPtr node, const FindDisplayReading& reading) {
  if (node->displayContent()) return node;
  std::optional<kf::Text> replaced = replacedText(*node, reading);
  if (!replaced || *replaced == node->contentRawText()) return node;
  // The replacement goes into a clone because the caller's node is shared; set there, it would
  // make later calls return early with these words even after the directives changed.
  document::ItemPtr copy = node->clone();
  copy->setDisplayContent(std::move(replaced));
  // Comes after setDisplayContent so the refresh sees the replaced words.
  document::DocumentBuilder::refreshTimerCaches(*copy);
  return copy;
}

}  // namespace kestrow::rendered
