#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/formatting/SourceDisplayRangeMap.h"
#include "platform/base/Text.h"

// Lookups over the map from an item's source text to its display text, for find-and-replace: a
// match in the display text is carried back to the source, source ranges forward to the display,
// and two maps are chained unit by unit through the per-display-unit list. All positions are
// UTF-16 code units; every function is a pure function of its arguments, safe on any thread.
namespace kestrow::markup::SourceDisplayRangeLookup {

using formatting::SourceDisplayRangeMap;

// The display range that shows `source`: the hull of what each segment it overlaps contributes
// (the overlapped units of a linear segment, the whole display range of an opaque one), display
// text of untouched segments in between included. Absent for an empty or negative query, one
// reaching past the source text, a map without segments, or a query no segment overlaps. Empty
// (but present) when only opaque segments with empty display ranges are hit.
std::optional<kf::Range> displayRange(const SourceDisplayRangeMap& map, kf::Range source);

// The same in the other direction, bounded by the display text's length.
std::optional<kf::Range> sourceRange(const SourceDisplayRangeMap& map, kf::Range display);

// The map of a text of `length` units that displays as written: one linear segment, or no
// segment and both lengths 0 when `length` is below 1.
SourceDisplayRangeMap identity(int64_t length);

// Entry i is the source range display unit i comes from: (location, 1) inside a linear segment,
// the segment's whole source range inside an opaque one, (notFound, 0) when no segment covers the
// unit. Exactly `displayLength` entries (none when negative); where display ranges overlap, the
// later segment wins. Segment units outside 0..displayLength are ignored.
std::vector<kf::Range> sourceRangesPerDisplayUnit(const SourceDisplayRangeMap& map);

}  // namespace kestrow::markup::SourceDisplayRangeLookup
