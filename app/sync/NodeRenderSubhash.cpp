#include "app/sync/NodeRenderSubhash.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <variant>

#include "core/document/ItemNode.h"
#include "core/formatting/InlineSegment.h"
#include "core/formatting/TypographicTransforms.h"
#include "core/markup/ItemType.h"
#include "core/resolution/incremental/ResolutionFingerprint.h"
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

void combineOptionalText(kf::Hasher& hasher, const std::optional<kf::Text>& value) {
  hasher.combineOptional(value, [](kf::Hasher& h, const kf::Text& text) { h.combineText(text); });
}

// The block an item sits in, its indentation and its callout.
void feedBlockFields(kf::Hasher& hasher, const document::ItemNode& item) {
  hasher.combineOptional(item.parentBlockId(),
                         [](kf::Hasher& h, document::NodeID id) { h.combineUInt(id.raw); });
  combineOptionalText(hasher, item.parentBlockName());
  combineOptionalText(hasher, item.parentBlockLanguageHint());
  combineOptionalText(hasher, item.ownLanguageHint());
  hasher.combineInt(item.indentLevel());
  combineOptionalText(hasher, item.calloutId());
}

void feedSnapshot(kf::Hasher& hasher, const document::ItemNode& item) {
  hasher.combineText(markup::rawValue(item.type()));
  hasher.combineBool(item.isRemoved());
  hasher.combineBool(item.isIgnored());
  hasher.combineBool(item.isCompleted());
  combineOptionalText(hasher, item.cachedSectionHeading());
  feedBlockFields(hasher, item);
  combineOptionalText(hasher, item.displayContent());

  const ContentSignature signature = signatureOf(item.type());
  hasher.combineInt(static_cast<int64_t>(signature));
  const formatting::InlineContent& content = item.content();
  if (signature == ContentSignature::peel) {
    hasher.combineBool(content.rawText.empty());
    combineOptionalText(hasher, formatting::soleURL(content.rawText));
  } else if (signature == ContentSignature::full) {
    formatting::hashInto(hasher, content);
  }
}

// The word of a group's opening line less the row's line.
uint64_t openOffsetWord(int64_t offset) {
  return spreadWord(static_cast<uint64_t>(offset) ^ 0xd6e8feb86659fd93ULL);
}

}  // namespace

RowLines rowLinesOf(const document::ItemNode& item) {
  return RowLines{.line = item.range().start.line, .headingLine = item.cachedSectionHeadingLine()};
}

uint64_t groupWord(const std::optional<kf::Text>& groupId, int64_t line) {
  kf::Hasher hasher;
  if (groupId) {
    if (const std::optional<resolution::BlockGroupParts> parts =
            resolution::blockGroupParts(*groupId)) {
      hasher.combineText(parts->rest);
      return hasher.finish() + openOffsetWord(parts->openLine - line);
    }
  }
  combineOptionalText(hasher, groupId);
  return hasher.finish();
}

uint64_t groupPlaceWord(const document::ItemNode& item) {
  return groupWord(item.parentBlockGroupId(), item.range().start.line);
}

uint64_t nodePlaceWord(const document::ItemNode& item, const document::ItemNode* previous) {
  const RowLines own = rowLinesOf(item);
  if (previous == nullptr) return linesWord(own, nullptr) + groupPlaceWord(item);
  const RowLines before = rowLinesOf(*previous);
  return linesWord(own, &before) + groupPlaceWord(item);
}

