#include "core/resolution/display/LargeProgramSubsets.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "core/resolution/display/EntryDisplayEnricher.h"
#include "core/resolution/display/ResolutionDisplayMemo.h"
#include "core/search/FindReplaceEngine.h"
#include "core/search/FindReplaceModel.h"
#include "core/search/FindTermIndex.h"

namespace kestrow::resolution::ResolutionEntryDisplayEnricher {

using markup::FindDirective;
using markup::ItemType;
using search::FindReplaceEngine::directiveApplies;
using search::FindReplaceEngine::ItemScope;

namespace {

// A line past every item: a probe directive on it admits any item as far as the line decides.
constexpr int64_t pastEveryLine = std::numeric_limits<int64_t>::max();

void mix(std::size_t& hash, std::size_t value) {
  hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
}

void keepName(std::optional<kf::Text>& kept, const kf::Text* name) {
  // Assigned rather than made anew, so that the kept text reuses its storage.
  if (name != nullptr) {
    kept = *name;
  } else {
    kept.reset();
  }
}

// Asked of nearly every item, mostly of equal names: compared as bytes, which the library
// compares many at a time, where the text comparison steps unit by unit.
bool sameName(const std::optional<kf::Text>& kept, const kf::Text* name) {
  if (!kept || name == nullptr) return !kept && name == nullptr;
  return kept->size() == name->size() &&
         std::memcmp(kept->data(), name->data(), name->size() * sizeof(char16_t)) == 0;
}

}  // namespace

LargeProgramSubsets::LargeProgramSubsets(const Program& program, ResolutionDisplayMemo& memo)
    : prepared_(*program.prepared),
      memo_(memo),
      wordCount_((prepared_.size() + 63) / 64),
      programToken_(memo.largeProgramToken(prepared_)) {
  const bool prefilterHolds = clausePrefilterHolds();
  if (program.largeLayout && program.largeLayout->prefilter == prefilterHolds) {
    layout_ = program.largeLayout.get();
  } else {
    layout_ = &ownLayout_.emplace(LargeProgramLayout::of(prepared_, prefilterHolds));
  }
  // No directive line at or above: every directive is on a later line than the item.
  lineMask_.assign(wordCount_, 0);
  for (std::size_t i = 0; i < prepared_.size(); ++i) lineMask_[i / 64] |= uint64_t{1} << (i % 64);
}

std::size_t LargeProgramSubsets::MaskWordsHash::operator()(const MaskWords& words) const {
  std::size_t hash = words.size();
  for (const uint64_t word : words) mix(hash, std::hash<uint64_t>{}(word));
  return hash;
}

std::size_t LargeProgramSubsets::ScopeKeyHash::operator()(const ScopeKey& key) const {
  std::size_t hash = std::hash<std::size_t>{}(key.linesAtOrAbove);
  mix(hash, static_cast<std::size_t>(key.type));
  mix(hash, std::hash<const void*>{}(key.headingMask));
  mix(hash, std::hash<const void*>{}(key.blockMask));
  return hash;
}

LargeProgramSubsets::Subset LargeProgramSubsets::subsetOf(ItemType type, int64_t line,
                                                          const kf::Text* sectionHeading,
                                                          const kf::Text* blockName) {
  const std::size_t linesAtOrAbove = directiveLinesAtOrAbove(line);
  // Without a clause that reads it, a name decides nothing: every item shares the one mask.
  const kf::Text* heading = layout_->readsSectionHeading ? sectionHeading : nullptr;
  const kf::Text* block = layout_->readsBlockName ? blockName : nullptr;
  if (!recentScope_ || !sameName(recentScope_->sectionHeading, heading) ||
      !sameName(recentScope_->blockName, block)) {
    const MaskWords* headingMask = &clauseMask(ClauseKind::sectionHeading, heading);
    const MaskWords* blockMask = &clauseMask(ClauseKind::blockName, block);
    // Assigned from a value rather than emplaced: clang finds a nested type with default member
    // initialisers not default-constructible for the optional member of its enclosing class.
    if (!recentScope_) recentScope_ = RecentScope{};
    RecentScope& recent = *recentScope_;
    keepName(recent.sectionHeading, heading);
    keepName(recent.blockName, block);
    // Other names with the same masks have the same subsets: those found so far stay.
    if (recent.headingMask != headingMask || recent.blockMask != blockMask) {
      recent.headingMask = headingMask;
      recent.blockMask = blockMask;
      recent.subsets.clear();
    }
  }
  RecentScope& recent = *recentScope_;
  if (recent.linesAtOrAbove != linesAtOrAbove) {
    recent.linesAtOrAbove = linesAtOrAbove;
    recent.subsets.clear();
  }
  const KnownSubset* known = nullptr;
  for (const auto& [recentType, subset] : recent.subsets) {
    if (recentType != type) continue;
    known = subset;
    break;
  }
  if (known == nullptr) {
    known = &knownSubset({.linesAtOrAbove = linesAtOrAbove,
                          .type = type,
                          .headingMask = recent.headingMask,
                          .blockMask = recent.blockMask});
    recent.subsets.emplace_back(type, known);
  }
  return {.token = known->token, .words = known->words};
}

namespace {

// The 32 bits of a key's hash that its slot keeps and its place in the table is worked out
// from: the high half of a multiplicative mix, so that keys differing only in a few low bits
// spread over the table.
uint32_t slotBitsOf(std::size_t hash) {
  return static_cast<uint32_t>((uint64_t{hash} * 0x9e3779b97f4a7c15ULL) >> 32);
}

constexpr std::size_t minimumKnownSlots = 64;

}  // namespace

const LargeProgramSubsets::KnownSubset& LargeProgramSubsets::knownSubset(const ScopeKey& key) {
  const uint32_t bits = slotBitsOf(ScopeKeyHash{}(key));
  const std::size_t found = knownSlots_.find(
      bits, [&](std::size_t position) { return knownEntries_[position].key == key; });
  if (found != PositionSlots::npos) return knownEntries_[found].subset;
  // Past the positions a slot can name, a subset is worked out anew on each sight.
  if (knownEntries_.size() < PositionSlots::maxPositions) {
    if (knownSlots_.needsRoomFor(knownEntries_.size() + 1)) {
      knownSlots_.grow(minimumKnownSlots, knownEntries_.size(), [&](std::size_t position) {
        return slotBitsOf(ScopeKeyHash{}(knownEntries_[position].key));
      });
    }
    knownSlots_.insert(bits, knownEntries_.size());
  }
  KnownSubset& known = knownEntries_.emplace_back(KnownEntry{.key = key}).subset;
  // A subset is the AND of what the line, the type and the two names each admit.
  const MaskWords& lines = lineMask(key.linesAtOrAbove);
  const MaskWords& types = typeMask(key.type);
  const MaskWords& headings = *key.headingMask;
  const MaskWords& blocks = *key.blockMask;
  known.words.resize(wordCount_);
  bool any = false;
  for (std::size_t w = 0; w < wordCount_; ++w) {
    known.words[w] = lines[w] & types[w] & headings[w] & blocks[w];
    any = any || known.words[w] != 0;
  }
  if (any) known.token = memo_.largeSubsetToken(programToken_, known.words);
  return known;
}

std::size_t LargeProgramSubsets::directiveLinesAtOrAbove(int64_t line) {
  const std::vector<int64_t>& sortedLines = layout_->sortedDirectiveLines;
  if (!lastLineCount_ || line < lastLineCount_->first) {
    lastLineCount_.emplace(
        line, std::size_t(std::upper_bound(sortedLines.begin(), sortedLines.end(), line) -
                          sortedLines.begin()));
    return lastLineCount_->second;
  }
  std::size_t count = lastLineCount_->second;
  while (count < sortedLines.size() && sortedLines[count] <= line) ++count;
  lastLineCount_.emplace(line, count);
  return count;
}

const LargeProgramSubsets::MaskWords& LargeProgramSubsets::lineMask(std::size_t linesAtOrAbove) {
  // `directiveApplies` admits an item by line exactly when the item stands on an earlier line
  // than the directive: the directives on the `linesAtOrAbove` lowest lines (all of those at or
  // above the item) are out, every other one is in. Between two counts the mask differs by the
  // directives on the lines in between, whichever way the pass went.
  const std::vector<uint32_t>& positions = layout_->positionsByLine;
  const auto flip = [this](uint32_t position) {
    lineMask_[position / 64] ^= uint64_t{1} << (position % 64);
  };
  for (; lineMaskCount_ < linesAtOrAbove; ++lineMaskCount_) flip(positions[lineMaskCount_]);
  while (lineMaskCount_ > linesAtOrAbove) flip(positions[--lineMaskCount_]);
  return lineMask_;
}

const LargeProgramSubsets::MaskWords& LargeProgramSubsets::typeMask(ItemType type) {
  std::optional<MaskWords>& mask = typeMasks_[static_cast<std::size_t>(type)];
  if (mask) return *mask;
  mask.emplace(wordCount_, 0);
  // Each directive is asked of the engine itself, kept to its term and type fields (its line
  // past every item), so that the mask answers exactly as `directiveApplies` does.
  FindDirective probe{.lineNumber = pastEveryLine};
  const ItemScope at{.itemType = type};
  for (std::size_t i = 0; i < prepared_.size(); ++i) {
    const FindDirective& directive = prepared_[i].directive;
    probe.searchTerm = directive.searchTerm;
    probe.targetType = directive.targetType;
    probe.locationType = directive.locationType;
    if (directiveApplies(probe, at)) (*mask)[i / 64] |= uint64_t{1} << (i % 64);
  }
  return *mask;
}

const LargeProgramSubsets::MaskWords& LargeProgramSubsets::clauseMask(ClauseKind kind,
                                                                      const kf::Text* name) {
  const bool heading = kind == ClauseKind::sectionHeading;
  const LargeProgramLayout::ClauseGroups& clauses =
      heading ? layout_->headingClauses : layout_->blockClauses;
  ClauseMasks& masks = heading ? headingMasks_ : blockMasks_;
  const MaskWords** kept = &masks.absentMask;
  if (name != nullptr) {
    auto [entry, inserted] = masks.masks.try_emplace(*name, nullptr);
    if (!inserted) return *entry->second;
    kept = &entry->second;
  } else if (masks.absentMask != nullptr) {
    return *masks.absentMask;
  }
  // Each distinct clause is asked of the engine itself, with a directive that keeps only that
  // clause (a placeholder term, its line past every item), as `directiveApplies` would ask it of
  // every directive holding the clause. A directive without the clause is admitted by any name.
  FindDirective only{.searchTerm = u"x", .lineNumber = pastEveryLine};
  std::optional<kf::Text>& onlyClause = heading ? only.locationHeading : only.locationBlockName;
  // Made on the first clause to test: the index rules every clause out of most names.
  std::optional<ItemScope> at;
  std::optional<MaskWords> mask;
  const auto admit = [&](const LargeProgramLayout::ClauseGroups::Group& group) {
    if (!at) {
      at.emplace();
      if (name != nullptr) (heading ? at->sectionHeading : at->blockName) = *name;
    }
    onlyClause = group.clause;
    if (!directiveApplies(only, *at)) return;
    if (!mask) mask = clauses.unclaused;
    for (std::size_t w = 0; w < wordCount_; ++w) (*mask)[w] |= group.members[w];
  };
  if (name != nullptr && clauses.index) {
    // A clause the index leaves out cannot be contained in the name.
    for (const uint32_t position : clauses.index->candidates(*name)) {
      admit(clauses.groups[position]);
    }
  } else {
    for (const auto& group : clauses.groups) admit(group);
  }
  if (mask) return *(*kept = &distinctClauseMask(std::move(*mask)));
  // A group's members all hold the clause, so a name that some clause admits never has the
  // unclaused mask: the names no clause admits are the only ones that share it.
  if (masks.unclausedMask == nullptr) masks.unclausedMask = &distinctClauseMask(clauses.unclaused);
  return *(*kept = masks.unclausedMask);
}

const LargeProgramSubsets::MaskWords& LargeProgramSubsets::distinctClauseMask(MaskWords mask) {
  return *distinctClauseMasks_.insert(std::move(mask)).first;
}

}  // namespace kestrow::resolution::ResolutionEntryDisplayEnricher
