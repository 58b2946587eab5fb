#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/markup/SharedWordList.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionCore {

// One item an item-scoped directive may target. Its text is the content of the entry it stands
// for, entries[entryIndex]: a note's candidates keep no copy of it.
struct Candidate {
  int64_t entryIndex = 0;  // position in the run's entries
  // The entry's cached words, else the folded words of the display text of its content.
  markup::SharedWordList words;
  // The folded words of the entry's display content; absent when it has none. In the room of
  // the list alone, as a long note keeps a candidate per item.
  markup::OptionalSharedWordList displayWords;

  bool operator==(const Candidate&) const = default;
};

// One named block a block-scoped directive may target.
struct BlockCandidate {
  kf::Text name;                      // the block's first entry's block name
  std::vector<int64_t> entryIndices;  // in entry order; the first is the block's first line
  markup::SharedWordList words;       // folded words of the display text of `name`

  bool operator==(const BlockCandidate&) const = default;
};

// Each list in entry order (candidates appended during a run follow the sorted prefix).
using CandidatesByType = std::unordered_map<markup::ItemType, std::vector<Candidate>>;
using BlockCandidatesByType = std::unordered_map<markup::ItemType, std::vector<BlockCandidate>>;
// Per type, how many leading candidates are in ascending line order and covered by the indexes;
// a missing type counts as 0.
using IndexedCounts = std::unordered_map<markup::ItemType, int64_t>;

// Whether an entry becomes an item candidate: not a directive, comment or plain paragraph,
// not an empty heading, rule or metadata line, not an inner line of a composite block.
template <ResolutionIdentity ID>
bool isItemCandidate(const ResolutionEntry<ID>& entry) {
  using markup::ItemType;
  switch (entry.type) {
    case ItemType::completion:
    case ItemType::removal:
    case ItemType::move:
    case ItemType::writeTo:
    case ItemType::comment:
    case ItemType::plainText:
      return false;
    case ItemType::heading:
    case ItemType::horizontalRule:
    case ItemType::metadata:
      if (entry.content.empty()) return false;
      break;
    default:
      break;
  }
  return !entry.compositeBlockInner;
}

}  // namespace kestrow::resolution::ResolutionCore
