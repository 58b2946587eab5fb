#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "core/resolution/values/RunFunctions.h"
#include "platform/base/Text.h"

// Turning a note's entries into the candidates its directives match against.
namespace kestrow::resolution::ResolutionCore {

// One run's memo from a display text to its folded words, so that repeated texts (many equal
// tasks, block names) are cut and folded once per run. A long note's memo holds a text for
// nearly every item: the texts are kept end to end in a few blocks, one byte a character when
// every character of the text fits in one (as in most notes), rather than a string allocation
// each. The table is open-addressed: a slot of eight bytes holds part of the text's hash and
// where its record lies, and the records (the text's place, its whole hash and its words) lie
// in insertion order, so that a probe reads a kept text only when the hashes agree and growing
// the table hashes no text again.
class WordsMemo {
 public:
  // The words remembered for `display`, or null; valid until the next `insert`.
  [[nodiscard]] const markup::SharedWordList* find(kf::TextView display) const;
  // Remembers `words` for `display`, which holds none yet (asserted).
  void insert(kf::TextView display, markup::SharedWordList words);
  [[nodiscard]] std::size_t size() const { return records_.size(); }

 private:
  // A kept text: `length` characters at `data`, one byte each when `narrow`, else UTF-16 units.
  struct StoredText {
    const void* data = nullptr;
    uint32_t length = 0;
    bool narrow = false;
  };
  struct Record {
    StoredText text;
    uint64_t hash = 0;
    markup::SharedWordList words;
  };
  // `record` is one past the record's position, so that a zeroed slot is an empty one.
  struct Slot {
    uint32_t hashTag = 0;
    uint32_t record = 0;
  };