bool sameButPlace(const document::ItemNode& a, const document::ItemNode& b) {
  // The fields `feedSnapshot`, `feedBlockFields` and the content hash read, cheapest first.
  return a.type() == b.type() && &a.content() == &b.content() &&
         a.directiveScope() == b.directiveScope() && a.isCompleted() == b.isCompleted() &&
         a.isRemoved() == b.isRemoved() && a.isIgnored() == b.isIgnored() &&
         a.indentLevel() == b.indentLevel() && a.parentBlockId() == b.parentBlockId() &&
         (a.sharedCachedSectionHeading() == b.sharedCachedSectionHeading() ||
          a.cachedSectionHeading() == b.cachedSectionHeading()) &&
         a.parentBlockName() == b.parentBlockName() &&
         a.parentBlockLanguageHint() == b.parentBlockLanguageHint() &&
         a.ownLanguageHint() == b.ownLanguageHint() && a.calloutId() == b.calloutId() &&
         a.displayContent() == b.displayContent();
}

bool containsNoteLinkSegment(const document::ItemNode& item) {
  kf::assertMain();
  const auto& segments = item.content().segments;
  return std::any_of(segments.begin(), segments.end(), [](const formatting::InlineSegment& s) {
    return s.holds<formatting::NoteLinkSpan>();
  });
}

uint64_t nodeRenderSubhash(const document::ItemNode& item, const document::ItemNode* previous) {
  kf::Hasher hasher;
  feedSnapshot(hasher, item);
  if (containsNoteLinkSegment(item) || !item.contentSentinels().empty()) {
    formatting::hashInto(hasher, item.content());
  }
  return hasher.finish() + nodePlaceWord(item, previous);
}

uint64_t nodeRenderSubhash(const document::ItemNode& item) {
  return nodeRenderSubhash(item, nullptr);
}

uint64_t nodeContentSubhash(const document::ItemNode& item, const document::ItemNode* previous) {
  // The fields of `ItemNode::hashContent` but the place ones.
  kf::Hasher hasher;
  hasher.combineText(markup::rawValue(item.type()));
  hasher.combineText(item.content().rawText);
  hasher.combineText(markup::rawValue(item.directiveScope()));
  hasher.combineBool(item.isCompleted());
  hasher.combineBool(item.isRemoved());
  combineOptionalText(hasher, item.cachedSectionHeading());
  hasher.combineBool(item.isIgnored());
  feedBlockFields(hasher, item);
  return hasher.finish() + nodePlaceWord(item, previous);
}

namespace {

template <class Hash>
std::vector<uint64_t> subhashesOf(std::span<const std::shared_ptr<document::ItemNode>> rows,
                                  Hash hash) {
  std::vector<uint64_t> hashes;
  hashes.reserve(rows.size());
  const document::ItemNode* previous = nullptr;
  for (const std::shared_ptr<document::ItemNode>& row : rows) {
    hashes.push_back(hash(*row, previous));
    previous = row.get();
  }
  return hashes;
}

}  // namespace

std::vector<uint64_t> contentSubhashesOf(
    std::span<const std::shared_ptr<document::ItemNode>> rows) {
  return subhashesOf(rows, [](const document::ItemNode& item, const document::ItemNode* previous) {
    return nodeContentSubhash(item, previous);
  });
}

std::vector<uint64_t> renderSubhashesOf(std::span<const std::shared_ptr<document::ItemNode>> rows) {
  return subhashesOf(rows, [](const document::ItemNode& item, const document::ItemNode* previous) {
    return nodeRenderSubhash(item, previous);
  });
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

NoteFolds foldNoteSubhashes(std::span<const uint64_t> content, std::span<const uint64_t> render) {
  uint64_t contentState = nodesHashBasis;
  uint64_t renderState = renderFoldBasis;
  const std::size_t common = std::min(content.size(), render.size());
  for (std::size_t i = 0; i < common; ++i) {
    contentState = (contentState ^ content[i]) * 0x100000001b3ULL;
    renderState = (renderState ^ render[i]) * 0x100000001b3ULL;
  }
  return {.content = std::bit_cast<int64_t>(foldSubhashes(content.subspan(common), contentState)),
          .render = std::bit_cast<int64_t>(foldSubhashes(render.subspan(common), renderState))};
}

}  // namespace kestrow::sync
