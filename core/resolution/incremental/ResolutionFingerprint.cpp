#include "core/resolution/incremental/ResolutionFingerprint.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <type_traits>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/document/NodePrefetch.h"
#include "core/document/WindowedEditRecord.h"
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

namespace {

// The group id the block parser gives a block opening on `line` whose type text is `rest`.
kf::Text spelledGroup(int64_t line, kf::TextView rest) {
  const std::string digits = std::to_string(line);
  kf::Text group = u"block-";
  group.reserve(group.size() + digits.size() + 1 + rest.size());
  for (const char digit : digits) group.push_back(static_cast<char16_t>(digit));
  group.push_back(u'-');
  group.append(rest);
  return group;
}

// The item type whose raw value is `text`, as the block parser ends the groups it spells: the
// block's own `likely` type, asked first, or any other.
markup::OptionalItemType typeSpelled(kf::TextView text, markup::ItemType likely) {
  if (markup::rawValue(likely) == text) return likely;
  return markup::itemTypeFromRawValue(text);
}

// How far ahead the walk of `movedFingerprint` fetches nodes and their items.
constexpr std::size_t nodesAhead = 8;
constexpr std::size_t itemsAhead = 4;

}  // namespace

// Builds and moves the rows of a fingerprint; the one place that writes a `ResolutionContexts`.
class ContextRows {
 public:
  using Entry = ResolutionContexts::Entry;

  // The entry of the context of an inner item of a block of type `blockType`.
  static Entry entryOf(const ResolutionInputNodeContext& context, markup::ItemType blockType) {
    Entry entry{.blockName = context.blockName, .compositeBlockInner = context.compositeBlockInner};
    if (context.blockGroupId) {
      if (const std::optional<BlockGroupParts> parts = blockGroupParts(*context.blockGroupId)) {
        entry.parsed = true;
        entry.openLine = parts->openLine;
        entry.restType = typeSpelled(parts->rest, blockType);
        if (!entry.restType) entry.groupText = kf::Text(parts->rest);
        return entry;
      }
    }
    entry.groupText = context.blockGroupId;
    return entry;
  }

  static ResolutionFingerprint fresh(const document::DocumentNode& document) {
    ResolutionFingerprint fingerprint;
    ContextRows rows(fingerprint.contexts);
    // The lists are kept with the note: made at their size and an eighth more, for the rows
    // and blocks later edits insert, rather than grown by doubling (up to twice their size).
    std::size_t itemCount = 0;
    std::size_t blockCount = 0;
    for (const document::Node& node : document.children()) {
      if (node.item() != nullptr) {
        ++itemCount;
        continue;
      }
      const std::size_t innerCount = node.block()->innerItems().size();
      itemCount += innerCount;
      blockCount += innerCount != 0 ? 1 : 0;
    }
    fingerprint.subhashes.reserve(itemCount + itemCount / 8);
    rows.contexts_.rows_.reserve(itemCount + itemCount / 8);
    rows.contexts_.entries_.reserve(1 + blockCount + blockCount / 8);
    rows.contexts_.refs_.reserve(1 + blockCount + blockCount / 8);
    for (const document::Node& node : document.children()) {
      if (const auto* item = node.item()) {
        fingerprint.subhashes.push_back(resolutionSubhash(*item, {}));
        rows.contexts_.rows_.push_back(0);
        continue;
      }
      const auto* block = node.block();
      if (block->innerItems().empty()) continue;
      const auto context = ResolutionInputNodeContext::of(block);
      const uint32_t entry = rows.add(entryOf(context, block->type()));
      for (const auto& inner : block->innerItems()) {
        fingerprint.subhashes.push_back(resolutionSubhash(*inner, context));
        rows.contexts_.rows_.push_back(entry);
        ++rows.contexts_.refs_[entry];
      }
      if (!rows.contexts_.entries_[entry].parsed)
        rows.contexts_.unparsedRows_ += block->innerItems().size();
    }
    rows.contexts_.entriesAfterCompaction_ = rows.contexts_.entries_.size();
    rows.contexts_.treeRevision_ = document.revision();
    return fingerprint;
  }

  static std::optional<ResolutionFingerprint> moved(ResolutionFingerprint prior,
                                                    const document::DocumentNode& document,
                                                    const FingerprintSplice& splice) {
    ContextRows rows(prior.contexts);
    if (!rows.move(prior.subhashes, document, splice)) return std::nullopt;
    return prior;
  }

