#include "core/search/DisplayUnitSources.h"

#include <algorithm>
#include <optional>

namespace kestrow::search::FindReplaceEngine {

namespace {

using formatting::SourceDisplayRangeMap;
using Segment = SourceDisplayRangeMap::Segment;

constexpr kf::Range unmapped{.location = kf::notFound, .length = 0};

int64_t unitCount(const SourceDisplayRangeMap& map) {
  return std::max<int64_t>(map.displayLength, 0);
}

// Whether `map`'s segments can be walked in place of a per-unit table: ordered, apart and
// non-empty in the display, inside the display text, and with found sources whose linear units
// stay below notFound. The maps built in core/formatting all are; any other map takes the table.
bool isWalkable(const SourceDisplayRangeMap& map) {
  int64_t previousEnd = 0;
  for (const Segment& segment : map.segments) {
    const kf::Range display = segment.displayRange;
    const kf::Range source = segment.sourceRange;
    if (display.location < previousEnd || display.length <= 0 ||
        display.length > map.displayLength - display.location || !source.isFound()) {
      return false;
    }
    if (segment.kind == Segment::Kind::linear &&
        (source.location < 0 || source.location > kf::notFound - display.length)) {
      return false;
    }
    previousEnd = display.end();
  }
  return true;
}

kf::Range joinedWith(std::optional<kf::Range> a, kf::Range b) {
  if (!a) return b;
  const int64_t start = std::min(a->location, b.location);
  return {.location = start, .length = std::max(a->end(), b.end()) - start};
}

kf::Range shiftedOrUnmapped(std::optional<kf::Range> range, int64_t by) {
  if (!range) return unmapped;
  return {.location = range->location + by, .length = range->length};
}

// The first segment of a walkable map that ends after display unit `unit`.
std::vector<Segment>::const_iterator firstEndingAfter(const SourceDisplayRangeMap& map,
                                                      int64_t unit) {
  return std::partition_point(map.segments.begin(), map.segments.end(),
                              [unit](const Segment& s) { return s.displayRange.end() <= unit; });
}

// The union of the sources of the display units `display` of a walkable map; nothing for an
// empty range or one outside the display text, or when no unit of it has a source.
std::optional<kf::Range> sourceUnion(const SourceDisplayRangeMap& map, kf::Range display) {
  if (!display.isFound() || display.length <= 0 || display.location < 0 ||
      display.length > unitCount(map) - display.location) {
    return std::nullopt;
  }
  std::optional<kf::Range> result;
  for (auto it = firstEndingAfter(map, display.location);
       it != map.segments.end() && it->displayRange.location < display.end(); ++it) {
    if (it->kind == Segment::Kind::opaque) {
      result = joinedWith(result, it->sourceRange);
      continue;
    }
    const int64_t from = std::max(display.location, it->displayRange.location);
    const int64_t to = std::min(display.end(), it->displayRange.end());
    result =
        joinedWith(result, {.location = it->sourceRange.location + from - it->displayRange.location,
                            .length = to - from});
  }
  return result;
}

// Appends the sources of the display units [from, from + count) of a walkable map, one a unit,
// shifted by `shift`; a unit outside the display text or of no segment is unmapped.
void appendUnitsOf(const SourceDisplayRangeMap& map, int64_t from, int64_t count, int64_t shift,
                   std::vector<kf::Range>& units) {
  const int64_t end = from + count;
  int64_t unit = from;
  if (unit < 0) {
    const int64_t outside = std::min(end, int64_t{0}) - unit;
    units.insert(units.end(), size_t(outside), unmapped);
    unit += outside;
  }
  auto it = firstEndingAfter(map, unit);
  while (unit < end) {
    const int64_t gapEnd =
        it == map.segments.end() ? end : std::min(end, it->displayRange.location);
    if (unit < gapEnd) {
      units.insert(units.end(), size_t(gapEnd - unit), unmapped);
      unit = gapEnd;
      continue;
    }
    const int64_t stop = std::min(end, it->displayRange.end());
    if (it->kind == Segment::Kind::opaque) {
      units.insert(units.end(), size_t(stop - unit), shiftedOrUnmapped(it->sourceRange, shift));
    } else {
      const int64_t base = it->sourceRange.location - it->displayRange.location + shift;
      for (; unit < stop; ++unit) units.push_back({.location = base + unit, .length = 1});
    }
    unit = stop;
    ++it;
  }
}

// One source range per display unit of `map`; (notFound, 0) where no segment covers a unit. A
// later segment over a unit replaces an earlier one.
std::vector<kf::Range> perUnitSourceRanges(const SourceDisplayRangeMap& map) {
  std::vector<kf::Range> units(size_t(unitCount(map)), unmapped);
  for (const auto& segment : map.segments) {
    const kf::Range display = segment.displayRange;
    for (int64_t k = 0; k < display.length; ++k) {
      const int64_t unit = display.location + k;
      if (unit < 0 || unit >= std::ssize(units)) continue;
      units[size_t(unit)] =
          segment.kind == Segment::Kind::linear
              ? kf::Range{.location = segment.sourceRange.location + k, .length = 1}
              : segment.sourceRange;
    }
  }
  return units;
}

// The union of the found ranges of the table's units `display`, with sourceUnion's absences.
std::optional<kf::Range> unionOfUnits(const std::vector<kf::Range>& units, kf::Range display) {
  if (!display.isFound() || display.length <= 0 || display.location < 0 ||
      display.end() > std::ssize(units)) {
    return std::nullopt;
  }
  std::optional<kf::Range> result;
  for (int64_t unit = display.location; unit < display.end(); ++unit) {
    const kf::Range source = units[size_t(unit)];
    if (source.isFound()) result = joinedWith(result, source);
  }
  return result;
}

// The composition through two per-unit tables, for maps whose segments cannot be walked.
void appendThroughTables(const SourceDisplayRangeMap& outer, const SourceDisplayRangeMap& inner,
                         int64_t shift, std::vector<kf::Range>& units) {
  const std::vector<kf::Range> outerUnits = perUnitSourceRanges(outer);
  const std::vector<kf::Range> innerUnits = perUnitSourceRanges(inner);
  for (const kf::Range intermediate : outerUnits) {
    units.push_back(shiftedOrUnmapped(unionOfUnits(innerUnits, intermediate), shift));
  }
}

}  // namespace

void appendComposedUnitSources(const SourceDisplayRangeMap& outer,
                               const SourceDisplayRangeMap& inner, int64_t shift,
                               std::vector<kf::Range>& units) {
  if (!isWalkable(outer) || !isWalkable(inner)) {
    appendThroughTables(outer, inner, shift, units);
    return;
  }
  int64_t unit = 0;
  for (const Segment& segment : outer.segments) {
    const kf::Range display = segment.displayRange;
    units.insert(units.end(), size_t(display.location - unit), unmapped);
    if (segment.kind == Segment::Kind::opaque) {
      units.insert(units.end(), size_t(display.length),
                   shiftedOrUnmapped(sourceUnion(inner, segment.sourceRange), shift));
    } else {
      appendUnitsOf(inner, segment.sourceRange.location, display.length, shift, units);
    }
    unit = display.end();
  }
  units.insert(units.end(), size_t(unitCount(outer) - unit), unmapped);
}

}  // namespace kestrow::search::FindReplaceEngine
