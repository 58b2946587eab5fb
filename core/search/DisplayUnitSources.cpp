#include "core/search/DisplayUnitSources.h"

#include <algorithm>
#include <cassert>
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

// Where the composition writes its units: a table of one range a unit, or the segments of one.
// `repeat` appends `count` units of one source, `linear` the units of `count` source units.
struct UnitTable {
  std::vector<kf::Range>& units;

  void repeat(kf::Range source, int64_t count) const {
    units.insert(units.end(), size_t(count), source);
  }
  void linear(int64_t location, int64_t count) const {
    for (int64_t k = 0; k < count; ++k) units.push_back({.location = location + k, .length = 1});
  }
};
struct UnitSegments {
  DisplayUnitSegments& segments;

  void repeat(kf::Range source, int64_t count) const { segments.append(source, count); }
  void linear(int64_t location, int64_t count) const { segments.appendLinear(location, count); }
};

// Appends the sources of the display units [from, from + count) of a walkable map, one a unit,
// shifted by `shift`; a unit outside the display text or of no segment is unmapped.
template <typename Units>
void appendUnitsOf(const SourceDisplayRangeMap& map, int64_t from, int64_t count, int64_t shift,
                   const Units& units) {
  const int64_t end = from + count;
  int64_t unit = from;
  if (unit < 0) {
    const int64_t outside = std::min(end, int64_t{0}) - unit;
    units.repeat(unmapped, outside);
    unit += outside;
  }
  auto it = firstEndingAfter(map, unit);
  while (unit < end) {
    const int64_t gapEnd =
        it == map.segments.end() ? end : std::min(end, it->displayRange.location);
    if (unit < gapEnd) {
      units.repeat(unmapped, gapEnd - unit);
      unit = gapEnd;
      continue;
    }
    const int64_t stop = std::min(end, it->displayRange.end());
    if (it->kind == Segment::Kind::opaque) {
      units.repeat(shiftedOrUnmapped(it->sourceRange, shift), stop - unit);
    } else {
      units.linear(it->sourceRange.location - it->displayRange.location + shift + unit,
                   stop - unit);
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
template <typename Units>
void appendThroughTables(const SourceDisplayRangeMap& outer, const SourceDisplayRangeMap& inner,
                         int64_t shift, const Units& units) {
  const std::vector<kf::Range> outerUnits = perUnitSourceRanges(outer);
  const std::vector<kf::Range> innerUnits = perUnitSourceRanges(inner);
  for (const kf::Range intermediate : outerUnits) {
    units.repeat(shiftedOrUnmapped(unionOfUnits(innerUnits, intermediate), shift), 1);
  }
}

template <typename Units>
void appendComposed(const SourceDisplayRangeMap& outer, const SourceDisplayRangeMap& inner,
                    int64_t shift, const Units& units) {
  if (!isWalkable(outer) || !isWalkable(inner)) {
    appendThroughTables(outer, inner, shift, units);
    return;
  }
  int64_t unit = 0;
  for (const Segment& segment : outer.segments) {
    const kf::Range display = segment.displayRange;
    units.repeat(unmapped, display.location - unit);
    if (segment.kind == Segment::Kind::opaque) {
      units.repeat(shiftedOrUnmapped(sourceUnion(inner, segment.sourceRange), shift),
                   display.length);
    } else {
      appendUnitsOf(inner, segment.sourceRange.location, display.length, shift, units);
    }
    unit = display.end();
  }
  units.repeat(unmapped, unitCount(outer) - unit);
}

}  // namespace

void DisplayUnitSegments::append(kf::Range source, int64_t count) {
  if (count <= 0) return;
  // The table's rule, unit by unit, for the first two; every later copy then joins the opaque
  // run the second one left open (or, for units of no source, makes none).
  for (int64_t k = 0; k < std::min<int64_t>(count, 2); ++k) {
    if (held_) place(source);
    held_ = source;
    ++count_;
  }
  if (count <= 2) return;
  if (source.isFound()) {
    assert(open_ && open_->kind == Segment::Kind::opaque && open_->sourceRange == source);
    open_->displayRange.length += count - 2;
  }
  count_ += count - 2;
}

void DisplayUnitSegments::appendLinear(int64_t location, int64_t count) {
  if (count <= 0) return;
  // The first three by the table's rule: the second leaves a linear segment open that ends at
  // the third, and each later unit, one past the one before, grows it.
  const int64_t placed = std::min<int64_t>(count, 3);
  for (int64_t k = 0; k < placed; ++k) {
    if (held_) place(kf::Range{.location = location + k, .length = 1});
    held_ = kf::Range{.location = location + k, .length = 1};
    ++count_;
  }
  if (count <= placed) return;
  const int64_t rest = count - placed;
  assert(open_ && open_->kind == Segment::Kind::linear &&
         open_->sourceRange.end() == location + placed - 1);
  open_->sourceRange.length += rest;
  open_->displayRange.length += rest;
  held_ = kf::Range{.location = location + count - 1, .length = 1};
  count_ += rest;
}

void DisplayUnitSegments::place(std::optional<kf::Range> next) {
  const kf::Range unit = *held_;
  const int64_t at = count_ - 1;
  // A unit followed by a copy of itself belongs to an opaque run, never to a linear one.
  const bool repeats = next && *next == unit;
  if (open_) {
    if (open_->kind == Segment::Kind::opaque
            ? unit == open_->sourceRange
            : unit.length == 1 && !repeats && unit.location == open_->sourceRange.end()) {
      if (open_->kind == Segment::Kind::linear) ++open_->sourceRange.length;
      ++open_->displayRange.length;
      return;
    }
    close();
  }
  if (!unit.isFound()) return;
  const bool linear = unit.length == 1 && !repeats;
  open_ = Segment{.sourceRange = unit,
                  .displayRange = {.location = at, .length = 1},
                  .kind = linear ? Segment::Kind::linear : Segment::Kind::opaque};
}

void DisplayUnitSegments::close() {
  if (open_) segments_.push_back(*open_);
  open_.reset();
}

std::vector<DisplayUnitSegments::Segment> DisplayUnitSegments::finish() && {
  if (held_) place(std::nullopt);
  close();
  return std::move(segments_);
}

void appendComposedUnitSources(const SourceDisplayRangeMap& outer,
                               const SourceDisplayRangeMap& inner, int64_t shift,
                               std::vector<kf::Range>& units) {
  appendComposed(outer, inner, shift, UnitTable{units});
}

void appendComposedUnitSources(const SourceDisplayRangeMap& outer,
                               const SourceDisplayRangeMap& inner, int64_t shift,
                               DisplayUnitSegments& segments) {
  appendComposed(outer, inner, shift, UnitSegments{segments});
}

void appendUnitSources(const SourceDisplayRangeMap& inner, int64_t length, int64_t shift,
                       DisplayUnitSegments& segments) {
  if (!isWalkable(inner)) {
    // The rare map the walk cannot read goes the identity's way through the tables.
    SourceDisplayRangeMap identity{.sourceLength = length, .displayLength = length};
    if (length > 0) {
      identity.segments.push_back({.sourceRange = {.location = 0, .length = length},
                                   .displayRange = {.location = 0, .length = length}});
    }
    appendThroughTables(identity, inner, shift, UnitSegments{segments});
    return;
  }
  // The identity of a text has one linear segment over it, read through `inner` unit by unit.
  if (length > 0) appendUnitsOf(inner, 0, length, shift, UnitSegments{segments});
}

}  // namespace kestrow::search::FindReplaceEngine
