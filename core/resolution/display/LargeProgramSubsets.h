#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/resolution/display/DisplayEnricherProgram.h"
#include "core/resolution/display/PositionSlots.h"
#include "platform/base/Text.h"

namespace kestrow::resolution {
class ResolutionDisplayMemo;
}  // namespace kestrow::resolution

namespace kestrow::resolution::ResolutionEntryDisplayEnricher {

// The directives of a prepared program longer than the mask words (see `maxPreparedDirectives`)
// that apply to the items of one display pass, with the memo's token for each such subset.
// `directiveApplies` reads an item's line only through "above the directive's line", and its
// section heading and block name only through a directive's clauses, so an item's subset is
// decided by how many directive lines lie at or above it, its type and what the clauses make of
// its names: it is worked out once per distinct combination of these in the pass. Items asked in
// line order, as a pass over a note asks them, cost a few comparisons each, and the line masks
// of all subsets together cost one step per directive passed. Borrows `program` (which must be
// prepared) and `memo` for its lifetime; one thread at a time.
class LargeProgramSubsets {
 public:
  LargeProgramSubsets(const Program& program, ResolutionDisplayMemo& memo);

  // One item's subset: bit i % 64 of word i / 64 of `words` is whether prepared directive i
  // applies to the item, and `token` is the memo's `largeSubsetToken` of those words, nothing
  // when no directive applies. The words stay valid as long as this object.
  struct Subset {
    std::optional<uint64_t> token;
    std::span<const uint64_t> words;
  };
  // `sectionHeading` and `blockName` are null for an item in no section or no named block; they
  // are read during the call only. Items may come in any order, lines repeated.
  [[nodiscard]] Subset subsetOf(markup::ItemType type, int64_t line, const kf::Text* sectionHeading,
                                const kf::Text* blockName);

 private:
  using MaskWords = std::vector<uint64_t>;
  struct MaskWordsHash {
    std::size_t operator()(const MaskWords& words) const;
  };

  // What decides an item's subset (the clause masks by address: one per distinct mask, see
  // `distinctClauseMasks_`).
  struct ScopeKey {
    std::size_t linesAtOrAbove = 0;
    markup::ItemType type{};
    const MaskWords* headingMask = nullptr;
    const MaskWords* blockMask = nullptr;
    bool operator==(const ScopeKey&) const = default;
  };
  struct ScopeKeyHash {
    std::size_t operator()(const ScopeKey& key) const;
  };
  struct KnownSubset {
    std::optional<uint64_t> token;
    MaskWords words;
  };
  // The subset of `key`, worked out on its first sight.
  const KnownSubset& knownSubset(const ScopeKey& key);

  // The scope key's fields other than the type, as the last item had them, with the subsets
  // found for them by type: neighbouring items mostly share a section and the directive lines
  // above them, so most items are answered here without hashing a name or a key.
  struct RecentScope {
    std::size_t linesAtOrAbove = 0;
    std::optional<kf::Text> sectionHeading;
    std::optional<kf::Text> blockName;
    const MaskWords* headingMask = nullptr;
    const MaskWords* blockMask = nullptr;
    std::vector<std::pair<markup::ItemType, const KnownSubset*>> subsets;
  };
  std::optional<RecentScope> recentScope_;

  // How many directive lines lie at or above `line`. Items asked in line order are answered by
  // stepping on from the last count rather than by a bisection each.
  std::size_t directiveLinesAtOrAbove(int64_t line);
  std::optional<std::pair<int64_t, std::size_t>> lastLineCount_;

  // The directives that apply as far as the item's line decides: those on a line below the
  // `linesAtOrAbove` lowest directive lines. One mask, moved from the count it was last made
  // for by the directives in between, so that a pass in line order makes all of its line masks
  // in one walk over the directives.
  const MaskWords& lineMask(std::size_t linesAtOrAbove);
  MaskWords lineMask_;
  std::size_t lineMaskCount_ = 0;

  // The directives that apply as far as the item's type decides, made on first use.
  const MaskWords& typeMask(markup::ItemType type);
  std::array<std::optional<MaskWords>, markup::itemTypeCount> typeMasks_;

  // The directives that apply as far as the item's section heading or its block name decides.
  enum class ClauseKind { sectionHeading, blockName };
  // The masks of one kind of clause by the name tested, pointing into `distinctClauseMasks_`.
  struct ClauseMasks {
    std::unordered_map<kf::Text, const MaskWords*> masks;
    const MaskWords* absentMask = nullptr;
    // The mask of a name no clause admits (most names): only the unclaused directives.
    const MaskWords* unclausedMask = nullptr;
  };
  // The mask of `name` (null for no name). Its address stays fixed for the pass, and is the same
  // for any two names with equal masks.
  const MaskWords& clauseMask(ClauseKind kind, const kf::Text* name);
  const MaskWords& distinctClauseMask(MaskWords mask);
  // Every distinct clause mask of the pass, once: names with equal masks share one address, so
  // that a scope key tells subsets apart rather than names.
  std::unordered_set<MaskWords, MaskWordsHash> distinctClauseMasks_;
  ClauseMasks headingMasks_;
  ClauseMasks blockMasks_;

  const std::vector<PreparedDirective>& prepared_;
  ResolutionDisplayMemo& memo_;
  std::size_t wordCount_ = 0;
  uint64_t programToken_ = 0;
  // The program's own layout, or one made for the pass when the program has none that fits.
  std::optional<LargeProgramLayout> ownLayout_;
  const LargeProgramLayout* layout_ = nullptr;
  // The subsets found so far, in the order found (a deque, so that the words handed out stay
  // where they are), found by scope key through `knownSlots_` (at most half full): a probe for
  // a key not seen yet (most of them, in a pass in line order) reads slots and no entry.
  struct KnownEntry {
    ScopeKey key;
    KnownSubset subset;
  };
  std::deque<KnownEntry> knownEntries_;
  PositionSlots knownSlots_;
};

}  // namespace kestrow::resolution::ResolutionEntryDisplayEnricher
