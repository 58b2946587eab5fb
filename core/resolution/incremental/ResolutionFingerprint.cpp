#include "core/resolution/incremental/ResolutionFingerprint.h"

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParsedLine.h"
#include "core/resolution/incremental/ContentHashFold.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "platform/base/Hasher.h"

namespace kestrow::resolution {

namespace {

void combineOptionalText(kf::Hasher& hasher, const std::optional<kf::Text>& text) {
  hasher.combineOptional(text, [](kf::Hasher& h, const kf::Text& value) { h.combineText(value); });
}

}  // namespace

uint64_t resolutionSubhash(const document::ItemNode& item,
                           const ResolutionInputNodeContext& context) {
  kf::Hasher hasher;
  hasher.combineUInt(static_cast<uint64_t>(item.range().start.line));
  hasher.combineText(markup::rawValue(item.type()));
  if (item.type() != markup::ItemType::plainText) hasher.combineText(item.content().rawText);
  hasher.combineOptional(item.completionTarget(), [](kf::Hasher& h, markup::ItemType target) {
    h.combineText(markup::rawValue(target));
  });
  hasher.combineText(markup::rawValue(item.directiveScope()));
  combineOptionalText(hasher, destinationText(item));
  combineOptionalText(hasher, context.blockName);
  combineOptionalText(hasher, context.blockGroupId);
  hasher.combineBool(context.compositeBlockInner);
  combineOptionalText(hasher, item.scopeLocationText());
  return hasher.finish();
}

ResolutionFingerprint resolutionSubhashes(const document::DocumentNode& document) {
  ResolutionFingerprint fingerprint;
  const auto add = [&](const document::ItemNode& item, const ResolutionInputNodeContext& context) {
    fingerprint.subhashes.push_back(resolutionSubhash(item, context));
    fingerprint.contexts.push_back(context);
  };
  for (const document::Node& node : document.children()) {
    if (const auto* item = node.item()) {
      add(*item, {});
      continue;
    }
    const auto* block = node.block();
    const auto context = ResolutionInputNodeContext::of(block);
    for (const auto& inner : block->innerItems()) add(*inner, context);
  }
  return fingerprint;
}

uint64_t resolutionFold(std::span<const uint64_t> subhashes, bool inlineFormattingDisabled,
                        bool completionDeletesTask) {
  kf::Hasher settings;
  settings.combineBool(inlineFormattingDisabled);
  settings.combineBool(completionDeletesTask);
  // Folding the settings word onto the subhashes' fold is folding the extended list.
  const uint64_t settingsWord = settings.finish();
  return ContentHashFold::fold(std::span(&settingsWord, 1),
                               ContentHashFold::fold(subhashes, ContentHashFold::resolutionSeed));
}

}  // namespace kestrow::resolution
