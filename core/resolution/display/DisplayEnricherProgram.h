#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/markup/FindDirective.h"
#include "platform/base/Text.h"

namespace kestrow::search {
class FindTermIndex;
}  // namespace kestrow::search

namespace kestrow::search::FindReplaceEngine {
struct ItemScope;
}  // namespace kestrow::search::FindReplaceEngine

namespace kestrow::resolution {

// One find directive of a program with the two fingerprint words that identify it in an applied
// program. The display memo names this type as its `PreparedDirective`. The words depend only on
// the directive's fields, so equal directives get equal words in every note and every run.
struct PreparedDirective {
  markup::FindDirective directive;
  uint64_t first = 0;
  uint64_t second = 0;

  bool operator==(const PreparedDirective&) const = default;
};

// The fingerprint of the subset of a prepared program that applies to one item, and the
// subset's size: the display memo's lookup key for the subset's token. Distinct subsets may
// collide; the memo verifies a hit with `appliedDirectivesMatch`.
struct AppliedFingerprint {
  uint64_t first = 0;
  uint64_t second = 0;
  int64_t count = 0;

  bool operator==(const AppliedFingerprint&) const = default;
};

// The same subset as positions: bit i of `first` for prepared directive i below 64, bit i - 64
// of `second` for 64 to 127; `count` is the number of set bits.
struct AppliedMask {
  uint64_t first = 0;
  uint64_t second = 0;
  int64_t count = 0;

  bool operator==(const AppliedMask&) const = default;
};

namespace ResolutionEntryDisplayEnricher {

// The longest program whose applied subsets fit in the two mask words. A longer one is
// memoised by the identity of the whole program and the subset's own bit words instead (see
// `ResolutionDisplayMemo::largeProgramToken`).
inline constexpr std::size_t maxPreparedDirectives = 128;

// An item's applied subset as a fingerprint and as a mask.
struct AppliedSelection {
  AppliedFingerprint fingerprint;
  AppliedMask mask;

  bool operator==(const AppliedSelection&) const = default;
};

// What a display pass over a program longer than the mask words works out from the program
// alone, made once with the program instead of once per pass.
struct LargeProgramLayout {
  // The directives grouped by the text of one kind of clause (section heading or block name),
  // so that a name is tested once per distinct clause text, and only against the clauses that
  // can occur in it. Masks are words of bits by directive position.
  struct ClauseGroups {
    struct Group {
      kf::Text clause;
      std::vector<uint64_t> members;
    };
    std::vector<Group> groups;
    std::vector<uint64_t> unclaused;  // the directives without this kind of clause
    // The clause texts, position for position with `groups`; absent when it cannot rule any
    // clause out (see `clausePrefilterHolds`).
    std::shared_ptr<const search::FindTermIndex> index;
  };

  std::vector<int64_t> sortedDirectiveLines;
  // The directive positions in the same order: positionsByLine[k] is the directive whose line
  // is sortedDirectiveLines[k], so the first k of them are the directives on the k lowest lines.
  // Directives on one line may come in any order among themselves: a count of the directive
  // lines at or above an item takes all of them or none.
  std::vector<uint32_t> positionsByLine;
  bool readsSectionHeading = false;
  bool readsBlockName = false;
  ClauseGroups headingClauses;
  ClauseGroups blockClauses;
  // Whether clause containment could be prefiltered when the indexes were made (it depends on
  // the locale's case folding).
  bool prefilter = false;

  [[nodiscard]] static LargeProgramLayout of(std::span<const PreparedDirective> prepared,
                                             bool prefilterHolds);
};

// The note's replacing find directives, ready to apply to entries.
struct Program {
  std::vector<markup::FindDirective> directives;  // in line order
  // One element per directive, same order; absent only in a program made by hand.
  std::optional<std::vector<PreparedDirective>> prepared;
  // The directives' terms, for ruling most of them out of an item in one pass over its text.
  // Derived from `directives` (shared between copies), so not part of a program's value.
  std::shared_ptr<const search::FindTermIndex> termIndex;
  // For a prepared program longer than the mask words; derived like `termIndex`.
  std::shared_ptr<const LargeProgramLayout> largeLayout;

  bool operator==(const Program& other) const {
    return directives == other.directives && prepared == other.prepared;
  }

  // Keeps `directives` as given, indexes their terms and prepares them.
  [[nodiscard]] static Program fromDirectives(std::vector<markup::FindDirective> directives);

  // The program as `fromDirectives` makes it from its directives with every line from
  // `firstMoved` on moved by `delta`, made from this one: the large layout's lines are redone;
  // the directives' words, the term index and the clause groups (which read no line) are kept.
  // The moved lines must keep their order among the others (no directive may stand between
  // `firstMoved + delta` and `firstMoved` when `delta` is negative).
  void moveLines(int64_t firstMoved, int64_t delta);

  // The prepared directives whose scope admits `item`, by fingerprint and by mask; nothing when
  // none does, and nothing for a list longer than `maxPreparedDirectives` (it has no mask).
  [[nodiscard]] static std::optional<AppliedSelection> appliedFingerprint(
      std::span<const PreparedDirective> prepared,
      const search::FindReplaceEngine::ItemScope& item);
};

// Whether two directives do the same to every item they both reach: equal in every field but
// the line. The display memo names a directive list by this, so that the lists of a note whose
// lines moved keep their tokens.
[[nodiscard]] bool sameEffect(const markup::FindDirective& a, const markup::FindDirective& b);
// The same for two prepared lists, position by position, their words included.
[[nodiscard]] bool sameEffect(std::span<const PreparedDirective> a,
                              std::span<const PreparedDirective> b);

// Whether a stored applied-program record (its directives, in program order) stands for exactly
// the subset of `prepared` that `mask` selects: same size, and the selected directives have the
// same effect as the record's (see `sameEffect`) one by one, in order. A mask that selects
// positions past `prepared`, or whose count is not its number of selected positions, never matches.
[[nodiscard]] bool appliedDirectivesMatch(std::span<const markup::FindDirective> recordDirectives,
                                          const AppliedMask& mask,
                                          std::span<const PreparedDirective> prepared);

}  // namespace ResolutionEntryDisplayEnricher

}  // namespace kestrow::resolution
