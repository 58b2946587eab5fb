#include "core/formatting/SourceDisplayRangeMap.h"

#include <algorithm>

namespace kestrow::formatting {

namespace {

using Segment = SourceDisplayRangeMap::Segment;

// True when `range` lies inside [0, length): the location is found, nothing is negative, and the
// end does not overflow past `length`.
bool liesWithin(kf::Range range, int64_t length) {
  return range.location >= 0 && range.length >= 0 && range.location <= length &&
         range.length <= length - range.location;
}

// The part of `from` (one side of a segment) that `query` covers, carried over to `to` (the other
// side): unit by unit for a linear segment, the whole of `to` for an opaque one.
std::optional<kf::Range> carryOver(kf::Range query, kf::Range from, kf::Range to,
                                   Segment::Kind kind) {
  const int64_t start = std::max(query.location, from.location);
  const int64_t end = std::min(query.end(), from.end());
  if (end <= start) return std::nullopt;
  if (kind == Segment::Kind::opaque) return to;
  return kf::Range{.location = to.location + (start - from.location), .length = end - start};
}

// Shared by both directions: `querySide` picks the segment side the query is measured on,
// `otherSide` the side the result is given on.
template <typename QuerySide, typename OtherSide>
std::optional<kf::Range> translate(const SourceDisplayRangeMap& map, kf::Range query,
                                   int64_t queryLength, QuerySide querySide, OtherSide otherSide) {
  if (map.segments.empty() || !liesWithin(query, queryLength)) return std::nullopt;
  std::optional<kf::Range> result;
  for (const Segment& segment : map.segments) {
    const auto piece = carryOver(query, querySide(segment), otherSide(segment), segment.kind);
    if (!piece) continue;
    if (!result) {
      result = piece;
      continue;
    }
    const int64_t start = std::min(result->location, piece->location);
    const int64_t end = std::max(result->end(), piece->end());
    result = kf::Range{.location = start, .length = end - start};
  }
  return result;
}

}  // namespace

SourceDisplayRangeMap SourceDisplayRangeMap::identity(kf::TextView text) {
  const auto length = static_cast<int64_t>(text.size());
  SourceDisplayRangeMap map{.sourceLength = length, .displayLength = length};
  if (length > 0) {
    map.segments.push_back({.sourceRange = {.location = 0, .length = length},
                            .displayRange = {.location = 0, .length = length},
                            .kind = Segment::Kind::linear});
  }
  return map;
}

SourceDisplayRangeMap SourceDisplayRangeMap::fromDisplayUnitSources(
    const std::vector<kf::Range>& sources) {
  SourceDisplayRangeMap map;
  const auto count = static_cast<int64_t>(sources.size());
  const auto at = [&](int64_t index) { return sources[static_cast<size_t>(index)]; };
  // A unit followed by a copy of itself belongs to an opaque run, never to a linear one.
  const auto repeatsNext = [&](int64_t index) {
    return index + 1 < count && at(index + 1) == at(index);
  };
  int64_t i = 0;
  while (i < count) {
    const kf::Range unit = at(i);
    if (!unit.isFound()) {
      ++i;
      continue;
    }
    int64_t j = i + 1;
    if (unit.length == 1 && !repeatsNext(i)) {
      while (j < count && at(j).length == 1 && at(j).location == unit.location + (j - i) &&
             !repeatsNext(j)) {
        ++j;
      }
      map.segments.push_back({.sourceRange = {.location = unit.location, .length = j - i},
                              .displayRange = {.location = i, .length = j - i},
                              .kind = Segment::Kind::linear});
    } else {
      while (j < count && at(j) == unit) ++j;
      map.segments.push_back({.sourceRange = unit,
                              .displayRange = {.location = i, .length = j - i},
                              .kind = Segment::Kind::opaque});
    }
    i = j;
  }
  return map;
}

std::optional<kf::Range> SourceDisplayRangeMap::displayRange(kf::Range source) const {
  return translate(
      *this, source, sourceLength, [](const Segment& s) { return s.sourceRange; },
      [](const Segment& s) { return s.displayRange; });
}

std::optional<kf::Range> SourceDisplayRangeMap::sourceRange(kf::Range display) const {
  return translate(
      *this, display, displayLength, [](const Segment& s) { return s.displayRange; },
      [](const Segment& s) { return s.sourceRange; });
}

}  // namespace kestrow::formatting
