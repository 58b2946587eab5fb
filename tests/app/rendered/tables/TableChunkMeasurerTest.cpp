/*
 * Checks the table heights estimated before a view exists, and the cache that remembers them. A
 * chunk goes through the measurer, which works out a geometry and stores it in a TableRenderCache;
 * the number of stored geometries tells whether a call measured again or reused an earlier result.
 * Several tests put the same question to a second measurer with an empty cache, because a
 * remembered answer must equal a newly measured one. The heights themselves can be worked out by
 * hand, thanks to the fixed-line measurer.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/pane/SectionHeightEstimator.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/tables/TableChunkMeasurer.h"
#include "tests/app/rendered/tables/TableCellTestSupport.h"

namespace kestrow::rendered::tables {
namespace {

struct ChunkMeasuring : ::testing::Test {
  cellfixtures::TableCellWorld world;
  // Declared before the measurer, which keeps a pointer to it.
  TableRenderCache cache;
  TableChunkMeasurer measurer{{.text = world.services(),
                               .locale = world.locale,
                               .defaults = &world.store,
                               .cache = &cache}};

  // Lets the world write the header and data nodes and takes just those from the table it builds.
  // The titles are needed twice, so they are copied into that table first and moved into the chunk
  // last.
  ChunkValue chunk(std::vector<kf::Text> columns, std::initializer_list<const char16_t*> rows,
                   markup::TableFormat format = markup::TableFormat::kestrow,
                   int64_t firstLine = 4) {
    const TableBlockRepresentable host = world.table(columns, rows, firstLine);
    ChunkValue made{.items = host.nodes, .kind = ChunkValue::Kind::tableBlock, .format = format};
    made.setColumns(std::move(columns));
    return made;
  }
  std::optional<double> height(const ChunkValue& value, double width) {
    // The media cap of 400 and the font size of 16 are fixed here, so tests that use this helper
    // vary content and width alone.
    return measurer.measureTableHeight(value, width, 400, std::nullopt, 16);
  }
};

TEST_F(ChunkMeasuring, aTableIsAsTallAsItsMeasuredRowsAndNarrowerMeansTaller) {
  const ChunkValue table =
      chunk({u"Name", u"Notes"},
            {u"apples | a long note about apples and where they grow", u"pears | short"});
  const auto wide = height(table, 2000);
  // The sum is 87 + 1.5 + 1 = 89.5. Two data rows have one border, because it lies between them
  // and not below the last one.
  ASSERT_TRUE(wide);
  // Three rows of one 17-point line, 12 of padding each, a header divider and a data border.
  EXPECT_EQ(*wide, 3 * (17 + 12) + 1.5 + 1.0);
  const auto narrow = height(table, 200);
  ASSERT_TRUE(narrow);
  EXPECT_GT(*narrow, *wide);

  // Half a point leaves no whole point to lay out, so the answer is "no height" and not zero. A
  // chunk that is not a table block gets the same answer, even with a table's content.
  EXPECT_FALSE(height(table, 0.5)) << "no width";
  ChunkValue loose = table;
  loose.kind = ChunkValue::Kind::loose;
  EXPECT_FALSE(height(loose, 500));
}

TEST_F(ChunkMeasuring, aPictureWhoseSizeIsUnknownTakesItsInlineBox) {
  const auto measured = height(chunk({u"Pic"}, {u"{@ kestrow-missing-photo.png}"}), 500);
  ASSERT_TRUE(measured);
  // The picture box is four text lines high: 4 * 17 + 12 = 80. With the header's 29 and the
  // divider's 1.5 this makes 110.5. There is no data border, as there is just one data row.
  EXPECT_EQ(*measured, (17 + 12) + 1.5 + (4 * 17 + 12));
}

// Widths are cut to whole points before the lookup: 500.6 finds the entry for 500, while 400 adds
// a second one.
TEST_F(ChunkMeasuring, geometriesAreMemoisedByWidth) {
  const ChunkValue table = chunk({u"A"}, {u"1", u"2"});
  const auto first = height(table, 500);
  EXPECT_EQ(cache.geometryCount(), 1u);
  EXPECT_EQ(height(table, 500.6), first) << "the same whole width";
  EXPECT_EQ(cache.geometryCount(), 1u);
  (void)height(table, 400);
  EXPECT_EQ(cache.geometryCount(), 2u);
}

// Each case measures a base table at width 300, then a variant of it. The defaults in Case equal
// the base call, so a case names only what it changes.
TEST_F(ChunkMeasuring, aTableIsMeasuredOncePerContentAndWidthWhereverItLies) {
  struct Case {
    const char* name;
    std::initializer_list<const char16_t*> rows;
    int64_t firstLine = 4;
    double width = 300;
    double fontSize = 16;
    std::optional<double> mediaCap = 400;
    bool measuredAgain = false;
  };
  const std::initializer_list<const char16_t*> rows = {u"apples | a note long enough to wrap",
                                                       u"pears | short"};
  // A table with a timer depends on its lines, since a timer is known by line and content. Moving
  // it must therefore measure again, whereas the table without timers may be reused on other
  // lines.
  const std::initializer_list<const char16_t*> timed = {u"tea | {:5m}", u"pears | short"};
  const Case cases[] = {
      {.name = "moved down", .rows = rows, .firstLine = 900},
      {.name = "moved up", .rows = rows, .firstLine = 0},
      {.name = "same width, a fraction wider", .rows = rows, .width = 300.4},
      {.name = "a changed cell",
       .rows = {u"apples | a note long enough to wrap", u"pears | longer than short"},
       .measuredAgain = true},
      {.name = "a row more",
       .rows = {u"apples | a note long enough to wrap", u"pears | short", u"figs | x"},
       .measuredAgain = true},
      {.name = "narrower", .rows = rows, .width = 200, .measuredAgain = true},
      {.name = "a larger font", .rows = rows, .fontSize = 20, .measuredAgain = true},
      {.name = "another media cap", .rows = rows, .mediaCap = 200, .measuredAgain = true},
      {.name = "a timer moved", .rows = timed, .firstLine = 900, .measuredAgain = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new cache for each case, so that the counts start at zero and no earlier case can supply a
    // hit.
    TableRenderCache memo;
    const TableChunkMeasurer measuring{{.text = world.services(),
                                        .locale = world.locale,
                                        .defaults = &world.store,
                                        .cache = &memo}};
    // Copies of an initializer_list share one array, so equal begin pointers show that this case
    // uses `timed`. Its base table must then hold the timer too, or the content would differ as
    // well as the line.
    const bool timer = c.rows.begin() == timed.begin();
    const ChunkValue before = chunk({u"Name", u"Notes"}, timer ? timed : rows);
    ASSERT_TRUE(measuring.measureTableHeight(before, 300, 400, std::nullopt, 16));
    ASSERT_EQ(memo.geometryCount(), 1u);

    const ChunkValue after =
        chunk({u"Name", u"Notes"}, c.rows, markup::TableFormat::kestrow, c.firstLine);
    const auto answered =
        measuring.measureTableHeight(after, c.width, c.mediaCap, std::nullopt, c.fontSize);
    // One entry means the base geometry was reused; two mean the change became part of the cache
    // key.
    EXPECT_EQ(memo.geometryCount(), c.measuredAgain ? 2u : 1u);
    EXPECT_EQ(measuring.measureTableHeight(after, c.width, c.mediaCap, std::nullopt, c.fontSize),
              answered);
    EXPECT_EQ(memo.geometryCount(), c.measuredAgain ? 2u : 1u) << "the second answer is memoised";

    // Measuring with an empty cache gives the true height of the variant. If the key left out
    // something that matters, the reused answer would differ from it here.
    TableRenderCache empty;
    const TableChunkMeasurer fresh{{.text = world.services(),
                                    .locale = world.locale,
                                    .defaults = &world.store,
                                    .cache = &empty}};
    EXPECT_EQ(answered,
              fresh.measureTableHeight(after, c.width, c.mediaCap, std::nullopt, c.fontSize));
  }
}

// The key must also cover stored settings that decide how cells are read. The table, the width and
// the font stay the same between the two calls, so the second entry can come only from the changed
// setting.
TEST_F(ChunkMeasuring, aChangedStoredSettingMeasuresAgain) {
  struct Case {
    const char* name;
    const char* key;
    kf::PlistValue value;
  };
  const Case cases[] = {
      {.name = "multi-line blocks off",
       .key = "multiLineBlocksDisabled",
       .value = kf::PlistValue(true)},
      {.name = "task prefixes off",
       .key = "disabledPrefixes",
       .value = kf::PlistValue(std::string(R"(["task"])"))},
  };
  const ChunkValue table = chunk({u"Name", u"Notes"}, {u"**bold** | *x*"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableRenderCache memo;
    const TableChunkMeasurer measuring{{.text = world.services(),
                                        .locale = world.locale,
                                        .defaults = &world.store,
                                        .cache = &memo}};
    // Starts from the unset value, and the removal at the end of the loop body keeps one case's
    // setting out of the next.
    world.store.remove(c.key);
    ASSERT_TRUE(measuring.measureTableHeight(table, 300, 400, std::nullopt, 16));
    world.store.set(c.key, c.value);
    (void)measuring.measureTableHeight(table, 300, 400, std::nullopt, 16);
    EXPECT_EQ(memo.geometryCount(), 2u);
    world.store.remove(c.key);
  }
}

TEST_F(ChunkMeasuring, aMemoisedEstimateStaysTrueWhenADisplaySwitchChanges) {
  // The estimate measures every table in one style whatever the display switches say; a
  // switch turned in Settings must never leave an estimate behind that a fresh one disagrees
  // with.
  struct Case {
    const char* name;
    // A reference, so that setting it changes the shared settings object itself and not a copy.
    kf::Property<bool>& property;
  };
  // The shared settings of the process are used here, not the world's own. Their values outlast
  // this test, which is why each one is saved first and put back afterwards.
  RenderSettings& settings = RenderSettings::shared();
  const Case cases[] = {
      {.name = "smart typography", .property = settings.smartTypography},
      {.name = "inline formatting off", .property = settings.inlineFormattingDisabled}};
  const ChunkValue table =
      chunk({u"Name", u"Notes"},
            {u"**bold** and *it* | \"quoted\" -- dashes... and 'single' words", u"`a` | b"});
  for (const Case& c : cases) {
    const bool stored = c.property.get();
    // Several widths, because a difference in style shows in the height only where it changes the
    // number of wrapped lines.
    for (const double width : {90.0, 160.0, 400.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
      TableRenderCache memo;
      const TableChunkMeasurer measuring{{.text = world.services(),
                                          .locale = world.locale,
                                          .defaults = &world.store,
                                          .cache = &memo}};
      // The cache is filled with the switch off and read with it on. If the estimate followed the
      // switch without having it in the key, the old height would come back and differ from the
      // newly measured one.
      c.property.set(false);
      ASSERT_TRUE(measuring.measureTableHeight(table, width, 400, std::nullopt, 16));
      c.property.set(true);
      TableRenderCache empty;
      const TableChunkMeasurer fresh{{.text = world.services(),
                                      .locale = world.locale,
                                      .defaults = &world.store,
                                      .cache = &empty}};
      EXPECT_EQ(measuring.measureTableHeight(table, width, 400, std::nullopt, 16),
                fresh.measureTableHeight(table, width, 400, std::nullopt, 16));
    }
    c.property.set(stored);
  }
}

TEST_F(ChunkMeasuring, aTableOfManyColumnsIsEstimatedWithTheColumnsItsViewShows) {
  // Titles past the view's limit are long: measured, they would narrow every shown column.
  std::vector<kf::Text> titles;
  std::u16string row;
  for (size_t column = 0; column < maxTableViewColumns + 20; ++column) {
    const bool shown = column < maxTableViewColumns;
    titles.push_back(shown ? u"c" + kf::toUtf16(std::to_string(column))
                           : u"a title long enough to wrap over several lines");
    // Only the shown columns get a cell, so the row is the same for both tables and the twenty
    // extra titles are the sole difference.
    if (shown) row += (column == 0 ? u"" : u" | ") + std::u16string(u"1");
  }
  const std::vector<kf::Text> shownTitles(titles.begin(), titles.begin() + maxTableViewColumns);
  const auto estimated = height(chunk(titles, {row.c_str()}), 4000);
  ASSERT_TRUE(estimated);
  // Equal heights mean that the extra titles took no share of the width and added no lines to the
  // header.
  EXPECT_EQ(estimated, height(chunk(shownTitles, {row.c_str()}), 4000));
}

// The separator line is a node of the chunk but no row of the table, so it must add neither its
// height nor a border.
TEST_F(ChunkMeasuring, separatorRowsAreNotMeasuredAndThePaneUsesTheMeasure) {
  const ChunkValue plain = chunk({u"A", u"B"}, {u"| 1 | 2 |"}, markup::TableFormat::markdown);
  const ChunkValue separated =
      chunk({u"A", u"B"}, {u"| --- | --- |", u"| 1 | 2 |"}, markup::TableFormat::markdown);
  ASSERT_TRUE(height(plain, 500));
  EXPECT_EQ(height(separated, 500), height(plain, 500));

  NodeHeightInputs inputs{
      .contentWidth = 500, .tableMediaCap = 400, .fontSize = 16, .tableMeasurer = &measurer};
  // The pane's estimate must be exactly the measured height when a measurer is given. Without one
  // it falls back to a rule based on counts, and the differing result shows that the two paths are
  // distinct.
  EXPECT_EQ(estimateNodeHeight(plain, inputs), *height(plain, 500));
  inputs.tableMeasurer = nullptr;
  EXPECT_NE(estimateNodeHeight(plain, inputs), *height(plain, 500)) << "the count rule";
}

}  // namespace
}  // namespace kestrow::rendered::tables
