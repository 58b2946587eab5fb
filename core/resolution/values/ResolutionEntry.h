#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/markup/OptionalItemType.h"
#include "core/markup/ParsedLine.h"
#include "core/markup/SharedWordList.h"
#include "core/resolution/values/EntryRareFields.h"
#include "core/resolution/values/ResolutionIdentity.h"
#include "platform/base/BoxedOptional.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kestrow::resolution {

// One item of a note as resolution sees it. A long note makes one per line, so an entry takes
// six words: its texts are shared (`kf::SharedText`, `BoxedOptional`: a pointer each), the
// fields few lines set and the display share one word (`EntryRareBox`), read through the
// accessors named for them, and the line shares a word with the small fields. The line is
// 32-bit as the tree's lines are; `entryLine` narrows one.
// The drivers hand entries over in ascending `line` order, each line at most once; candidates
// refer to entries by their position in that array.
//
// A line-count edit moves every entry below it: where no entry comes or goes, its `line` and
// `blockGroupId` are all the move writes of one.
template <ResolutionIdentity ID>
struct ResolutionEntry {
  ID id{};
  int32_t line = 0;
  // The small fields sit beside the line, so that together they fill one word.
  markup::ItemType type = markup::ItemType::plainText;
  // A directive's inner type prefix. What absence means is each handler's business.
  markup::OptionalItemType completionTarget;
  markup::DirectiveScope directiveScope = markup::DirectiveScope::item;
  // An inner line of a block handled as one composite item: never an item candidate.
  bool compositeBlockInner = false;
  // Shared by every line of one block.
  kf::BoxedOptional<kf::Text> blockGroupId;
  // The text after the prefix; for a directive its target words without the location clause.
  kf::SharedText content;
  // Words the document already holds; absence (not emptiness) asks the run to compute them.
  // Shared with the pools, the task index and the result that are built from them.
  markup::OptionalSharedWordList cachedWords;
  // The rare fields and the text as shown when the note's replacing find directives change it
  // (`displayContent`), in one word.
  EntryRareBox rare;

  bool operator==(const ResolutionEntry&) const = default;

  [[nodiscard]] const kf::BoxedOptional<kf::Text>& blockName() const { return rare->blockName; }
  // The text as shown when the note's replacing find directives change it.
  [[nodiscard]] const kf::BoxedOptional<kf::Text>& displayContent() const { return rare.display(); }
  // A move or write-to directive's destination heading text.
  [[nodiscard]] const kf::BoxedOptional<kf::Text>& destination() const { return rare->destination; }
  [[nodiscard]] const kf::BoxedOptional<std::vector<kf::Text>>& cachedDirectiveWords() const {
    return rare->cachedDirectiveWords;
  }
  // A completion or removal directive's raw location clause (after " @ "), unparsed.
  [[nodiscard]] const kf::BoxedOptional<kf::Text>& scopeLocation() const {
    return rare->scopeLocation;
  }

  void setBlockName(kf::BoxedOptional<kf::Text> value) {
    rare.set(&EntryRareFields::blockName, std::move(value));
  }
  void setDisplayContent(kf::BoxedOptional<kf::Text> value) { rare.setDisplay(std::move(value)); }
  void setDestination(kf::BoxedOptional<kf::Text> value) {
    rare.set(&EntryRareFields::destination, std::move(value));
  }
  void setCachedDirectiveWords(kf::BoxedOptional<std::vector<kf::Text>> value) {
    rare.set(&EntryRareFields::cachedDirectiveWords, std::move(value));
  }
  void setScopeLocation(kf::BoxedOptional<kf::Text> value) {
    rare.set(&EntryRareFields::scopeLocation, std::move(value));
  }
};

static_assert(sizeof(ResolutionEntry<int64_t>) == 48, "an entry takes six words");

// `line` as an entry holds it. The lines of a note the tree holds always fit.
constexpr int32_t entryLine(int64_t line) {
  assert(line >= std::numeric_limits<int32_t>::min() &&
         line <= std::numeric_limits<int32_t>::max() && "a note's line");
  return static_cast<int32_t>(line);
}

// Sorts `entries` by line, keeping the order of entries on one line. The positions are sorted
// and the entries moved once into their places, where `std::stable_sort` would move each
// through a buffer of its own.
template <ResolutionIdentity ID>
void stableSortByLine(std::vector<ResolutionEntry<ID>>& entries) {
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return entries[a].line < entries[b].line; });
  std::vector<ResolutionEntry<ID>> sorted;
  sorted.reserve(entries.size());
  for (const std::size_t at : order) sorted.push_back(std::move(entries[at]));
  entries = std::move(sorted);
}

// The four types a resolution run resolves: completion, removal, move and write-to.
constexpr bool isActionDirective(markup::ItemType type) {
  using markup::ItemType;
  return type == ItemType::completion || type == ItemType::removal || type == ItemType::move ||
         type == ItemType::writeTo;
}

}  // namespace kestrow::resolution