 private:
  explicit ContextRows(ResolutionContexts& contexts) : contexts_(contexts) {}

  // A new entry named by no row yet.
  uint32_t add(Entry entry) {
    contexts_.entries_.push_back(std::move(entry));
    contexts_.refs_.push_back(0);
    return static_cast<uint32_t>(contexts_.entries_.size() - 1);
  }

  void retag(std::size_t row, uint32_t entry) {
    uint32_t& named = contexts_.rows_[row];
    if (named != 0) {
      --contexts_.refs_[named];
      if (!contexts_.entries_[named].parsed) --contexts_.unparsedRows_;
    }
    named = entry;
    if (entry != 0) {
      ++contexts_.refs_[entry];
      if (!contexts_.entries_[entry].parsed) ++contexts_.unparsedRows_;
    }
  }

  // The rows of the splice's first new row on laid out afresh (see `movedFingerprint`), then
  // the document walked from the splice's start node, each row placed. False when the rows do
  // not line up with the document.
  bool move(std::vector<uint64_t>& subhashes, const document::DocumentNode& document,
            const FingerprintSplice& splice) {
    std::vector<uint32_t>& rows = contexts_.rows_;
    first_ = splice.first;
    firstMoved_ = splice.first + splice.inserted;
    newSize_ = rows.size() - (splice.last - splice.first) + splice.inserted;
    delta_ = splice.delta;
    moveWord_ = lineWord(splice.delta);
    subhashes_ = &subhashes;
    // The replaced rows name nothing any more; their slots serve the first new rows, so that
    // the rows below move once, and not at all when as many rows came as went.
    for (std::size_t row = splice.first; row < splice.last; ++row) retag(row, 0);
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
    opened(subhashes);
    opened(rows);
    const auto& children = document.children();
    const std::size_t trusted = trustedNode(document, splice.delta);
    std::size_t row = splice.startRow;
    for (std::size_t k = splice.startNode; k < children.size(); ++k) {
      if (k == trusted && moveTail(children, k, row)) {
        row = newSize_;
        break;
      }
      document::prefetchBlocksAhead(children, k, nodesAhead, itemsAhead);
      const document::Node& node = children[k];
      if (const auto* item = node.item()) {
        const std::size_t at = row++;
        if (at < first_) continue;
        if (at >= newSize_) return false;
        if (at >= firstMoved_ && rows[at] == 0) {
          subhashes[at] += moveWord_;
        } else {
          retag(at, 0);
          subhashes[at] = resolutionSubhash(*item, {});
        }
        continue;
      }
      const auto* block = node.block();
      const std::size_t count = block->innerItems().size();
      if (row + count > first_) {
        if (row + count > newSize_) return false;
        placeBlock(*block, row);
      }
      row += count;
    }
    if (row != newSize_) return false;
    if (contexts_.entries_.size() > 2 * contexts_.entriesAfterCompaction_ + 64) compact();
    assert(contexts_.unparsedRows_ == static_cast<std::size_t>(std::count_if(
                                          rows.begin(), rows.end(),
                                          [&](uint32_t named) {
                                            return named != 0 && !contexts_.entries_[named].parsed;
                                          })) &&
           "the rows naming a group spelled otherwise are counted");
    contexts_.treeRevision_ = document.revision();
    return true;
  }

  // The first top-level node from which on the tree vouches that its nodes are those the rows
  // were made of, each moved `delta` lines with its group: the tree's record of its last
  // windowed edit, made from the revision the rows were taken at, names it. The children's count
  // where it vouches for none.
  std::size_t trustedNode(const document::DocumentNode& document, int64_t delta) const {
    const document::WindowedEditRecord* record = document.lastWindowedEdit();
    if (record == nullptr || !contexts_.treeRevision_ ||
        record->revisionBefore != *contexts_.treeRevision_ || record->lineShift != delta) {
      return document.children().size();
    }
    return record->firstChildBelow;
  }

  // Whether the row `row` names the context `node` gives it once moved: top level for an item,
  // for a block the block's context with its group's opening line moved by the splice.
  bool movedAsVouched(const document::Node& node, std::size_t row) const {
    const uint32_t named = contexts_.rows_[row];
    const document::BlockNode* block = node.block();
    if (block == nullptr) return named == 0;
    const Entry& entry = contexts_.entries_[named];
    int64_t newOpenLine = 0;
    switch (standing(entry, named, *block, newOpenLine)) {
      case Standing::same:
        return delta_ == 0;
      case Standing::regrouped:
        return newOpenLine == entry.openLine + delta_;
      case Standing::changed:
        return false;
    }
    return false;
  }

