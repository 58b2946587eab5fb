#include "core/markup/SourceDisplayRangeLookup.h"

#include <algorithm>

namespace kestrow::markup::SourceDisplayRangeLookup {

using Segment = SourceDisplayRangeMap::Segment;

// The map's own translations follow the same rules (hull of the contributions, bounds checked on
// the query's side only); the tests here hold them to this contract.
std::optional<kf::Range> displayRange(const SourceDisplayRangeMap& map, kf::Range source) {
  if (source.length < 1) return std::nullopt;
  return map.displayRange(source);
}

std::optional<kf::Range> sourceRange(const SourceDisplayRangeMap& map, kf::Range display) {
  if (display.length < 1) return std::nullopt;
  return map.sourceRange(display);
}

SourceDisplayRangeMap identity(int64_t length) {
  if (length < 1) return {};
  return {.sourceLength = length,
          .displayLength = length,
          .segments = {{.sourceRange = {.location = 0, .length = length},
                        .displayRange = {.location = 0, .length = length},
                        .kind = Segment::Kind::linear}}};
}

std::vector<kf::Range> sourceRangesPerDisplayUnit(const SourceDisplayRangeMap& map) {
  const int64_t count = std::max<int64_t>(map.displayLength, 0);
  std::vector<kf::Range> units(static_cast<std::size_t>(count),
                               kf::Range{.location = kf::notFound, .length = 0});
  for (const Segment& segment : map.segments) {
    const kf::Range display = segment.displayRange;
    if (!display.isFound() || display.length < 1) continue;
    // Only the part of the segment inside the list is written.
    const int64_t first = std::max<int64_t>(0, -std::min<int64_t>(display.location, 0));
    const int64_t last = std::min(display.length, count - display.location);
    for (int64_t k = first; k < last; ++k) {
      units[static_cast<std::size_t>(display.location + k)] =
          segment.kind == Segment::Kind::linear
              ? kf::Range{.location = segment.sourceRange.location + k, .length = 1}
              : segment.sourceRange;
    }
  }
  return units;
}

}  // namespace kestrow::markup::SourceDisplayRangeLookup
