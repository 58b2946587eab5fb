/*
 * Tests the arithmetic that shares a table's width among its columns, and the style values that
 * table layout depends on. Column demands are first rounded to a grid and held to a part of the
 * width, then spread so that the whole points add up exactly. The style tests cover the height
 * limit for pictures, and the equality and hashing that let styles and geometries serve in cache
 * keys. Expected numbers are exact, so a change in a rounding rule shows up here.
 */
#include <filesystem>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/tables/TableColumnWidths.h"
#include "app/rendered/tables/TableStyle.h"
#include "platform/base/Defaults.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/core/formatting/FakeFontCatalog.h"

namespace kestrow::rendered::tables {
namespace {

using Demands = std::vector<TableColumnTrackDemand>;

TEST(TableColumnWidths, allocatesTheWorkedExamples) {
  const Demands three{{30, 100, false}, {60, 250, true}, {20, 40, false}};
  constexpr double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Demands demands;
    double width;
    std::vector<double> widths;
  };
  // At 600 the rounded wishes 112, 256 and 48 leave 184 points, which all go to the stretchable
  // column: 256 + 184 = 440. At 300 that column's wish is held to 180. The minimums 48, 64 and 48
  // leave 140 points, shared in proportion to the gaps 64, 116 and 0, which gives 50, 90 and 0. At
  // 100 even the minimums are too wide, so 48, 60 and 48 are scaled down.
  const Case cases[] = {
      {"everything fits, one stretchable", three, 600.5, {112, 440, 48}},
      {"minimums fit", three, 300, {98, 154, 48}},
      {"nothing fits", three, 100, {31, 38, 31}},
      {"no stretchable grows in proportion", {{10, 50, false}, {10, 70, false}}, 500, {222, 278}},
      {"zero demands split evenly",
       {{0, 0, false}, {0, 0, false}, {0, 0, false}},
       100,
       {34, 33, 33}},
      {"under a point", three, 0.9, {0, 0, 0}},
      {"no columns", {}, 500, {}},
      // Held to 60 % (120) as a demand, then grown in proportion like every column.
      {"an infinite column", {{0, infinity, false}, {0, 10, false}}, 200, {176, 24}},
      {"negative and not-a-number demands count as nothing",
       {{-5, -5, false}, {std::nan(""), std::nan(""), false}},
       10,
       {5, 5}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::vector<double> widths = allocateColumnWidths(test.demands, test.width);
    EXPECT_EQ(widths, test.widths);
    if (!widths.empty() && test.width >= 1) {
      // The widths must fill the whole-point width exactly. Rounding each column by itself could
      // leave a gap or run over.
      EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0.0), std::floor(test.width));
    }
  }
}

TEST(TableColumnWidths, quantisesToSixteenPointStepsWithAFortyEightPointMinimum) {
  const std::vector<ColumnTrack> tracks = quantizeColumnTracks(
      {{30, 100, false}, {60, 250, true}, {20, 40, false}, {5, 20, false}}, 600);
  // Wishes are rounded up to the next multiple of 16: 100 to 112, 250 to 256. Minimums are rounded
  // too and raised to 48, but not above the column's own wish, so the last column, with a wish of
  // 32, gets 32 for both.
  EXPECT_EQ(tracks, (std::vector<ColumnTrack>{
                        {48, 112, false}, {64, 256, true}, {48, 48, false}, {32, 32, false}}));
  // At a width of 1 the share a column may ask for is less than a point, so both values become 0,
  // in spite of the 48-point minimum.
  EXPECT_EQ(quantizeColumnTracks({{30, 100, false}}, 1), (std::vector<ColumnTrack>{{0, 0, false}}));
}

