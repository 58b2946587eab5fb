#include "core/resolution/incremental/ResolutionFingerprint.h"

#include <algorithm>
#include <type_traits>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/document/NodePrefetch.h"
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

namespace {

// The words the line and the block group add to a subhash. They are added to the hash of the
// other fields rather than fed to it, so that an item that only moved (its line, and inside a
// block that moved its group, which names the opening line) is hashed again by taking the old
// words off and putting the new ones on. The line word is linear in the line: a move of `delta`
// lines adds `lineWord(delta)` whatever the line, so a moved row is re-worded without reading
// its item.
constexpr uint64_t lineWord(int64_t line) {
  // An odd multiplier (2^64 / golden ratio): distinct lines of a note get distinct words.
  return static_cast<uint64_t>(line) * 0x9e3779b97f4a7c15ULL;
}

// A group the block parser named is worded by its type text and, linearly, its opening line
// (under another multiplier than the item's line): a block that moved changes its rows' group
// words by one constant per line, and the type text need not be hashed again.
constexpr uint64_t openLineWord(int64_t line) {
  return static_cast<uint64_t>(line) * 0xbf58476d1ce4e5b9ULL;
}

uint64_t groupWord(const std::optional<kf::Text>& groupId) {
  kf::Hasher hasher;
  if (groupId) {
    if (const std::optional<BlockGroupParts> parts = blockGroupParts(*groupId)) {
      hasher.combineText(parts->rest);
      return hasher.finish() + openLineWord(parts->openLine);
    }
  }
  combineOptionalText(hasher, groupId);
  return hasher.finish();
}

// What moving a row from group `from` to group `to` adds to its word.
uint64_t groupShiftWord(const std::optional<kf::Text>& from, const std::optional<kf::Text>& to) {
  if (from && to) {
    const std::optional<BlockGroupParts> before = blockGroupParts(*from);
    const std::optional<BlockGroupParts> after = blockGroupParts(*to);
    if (before && after && before->rest == after->rest)
      return openLineWord(after->openLine) - openLineWord(before->openLine);
  }
  return groupWord(to) - groupWord(from);
}

// Everything but the line and the block group.
uint64_t placeFreeSubhash(const document::ItemNode& item,
                          const ResolutionInputNodeContext& context) {
  kf::Hasher hasher;
  hasher.combineText(markup::rawValue(item.type()));
  if (item.type() != markup::ItemType::plainText) hasher.combineText(item.content().rawText);
  hasher.combineOptional(item.completionTarget(), [](kf::Hasher& h, markup::ItemType target) {
    h.combineText(markup::rawValue(target));
  });
  hasher.combineText(markup::rawValue(item.directiveScope()));
  combineOptionalText(hasher, destinationText(item));
  combineOptionalText(hasher, context.blockName);
  hasher.combineBool(context.compositeBlockInner);
  combineOptionalText(hasher, item.scopeLocationText());
  return hasher.finish();
}

}  // namespace

std::optional<BlockGroupParts> blockGroupParts(kf::TextView groupId) {
  constexpr kf::TextView prefix = u"block-";
  if (!groupId.starts_with(prefix)) return std::nullopt;
  const kf::TextView tail = groupId.substr(prefix.size());
  std::size_t digits = 0;
  while (digits < tail.size() && tail[digits] >= u'0' && tail[digits] <= u'9') ++digits;
  // No leading zero, so that each line has one spelling; eighteen digits cannot overflow.
  if (digits == 0 || digits > 18 || (digits > 1 && tail[0] == u'0') || digits == tail.size() ||
      tail[digits] != u'-')
    return std::nullopt;
  int64_t line = 0;
  for (std::size_t i = 0; i < digits; ++i) line = line * 10 + (tail[i] - u'0');
  return BlockGroupParts{.openLine = line, .rest = tail.substr(digits + 1)};
}

