/*
 * Checks the map between source text and the text displayed for it once markers are removed and
 * escapes shortened. A map is a list of segments pairing a source range with a display range,
 * built either from one source range per display unit or from lists of edits. Linear segments
 * match unit for unit, so positions inside them can be computed; opaque ones match only as a
 * whole. Source text that is not displayed belongs to no segment, and lookups that meet no segment
 * give no range.
 */
#include <gtest/gtest.h>

#include "core/formatting/InlineFormatter.h"
#include "core/formatting/SourceDisplayRangeMap.h"

namespace {

using kestrow::formatting::SourceDisplayRangeMap;
using Kind = SourceDisplayRangeMap::Segment::Kind;
using Segments = std::vector<SourceDisplayRangeMap::Segment>;

constexpr kf::Range rangeAt(int64_t location, int64_t length) {
  return {.location = location, .length = length};
}
SourceDisplayRangeMap::Segment linear(kf::Range source, kf::Range display) {
  return {.sourceRange = source, .displayRange = display, .kind = Kind::linear};
}
SourceDisplayRangeMap::Segment opaque(kf::Range source, kf::Range display) {
  return {.sourceRange = source, .displayRange = display, .kind = Kind::opaque};
}

TEST(SourceDisplayRangeMap, identityCoversTheWholeTextOrNothing) {
  EXPECT_EQ(SourceDisplayRangeMap::identity(u""), SourceDisplayRangeMap{});
  EXPECT_EQ(SourceDisplayRangeMap::identity(u"abc"),
            (SourceDisplayRangeMap{.sourceLength = 3,
                                   .displayLength = 3,
                                   .segments = {linear(rangeAt(0, 3), rangeAt(0, 3))}}));
}

// The index in the list is the display position, and the value is the source range that unit came
// from. Neighbours join a linear run while their sources are single units that follow on directly:
// sources 0, 1 and 5 give a run of two and then a new one at display 2. Repeated sources merge
// into one opaque segment.
TEST(SourceDisplayRangeMap, groupsDisplayUnitSourcesIntoRuns) {
  struct Case {
    const char* name;
    std::vector<kf::Range> sources;
    Segments expected;
  };
  // A default range stands for no source at all and leaves a hole in the map. That differs from an
  // empty range at 3, which has a known place and gives an opaque segment.
  const kf::Range none{};
  const Case cases[] = {
      {"a gap in the source splits the run",
       {rangeAt(0, 1), rangeAt(1, 1), rangeAt(5, 1)},
       {linear(rangeAt(0, 2), rangeAt(0, 2)), linear(rangeAt(5, 1), rangeAt(2, 1))}},
      {"escapes shown as one unit are opaque",
       {rangeAt(0, 2), rangeAt(2, 1), rangeAt(3, 2)},
       {opaque(rangeAt(0, 2), rangeAt(0, 1)), linear(rangeAt(2, 1), rangeAt(1, 1)),
        opaque(rangeAt(3, 2), rangeAt(2, 1))}},
      {"one source unit shown three times",
       {rangeAt(4, 1), rangeAt(4, 1), rangeAt(4, 1)},
       {opaque(rangeAt(4, 1), rangeAt(0, 3))}},
      {"a linear run stops before a unit that repeats",
       {rangeAt(0, 1), rangeAt(1, 1), rangeAt(1, 1)},
       {linear(rangeAt(0, 1), rangeAt(0, 1)), opaque(rangeAt(1, 1), rangeAt(1, 2))}},
      {"a unit from no source joins no segment",
       {rangeAt(0, 1), none, rangeAt(1, 1)},
       {linear(rangeAt(0, 1), rangeAt(0, 1)), linear(rangeAt(1, 1), rangeAt(2, 1))}},
      {"an inserted unit has an empty source",
       {rangeAt(3, 0)},
       {opaque(rangeAt(3, 0), rangeAt(0, 1))}},
      {"no units", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SourceDisplayRangeMap::fromDisplayUnitSources(c.sources).segments, c.expected);
  }
}

// Removed ranges take no display units and opaque ones take a single unit; the rest is copied one
// to one. The total must equal the display length: 8 units less two markers of 2 gives 4, so a
// claimed 5 yields no segments, though both lengths are kept. Edits that overlap an accepted one
// or run past the end are skipped. In the last row, taking the opaque edit first would also add up
// to 3 but give different segments, so the tie order matters.
TEST(SourceDisplayRangeMap, buildsFromRemovedAndOpaqueEdits) {
  using kestrow::formatting::InlineFormatter::buildSourceMap;
  struct Case {
    const char* name;
    int64_t sourceLength;
    int64_t displayLength;
    std::vector<kf::Range> removed;
    std::vector<kf::Range> opaque;
    Segments expected;
  };
  const Case cases[] = {
      {"markers around a word",
       8,
       4,
       {rangeAt(0, 2), rangeAt(6, 2)},
       {},
       {linear(rangeAt(2, 4), rangeAt(0, 4))}},
      {"escapes",
       5,
       3,
       {},
       {rangeAt(0, 2), rangeAt(3, 2)},
       {opaque(rangeAt(0, 2), rangeAt(0, 1)), linear(rangeAt(2, 1), rangeAt(1, 1)),
        opaque(rangeAt(3, 2), rangeAt(2, 1))}},
      {"no edits", 3, 3, {}, {}, {linear(rangeAt(0, 3), rangeAt(0, 3))}},
      {"units that do not add up leave no segments", 8, 5, {rangeAt(0, 2), rangeAt(6, 2)}, {}, {}},
      {"an overlapping edit is ignored",
       6,
       4,
       {rangeAt(0, 2), rangeAt(1, 2)},
       {},
       {linear(rangeAt(2, 4), rangeAt(0, 4))}},
      {"an edit past the end is ignored",
       4,
       4,
       {rangeAt(3, 5)},
       {},
       {linear(rangeAt(0, 4), rangeAt(0, 4))}},
      {"a removed edit sorts before an opaque one at the same place",
       4,
       3,
       {rangeAt(0, 1)},
       {rangeAt(0, 2)},
       {linear(rangeAt(1, 3), rangeAt(0, 3))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto map = buildSourceMap(c.sourceLength, c.displayLength, c.removed, c.opaque);
    EXPECT_EQ(map.sourceLength, c.sourceLength);
    EXPECT_EQ(map.displayLength, c.displayLength);
    EXPECT_EQ(map.segments, c.expected);
  }
}

TEST(SourceDisplayRangeMap, translatesRangesBothWays) {
  // Has the shape of a four-letter word between two-unit markers, so display positions lie 2 below
  // source positions.
  const SourceDisplayRangeMap markers{
      .sourceLength = 8, .displayLength = 4, .segments = {linear(rangeAt(2, 4), rangeAt(0, 4))}};
  // Has the shape of two escapes with one plain unit between them: 2 + 1 + 2 source units shown as
  // 3.
  const SourceDisplayRangeMap escapes{
      .sourceLength = 5,
      .displayLength = 3,
      .segments = {opaque(rangeAt(0, 2), rangeAt(0, 1)), linear(rangeAt(2, 1), rangeAt(1, 1)),
                   opaque(rangeAt(3, 2), rangeAt(2, 1))}};
  struct Case {
    const char* name;
    const SourceDisplayRangeMap* map;
    kf::Range source;
    std::optional<kf::Range> display;
  };
  // Touching an opaque segment takes in all of it, so source unit 4 alone maps to the whole
  // display unit 2. A range over a removed marker, an empty range and one that leaves the text,
  // such as 6 to 9 in 8 units, have no display range.
  const Case toDisplay[] = {
      {"inside a linear run", &markers, rangeAt(3, 1), rangeAt(1, 1)},
      {"over an opaque segment and a linear one", &escapes, rangeAt(0, 3), rangeAt(0, 2)},
      {"part of an opaque segment takes all of it", &escapes, rangeAt(4, 1), rangeAt(2, 1)},
      {"only a removed marker", &markers, rangeAt(0, 2), std::nullopt},
      {"an empty range", &markers, rangeAt(3, 0), std::nullopt},
      {"past the end of the source", &markers, rangeAt(6, 3), std::nullopt},
      {"not found", &markers, kf::Range{}, std::nullopt},
  };
  for (const auto& c : toDisplay) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.map->displayRange(c.source), c.display);
  }
  EXPECT_EQ(markers.sourceRange(rangeAt(1, 2)), rangeAt(3, 2));
  EXPECT_EQ(escapes.sourceRange(rangeAt(0, 3)), rangeAt(0, 5));
  // Display 1 to 4 passes the end at 3, so it is refused rather than cut short.
  EXPECT_EQ(escapes.sourceRange(rangeAt(1, 3)), std::nullopt);
  // Lengths without segments are what a failed build leaves behind; lookups then find nothing
  // instead of guessing.
  const SourceDisplayRangeMap unusable{.sourceLength = 8, .displayLength = 5};
  EXPECT_EQ(unusable.displayRange(rangeAt(0, 1)), std::nullopt);
}

}  // namespace
