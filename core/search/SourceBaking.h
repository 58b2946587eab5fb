#pragma once

#include <optional>
#include <vector>

#include "core/formatting/SourceDisplayRangeMap.h"
#include "core/search/DisplayDerivation.h"
#include "platform/base/Text.h"

// The pieces of writing a replacement back into an item's source (see `resolveItem`).
namespace kestrow::search::FindReplaceEngine {

// The rewrite of the source for one match.
struct SourceEdit {
  kf::Range target;            // the source range replaced
  kf::Range displayTarget;     // the display range of `target` before the edit
  kf::Text insertion;          // written in place of `target`
  kf::Range replacementRange;  // where the replacement lies in the new source
  // Whitespace that stood just before the match inside formatting that ends in the match; it
  // moves out past the closing markers.
  kf::Text preservedDisplayPrefix;
  // Whitespace that stood just after the match inside formatting that goes on after it; it moves
  // out before the reopening markers.
  kf::Text preservedDisplaySuffix;

  bool operator==(const SourceEdit&) const = default;
};

// The edit that replaces the display range `match` of `derivation` by `replacement` while
// formatting runs crossing the match end before it and resume after it; nothing when some part
// of the match or its surrounding whitespace has no source.
[[nodiscard]] std::optional<SourceEdit> makeSourceEdit(kf::Range match, kf::TextView replacement,
                                                       const DisplayDerivation& derivation);

// `ranges` after `edited` was replaced by `newLength` units: ranges before it stay, ranges after
// it move, overlapped parts are cut away; empty pieces are dropped.
[[nodiscard]] std::vector<kf::Range> adjustRanges(const std::vector<kf::Range>& ranges,
                                                  kf::Range edited, int64_t newLength);

// Whether a case-insensitive search of `term` confined to `range` of `text` finds exactly it.
[[nodiscard]] bool termMatchesAt(kf::Range range, kf::TextView term, kf::TextView text);

// The run of whitespace and newlines just before `position`, not reaching below `lowerBound`
// and stopping at a surrogate; nothing when it is empty.
[[nodiscard]] std::optional<kf::Range> whitespaceBefore(int64_t position, int64_t lowerBound,
                                                        kf::TextView text);
// The same after `position`, up to but not including `upperBound`.
[[nodiscard]] std::optional<kf::Range> whitespaceAfter(int64_t position, int64_t upperBound,
                                                       kf::TextView text);

// The display ranges of the source ranges that lie in the source and map somewhere, sorted by
// location, then length.
[[nodiscard]] std::vector<kf::Range> displayRanges(const std::vector<kf::Range>& sourceRanges,
                                                   const formatting::SourceDisplayRangeMap& map);

}  // namespace kestrow::search::FindReplaceEngine