  // The rows from `row` on, those of the vouched-for nodes from `node` on, moved without
  // reading the nodes: each row's word moved, and each block entry's opening line (the parser's
  // spelling of a group names it). The first and the last node are checked against their rows,
  // which catches rows that do not line up; false, with nothing changed, when a check fails or
  // a group is spelled otherwise: the caller then walks the nodes.
  bool moveTail(const std::vector<document::Node>& children, std::size_t node, std::size_t row) {
    const std::vector<uint32_t>& rows = contexts_.rows_;
    if (row < firstMoved_ || row >= newSize_) return false;
    const auto innerCount = [](const document::Node& at) {
      return at.block() != nullptr ? at.block()->innerItems().size() : std::size_t{1};
    };
    if (innerCount(children[node]) == 0 || innerCount(children.back()) == 0 ||
        !movedAsVouched(children[node], row) || !movedAsVouched(children.back(), newSize_ - 1)) {
      return false;
    }
    // Only rows naming a group the parser did not spell need looking at: mostly there are none.
    if (contexts_.unparsedRows_ != 0) {
      for (std::size_t at = row; at < newSize_; ++at) {
        if (rows[at] != 0 && !contexts_.entries_[rows[at]].parsed) return false;
      }
    }
    // One pass, run by run of rows naming one entry (a top-level run, or a block's rows), each
    // row read and written once.
    const uint32_t* const named = rows.data();
    uint64_t* const words = subhashes_->data();
    const std::size_t end = newSize_;
    for (std::size_t at = row; at < end;) {
      const uint32_t entry = named[at];
      const std::size_t begin = at;
      if (entry == 0 || delta_ == 0) {
        const uint64_t word = moveWord_;
        for (; at < end && named[at] == entry; ++at) words[at] += word;
        continue;
      }
      const int64_t openLine = contexts_.entries_[entry].openLine;
      const uint64_t word = moveWord_ + openLineWord(openLine + delta_) - openLineWord(openLine);
      for (; at < end && named[at] == entry; ++at) words[at] += word;
      regroup(entry, begin, at, openLine + delta_);
    }
    return true;
  }

  // Gives the rows [begin, end), which name `named`, its context with the group opening on
  // `openLine`: in place when no other row names it, else in an entry of their own.
  void regroup(uint32_t named, std::size_t begin, std::size_t end, int64_t openLine) {
    if (contexts_.refs_[named] == end - begin) {
      contexts_.entries_[named].openLine = openLine;
      return;
    }
    // Other rows name the entry too (a block split by an edit): they keep it.
    Entry regrouped = contexts_.entries_[named];
    regrouped.openLine = openLine;
    const uint32_t own = add(std::move(regrouped));
    for (std::size_t k = begin; k < end; ++k) retag(k, own);
  }

  // How a run of moved rows that name one entry stands to the block now holding them.
  enum class Standing { same, regrouped, changed };

  Standing standing(const Entry& entry, uint32_t named, const document::BlockNode& block,
                    int64_t& newOpenLine) const {
    if (named == 0 || entry.blockName != block.name() ||
        entry.compositeBlockInner != isCompositeBlockType(block.type())) {
      return Standing::changed;
    }
    const kf::TextView group = block.groupId();
    if (!entry.parsed) return entry.groupText == group ? Standing::same : Standing::changed;
    const std::optional<BlockGroupParts> parts = blockGroupParts(group);
    if (!parts || parts->rest != entry.rest()) return Standing::changed;
    newOpenLine = parts->openLine;
    return parts->openLine == entry.openLine ? Standing::same : Standing::regrouped;
  }

