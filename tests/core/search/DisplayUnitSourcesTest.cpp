/*
 * Compares the incremental builders of display segments with slow models that spell out the source
 * of one display unit at a time. One group composes an outer range map with an inner one, into a
 * plain list of ranges or straight into segments; the other feeds runs of units to the segment
 * builder. The models yield a list with one source range per unit, and that list, given to
 * fromDisplayUnitSources, says which segments are right. Hand-made tables pin the edge cases, and
 * random rounds with fixed seeds look for disagreements between builder and model.
 */
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/formatting/SourceDisplayRangeMap.h"
#include "core/search/DisplayUnitSources.h"

namespace kestrow::search {
namespace {

using FindReplaceEngine::appendComposedUnitSources;
using FindReplaceEngine::appendUnitSources;
using FindReplaceEngine::DisplayUnitSegments;
using formatting::SourceDisplayRangeMap;
using Segment = SourceDisplayRangeMap::Segment;

// Marks a display unit that nothing in the source stands behind. The tests compare whole ranges,
// so such a unit must carry exactly this location and length.
constexpr kf::Range noSource{.location = kf::notFound, .length = 0};

kf::Range spanOf(int64_t location, int64_t length) {
  return {.location = location, .length = length};
}

Segment makeSegment(kf::Range source, kf::Range display, Segment::Kind kind) {
  return {.sourceRange = source, .displayRange = display, .kind = kind};
}

// The composition by its definition: each map spelt out unit by unit (a later segment over a
// unit wins), then each outer unit's intermediate range joined over the inner units it covers.
std::vector<kf::Range> unitByUnit(const SourceDisplayRangeMap& map) {
  // Units that no segment covers keep this value, so gaps need no handling of their own. A
  // negative display length counts as zero.
  std::vector<kf::Range> units(size_t(std::max<int64_t>(map.displayLength, 0)), noSource);
  for (const Segment& s : map.segments) {
    for (int64_t k = 0; k < s.displayRange.length; ++k) {
      const int64_t unit = s.displayRange.location + k;
      // A segment may begin before the display or run past it, as randomMap's extra one can; those
      // units are dropped, not stored.
      if (unit < 0 || unit >= std::ssize(units)) continue;
      // A linear segment gives its unit k the single source k places in, while an opaque one gives
      // its whole source to any unit it covers. Source 1-2 shown linearly yields (1,1) and (2,1);
      // source 4-5 shown as one opaque unit yields (4,2).
      units[size_t(unit)] =
          s.kind == Segment::Kind::linear ? spanOf(s.sourceRange.location + k, 1) : s.sourceRange;
    }
  }
  return units;
}

// Gives one range per unit of the outer display. The outer map's sources are positions in the
// inner map's display, and shift moves the final source only.
std::vector<kf::Range> composedByDefinition(const SourceDisplayRangeMap& outer,
                                            const SourceDisplayRangeMap& inner, int64_t shift) {
  const std::vector<kf::Range> innerUnits = unitByUnit(inner);
  std::vector<kf::Range> composed;
  for (const kf::Range intermediate : unitByUnit(outer)) {
    kf::Range joined = noSource;
    // An intermediate range counts only if it lies wholly within the inner display. With 5 inner
    // units, range (3,3) ends at 6, so it gets no source at all instead of being clipped to units
    // 3 and 4.
    const bool inside = intermediate.isFound() && intermediate.length > 0 &&
                        intermediate.location >= 0 && intermediate.end() <= std::ssize(innerUnits);
    for (int64_t unit = intermediate.location; inside && unit < intermediate.end(); ++unit) {
      const kf::Range source = innerUnits[size_t(unit)];
      // An inserted unit inside the range adds nothing but does not end the join. In the table
      // test, intermediate units 1-4 have sources (2,1), (4,2), none and (6,1), which join to
      // (2,5).
      if (!source.isFound()) continue;
      if (!joined.isFound()) {
        joined = source;
        continue;
      }
      // Sources need not rise with the units, so both ends are taken by minimum and maximum. The
      // result spans any source text lying between the joined pieces.
      const int64_t start = std::min(joined.location, source.location);
      joined = spanOf(start, std::max(joined.end(), source.end()) - start);
    }
    // The shift is left off a missing source, whose location is a marker and would stop being
    // equal to noSource if it were moved.
    composed.push_back(joined.isFound() ? spanOf(joined.location + shift, joined.length)
                                        : noSource);
  }
  return composed;
}

// Composes various outer maps with one inner map that holds a linear run, a wide opaque unit and
// an inserted unit. A linear outer run past the inner end loses just the units beyond it, because
// they are looked up one by one, whereas an opaque range that crosses the end loses its source
// entirely.
TEST(DisplayUnitSources, composesThroughGapsOpaqueSegmentsAndTheInnerEnd) {
  // Inner: units 0-1 from source 1-2, unit 2 standing for source 4-5 as a whole, unit 3
  // inserted (no source), unit 4 from source 6.
  const SourceDisplayRangeMap inner{
      .sourceLength = 7,
      .displayLength = 5,
      .segments = {makeSegment(spanOf(1, 2), spanOf(0, 2), Segment::Kind::linear),
                   makeSegment(spanOf(4, 2), spanOf(2, 1), Segment::Kind::opaque),
                   makeSegment(spanOf(6, 1), spanOf(4, 1), Segment::Kind::linear)}};
  struct Case {
    const char* name;
    SourceDisplayRangeMap outer;
    int64_t shift;
    std::vector<kf::Range> expected;
  };
  const Case cases[] = {
      {"identity",
       SourceDisplayRangeMap::identity(u"abcde"),
       0,
       {spanOf(1, 1), spanOf(2, 1), spanOf(4, 2), noSource, spanOf(6, 1)}},
      {"shifted",
       SourceDisplayRangeMap::identity(u"abcde"),
       10,
       {spanOf(11, 1), spanOf(12, 1), spanOf(14, 2), noSource, spanOf(16, 1)}},
      {"one unit for several, joined over the inserted unit",
       {.sourceLength = 5,
        .displayLength = 2,
        .segments = {makeSegment(spanOf(1, 4), spanOf(0, 2), Segment::Kind::opaque)}},
       0,
       {spanOf(2, 5), spanOf(2, 5)}},
      {"an opaque unit over the inserted unit alone has no source",
       {.sourceLength = 5,
        .displayLength = 1,
        .segments = {makeSegment(spanOf(3, 1), spanOf(0, 1), Segment::Kind::opaque)}},
       0,
       {noSource}},
      {"gaps in the outer map and a linear run past the inner end",
       {.sourceLength = 7,
        .displayLength = 6,
        .segments = {makeSegment(spanOf(0, 1), spanOf(1, 1), Segment::Kind::linear),
                     makeSegment(spanOf(4, 3), spanOf(3, 3), Segment::Kind::linear)}},
       0,
       {noSource, spanOf(1, 1), noSource, spanOf(6, 1), noSource, noSource}},
      {"an opaque range past the inner end has no source",
       {.sourceLength = 7,
        .displayLength = 1,
        .segments = {makeSegment(spanOf(3, 3), spanOf(0, 1), Segment::Kind::opaque)}},
       0,
       {noSource}},
      {"segments out of order: a later one over a unit wins",
       {.sourceLength = 5,
        .displayLength = 3,
        .segments = {makeSegment(spanOf(0, 3), spanOf(0, 3), Segment::Kind::linear),
                     makeSegment(spanOf(4, 1), spanOf(1, 1), Segment::Kind::linear)}},
       0,
       {spanOf(1, 1), spanOf(6, 1), spanOf(4, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list starts with a unit already in it, which must come through in front and unshifted:
    // the function appends and does not replace.
    std::vector<kf::Range> units{spanOf(0, 1)};
    appendComposedUnitSources(c.outer, inner, c.shift, units);
    std::vector<kf::Range> expected{spanOf(0, 1)};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(units, expected);
  }
}

// A map over `displayLength` units whose sources lie below `sourceLimit`: runs of linear and
// opaque segments with gaps; with `disordered`, one more segment anywhere, out of order or
// overlapping, or reaching outside the display.
SourceDisplayRangeMap randomMap(std::mt19937& random, int64_t displayLength, int64_t sourceLimit,
                                bool disordered) {
  // Draws from 0 to bound - 1. A bound of zero or less is raised to 1 and yields 0, since the
  // distribution needs a lower end no greater than its upper one.
  const auto below = [&](int64_t bound) {
    return std::uniform_int_distribution<int64_t>(0, std::max<int64_t>(bound, 1) - 1)(random);
  };
  SourceDisplayRangeMap map{.sourceLength = sourceLimit, .displayLength = displayLength};
  int64_t unit = below(2);
  while (unit < displayLength) {
    const int64_t length = std::min<int64_t>(1 + below(4), displayLength - unit);
    const Segment::Kind kind = below(3) == 0 ? Segment::Kind::opaque : Segment::Kind::linear;
    // Linear segments need equal lengths on both sides. An opaque source is drawn freely from 0 to
    // 3 units, so empty sources are covered too.
    const int64_t sourceLength = kind == Segment::Kind::linear ? length : below(4);
    // The limit holds for the start of a source, not its end: with a limit of 20, a linear run of
    // 4 starting at 19 ends at 23.
    map.segments.push_back(
        makeSegment(spanOf(below(sourceLimit), sourceLength), spanOf(unit, length), kind));
    // A step of 0 to 2 extra units leaves segments either touching or separated by a gap.
    unit += length + below(3);
  }
  if (disordered) {
    // Ranges from -1 to displayLength, so the extra segment of 1 to 3 units can start before the
    // display or right behind its last unit.
    const int64_t from = below(displayLength + 2) - 1;
    map.segments.insert(
        map.segments.begin() + std::ptrdiff_t(below(int64_t(map.segments.size()) + 1)),
        makeSegment(spanOf(below(sourceLimit), 2), spanOf(from, 1 + below(3)),
                    below(2) == 0 ? Segment::Kind::opaque : Segment::Kind::linear));
  }
  return map;
}

TEST(DisplayUnitSources, matchesTheUnitByUnitDefinitionOnRandomMaps) {
  std::mt19937 random(39);
  for (int round = 0; round < 4000; ++round) {
    SCOPED_TRACE(round);
    // Every fifth round is disordered, and the parity of the round picks the map: round 4 disturbs
    // the inner one, round 9 the outer one, never both.
    const bool disordered = round % 5 == 4;
    const int64_t innerLength = int64_t(random() % 14);
    const SourceDisplayRangeMap inner =
        randomMap(random, innerLength, 20, disordered && round % 2 == 0);
    // The outer map's sources are intermediate units, a few of them past the inner text.
    const SourceDisplayRangeMap outer =
        randomMap(random, int64_t(random() % 14), innerLength + 3, disordered && round % 2 == 1);
    const int64_t shift = int64_t(random() % 5);
    std::vector<kf::Range> units;
    appendComposedUnitSources(outer, inner, shift, units);
    const std::vector<kf::Range> expected = composedByDefinition(outer, inner, shift);
    EXPECT_EQ(units, expected);
    // Into segments, after a unit that may join the first ones appended: the table's segments.
    std::vector<kf::Range> table{spanOf(int64_t(random() % 4), 1)};
    // Repeats the composition into the segment builder, while table keeps the same units as a list
    // for the reference segments.
    DisplayUnitSegments segments;
    segments.append(table.front());
    appendComposedUnitSources(outer, inner, shift, segments);
    table.insert(table.end(), expected.begin(), expected.end());
    EXPECT_EQ(segments.size(), std::ssize(table));
    // finish is called on an rvalue and uses the builder up, so its size is checked first.
    EXPECT_EQ(std::move(segments).finish(),
              SourceDisplayRangeMap::fromDisplayUnitSources(table).segments);
    // The units of the inner map's text shown as it is: the identity map of that text outside.
    const int64_t length = int64_t(random() % 16);
    // The length goes up to 15 while the inner display has at most 13 units, so some rounds ask
    // for units past its end, which have no source.
    DisplayUnitSegments shown;
    appendUnitSources(inner, length, shift, shown);
    EXPECT_EQ(
        std::move(shown).finish(),
        SourceDisplayRangeMap::fromDisplayUnitSources(
            composedByDefinition({.sourceLength = length,
                                  .displayLength = length,
                                  .segments = length > 0 ? std::vector<Segment>{makeSegment(
                                                               spanOf(0, length), spanOf(0, length),
                                                               Segment::Kind::linear)}
                                                         : std::vector<Segment>{}},
                                 inner, shift))
            .segments);
  }
}

// Units appended in runs, as a derivation appends them: `repeat` copies of one source, or
// `linear` units of consecutive sources.
struct UnitRun {
  // For a linear run only the location matters; the length is not read.
  kf::Range source;
  int64_t count = 1;
  bool linear = false;
};

std::vector<kf::Range> unitsOf(const std::vector<UnitRun>& runs) {
  std::vector<kf::Range> units;
  for (const UnitRun& run : runs) {
    for (int64_t k = 0; k < run.count; ++k) {
      // A linear run of 3 from location 2 becomes (2,1), (3,1), (4,1); a repeated one is the same
      // range count times.
      units.push_back(run.linear ? spanOf(run.source.location + k, 1) : run.source);
    }
  }
  return units;
}

std::vector<Segment> segmentsOf(const std::vector<UnitRun>& runs) {
  DisplayUnitSegments segments;
  for (const UnitRun& run : runs) {
    if (run.linear) {
      segments.appendLinear(run.source.location, run.count);
    } else {
      segments.append(run.source, run.count);
    }
  }
  // The builder's size counts display units, including those without a source, and not the
  // segments made from them.
  EXPECT_EQ(segments.size(), std::ssize(unitsOf(runs)));
  return std::move(segments).finish();
}

// Holds the builder and fromDisplayUnitSources to the same written-out segments. Where a source
// repeats, the repeated units are opaque: sources 2, 3, 4, 5 followed by 5, 5 give a linear
// segment for 2-4 and an opaque one over the last three units, so the builder must take back the
// end of a linear run it has already been given.
TEST(DisplayUnitSegments, makesTheSegmentsOfTheUnitTable) {
  struct Case {
    const char* name;
    std::vector<UnitRun> runs;
    std::vector<Segment> expected;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"runs of no unit",
       {{.source = spanOf(3, 1), .count = 0}, {.source = spanOf(4, 1), .count = 0, .linear = true}},
       {}},
      {"linear runs that follow on join",
       {{.source = spanOf(2, 1), .count = 3, .linear = true},
        {.source = spanOf(5, 1)},
        {.source = spanOf(6, 1), .count = 2, .linear = true}},
       {makeSegment(spanOf(2, 6), spanOf(0, 6), Segment::Kind::linear)}},
      {"a linear run stops before a unit its copy follows",
       {{.source = spanOf(2, 1), .count = 4, .linear = true}, {.source = spanOf(5, 1), .count = 2}},
       {makeSegment(spanOf(2, 3), spanOf(0, 3), Segment::Kind::linear),
        makeSegment(spanOf(5, 1), spanOf(3, 3), Segment::Kind::opaque)}},
      {"a repeated unit goes on opaque into a linear run from it",
       {{.source = spanOf(4, 1), .count = 2}, {.source = spanOf(4, 1), .count = 3, .linear = true}},
       {makeSegment(spanOf(4, 1), spanOf(0, 3), Segment::Kind::opaque),
        makeSegment(spanOf(5, 2), spanOf(3, 2), Segment::Kind::linear)}},
      {"units of no source split runs and make none",
       {{.source = spanOf(0, 1), .count = 2, .linear = true},
        {.source = noSource, .count = 3},
        {.source = spanOf(2, 1), .count = 2, .linear = true}},
       {makeSegment(spanOf(0, 2), spanOf(0, 2), Segment::Kind::linear),
        makeSegment(spanOf(2, 2), spanOf(5, 2), Segment::Kind::linear)}},
      {"a wide source is opaque alone or repeated, and apart from its neighbours",
       {{.source = spanOf(1, 3)},
        {.source = spanOf(1, 3), .count = 4},
        {.source = spanOf(1, 2), .count = 1}},
       {makeSegment(spanOf(1, 3), spanOf(0, 5), Segment::Kind::opaque),
        makeSegment(spanOf(1, 2), spanOf(5, 1), Segment::Kind::opaque)}},
      {"a linear run does not go back",
       {{.source = spanOf(5, 1), .count = 2, .linear = true},
        {.source = spanOf(5, 1), .count = 2, .linear = true}},
       {makeSegment(spanOf(5, 2), spanOf(0, 2), Segment::Kind::linear),
        makeSegment(spanOf(5, 2), spanOf(2, 2), Segment::Kind::linear)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(segmentsOf(c.runs), c.expected);
    EXPECT_EQ(SourceDisplayRangeMap::fromDisplayUnitSources(unitsOf(c.runs)).segments, c.expected);
  }
}

TEST(DisplayUnitSegments, matchesTheUnitTableOnRandomRuns) {
  std::mt19937 random(40);
  for (int round = 0; round < 20000; ++round) {
    SCOPED_TRACE(round);
    // Few distinct sources, so that runs repeat, follow on and meet often.
    std::vector<UnitRun> runs(random() % 7);
    for (UnitRun& run : runs) {
      const auto pick = random() % 8;
      run.source = pick == 0 ? noSource : spanOf(int64_t(random() % 6), pick == 1 ? 2 : 1);
      run.count = int64_t(random() % 5);
      // Linear runs are drawn only where the source is a single found unit, because consecutive
      // sources make no sense for a missing or two-unit one.
      run.linear = pick > 1 && random() % 2 == 0;
    }
    EXPECT_EQ(segmentsOf(runs),
              SourceDisplayRangeMap::fromDisplayUnitSources(unitsOf(runs)).segments);
  }
}

}  // namespace
}  // namespace kestrow::search
