/*
 * Tests the translation of ranges between source text and the text displayed from it, through a
 * map made of segments. A table of cases runs each map three ways: source to display, display to
 * source, and as a list naming the source range behind each display unit. Linear segments map unit
 * by unit, opaque ones only as a whole, and text that no segment covers has no counterpart.
 * Further tests use overlapping and out-of-bounds maps.
 */
#include <gtest/gtest.h>

#include "core/markup/SourceDisplayRangeLookup.h"

namespace {

namespace Lookup = kestrow::markup::SourceDisplayRangeLookup;
using Map = kestrow::formatting::SourceDisplayRangeMap;
using Kind = Map::Segment::Kind;
using Ranges = std::vector<kf::Range>;
using OptRange = std::optional<kf::Range>;

// Marks a display unit without source in the per-unit list, whose entries are plain ranges and not
// optionals.
constexpr kf::Range none{.location = kf::notFound, .length = 0};

Map::Segment segment(kf::Range source, kf::Range display, Kind kind = Kind::linear) {
  return {.sourceRange = source, .displayRange = display, .kind = kind};
}

struct Probe {
  kf::Range query;
  OptRange result;
};

// One map with its expected answers; perUnit has one entry for each display unit, in display
// order.
struct Case {
  const char* name;
  Map map;
  std::vector<Probe> forward;   // source → display
  std::vector<Probe> backward;  // display → source
  Ranges perUnit;
};

TEST(SourceDisplayRangeLookup, carriesRangesBothWaysAndListsEachDisplayUnitsSource) {
  // A query that meets several segments yields one range spanning their answers: source 2+3 takes
  // in the hidden unit 2 and the shown units 3 and 4, giving display 1+2, while display 0+4 gives
  // source 0+8 with the hidden stretches inside. An empty range, such as 1+0 for a stretch shown
  // as nothing, is not the same as no result.
  const Case cases[] = {
      {"identity of 5",
       Lookup::identity(5),
       {{{1, 3}, kf::Range{1, 3}},
        {{0, 5}, kf::Range{0, 5}},
        {{3, 3}, std::nullopt},
        {{2, 0}, std::nullopt},
        {{-1, 2}, std::nullopt}},
       {{{1, 3}, kf::Range{1, 3}}, {{4, 1}, kf::Range{4, 1}}, {{4, 2}, std::nullopt}},
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"linear pieces with hidden source between",
       {.sourceLength = 8,
        .displayLength = 4,
        .segments = {segment({0, 1}, {0, 1}), segment({3, 2}, {1, 2}), segment({7, 1}, {3, 1})}},
       {{{3, 2}, kf::Range{1, 2}},
        {{2, 3}, kf::Range{1, 2}},
        {{0, 8}, kf::Range{0, 4}},
        {{1, 2}, std::nullopt}},
       {{{1, 1}, kf::Range{3, 1}}, {{0, 4}, kf::Range{0, 8}}, {{3, 0}, std::nullopt}},
       {{0, 1}, {3, 1}, {4, 1}, {7, 1}}},
      {"an opaque stretch maps as a whole",
       {.sourceLength = 4,
        .displayLength = 3,
        .segments = {segment({0, 1}, {0, 1}), segment({1, 2}, {1, 1}, Kind::opaque),
                     segment({3, 1}, {2, 1})}},
       {{{2, 1}, kf::Range{1, 1}}},
       {{{1, 1}, kf::Range{1, 2}}, {{0, 2}, kf::Range{0, 3}}},
       {{0, 1}, {1, 2}, {3, 1}}},
      {"an opaque stretch shown as nothing",
       {.sourceLength = 3,
        .displayLength = 1,
        .segments = {segment({0, 1}, {0, 1}), segment({1, 2}, {1, 0}, Kind::opaque)}},
       {{{1, 2}, kf::Range{1, 0}}, {{0, 3}, kf::Range{0, 1}}},
       {{{0, 1}, kf::Range{0, 1}}},
       {{0, 1}}},
      {"display text from no source",
       {.sourceLength = 2, .displayLength = 3, .segments = {segment({0, 2}, {0, 2})}},
       {},
       {{{2, 1}, std::nullopt}, {{1, 2}, kf::Range{1, 1}}},
       {{0, 1}, {1, 1}, none}},
      {"identity of 0",
       Lookup::identity(0),
       {{{0, 1}, std::nullopt}},
       {{{0, 1}, std::nullopt}},
       {}},
      {"identity of -3", Lookup::identity(-3), {{{0, 0}, std::nullopt}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Probe& p : c.forward) {
      SCOPED_TRACE(testing::Message() << "source " << p.query.location << "+" << p.query.length);
      EXPECT_EQ(Lookup::displayRange(c.map, p.query), p.result);
    }
    for (const Probe& p : c.backward) {
      SCOPED_TRACE(testing::Message() << "display " << p.query.location << "+" << p.query.length);
      EXPECT_EQ(Lookup::sourceRange(c.map, p.query), p.result);
    }
    EXPECT_EQ(Lookup::sourceRangesPerDisplayUnit(c.map), c.perUnit);
  }
}

TEST(SourceDisplayRangeLookup, identityHasOneLinearSegmentOrNone) {
  EXPECT_EQ(Lookup::identity(3),
            (Map{.sourceLength = 3, .displayLength = 3, .segments = {segment({0, 3}, {0, 3})}}));
  // Equal to a default map, so the negative length is not kept.
  EXPECT_EQ(Lookup::identity(-3), Map{});
}

// Overlapping display ranges: the later segment's entries win. A broken map (segments past the
// display length or before 0, a negative length) never writes outside the list nor fails.
TEST(SourceDisplayRangeLookup, perUnitListToleratesOverlapsAndBrokenMaps) {
  const Map overlapping{
      .sourceLength = 6,
      .displayLength = 3,
      .segments = {segment({0, 3}, {0, 3}), segment({4, 2}, {1, 1}, Kind::opaque)}};
  // Display unit 1 first gets source 1+1, which the opaque segment then replaces with its whole
  // source, 4+2.
  EXPECT_EQ(Lookup::sourceRangesPerDisplayUnit(overlapping), (Ranges{{0, 1}, {4, 2}, {2, 1}}));
  const Map broken{.sourceLength = 9,
                   .displayLength = 2,
                   .segments = {segment({0, 4}, {-2, 4}), segment({5, 4}, {1, 4})}};
  // The first segment starts two units before the list, so unit 0 takes source 2. Unit 1 takes
  // source 3, then 5 from the second segment.
  EXPECT_EQ(Lookup::sourceRangesPerDisplayUnit(broken), (Ranges{{2, 1}, {5, 1}}));
  EXPECT_TRUE(Lookup::sourceRangesPerDisplayUnit({.displayLength = -4}).empty());
  EXPECT_EQ(Lookup::displayRange({.sourceLength = 2}, {0, 1}), std::nullopt);
}

}  // namespace