  // The rows of `block`, which start at `begin`, from the first replaced row on: the new rows
  // hashed, the moved ones checked against the block once per run naming one entry (the rows
  // of a block made together name one), and re-worded without reading their items.
  void placeBlock(const document::BlockNode& block, std::size_t begin) {
    std::vector<uint64_t>& subhashes = *subhashes_;
    const std::vector<uint32_t>& rows = contexts_.rows_;
    const auto& inner = block.innerItems();
    const std::size_t end = begin + inner.size();
    std::optional<ResolutionInputNodeContext> context;
    uint32_t freshEntry = 0;
    const auto hashAfresh = [&](std::size_t at) {
      if (!context) {
        context = ResolutionInputNodeContext::of(&block);
        freshEntry = add(entryOf(*context, block.type()));
      }
      retag(at, freshEntry);
      subhashes[at] = resolutionSubhash(*inner[at - begin], *context);
    };
    std::size_t at = std::max(begin, first_);
    for (; at < std::min(end, firstMoved_); ++at) hashAfresh(at);
    while (at < end) {
      const uint32_t named = rows[at];
      std::size_t runEnd = at + 1;
      while (runEnd < end && rows[runEnd] == named) ++runEnd;
      int64_t newOpenLine = 0;
      const Entry& entry = contexts_.entries_[named];
      switch (standing(entry, named, block, newOpenLine)) {
        case Standing::same:
          for (; at < runEnd; ++at) subhashes[at] += moveWord_;
          break;
        case Standing::regrouped: {
          const uint64_t word =
              moveWord_ + openLineWord(newOpenLine) - openLineWord(entry.openLine);
          regroup(named, at, runEnd, newOpenLine);
          for (; at < runEnd; ++at) subhashes[at] += word;
          break;
        }
        case Standing::changed:
          for (; at < runEnd; ++at) hashAfresh(at);
          break;
      }
    }
  }

  // Drops the entries no row names, keeping the others' order.
  void compact() {
    std::vector<uint32_t> renamed(contexts_.entries_.size(), 0);
    std::vector<Entry> kept;
    std::vector<uint32_t> refs;
    // Made at their size and an eighth more, as `fresh` makes them.
    const auto named =
        static_cast<std::size_t>(std::count_if(contexts_.refs_.begin() + 1, contexts_.refs_.end(),
                                               [](uint32_t count) { return count != 0; }));
    kept.reserve(1 + named + named / 8);
    refs.reserve(1 + named + named / 8);
    kept.push_back(std::move(contexts_.entries_[0]));
    refs.push_back(0);
    for (std::size_t k = 1; k < contexts_.entries_.size(); ++k) {
      if (contexts_.refs_[k] == 0) continue;
      renamed[k] = static_cast<uint32_t>(kept.size());
      kept.push_back(std::move(contexts_.entries_[k]));
      refs.push_back(contexts_.refs_[k]);
    }
    for (uint32_t& named : contexts_.rows_) named = renamed[named];
    contexts_.entries_ = std::move(kept);
    contexts_.refs_ = std::move(refs);
    contexts_.entriesAfterCompaction_ = contexts_.entries_.size();
  }

  ResolutionContexts& contexts_;
  std::vector<uint64_t>* subhashes_ = nullptr;
  std::size_t first_ = 0;
  std::size_t firstMoved_ = 0;
  std::size_t newSize_ = 0;
  int64_t delta_ = 0;
  uint64_t moveWord_ = 0;
};

ResolutionInputNodeContext ResolutionContexts::operator[](std::size_t row) const {
  const Entry& entry = entries_[rows_[row]];
  ResolutionInputNodeContext context{.blockName = entry.blockName,
                                     .compositeBlockInner = entry.compositeBlockInner};
  if (entry.parsed) {
    context.blockGroupId = spelledGroup(entry.openLine, entry.rest());
  } else {
    context.blockGroupId = entry.groupText;
  }
  return context;
}

void ResolutionContexts::standFor(const document::DocumentNode& document) {
  treeRevision_ = document.revision();
}

bool ResolutionContexts::operator==(const ResolutionContexts& other) const {
  if (rows_.size() != other.rows_.size()) return false;
  // The rows of a block name one entry on each side: compared once per run.
  uint32_t lastOwn = 0;
  uint32_t lastOther = 0;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    const uint32_t own = rows_[row];
    const uint32_t theirs = other.rows_[row];
    if (row > 0 && own == lastOwn && theirs == lastOther) continue;
    if ((own == 0) != (theirs == 0) || entries_[own] != other.entries_[theirs]) return false;
    lastOwn = own;
    lastOther = theirs;
  }
  return true;
}

ResolutionFingerprint resolutionSubhashes(const document::DocumentNode& document) {
  return ContextRows::fresh(document);
}

std::optional<ResolutionFingerprint> movedFingerprint(ResolutionFingerprint prior,
                                                      const document::DocumentNode& document,
                                                      const FingerprintSplice& splice) {
  const std::size_t oldSize = prior.subhashes.size();
  if (prior.contexts.size() != oldSize || splice.first > splice.last || splice.last > oldSize ||
      splice.startRow > splice.first || splice.startNode > document.children().size()) {
    return std::nullopt;
  }
  return ContextRows::moved(std::move(prior), document, splice);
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