TEST(TableColumnWidths, largestRemaindersGoToTheLowerIndexOnTies) {
  // Each share is 4 / 3, cut to 1. The one point left over goes to the first of the three equal
  // remainders.
  EXPECT_EQ(distributeByLargestRemainder({1, 1, 1}, 4), (std::vector<int64_t>{2, 1, 1}));
  // The exact shares are 30.77, 38.46 and 30.77. Cut down they make 98, and the two missing points
  // go to the outer columns, whose remainders are larger.
  EXPECT_EQ(distributeByLargestRemainder({48, 60, 48}, 100), (std::vector<int64_t>{31, 38, 31}));
  // A negative weight counts as zero and takes nothing from the others.
  EXPECT_EQ(distributeByLargestRemainder({5, -3}, 10), (std::vector<int64_t>{10, 0}));
  EXPECT_EQ(distributeByLargestRemainder({5, 5}, 0), (std::vector<int64_t>{0, 0}));
  EXPECT_EQ(distributeEvenly(3, 100.7), (std::vector<double>{34, 33, 33}));
  EXPECT_TRUE(distributeEvenly(0, 10).empty());
}

// Holds what makeTableStyle reads. The folder, the store and the settings must stay in this order,
// because each is built from the one before it.
struct StyleWorld {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kestrow-tablestyle-" + std::to_string(::getpid()));
  kf::Defaults store{"test", folder};
  RenderSettings settings{store};
  LocaleSettings locale{store, [] { return std::string("en_US"); }};
  formatting::FakeFontCatalog fonts;
  test::FakeTextMeasurer measurer;
  ~StyleWorld() { std::filesystem::remove_all(folder); }
};

TEST(TableStyle, capsPicturesByThePaneHeight) {
  struct Case {
    std::optional<double> paneHeight;
    double cap;
  };
  // A usable pane height sets the limit. Zero, negative, infinite and not-a-number heights are
  // treated as unusable and all give 400, so no such value reaches the layout.
  const Case cases[] = {{900, 640},         {1000, 720},
                        {400, 320},         {0, 400},
                        {-5, 400},          {std::numeric_limits<double>::infinity(), 400},
                        {std::nan(""), 400}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.paneHeight.value_or(-1));
    EXPECT_EQ(tableMediaCapHeight(20, test.paneHeight), test.cap);
  }
  // With no pane height at all, the limit is 17 lines: 17 * 20 = 340. A line height of 0 is
  // counted as 1, which keeps the limit above zero.
  EXPECT_EQ(tableMediaCapHeight(20, std::nullopt), 340);
  EXPECT_EQ(tableMediaCapHeight(0, std::nullopt), 17);
}

TEST(TableStyle, followsTheRenderSettingsAndComparesEveryField) {
  StyleWorld world;
  world.settings.renderedFontSize.set(20);
  world.settings.renderedFontFamily.set("Serif");
  const TableStyle style =
      makeTableStyle(world.settings, world.locale, std::nullopt, world.fonts, world.measurer);
  EXPECT_EQ(style.fontSize, 20);
  EXPECT_EQ(style.fontFamily, "Serif");
  EXPECT_EQ(style.cellScale, 0.87);
  EXPECT_EQ(style.headerWeight, 500);
  // 17 data-cell lines of the fake's 1.2 × 17.4 + 0.25, rounded up to 22.
  EXPECT_EQ(style.mediaCapHeight, 17 * 22);
  // Once a pane height is passed, it replaces the rule based on lines.
  EXPECT_EQ(
      makeTableStyle(world.settings, world.locale, 900, world.fonts, world.measurer).mediaCapHeight,
      640);
  TableStyle other = style;
  // Equality and hash must both notice a single changed field, or a cache could return a result
  // made for another style.
  other.dataRowBorder = 2;
  EXPECT_NE(other, style);
  EXPECT_NE(other.hashValue(), style.hashValue());
  TableStyle zero = style;
  zero.fontSize = 0;
  TableStyle negativeZero = style;
  // 0.0 and -0.0 compare equal but differ in their bits. Equal styles must have equal hashes, so
  // the hash cannot be taken from the raw bits alone.
  negativeZero.fontSize = -0.0;
  EXPECT_EQ(zero, negativeZero);
  EXPECT_EQ(zero.hashValue(), negativeZero.hashValue());
  const TableGeometry geometry{.snappedWidth = 300, .columnWidths = {80, 180}};
  TableGeometry taller = geometry;
  // Width and columns are the same in both, so only the row heights can tell the two hashes apart.
  taller.rowHeights = {20};
  EXPECT_NE(geometry.hashValue(), taller.hashValue());
}

}  // namespace
}  // namespace kestrow::rendered::tables
