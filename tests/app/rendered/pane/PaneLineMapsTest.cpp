/*
 * Checks the maps that lead from a note's line numbers to the flat units of a rendered plan and on
 * to a vertical offset in the list. buildLineMaps makes them from a whole plan; moveLineMaps turns
 * the maps of an old plan into those of its replacement, and the tests hold it to the same result
 * as a full build. The LineUnitIndex beneath is also tested alone, for duplicate lines, unit
 * ranges, replaced places and very long units. Offsets come from the list layout where it has the
 * unit and from estimates elsewhere, so the fixture gives the two clearly different numbers.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/pane/PaneLineMaps.h"
#include "app/rendered/pane/RenderedListLayout.h"
#include "tests/app/rendered/pane/PaneTestSections.h"

namespace kestrow::rendered {
namespace {

using test::loose;
using test::looseRun;
using test::makeGroup;
using test::makeSection;

// A data source whose estimates are the final heights and whose spacing is zero, so a unit's top
// is the plain sum of the heights before it.
class FixedHeights : public ListLayoutDataSource {
 public:
  std::vector<double> heights;
  int64_t unitCount() const override { return static_cast<int64_t>(heights.size()); }
  double spacingBeforeItem(int64_t) const override { return 0; }
  double estimatedHeightForItem(int64_t i) const override {
    return heights[static_cast<size_t>(i)];
  }
  bool itemStartsWithSectionHeading(int64_t) const override { return false; }
  std::optional<uint64_t> sectionOfItem(int64_t) const override { return std::nullopt; }
};

// Title row; section A (heading line 10, items 11 and 12) whole; a stub; section B (heading
// line 20) as a heading unit and one slice of items 21 to 24; the footer.
struct PlanFixture {
  RenderedSectionPtr a = makeSection(u"a", u"A", 10, {makeGroup(u"ga", {loose(11), loose(12)})});
  CategoryGroupPtr bGroup = makeGroup(u"gb", looseRun(4, 21));
  RenderedSectionPtr b = makeSection(u"b", u"B", 20, {bGroup});
  std::vector<RenderedFlatUnit> plan{
      LeadingChromeUnit{},
      SectionWholeUnit{a},
      SectionStubUnit{{.sectionID = u"s", .startLine = 14}},
      SectionHeadingUnit{b},
      RenderedSectionSlice{.section = b, .group = bGroup, .chunkStart = 0, .chunkCount = 4},
      TrailingChromeUnit{}};
  // Tops 0, 50, 150, 250, 290, 490; content height 500.
  FixedHeights source;
  RenderedListLayout layout;
  // Far from the laid-out values on purpose: unit 4 is at 290 in the layout but at 4000 here, so a
  // result shows which source it came from.
  UnitEstimates estimates{.estimatedTop = [](int64_t i) { return 1000.0 * static_cast<double>(i); },
                          .estimatedHeight = [](int64_t) { return 10.0; }};

  // Lays out the first laidOut units of the plan, which itself keeps its six. The value must lie
  // between 0 and 6, the number of heights there are to copy.
  explicit PlanFixture(int64_t laidOut = 6) {
    const std::vector<double> heights{50, 100, 100, 40, 200, 10};
    source.heights.assign(heights.begin(), heights.begin() + laidOut);
    // The layout keeps the address of this fixture's own source, so a copied fixture would leave
    // its layout reading the heights of the original.
    layout.dataSource = &source;
    layout.viewportWidthProvider = [] { return 700.0; };
    layout.prepareLayout();
  }
};

TEST(PaneLineMaps, mapsEachLineToItsUnitAndPlaceInIt) {
  PlanFixture f;
  const auto maps = buildLineMaps(f.plan);
  EXPECT_EQ(maps.sectionOrder,
            (std::vector<SectionOrderEntry>{{.firstIndex = 1, .startLine = 10},
                                            {.firstIndex = 3, .startLine = 20}}));
  struct Case {
    int64_t line;
    LinePosition position;
  };
  const Case cases[] = {
      {.line = 10, .position = {.flatIndex = 1, .fraction = 1.0 / 6}},
      {.line = 11, .position = {.flatIndex = 1, .fraction = 0.5}},
      {.line = 12, .position = {.flatIndex = 1, .fraction = 5.0 / 6}},
      {.line = 20, .position = {.flatIndex = 3, .fraction = 0.5}},
      {.line = 21, .position = {.flatIndex = 4, .fraction = 0.125}},
      {.line = 22, .position = {.flatIndex = 4, .fraction = 0.375}},
      {.line = 23, .position = {.flatIndex = 4, .fraction = 0.625}},
      {.line = 24, .position = {.flatIndex = 4, .fraction = 0.875}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto position = maps.lineUnits.positionOf(c.line);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->flatIndex, c.position.flatIndex);
    EXPECT_DOUBLE_EQ(position->fraction, c.position.fraction);
  }
  EXPECT_FALSE(maps.lineUnits.positionOf(14));  // inside the stub
  EXPECT_EQ(unitsShowingLines(maps, {11, 22, 24, 99}), (std::set<int64_t>{1, 4}));

  // A slice past its group's end shows only the chunks that exist.
  EXPECT_EQ(unitLineNumbers(RenderedSectionSlice{
                .section = f.b, .group = f.bGroup, .chunkStart = 3, .chunkCount = 5}),
            (std::vector<int64_t>{24}));
  // Here the start itself, chunk 6, lies past the group's four chunks, so the answer is an empty
  // list.
  EXPECT_TRUE(
      unitLineNumbers(
          RenderedSectionSlice{.section = f.b, .group = f.bGroup, .chunkStart = 6, .chunkCount = 2})
          .empty());
}

TEST(PaneLineMaps, aLineShownTwiceIsPlacedInItsLastUnitAtItsLastPlace) {
  using Entry = LineUnitIndex::Entry;
  // Given out of order, line 5 twice in unit 2 and once in unit 7.
  const LineUnitIndex index({Entry{.line = 5, .position = {.flatIndex = 7, .fraction = 0.5}},
                             Entry{.line = 5, .position = {.flatIndex = 2, .fraction = 0.25}},
                             Entry{.line = 3, .position = {.flatIndex = 2, .fraction = 0.1}},
                             Entry{.line = 5, .position = {.flatIndex = 2, .fraction = 0.75}}});
  EXPECT_EQ(index.positionOf(5), (LinePosition{.flatIndex = 7, .fraction = 0.5}));
  EXPECT_EQ(index.positionOf(3), (LinePosition{.flatIndex = 2, .fraction = 0.1}));
  EXPECT_FALSE(index.positionOf(4));
  const auto units = index.entriesOf(5);
  ASSERT_EQ(units.size(), 2U);
  EXPECT_EQ(units[0].position, (LinePosition{.flatIndex = 2, .fraction = 0.75}));
  EXPECT_EQ(units[1].position.flatIndex, 7);
}

TEST(PaneLineMaps, indexesEntriesGivenUnitByUnitInAnyOrderOfLines) {
  using Entry = LineUnitIndex::Entry;
  auto entry = [](int64_t line, int64_t unit, double fraction) {
    return Entry{.line = line, .position = {.flatIndex = unit, .fraction = fraction}};
  };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
  };
  const std::vector<Case> cases = {
      {.name = "ascending", .entries = {entry(1, 1, 0.5), entry(2, 2, 0.25), entry(3, 2, 0.75)}},
      // A section's groups go by category, so a later unit shows an earlier line.
      {.name = "groups out of line order",
       .entries = {entry(40, 1, 0.5), entry(12, 2, 0.25), entry(13, 2, 0.75), entry(12, 3, 0.5),
                   entry(41, 4, 0.5), entry(0, 5, 0.5)}},
      {.name = "a line twice in one unit",
       .entries = {entry(9, 3, 0.1), entry(2, 3, 0.3), entry(9, 3, 0.9), entry(2, 4, 0.5)}},
      {.name = "lines far apart",
       .entries = {entry(1'000'000, 1, 0.5), entry(3, 2, 0.5), entry(70'000, 2, 0.7)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LineUnitIndex index(c.entries);
    // What each line must answer: its units ascending, each at the place it was last given.
    std::map<int64_t, std::map<int64_t, double>> expected;
    for (const Entry& e : c.entries) expected[e.line][e.position.flatIndex] = e.position.fraction;
    for (const auto& [line, units] : expected) {
      SCOPED_TRACE(line);
      std::vector<Entry> wanted;
      for (const auto& [unit, fraction] : units) wanted.push_back(entry(line, unit, fraction));
      EXPECT_EQ(index.entriesOf(line), wanted);
      EXPECT_EQ(index.positionOf(line), wanted.back().position);
      // The line after a known one must not be found unless it was given too, which guards the
      // gaps between lines against answers from a neighbour.
      EXPECT_FALSE(index.positionOf(line + 1) && !expected.contains(line + 1));
    }
  }
}

// The maps of a plan moved to the one replacing it equal those built from it: sections kept with
// their lines moved (also past one another's lines, which puts the kept entries out of order),
// planned again longer or shorter, gone, sliced or whole.
TEST(PaneLineMaps, movedMapsEqualMapsBuiltFromThePlanReplacingIt) {
  // A section with its heading on `line` and `count` lines below it; kept with its lines moved
  // by `shift`, or else planned again with `newCount` lines below `newLine` (none: gone).
  struct Part {
    int64_t line = 0;
    int64_t count = 0;
    // A shift of 0 means the section was kept in place, which is not the same as no shift: then it
    // was planned again, or is gone if newCount is 0.
    std::optional<int64_t> shift;
    int64_t newLine = 0;
    int64_t newCount = 0;
  };
  struct Case {
    const char* name;
    std::vector<Part> parts;
  };
  const std::vector<Case> cases = {
      {.name = "a Return in the middle section",
       .parts = {{.line = 0, .count = 3, .shift = 0},
                 {.line = 4, .count = 3, .newLine = 4, .newCount = 4},
                 {.line = 8, .count = 3, .shift = 1}}},
      {.name = "a paste cuts the middle section into slices",
       .parts = {{.line = 0, .count = 3, .shift = 0},
                 {.line = 4, .count = 18, .newLine = 4, .newCount = 30},
                 {.line = 23, .count = 30, .shift = 12}}},
      {.name = "a join shortens a sliced section",
       .parts = {{.line = 0, .count = 30, .newLine = 0, .newCount = 5},
                 {.line = 31, .count = 25, .shift = -25},
                 {.line = 57, .count = 2, .shift = -25}}},
      {.name = "a section gone",
       .parts = {{.line = 0, .count = 3, .shift = 0},
                 {.line = 4, .count = 3},
                 {.line = 8, .count = 25, .shift = -4}}},
      {.name = "kept lines moved past those of a later section",
       .parts = {{.line = 0, .count = 3, .shift = 40},
                 {.line = 4, .count = 3, .newLine = 4, .newCount = 2},
                 {.line = 10, .count = 25, .shift = 0}}},
      {.name = "a heading's words typed: its section planned again on its lines",
       .parts = {{.line = 0, .count = 3, .shift = 0},
                 {.line = 4, .count = 3, .newLine = 4, .newCount = 3},
                 {.line = 8, .count = 3, .shift = 0}}},
      {.name = "a sliced section planned again on its lines",
       .parts = {{.line = 0, .count = 3, .shift = 0},
                 {.line = 4, .count = 30, .newLine = 4, .newCount = 30},
                 {.line = 35, .count = 3, .shift = 0}}},
      {.name = "a section planned again on fewer lines, the others in place",
       .parts = {{.line = 0, .count = 3, .shift = 0},
                 {.line = 4, .count = 3, .newLine = 4, .newCount = 2},
                 {.line = 8, .count = 3, .shift = 0}}},
      {.name = "the first section planned again on its lines, the others in place",
       .parts = {{.line = 0, .count = 30, .newLine = 0, .newCount = 30},
                 {.line = 31, .count = 3, .shift = 0},
                 {.line = 35, .count = 3, .shift = 0}}},
      {.name = "the last section planned again on its lines, the others in place",
       .parts = {{.line = 0, .count = 3, .shift = 0},
                 {.line = 4, .count = 3, .shift = 0},
                 {.line = 8, .count = 30, .newLine = 8, .newCount = 30}}},
  };
  const auto sectionOn = [](size_t k, int64_t line, int64_t count) {
    const kf::Text id = u"s" + kf::toUtf16(std::to_string(k));
    return makeSection(id, id, line, {makeGroup(u"g" + id, looseRun(count, line + 1))});
  };
  // The range of each section's units in the plan.
  const auto rangesIn = [](const std::vector<RenderedFlatUnit>& plan,
                           const std::vector<RenderedSectionPtr>& sections) {
    std::vector<PlanRange> ranges;
    for (const auto& section : sections) {
      // Starting at the end of the plan lets min pick the first matching unit, and leaves an empty
      // range if none matches. The range is half-open and takes for granted that a section's units
      // stand side by side.
      PlanRange range{.begin = plan.size(), .end = plan.size()};
      for (size_t u = 0; u < plan.size(); ++u) {
        const kf::Text id = stableID(plan[u]);
        // A section appears whole under one id, or as a heading and slices. The bar after the id
        // in the slice test keeps an id from matching a longer one that begins with it, as s1
        // would match s10.
        if (id == u"whole-" + section->id() || id == u"head-" + section->id() ||
            id.starts_with(u"slice-" + section->id() + u"|")) {
          range.begin = std::min(range.begin, u);
          range.end = u + 1;
        }
      }
      ranges.push_back(range);
    }
    return ranges;
  };
  const auto planOf = [](const std::vector<RenderedSectionPtr>& sections) {
    std::vector<RenderedFlatUnit> plan{LeadingChromeUnit{}};
    planSectionSlices(sections, {}, {}, plan);
    plan.emplace_back(TrailingChromeUnit{});
    return plan;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RenderedSectionPtr> before;
    std::vector<RenderedSectionPtr> after;
    for (size_t k = 0; k < c.parts.size(); ++k) {
      const Part& part = c.parts[k];
      before.push_back(sectionOn(k, part.line, part.count));
      if (part.shift) {
        after.push_back(sectionOn(k, part.line + *part.shift, part.count));
      } else if (part.newCount > 0) {
        after.push_back(sectionOn(k, part.newLine, part.newCount));
      }
    }
    const auto oldPlan = planOf(before);
    const auto plan = planOf(after);
    const auto oldRanges = rangesIn(oldPlan, before);
    const auto newRanges = rangesIn(plan, after);
    std::vector<MovedUnits> moved;
    std::vector<PlanRange> planned;
    std::vector<PlanRange> replacedRanges;
    // Counts the sections still there after the change. newRanges has no entry for one that is
    // gone, so k would point at the wrong range from there on.
    size_t a = 0;
    for (size_t k = 0; k < c.parts.size(); ++k) {
      const Part& part = c.parts[k];
      if (!part.shift) replacedRanges.push_back(oldRanges[k]);
      if (!part.shift && part.newCount == 0) continue;
      const PlanRange now = newRanges[a++];
      if (part.shift) {
        // The old range says which entries to move; the deltas say how far. After a section is
        // gone, the one below it moves up by the units that section took, and its lines by -4 in
        // that case.
        moved.push_back({.begin = static_cast<int64_t>(oldRanges[k].begin),
                         .end = static_cast<int64_t>(oldRanges[k].end),
                         .indexDelta = static_cast<int64_t>(now.begin) -
                                       static_cast<int64_t>(oldRanges[k].begin),
                         .lineShift = *part.shift});
      } else {
        planned.push_back(now);
      }
    }
    PaneLineMaps maps = buildLineMaps(oldPlan);
    moveLineMaps(maps, moved, planned, plan);
    EXPECT_EQ(maps, buildLineMaps(plan));
    // Told the entries of the units replaced, as a plan that keeps its other units in place is.
    PaneLineMaps told = buildLineMaps(oldPlan);
    // Read before the move, because the ranges count units of the old plan and would pick other
    // entries once the index has moved. Handing them over must not change the result.
    const LineUnitIndex replaced = told.lineUnits.entriesOfUnits(replacedRanges);
    moveLineMaps(told, moved, planned, plan, &replaced);
    EXPECT_EQ(told, buildLineMaps(plan));
  }
}

// The entries of a run of units are those whose unit is in it, wherever the run lies and
// whether or not every unit shows lines after those of the units before it.
TEST(PaneLineMaps, entriesOfUnitsAreThoseOfTheUnitsInTheRanges) {
  using Entry = LineUnitIndex::Entry;
  auto entry = [](int64_t line, int64_t unit) {
    return Entry{.line = line, .position = {.flatIndex = unit, .fraction = 0.5}};
  };
  // Units 1 to 5 in line order, unit 3 sharing line 4 with unit 2.
  const std::vector<Entry> inOrder = {entry(1, 1), entry(2, 1), entry(3, 2), entry(4, 2),
                                      entry(4, 3), entry(5, 3), entry(6, 4), entry(9, 5)};
  // Unit 4 shows a line between those of unit 2, and a unit below the first.
  const std::vector<Entry> crossing = {entry(0, -1), entry(1, 1), entry(2, 2), entry(3, 4),
                                       entry(4, 2),  entry(5, 3), entry(9, 5)};
  // The index moved with its first run's lines past those of the second.
  LineUnitIndex moved(inOrder);
  const std::vector<MovedUnits> runs = {{.begin = 1, .end = 3, .lineShift = 20},
                                        {.begin = 3, .end = 6}};
  moved.moveAndMerge(runs, LineUnitIndex());
  std::vector<Entry> movedEntries;
  // Taken from the moved index itself, so this test judges the range lookup and not the move.
  moved.forEachEntry([&](const Entry& e) { movedEntries.push_back(e); });

  // Among these are an empty range between two others, a range past the last unit, one that runs
  // over the end, and no ranges at all.
  const std::vector<std::vector<PlanRange>> rangeSets = {
      {{.begin = 0, .end = 2}},
      {{.begin = 5, .end = 6}},
      {{.begin = 2, .end = 4}},
      {{.begin = 1, .end = 2}, {.begin = 3, .end = 3}, {.begin = 4, .end = 9}},
      {{.begin = 0, .end = 9}},
      {{.begin = 6, .end = 9}},
      {},
  };
  const std::vector<std::pair<LineUnitIndex, std::vector<Entry>>> indexes = {
      {LineUnitIndex(inOrder), inOrder},
      {LineUnitIndex(crossing), crossing},
      {moved, movedEntries}};
  for (const auto& [index, entries] : indexes) {
    for (const auto& ranges : rangeSets) {
      std::vector<Entry> wanted;
      for (const Entry& e : entries) {
        const int64_t unit = e.position.flatIndex;
        if (std::any_of(ranges.begin(), ranges.end(), [&](const PlanRange& r) {
              return unit >= 0 && static_cast<size_t>(unit) >= r.begin &&
                     static_cast<size_t>(unit) < r.end;
            }))
          wanted.push_back(e);
      }
      EXPECT_EQ(index.entriesOfUnits(ranges), LineUnitIndex(wanted));
    }
  }
}

// The entries of units planned again on the lines and in the places of those they replace take
// over those entries' places; other lines or units, or an entry the index lacks, leave the index
// as it was.
TEST(PaneLineMaps, entriesOfTheSameLinesAndUnitsTakeOverTheirPlaces) {
  using Entry = LineUnitIndex::Entry;
  auto entry = [](int64_t line, int64_t unit, double fraction) {
    return Entry{.line = line, .position = {.flatIndex = unit, .fraction = fraction}};
  };
  const std::vector<Entry> held = {entry(1, 1, 0.5), entry(2, 2, 0.25), entry(3, 2, 0.75),
                                   entry(3, 4, 0.5), entry(9, 5, 0.5)};
  struct Case {
    const char* name;
    std::vector<Entry> replaced;
    std::vector<Entry> added;
    bool taken;
  };
  const std::vector<Case> cases = {
      {.name = "same lines and units, other places",
       .replaced = {entry(2, 2, 0.25), entry(3, 2, 0.75)},
       .added = {entry(3, 2, 0.6), entry(2, 2, 0.1)},
       .taken = true},
      {.name = "nothing replaced", .replaced = {}, .added = {}, .taken = true},
      {.name = "a line more",
       .replaced = {entry(2, 2, 0.25), entry(3, 2, 0.75)},
       .added = {entry(2, 2, 0.2), entry(3, 2, 0.5), entry(4, 2, 0.8)},
       .taken = false},
      {.name = "another unit",
       .replaced = {entry(9, 5, 0.5)},
       .added = {entry(9, 6, 0.5)},
       .taken = false},
      {.name = "an entry the index lacks",
       .replaced = {entry(7, 3, 0.5)},
       .added = {entry(7, 3, 0.25)},
       .taken = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineUnitIndex index(held);
    EXPECT_EQ(index.replacePlaces(LineUnitIndex(c.replaced), LineUnitIndex(c.added)), c.taken);
    std::vector<Entry> wanted = held;
    if (c.taken) {
      for (const Entry& added : c.added) {
        for (Entry& e : wanted) {
          if (e.line == added.line && e.position.flatIndex == added.position.flatIndex) e = added;
        }
      }
    }
    EXPECT_EQ(index, LineUnitIndex(wanted));
  }
}

// A place reads as the fraction (place + 0.5) / lineCount however it is kept (in its entry, or
// apart for a unit of 2^15 lines or more) and wherever it went: moved, merged in, or replaced by
// a place kept the other way.
TEST(PaneLineMaps, placesInUnitsOfAnyLengthReadAsTheirFractions) {
  using Placed = LineUnitIndex::PlacedEntry;
  using Entry = LineUnitIndex::Entry;
  auto placed = [](int64_t line, int64_t unit, uint32_t place, uint32_t lineCount) {
    return Placed{.line = line, .flatIndex = unit, .place = place, .lineCount = lineCount};
  };
  struct Case {
    const char* name;
    uint32_t place;
    uint32_t lineCount;
  };
  // Lengths of 32'767 and 32'768 stand on both sides of the limit of 2^15, where the way a place
  // is kept changes.
  const std::vector<Case> cases = {
      {.name = "a unit's only line", .place = 0, .lineCount = 1},
      {.name = "the middle of three", .place = 1, .lineCount = 3},
      {.name = "the last line kept in the entry", .place = 32'766, .lineCount = 32'767},
      {.name = "the first line of a unit kept apart", .place = 0, .lineCount = 32'768},
      {.name = "far into a unit kept apart", .place = 40'000, .lineCount = 50'000},
      {.name = "far into a longer unit", .place = 40'000, .lineCount = 70'000},
      {.name = "the last of 2^20 + 1", .place = 1 << 20, .lineCount = (1 << 20) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double fraction = (static_cast<double>(c.place) + 0.5) / static_cast<double>(c.lineCount);
    // Line 4 in unit 2 at the case's place, after the two lines of unit 1.
    LineUnitIndex index(std::vector<Placed>{placed(4, 2, c.place, c.lineCount), placed(1, 1, 0, 2),
                                            placed(2, 1, 1, 2)});
    EXPECT_EQ(index.positionOf(4), (LinePosition{.flatIndex = 2, .fraction = fraction}));
    EXPECT_EQ(index, LineUnitIndex(std::vector<Entry>{
                         {.line = 1, .position = {.flatIndex = 1, .fraction = 0.25}},
                         {.line = 2, .position = {.flatIndex = 1, .fraction = 0.75}},
                         {.line = 4, .position = {.flatIndex = 2, .fraction = fraction}}}));

    // Both units moved a line and a unit on, and the last line of a unit as long merged in
    // before them.
    const double last = (static_cast<double>(c.lineCount) - 0.5) / static_cast<double>(c.lineCount);
    const MovedUnits moved[] = {{.begin = 1, .end = 3, .indexDelta = 1, .lineShift = 1}};
    index.moveAndMerge(
        moved, LineUnitIndex(std::vector<Placed>{placed(0, 0, c.lineCount - 1, c.lineCount)}));
    EXPECT_EQ(index.positionOf(0), (LinePosition{.flatIndex = 0, .fraction = last}));
    EXPECT_EQ(index.positionOf(2), (LinePosition{.flatIndex = 2, .fraction = 0.25}));
    EXPECT_EQ(index.positionOf(5), (LinePosition{.flatIndex = 3, .fraction = fraction}));

    // The moved line placed first of two, then back at the case's place: the others stay.
    const LineUnitIndex atCase(std::vector<Placed>{placed(5, 3, c.place, c.lineCount)});
    const LineUnitIndex atFirst(std::vector<Placed>{placed(5, 3, 0, 2)});
    ASSERT_TRUE(index.replacePlaces(atCase, atFirst));
    EXPECT_EQ(index.positionOf(5), (LinePosition{.flatIndex = 3, .fraction = 0.25}));
    EXPECT_EQ(index.positionOf(0), (LinePosition{.flatIndex = 0, .fraction = last}));
    ASSERT_TRUE(index.replacePlaces(atFirst, atCase));
    EXPECT_EQ(index.positionOf(5), (LinePosition{.flatIndex = 3, .fraction = fraction}));
    EXPECT_EQ(index.positionOf(0), (LinePosition{.flatIndex = 0, .fraction = last}));
    EXPECT_EQ(index.entriesOf(3),
              (std::vector<Entry>{{.line = 3, .position = {.flatIndex = 2, .fraction = 0.75}}}));
  }
}

TEST(PaneLineMaps, placesLinesFromTheLayoutEstimatesOrBetweenSections) {
  struct Case {
    const char* name;
    int64_t laidOut;
    int64_t line;
    std::optional<double> y;
  };
  const Case cases[] = {
      {.name = "laid-out unit", .laidOut = 6, .line = 11, .y = 100},
      {.name = "slice line", .laidOut = 6, .line = 22, .y = 290 + 0.375 * 200},
      {.name = "inside the stub", .laidOut = 6, .line = 15, .y = 150},
      {.name = "before the first section", .laidOut = 6, .line = 5, .y = 50},
      {.name = "after the last section", .laidOut = 6, .line = 70, .y = 375},
      {.name = "far after the last section", .laidOut = 6, .line = 700, .y = 500},
      {.name = "not laid out: estimates", .laidOut = 2, .line = 22, .y = 4000 + 3.75},
      {.name = "next section not laid out", .laidOut = 2, .line = 15, .y = 100},
      {.name = "nothing laid out", .laidOut = 0, .line = 15, .y = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlanFixture f(c.laidOut);
    const auto maps = buildLineMaps(f.plan);
    const auto y = lineYOffset(maps, c.line, 6, f.layout, f.estimates);
    // Checked first so that both values are known to be there when they are read below.
    ASSERT_EQ(y.has_value(), c.y.has_value());
    if (y) {
      EXPECT_DOUBLE_EQ(*y, *c.y);
    }
  }
}

TEST(PaneLineMaps, theFirstSectionTopSkipsChrome) {
  PlanFixture f;
  EXPECT_EQ(firstSectionIndex(f.plan), 1);
  EXPECT_EQ(firstSectionTop(f.plan, f.layout, f.estimates), 50);
  PlanFixture notLaidOut(2);
  // Unit 1 is among the two laid out, yet the expected top is the estimate, 1000, and not 50: a
  // layout with fewer units than the plan does not count here.
  EXPECT_EQ(firstSectionTop(notLaidOut.plan, notLaidOut.layout, notLaidOut.estimates), 1000);

  const std::vector<RenderedFlatUnit> chromeOnly{LeadingChromeUnit{}, TrailingChromeUnit{}};
  EXPECT_FALSE(firstSectionIndex(chromeOnly));
  EXPECT_FALSE(firstSectionTop(chromeOnly, f.layout, f.estimates));
  // With a section in first place there is no chrome to skip, and the answer is no value rather
  // than a top of 0.
  const std::vector<RenderedFlatUnit> sectionFirst{SectionWholeUnit{f.a}};
  EXPECT_FALSE(firstSectionTop(sectionFirst, f.layout, f.estimates));
}

// The results are whole steps: 720 is 18 * 40, 560 is 14 * 40 and 320 is 8 * 40. A pane of 300
// gets 320, more than its own height, so the result is not a plain share of the pane.
TEST(PaneLineMaps, mediaHeightFollowsThePaneInStepsOfForty) {
  EXPECT_EQ(paneMediaMaxHeight(1000), 720);
  EXPECT_EQ(paneMediaMaxHeight(300), 320);
  EXPECT_EQ(paneMediaMaxHeight(800), 560);
}

}  // namespace
}  // namespace kestrow::rendered