uint64_t resolutionSubhash(const document::ItemNode& item,
                           const ResolutionInputNodeContext& context) {
  return placeFreeSubhash(item, context) + lineWord(item.range().start.line) +
         groupWord(context.blockGroupId);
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

namespace {

// How far ahead the walk of `movedFingerprint` fetches nodes and rows.
constexpr std::size_t nodesAhead = 8;
constexpr std::size_t itemsAhead = 4;
constexpr std::size_t contextsAhead = 16;

}  // namespace

std::optional<ResolutionFingerprint> movedFingerprint(ResolutionFingerprint prior,
                                                      const document::DocumentNode& document,
                                                      const FingerprintSplice& splice) {
  const std::size_t oldSize = prior.subhashes.size();
  const auto& children = document.children();
  if (prior.contexts.size() != oldSize || splice.first > splice.last || splice.last > oldSize ||
      splice.startRow > splice.first || splice.startNode > children.size()) {
    return std::nullopt;
  }
  const std::size_t newSize = oldSize - (splice.last - splice.first) + splice.inserted;
  const std::size_t firstMoved = splice.first + splice.inserted;
  // The rows from the first replaced one on are laid out afresh: the new rows' slots opened
  // (or closed) in place, the moved rows' words kept in their new slots. The replaced rows'
  // slots serve the first new rows (which are hashed afresh below), so that the rows below move
  // once, and not at all when as many rows came as went.
  const auto opened = [&](auto& list) {
    using List = std::remove_reference_t<decltype(list)>;
    const std::size_t common = std::min(splice.last - splice.first, splice.inserted);
    const auto at = list.begin() + static_cast<std::ptrdiff_t>(splice.first + common);
    if (splice.inserted > common) {
      list.insert(at, splice.inserted - common, typename List::value_type{});
    } else {
      list.erase(at, list.begin() + static_cast<std::ptrdiff_t>(splice.last));
    }
  };
  opened(prior.subhashes);
  opened(prior.contexts);
  std::size_t row = splice.startRow;
  // The words of a group are the same on every row of its block: the last pair is kept, the new
  // side by its block.
  std::optional<kf::Text> lastOld;
  const document::BlockNode* lastBlock = nullptr;
  bool hasLast = false;
  uint64_t groupShift = 0;
  const uint64_t moveWord = lineWord(splice.delta);
  bool ok = true;
  // The context of the rows of one top-level node (`block` null for an item), compared field by
  // field with a kept row's and made whole only for a row hashed afresh: a long note has many
  // blocks below an edit, and copying each one's texts would cost more than the compares.
  struct NodeContext {
    const document::BlockNode* block = nullptr;
    bool compositeBlockInner = false;
    std::optional<ResolutionInputNodeContext> made;

    const ResolutionInputNodeContext& whole() {
      if (!made) made = ResolutionInputNodeContext::of(block);
      return *made;
    }
    [[nodiscard]] const std::optional<kf::Text>& blockName() const {
      static const std::optional<kf::Text> none;
      return block != nullptr ? block->name() : none;
    }
    [[nodiscard]] bool holdsGroup(const std::optional<kf::Text>& group) const {
      return block != nullptr ? group && *group == block->groupId() : !group;
    }
  };
  // A kept row's group text lies elsewhere on the heap: fetched a few rows ahead, for writing.
  const auto fetchAhead = [&](std::size_t at) {
    if (at + contextsAhead < newSize) {
      const auto& group = prior.contexts[at + contextsAhead].blockGroupId;
      if (group) __builtin_prefetch(group->data(), 1);
    }
  };
  // Gives the new group to a kept row; what that adds to its word is `groupShift`.
  const auto regroup = [](ResolutionInputNodeContext& kept, const document::BlockNode* block) {
    if (block == nullptr) {
      kept.blockGroupId.reset();
    } else if (kept.blockGroupId) {
      kept.blockGroupId->assign(block->groupId());
    } else {
      kept.blockGroupId = block->groupId();
    }
  };
  // How a row was placed: not at all (above the splice, or past the end), hashed afresh, or kept
  // with its word moved and, when `regrouped`, its group renamed.
  enum class Placed { skipped, hashed, moved, regrouped };
  const auto place = [&](const document::ItemNode& item, NodeContext& context) {
    const std::size_t at = row++;
    if (at < splice.first || !ok) return Placed::skipped;
    if (at >= newSize) {
      ok = false;
      return Placed::skipped;
    }
    fetchAhead(at);
    ResolutionInputNodeContext& kept = prior.contexts[at];
    if (at < firstMoved || kept.blockName != context.blockName() ||
        kept.compositeBlockInner != context.compositeBlockInner) {
      prior.subhashes[at] = resolutionSubhash(item, context.whole());
      kept = context.whole();
      return Placed::hashed;
    }
    uint64_t& word = prior.subhashes[at];
    word += moveWord;
    if (context.holdsGroup(kept.blockGroupId)) return Placed::moved;
    if (!hasLast || lastBlock != context.block || kept.blockGroupId != lastOld) {
      hasLast = true;
      lastOld = kept.blockGroupId;
      lastBlock = context.block;
      groupShift = groupShiftWord(kept.blockGroupId, context.whole().blockGroupId);
    }
    word += groupShift;
    regroup(kept, context.block);
    return Placed::regrouped;
  };
  // The rows of one block were made with one context, so once a kept row of the block has been
  // checked against it the rows after it move the same way without their texts being compared:
  // each would cost a read of a name and a group far apart on the heap.
  const auto placeInner = [&](const std::vector<std::shared_ptr<document::ItemNode>>& inner,
                              NodeContext& context) {
    std::size_t k = 0;
    Placed placed = Placed::skipped;
    while (k < inner.size() && ok) {
      placed = place(*inner[k++], context);
      if (placed == Placed::moved || placed == Placed::regrouped) break;
    }
    if (placed == Placed::moved || placed == Placed::regrouped) {
      const std::size_t room = newSize > row ? newSize - row : 0;
      const std::size_t end = k + std::min(inner.size() - k, room);
      const uint64_t word = placed == Placed::regrouped ? moveWord + groupShift : moveWord;
      for (; k < end; ++k) {
        const std::size_t at = row++;
        fetchAhead(at);
        prior.subhashes[at] += word;
        if (placed == Placed::regrouped) regroup(prior.contexts[at], context.block);
      }
    }
    // Rows past the new end: the walk fails on the first of them.
    for (; k < inner.size() && ok; ++k) place(*inner[k], context);
  };
  NodeContext topLevel;
  for (std::size_t k = splice.startNode; k < children.size(); ++k) {
    document::prefetchBlocksAhead(children, k, nodesAhead, itemsAhead);
    const document::Node& node = children[k];
    if (const auto* item = node.item()) {
      place(*item, topLevel);
      continue;
    }
    const auto* block = node.block();
    const auto& inner = block->innerItems();
    if (row + inner.size() <= splice.first) {
      row += inner.size();
      continue;
    }
    NodeContext context{.block = block, .compositeBlockInner = isCompositeBlockType(block->type())};
    placeInner(inner, context);
  }
  if (!ok || row != newSize) return std::nullopt;
  return prior;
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
