/*
 * Checks how table rows become column demands, row heights and row positions, using fixed text
 * metrics so that the expected values can be worked out by hand. Small builders make text and
 * picture cells, and the fixture holds a measurer and a style that a test may change before it
 * measures. The fixture's tests call TableLayout directly, while the last test goes from table
 * source through resolved cells and measurable rows to the geometry.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/tables/TableMeasurement.h"
#include "tests/app/rendered/tables/TableCellTestSupport.h"

namespace kestrow::rendered::tables {
namespace {

using media::PictureSize;

// Text of 10-point characters (5 points wide each) in lines of 17.
MeasurableCell text(kf::Text characters) {
  MeasurableCell cell{.mediaLineHeight = 17};
  cell.attributedText.append(characters, {.font = formatting::Font{.size = 10}});
  return cell;
}
MeasurableCell picture(PictureSize size) {
  MeasurableCell cell = text(u"\uFFFC");
  cell.mediaOnlyDimensions = size;
  return cell;
}

struct Measuring : ::testing::Test {
  cellfixtures::FixedLineMeasurer measurer;
  TableStyle style{.fontSize = 13};
};

TEST_F(Measuring, noHeaderCellsOrLessThanAPointGiveAnEmptyGeometry) {
  // Row 0 is the header and sets the columns, so the two data cells here still give no column. The
  // width is kept all the same, while a width below one point leaves the whole geometry at its
  // defaults.
  const MeasurableRows noHeader{{}, {text(u"a"), text(u"b")}};
  EXPECT_EQ(TableLayout::measure(noHeader, style, 300, measurer),
            (TableGeometry{.snappedWidth = 300}));
  const MeasurableRows one{{text(u"a")}};
  EXPECT_EQ(TableLayout::measure(one, style, 0.9, measurer), TableGeometry{});
  EXPECT_EQ(TableLayout::measure(one, style, -4, measurer), TableGeometry{});
  EXPECT_EQ(TableLayout::measure(one, style, 300.7, measurer).snappedWidth, 300);
}

TEST_F(Measuring, rowsStackWithTheHeaderDividerAndTheDataBorders) {
  // The header fixes two columns: the third cell of the next row is dropped, and the last row has
  // its full height with a single cell.
  const MeasurableRows rows{{text(u"Name"), text(u"Qty")},
                            {text(u"apples"), text(u"3"), text(u"extra ignored")},
                            {text(u"pears")}};
  const TableGeometry geometry = TableLayout::measure(rows, style, 300, measurer);
  ASSERT_EQ(geometry.columnWidths.size(), 2u);
  ASSERT_EQ(geometry.rowHeights.size(), 3u);
  for (const double height : geometry.rowHeights) EXPECT_EQ(height, 17 + 12);
  const double h0 = geometry.rowHeights[0];
  // With rows of 29 the origins are 0, 30.5 and 60.5. Nothing is added below the last row, so the
  // total is 60.5 + 29 = 89.5.
  EXPECT_EQ(geometry.rowYOrigins, (std::vector<double>{0, h0 + 1.5, h0 + 1.5 + h0 + 1.0}));
  EXPECT_EQ(geometry.totalHeight, 3 * h0 + 2.5);
  // Column widths leave out the horizontal padding, 20 points for each of the two columns.
  EXPECT_DOUBLE_EQ(geometry.columnWidths[0] + geometry.columnWidths[1] + 40, 300);
}

TEST_F(Measuring, aPictureIsFittedToItsColumnAndTheCapButNeverEnlarged) {
  // Without padding the single column is as wide as the table and the row as tall as its content,
  // so the cases show the picture limits alone.
  style.cellPaddingH = 0;
  style.cellPaddingV = 0;
  struct Case {
    const char* name;
    PictureSize size;
    double width;
    double height;
  };
  // In a column of 200, 800 by 400 shrinks to a quarter and is 100 tall. 100 by 1000 fits a width
  // of 300, but its height is held to 300. A size with a zero side counts as unknown and takes 4 x
  // 17 = 68.
  const Case cases[] = {
      {"scaled to the column", {800, 400}, 200, 100},
      {"at its own size", {800, 400}, 1000, 400},
      {"no taller than the column is wide", {100, 1000}, 300, 300},
      {"unusable: four media lines", {0, 300}, 300, 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MeasurableRows rows{{picture(c.size)}};
    const TableGeometry geometry = TableLayout::measure(rows, style, c.width, measurer);
    ASSERT_EQ(geometry.rowHeights.size(), 1u);
    EXPECT_EQ(geometry.rowHeights[0], c.height);
  }
  MeasurableCell boxed = text(u"x");
  boxed.fixedBoxHeight = 90;
  EXPECT_EQ(TableLayout::measure({{boxed}}, style, 300, measurer).rowHeights[0], 90);
}

// A demand is the content plus 20 points of padding: "alpha" needs 25 + 20 = 45 and "alpha beta"
// 50 + 20 = 70. The kind of content that is widest decides whether the column may stretch.
TEST_F(Measuring, demandsTakeTheWidestPiecesAndPicturesStopStretching) {
  const TableLayout::CellTextMeasurer cells(measurer);
  const MeasurableRows rows{
      {text(u"alpha beta"), picture({800, 400}), text(u"   "), text(u"abcd")},
      {text(u"gamma"), text(u"short"), text(u""), picture({0, 300})},
  };
  const auto demands = TableLayout::columnDemands(rows, style, 4, cells);
  ASSERT_EQ(demands.size(), 4u);
  // "alpha" and "gamma" are the widest pieces (25); "alpha beta" the widest line (50).
  EXPECT_EQ(demands[0],
            (TableColumnTrackDemand{.minimum = 45, .natural = 70, .isStretchable = true}));
  // The picture reaches the cap at 800 wide, no wider than itself; "short" sets the minimum.
  EXPECT_EQ(demands[1],
            (TableColumnTrackDemand{.minimum = 45, .natural = 820, .isStretchable = false}));
  EXPECT_EQ(demands[2],
            (TableColumnTrackDemand{.minimum = 20, .natural = 35, .isStretchable = true}))
      << "spaces have no unbreakable piece";
  EXPECT_EQ(demands[3].natural, 40);
  EXPECT_TRUE(demands[3].isStretchable) << "text is wider than the unusable picture";

  // Four characters of 5 points are 20 wide, exactly the picture's width.
  const MeasurableRows tie{{text(u"abcd")}, {picture({20, 1})}};
  EXPECT_FALSE(TableLayout::columnDemands(tie, style, 1, cells)[0].isStretchable)
      << "on a tie the picture wins";
  const MeasurableRows unusable{{picture({0, 300})}};
  EXPECT_FALSE(TableLayout::columnDemands(unusable, style, 1, cells)[0].isStretchable);
}

TEST(MeasurableRows, cellsAreBuiltInTheirRowFontsAndMediaCellsKeepTheirRun) {
  cellfixtures::TableCellWorld world;
  const TableBlockRepresentable host = world.table({u"Name", u"Pic"}, {u"apples | {@ photo.png}"});
  const ResolvedTable resolved = host.resolveTable();
  const TableStyle style{.fontSize = 20, .headerWeight = 600};
  const TableCellMediaSnapshot snapshot{
      .cacheSignature = TableMediaCacheSignature{},
      .references = {{"photo.png",
                      {.content = "photo.png",
                       .kind = TableCellMediaSnapshot::Image{
                           .identity = {.resolvedPath = "/v/kestrow-none/photo.png"}}}}}};
  const MeasurableRows rows =
      makeMeasurableRows(style, snapshot, resolved.headers, resolved.dataRows, world.services());
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 2u);
  const auto& header = *rows[0][0].attributedText.attributed.attributesAt(0).font;
  EXPECT_EQ(header.size, 20);
  EXPECT_EQ(header.weight, 600);
  // Data cells are set at 0.87 of the style's size, here 17.4, while the header has the full size.
  EXPECT_DOUBLE_EQ(rows[1][0].attributedText.attributed.attributesAt(0).font->size, 20 * 0.87);
  EXPECT_EQ(rows[1][0].mediaLineHeight, 17);
  // The picture's size is not known: it is measured as text, its inline box.
  const MeasurableCell& media = rows[1][1];
  EXPECT_EQ(media.attributedText.text(), u"\uFFFC");
  EXPECT_FALSE(media.mediaOnlyDimensions);
  const TableGeometry geometry = TableLayout::measure(rows, style, 400, world.measurer);
  EXPECT_EQ(geometry.rowHeights[1], 68 + 12);
}

}  // namespace
}  // namespace kestrow::rendered::tables