  // A copy of `text` in the blocks, which never move.
  StoredText keep(kf::TextView text);
  // The slot holding `display` (hashed as `hash`), or the empty slot where it would go.
  [[nodiscard]] std::size_t slotOf(kf::TextView display, uint64_t hash) const;
  // Doubles the slots (from none to the first size) and places every record again.
  void grow();

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::size_t blockSize_ = 0;
  std::size_t blockUsed_ = 0;
  std::vector<Record> records_;
  std::vector<Slot> slots_;  // a power of two of them, at most three quarters in use
};

// The folded words of the display text of `text`, through the run's memo.
markup::SharedWordList displayWords(kf::TextView text, const TextTransform& displayText,
                                    WordsMemo& memo);

// The candidate of entries[index]. Its words are the entry's cached words when it has them,
// an empty list included; otherwise they are computed and recorded in the result's
// `wordsToCache`, so the document holds them for the next run.
template <ResolutionIdentity ID>
Candidate makeCandidate(const std::vector<ResolutionEntry<ID>>& entries, int64_t index,
                        const TextTransform& displayText, WordsMemo& memo,
                        ResolutionResult<ID>& result) {
  const ResolutionEntry<ID>& entry = entries[static_cast<std::size_t>(index)];
  Candidate candidate{.entryIndex = index};
  if (entry.cachedWords) {
    candidate.words = *entry.cachedWords;
  } else {
    candidate.words = displayWords(entry.content, displayText, memo);
    result.wordsToCache[entry.id] = candidate.words;
  }
  if (entry.displayContent()) {
    candidate.displayWords = displayWords(*entry.displayContent(), displayText, memo);
  }
  return candidate;
}

// The entry positions of each named block, per type, each block's positions in entry order and
// the blocks in the order their first lines appear. Entries join a block when they carry both a
// block name and a group id (grouped by type and group id); an empty composite inner line joins
// none.
template <ResolutionIdentity ID>
std::unordered_map<markup::ItemType, std::vector<std::vector<int64_t>>> blockGroups(
    const std::vector<ResolutionEntry<ID>>& entries) {
  std::unordered_map<markup::ItemType, std::vector<std::vector<int64_t>>> groups;
  std::unordered_map<markup::ItemType, std::unordered_map<kf::Text, std::size_t>> slots;
  // A block's lines mostly follow one another: the group the previous member of the same type
  // joined is tried before the table, which then sees a block once rather than once a line.
  struct Joined {
    const kf::Text* groupId = nullptr;
    std::vector<std::vector<int64_t>>* typeGroups = nullptr;
    std::size_t slot = 0;
  };
  std::array<Joined, markup::itemTypeCount> lastJoined{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (!entry.blockName() || !entry.blockGroupId) continue;
    if (entry.compositeBlockInner && entry.content.empty()) continue;
    Joined& last = lastJoined[static_cast<std::size_t>(entry.type)];
    if (last.groupId == nullptr || *last.groupId != *entry.blockGroupId) {
      auto& typeGroups = groups[entry.type];
      const auto [slot, added] =
          slots[entry.type].try_emplace(*entry.blockGroupId, typeGroups.size());
      if (added) typeGroups.emplace_back();
      last = {.groupId = &*entry.blockGroupId, .typeGroups = &typeGroups, .slot = slot->second};
    }
    (*last.typeGroups)[last.slot].push_back(static_cast<int64_t>(i));
  }
  return groups;
}

// The block candidate of one group of entry positions: named after its first entry's block name
// (empty when it has none), with the folded words of that name's display text.
template <ResolutionIdentity ID>
BlockCandidate makeBlockCandidate(std::vector<int64_t> group,
                                  const std::vector<ResolutionEntry<ID>>& entries,
                                  const TextTransform& displayText, WordsMemo& memo) {
  BlockCandidate block;
  if (!group.empty()) {
    block.name = entries[static_cast<std::size_t>(group.front())].blockName().value_or(kf::Text());
  }
  block.words = displayWords(block.name, displayText, memo);
  // The list grew a member at a time and is kept between resolves at its size.
  group.shrink_to_fit();
  block.entryIndices = std::move(group);
  return block;
}

// A run's candidate pools: item candidates per type in entry order, named blocks per type, and
// per type the number of candidates the run started with (the prefix the indexes cover).
struct CandidatePools {
  CandidatesByType candidatesByType;
  BlockCandidatesByType blockCandidatesByType;
  IndexedCounts indexedCounts;
};

// Builds the pools from line-ordered entries, recording computed words in `result`.
template <ResolutionIdentity ID>
CandidatePools buildCandidatePools(const std::vector<ResolutionEntry<ID>>& entries,
                                   const TextTransform& displayText, WordsMemo& memo,
                                   ResolutionResult<ID>& result) {
  CandidatePools pools;
  // Counted first, so that each list is allocated once at its size: grown by doubling, the
  // lists of a long note would hold up to half as much again in unused capacity. The types are
  // added in the order their first candidates appear, as filling the lists directly adds them.
  // The table of computed words is sized for every candidate without cached words: grown step
  // by step, a long note's table is rehashed at each doubling, each time far beyond the caches.
  std::array<std::size_t, markup::itemTypeCount> counts{};
  std::vector<markup::ItemType> typesInOrder;
  std::size_t uncached = 0;
  for (const auto& entry : entries) {
    if (!isItemCandidate(entry)) continue;
    if (counts[static_cast<std::size_t>(entry.type)]++ == 0) typesInOrder.push_back(entry.type);
    if (!entry.cachedWords) ++uncached;
  }
  for (const markup::ItemType type : typesInOrder) {
    pools.candidatesByType[type].reserve(counts[static_cast<std::size_t>(type)]);
  }
  if (uncached != 0) result.wordsToCache.reserve(result.wordsToCache.size() + uncached);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!isItemCandidate(entries[i])) continue;
    pools.candidatesByType[entries[i].type].push_back(
        makeCandidate(entries, static_cast<int64_t>(i), displayText, memo, result));
  }
  for (const auto& [type, list] : pools.candidatesByType) {
    pools.indexedCounts[type] = static_cast<int64_t>(list.size());
  }
  for (auto& [type, groups] : blockGroups(entries)) {
    auto& blocks = pools.blockCandidatesByType[type];
    blocks.reserve(blocks.size() + groups.size());
    for (auto& group : groups) {
      blocks.push_back(makeBlockCandidate(std::move(group), entries, displayText, memo));
    }
  }
  return pools;
}

}  // namespace kestrow::resolution::ResolutionCore
