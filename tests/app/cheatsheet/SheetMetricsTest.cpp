/*
 * Checks the pure calculations behind the sheet's layout: sizes derived from the font, bullet
 * markers, table cells and scroll positions. The functions take plain numbers or strings and share
 * no state, so the tests need no view and can run in any order. Most of them pair ordinary values
 * with the edges, such as a font size that is not a number or a page longer than its content.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/cheatsheet/SheetMetrics.h"

namespace kestrow::cheatsheet {
namespace {

TEST(SheetMetrics, sizesThePanelsByTheRenderedFont) {
  EXPECT_DOUBLE_EQ(bulletFrameHeight(20), 23);
  EXPECT_DOUBLE_EQ(operatorColumnWidth(20), 20);
  EXPECT_DOUBLE_EQ(tableTitleSize(20), 16);
  EXPECT_DOUBLE_EQ(tableHeaderCellSize(20), 20);
  // Compared with a tolerance of a few units in the last place, since 17.4 has no exact binary
  // form.
  EXPECT_DOUBLE_EQ(tableDataCellSize(20), 17.4);
  EXPECT_DOUBLE_EQ(sheetTitleSize(15), 24);
}

// The bounds 8 and 32 are themselves accepted. A value outside them is replaced by the default 15
// and not moved to the nearest bound: 0 gives 15, not 8. NaN and infinity take the same way.
TEST(SheetMetrics, keepsTheFontSizeWithinItsBounds) {
  const struct {
    double stored;
    double used;
  } cases[] = {
      {15, 15},
      {8, 8},
      {32, 32},
      {0, 15},
      {1e308, 15},
      {-20, 15},
      {std::numeric_limits<double>::quiet_NaN(), 15},
      {std::numeric_limits<double>::infinity(), 15},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.stored);
    EXPECT_EQ(sheetFontSize(test.stored), test.used);
  }
}

TEST(SheetMetrics, picksTheBulletMarkerByLevel) {
  EXPECT_EQ(bulletMarkerOfLevel(0),
            (BulletMarker{.shape = BulletMarkerShape::filledCircle, .size = 5}));
  EXPECT_EQ(bulletMarkerOfLevel(1),
            (BulletMarker{.shape = BulletMarkerShape::circleOutline, .size = 5, .lineWidth = 1}));
  // From level 2 on the marker no longer changes.
  for (int64_t level : {2, 3, 7}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(bulletMarkerOfLevel(level),
              (BulletMarker{.shape = BulletMarkerShape::filledSquare, .size = 4}));
  }
}

// The header's column count decides: short rows are filled up with empty cells, long ones are cut,
// and zero columns show nothing.
TEST(SheetMetrics, fitsATableRowToItsHeader) {
  using Cells = std::vector<std::string>;
  const struct {
    size_t columns;
    Cells row;
    Cells shown;
  } cases[] = {
      {3, {"a", "b", "c"}, {"a", "b", "c"}},
      {3, {"a"}, {"a", "", ""}},
      {2, {"a", "b", "c", "d"}, {"a", "b"}},
      {2, {}, {"", ""}},
      {0, {"a"}, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.columns);
    EXPECT_EQ(tableCardCells(test.columns, test.row), test.shown);
  }
}

TEST(SheetMetrics, keepsABlankSourceLineOneLineHigh) {
  // A single space gives the line a height; indentation in other lines is kept.
  EXPECT_EQ(shownSourceLine(""), " ");
  EXPECT_EQ(shownSourceLine("  # x"), "  # x");
}

// The offset cannot pass content height less page height: 1800 is cut to 2000 - 500 = 1500.
// Content shorter than the page would give 300 - 500 = -200, so the result stops at 0.
TEST(SheetMetrics, stopsAnAnchorScrollAtTheSheetsEnd) {
  EXPECT_EQ(anchorScrollTarget(300, 2000, 500), 300);
  EXPECT_EQ(anchorScrollTarget(1800, 2000, 500), 1500);
  EXPECT_EQ(anchorScrollTarget(100, 300, 500), 0);
  EXPECT_EQ(anchorScrollTarget(-4, 2000, 500), 0);
}

// Scrolling down aligns the control's bottom with the page's: 14400 + 20 - 500 = 13920, and 590 +
// 20 - 500 = 110. For a control taller than the page that would give 1100 and hide its start, so
// its top, 900, is used.
TEST(SheetMetrics, revealsAFocusedControlWithTheLeastScroll) {
  struct Case {
    const char* name;
    double top;
    double height;
    double offset;
    double expected;
  };
  // A page of 500 from the offset.
  const Case cases[] = {
      {.name = "already shown", .top = 300, .height = 20, .offset = 100, .expected = 100},
      {.name = "above: its top at the page's top",
       .top = 40,
       .height = 20,
       .offset = 100,
       .expected = 40},
      {.name = "below: its bottom at the page's bottom",
       .top = 14400,
       .height = 20,
       .offset = 0,
       .expected = 13920},
      {.name = "cut at the bottom edge", .top = 590, .height = 20, .offset = 100, .expected = 110},
      {.name = "taller than the page: its top",
       .top = 900,
       .height = 700,
       .offset = 0,
       .expected = 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(revealScrollTarget(c.top, c.height, c.offset, 500), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::cheatsheet
