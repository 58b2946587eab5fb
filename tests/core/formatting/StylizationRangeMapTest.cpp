/*
 * Checks how ranges of a source text are carried over to the text after typographic replacement,
 * blank collapsing and trimming. A range map keeps a short list of shifts, each a position and the
 * running total of length changes up to it, and, when tracking, also the source range behind each
 * output unit. The stylizer fills both as its steps run, so the tests can hold the shift list
 * against the more detailed unit list. Shifts must stay ordered by position even though later
 * steps may change earlier text.
 */
#include <gtest/gtest.h>

#include "core/formatting/StylizationRangeMap.h"
#include "core/formatting/TextStylizer.h"

namespace {

using namespace kestrow::formatting;
using Shift = RangeMap::Shift;
using Ranges = std::vector<kf::Range>;

kf::Range r(int64_t location, int64_t length) { return {.location = location, .length = length}; }

// The per-unit list after running the whole pipeline with tracking, and the shift list.
RangeMap trackedMapOf(kf::TextView text, bool trimTrailing = false) {
  return TextStylizer::stylizeWithSourceMap(text, TypographyLocale{},
                                            {.trimTrailing = trimTrailing})
      .result.rangeMap;
}

// With no shifts nothing is checked or clamped, so even a negative location comes back unchanged.
// The identity map also carries no per-unit list.
TEST(RangeMap, emptyShiftListMapsEveryRangeToItself) {
  for (const kf::Range range : {r(0, 0), r(3, 4), r(-2, 1), r(100, 0)}) {
    EXPECT_EQ(RangeMap::identity().remap(range), range);
    EXPECT_EQ(RangeMap().remap(range), range);
  }
  EXPECT_FALSE(RangeMap::identity().isTracking());
}

// Three dots becoming one unit is a change of -2 at 1, so the b at 4 lands on 2, and the range
// over the dots shrinks to the single ellipsis. For two blanks the first is kept and the change is
// recorded after it, at 2; the remaining blank is then traced to both source blanks.
TEST(RangeMap, recordsEllipsisAndCollapsedBlanks) {
  struct Case {
    std::u16string source;
    std::u16string stylized;
    std::vector<Shift> shifts;
    std::vector<std::pair<kf::Range, kf::Range>> remaps;
    Ranges units;
  };
  const Case cases[] = {
      {u"a...b",
       u"a\u2026b",
       {{1, -2}},
       {{r(4, 1), r(2, 1)}, {r(0, 1), r(0, 1)}, {r(1, 3), r(1, 1)}},
       {r(0, 1), r(1, 3), r(4, 1)}},
      {u"a  b",
       u"a b",
       {{2, -1}},
       {{r(3, 1), r(2, 1)}, {r(1, 0), r(1, 0)}, {r(0, 4), r(0, 3)}},
       {r(0, 1), r(1, 2), r(3, 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.source));
    const auto mapped = TextStylizer::stylizeWithSourceMap(c.source, TypographyLocale{});
    EXPECT_EQ(mapped.result.text, c.stylized);
    const RangeMap& map = mapped.result.rangeMap;
    EXPECT_EQ(map.shifts(), c.shifts);
    for (const auto& [source, stylized] : c.remaps) EXPECT_EQ(map.remap(source), stylized);
    EXPECT_EQ(map.trackedSourceRanges(), c.units);
    EXPECT_EQ(map.trackedSourceLength(), std::ssize(c.source));
  }
}

// Trimmed units vanish from the unit list instead of joining a neighbour, and a range ending right
// where the trimming starts keeps its full length.
TEST(RangeMap, trimmingDropsUnitsAndRecordsOneShift) {
  const RangeMap tab = trackedMapOf(u"ab\t", true);
  EXPECT_EQ(tab.shifts(), (std::vector<Shift>{{2, -1}}));
  EXPECT_EQ(tab.trackedSourceRanges(), (Ranges{r(0, 1), r(1, 1)}));
  EXPECT_EQ(tab.remap(r(0, 2)), r(0, 2));
  // The run collapses first (recorded at 3), then its space goes (recorded before it, at 2).
  const RangeMap run = trackedMapOf(u"ab \t", true);
  EXPECT_EQ(run.shifts(), (std::vector<Shift>{{2, -1}, {3, -2}}));
  EXPECT_EQ(run.trackedSourceRanges(), (Ranges{r(0, 1), r(1, 1)}));
  EXPECT_EQ(run.remap(r(0, 2)), r(0, 2));
  EXPECT_EQ(run.remap(r(4, 0)), r(2, 0));
}

// Tracking an empty text still gives a unit list, just an empty one, and stylizing empty text
// returns the same map.
TEST(RangeMap, trackingEmptyTextHasNoUnits) {
  const RangeMap map = RangeMap::tracking(0);
  EXPECT_EQ(map.trackedSourceLength(), 0);
  EXPECT_EQ(map.trackedSourceRanges(), Ranges{});
  const auto mapped = TextStylizer::stylizeWithSourceMap(u"", TypographyLocale{});
  EXPECT_EQ(mapped.result.text, u"");
  EXPECT_EQ(mapped.result.rangeMap, RangeMap::tracking(0));
  EXPECT_TRUE(mapped.result.annotations.empty());
}

// A later transform changing text before an earlier one's change: the list stays ordered and
// every range lands exactly, as the per-unit list confirms.
TEST(RangeMap, staysOrderedAndExactWhenLaterChangesLieEarlier) {
  struct Case {
    std::u16string source;
    std::u16string stylized;
    kf::Range sourceRange;
    kf::Range stylizedRange;
  };
  // In the long row z stands at 14 in the source. The dash takes 1 unit away before it, the
  // fraction 2, the symbol 2 and the collapsed blank 1, so it lands on 8. The arrow takes one
  // more, which moves w from 17 to 10.
  const Case cases[] = {
      // The arrow is recorded before the ellipsis that precedes it.
      {u"a...b->c", u"a\u2026b\u2192c", r(7, 1), r(4, 1)},
      {u"a...b->c", u"a\u2026b\u2192c", r(4, 1), r(2, 1)},
      // The fraction after the em dash, the symbol after the arrow, blanks collapsed first.
      {u"x--y 1/2 (c)  z->w...", u"x\u2014y \u00BD \u00A9 z\u2192w\u2026", r(14, 1), r(8, 1)},
      {u"x--y 1/2 (c)  z->w...", u"x\u2014y \u00BD \u00A9 z\u2192w\u2026", r(3, 1), r(2, 1)},
      {u"x--y 1/2 (c)  z->w...", u"x\u2014y \u00BD \u00A9 z\u2192w\u2026", r(17, 1), r(10, 1)},
      {u"x--y 1/2 (c)  z->w...", u"x\u2014y \u00BD \u00A9 z\u2192w\u2026", r(14, 4), r(8, 3)},
      {u"x--y 1/2 (c)  z->w...", u"x\u2014y \u00BD \u00A9 z\u2192w\u2026", r(18, 3), r(11, 1)},
      // A format ending right before a replaced run keeps its last unit.
      {u"word...", u"word\u2026", r(0, 4), r(0, 4)},
      {u"word...", u"word\u2026", r(4, 3), r(4, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.source) + " " + std::to_string(c.sourceRange.location));
    const auto mapped = TextStylizer::stylizeWithSourceMap(c.source, TypographyLocale{});
    // Stops here if the text differs, because the expected ranges only make sense in that exact
    // output.
    ASSERT_EQ(mapped.result.text, c.stylized);
    const RangeMap& map = mapped.result.rangeMap;
    EXPECT_TRUE(
        std::is_sorted(map.shifts().begin(), map.shifts().end(),
                       [](const Shift& a, const Shift& b) { return a.position < b.position; }));
    EXPECT_EQ(map.remap(c.sourceRange), c.stylizedRange);
    // The segment map built from the same run must give the same answer as the shift list.
    EXPECT_EQ(mapped.sourceMap.displayRange(c.sourceRange), c.stylizedRange);
  }
}

// Every unit copied unchanged lands exactly where the per-unit list puts it.
TEST(RangeMap, shiftsAgreeWithPerUnitListForUnchangedUnits) {
  const std::u16string texts[] = {
      u"a...b->c",
      u"  lead  and   trail  ",
      u"(tm) x<=>y 3/4--z ... 'q' \"w\"",
      u"1/2 and 1/3...<- ok  ---  end-> (R)",
      u"->...->   ...->",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(kf::toUtf8(text));
    const RangeMap map = trackedMapOf(text, true);
    const Ranges& units = *map.trackedSourceRanges();
    for (size_t i = 0; i < units.size(); ++i) {
      // Units made from several source units, or sharing their source with the next one, have no
      // one-to-one position and are skipped. In "a...b->c" the ellipsis is passed over, while b is
      // output unit 2 from source 4, so the shifts must move 4 to 2.
      const bool copied =
          units[i].length == 1 && (i + 1 == units.size() || units[i + 1] != units[i]);
      if (!copied) continue;
      EXPECT_EQ(map.remap({units[i].location, 1}), r(int64_t(i), 1)) << "unit " << i;
    }
  }
}

// Stored values are running totals, so inserting -1 at 3 also lowers the entry at 10 from -2 to
// -3, while its position stays 10. An equal position goes after the existing entry, giving -4, and
// a lookup at 10 takes that last total. Rebuilding first turns totals back into single changes: -2
// then -3 means -2 and -1.
TEST(RangeMap, addShiftInsertsInOrderAndMovesLaterEntries) {
  RangeMap map;
  map.addShift(10, -2);
  map.addShift(3, -1);
  map.addShift(10, -1);
  EXPECT_EQ(map.shifts(), (std::vector<Shift>{{3, -1}, {10, -3}, {10, -4}}));
  EXPECT_EQ(map.shift(2), 0);
  EXPECT_EQ(map.shift(5), -1);
  EXPECT_EQ(map.shift(10), -4);
  // A list recorded out of order is rebuilt in order from its changes.
  const RangeMap rebuilt(std::vector<Shift>{{10, -2}, {3, -3}});
  EXPECT_EQ(rebuilt.shifts(), (std::vector<Shift>{{3, -1}, {10, -3}}));
}

// Start and end are moved separately. In the second case the start lies before the change and
// stays at 0 while the end goes from 3 to 1, which leaves one unit.
TEST(RangeMap, remapNeverGivesNegativeLength) {
  const RangeMap map(std::vector<Shift>{{1, -2}});
  EXPECT_EQ(map.remap(r(3, 0)), r(1, 0));
  EXPECT_EQ(map.remap(r(0, 3)), r(0, 1));
}

// The two fitting edits are listed back to front, so the first does not move the place of the
// second. Dropping units 4 and 5 leaves four; the first three then become two units that share
// source 0 to 3. The edit at 5 runs past the end and the one at -1 starts before the text, so
// neither changes anything.
TEST(RangeMap, replacementsJoinUnitsAndIgnoreWhatDoesNotFit) {
  RangeMap map = RangeMap::tracking(6);
  map.applyReplacements({{.location = 4, .length = 2, .replacementLength = 0},
                         {.location = 0, .length = 3, .replacementLength = 2},
                         {.location = 5, .length = 3, .replacementLength = 1},
                         {.location = -1, .length = 1, .replacementLength = 1}});
  EXPECT_EQ(map.trackedSourceRanges(), (Ranges{r(0, 3), r(0, 3), r(3, 1)}));
  // Without tracking there is no unit list to edit, and the call must not start one.
  RangeMap untracked;
  untracked.applyReplacement(0, 1, 3);
  EXPECT_EQ(untracked, RangeMap());
}

}  // namespace
