#include "app/sync/NodeRenderSubhash.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <variant>

#include "core/document/ItemNode.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/ItemType.h"
#include "platform/base/Hasher.h"
#include "platform/base/MainThread.h"
#include "platform/base/Text.h"

namespace kestrow::sync {

namespace {

using markup::ItemType;

// What of an item's inline content can change how it is drawn: nothing for the types whose
// words never change the layout, emptiness and a standalone address for running text, the
// whole content for every other type.
enum class ContentSignature : int64_t { leaf = 0, peel = 1, full = 2 };

ContentSignature signatureOf(ItemType type) {
  switch (type) {
    case ItemType::task:
    case ItemType::completion:
    case ItemType::removal:
    case ItemType::highlight:
    case ItemType::quotation:
      return ContentSignature::leaf;
    case ItemType::bullet:
    case ItemType::numbered:
    case ItemType::plainText:
      return ContentSignature::peel;
    default:
      return ContentSignature::full;
  }
}

bool isBlank(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\r'; }

// The text as one address ("scheme://rest", nothing else on the line), else none. Only text
// holding "://" is looked at.
std::optional<kf::Text> standaloneUrl(kf::TextView text) {
  if (text.find(u"://") == kf::TextView::npos) return std::nullopt;
  const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
  if (first >= last) return std::nullopt;
  const kf::TextView trimmed(&*first, static_cast<std::size_t>(last - first));
  if (std::any_of(trimmed.begin(), trimmed.end(),
                  [](char16_t u) { return u == u' ' || u == u'\t'; }))
    return std::nullopt;
  const std::size_t separator = trimmed.find(u"://");
  if (separator == 0 || separator + 3 >= trimmed.size()) return std::nullopt;
  const auto scheme = trimmed.substr(0, separator);
  const bool schemeOk = std::all_of(scheme.begin(), scheme.end(), [](char16_t u) {
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'+' || u == u'-' || u == u'.';
  });
  if (!schemeOk) return std::nullopt;
  return kf::Text(trimmed);
}

void combineOptionalText(kf::Hasher& hasher, const std::optional<kf::Text>& value) {
  hasher.combineOptional(value, [](kf::Hasher& h, const kf::Text& text) { h.combineText(text); });
}

void feedSnapshot(kf::Hasher& hasher, const document::ItemNode& item) {
  hasher.combineText(markup::rawValue(item.type()));
  hasher.combineBool(item.isRemoved());
  hasher.combineBool(item.isIgnored());
  hasher.combineBool(item.isCompleted());
  hasher.combineInt(item.range().start.line);
  combineOptionalText(hasher, item.cachedSectionHeading());
  hasher.combineOptional(item.cachedSectionHeadingLine(),
                         [](kf::Hasher& h, int64_t line) { h.combineInt(line); });
  hasher.combineOptional(item.parentBlockId(),
                         [](kf::Hasher& h, document::NodeID id) { h.combineUInt(id.raw); });
  combineOptionalText(hasher, item.parentBlockGroupId());
  combineOptionalText(hasher, item.parentBlockName());
  combineOptionalText(hasher, item.parentBlockLanguageHint());
  combineOptionalText(hasher, item.ownLanguageHint());
  hasher.combineInt(item.indentLevel());
  combineOptionalText(hasher, item.calloutId());
  combineOptionalText(hasher, item.displayContent());

  const ContentSignature signature = signatureOf(item.type());
  hasher.combineInt(static_cast<int64_t>(signature));
  const formatting::InlineContent& content = item.content();
  if (signature == ContentSignature::peel) {
    hasher.combineBool(content.rawText.empty());
    combineOptionalText(hasher, standaloneUrl(content.rawText));
  } else if (signature == ContentSignature::full) {
    formatting::hashInto(hasher, content);
  }
}

}  // namespace

bool containsNoteLinkSegment(const document::ItemNode& item) {
  kf::assertMain();
  const auto& segments = item.content().segments;
  return std::any_of(segments.begin(), segments.end(), [](const formatting::InlineSegment& s) {
    return std::holds_alternative<formatting::NoteLinkSpan>(s.value);
  });
}

uint64_t nodeRenderSubhash(const document::ItemNode& item) {
  kf::Hasher hasher;
  feedSnapshot(hasher, item);
  if (containsNoteLinkSegment(item) || !item.contentSentinels().empty()) {
    formatting::hashInto(hasher, item.content());
  }
  return hasher.finish();
}

uint64_t nodeContentSubhash(const document::ItemNode& item) {
  kf::Hasher hasher;
  item.hashContent(hasher);
  return hasher.finish();
}

uint64_t foldSubhashes(std::span<const uint64_t> subhashes, uint64_t basis) {
  uint64_t state = basis;
  for (const uint64_t subhash : subhashes) state = (state ^ subhash) * 0x100000001b3ULL;
  return state;
}

int64_t foldRenderSubhashes(std::span<const uint64_t> subhashes) {
  return std::bit_cast<int64_t>(foldSubhashes(subhashes, renderFoldBasis));
}

int64_t foldContentSubhashes(std::span<const uint64_t> subhashes) {
  return std::bit_cast<int64_t>(foldSubhashes(subhashes, nodesHashBasis));
}

}  // namespace kestrow::sync
