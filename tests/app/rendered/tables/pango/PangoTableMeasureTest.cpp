/*
 * Measures a small table with real Pango layouts and checks that the columns' minimum widths are
 * wide enough for their longest unbreakable pieces. The cells are built with a pinned font
 * configuration, then measured for their demands, and the narrowest table that satisfies those
 * demands is searched for. At that width the test lays out the cells again on its own and compares
 * the line widths and heights with the geometry.
 */
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>
#include <pango/pango.h>

#include "app/rendered/rows/linux/FontconfigFontCatalog.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/tables/TableCellMediaThumbnails.h"
#include "app/rendered/tables/TableColumnWidths.h"
#include "app/rendered/tables/TableMeasurement.h"
#include "app/sync/RenderCache.h"
#include "app/themes/SystemColors.h"
#include "platform/base/Calendar.h"
#include "platform/base/MainThread.h"
#include "platform/base/TimeZone.h"

namespace kestrow::rendered::tables {
namespace {

// Fontconfig reads its file once, on first use: pin it before any test runs.
const bool fontsPinned = [] {
  // The last argument replaces a value already in the environment, so the fonts of the machine do
  // not decide the measured widths.
  setenv("FONTCONFIG_FILE", KESTROW_TEST_FONTCONFIG_FILE, 1);
  return true;
}();

// Reports any reference as missing and resolves no path, so cell building does not depend on files
// on disk.
class NoMedia final : public InlineMediaPort {
 public:
  [[nodiscard]] MediaKind classify(std::string_view,
                                   const std::optional<std::filesystem::path>&) const override {
    return MediaKind{MediaKind::Missing{}};
  }
  [[nodiscard]] std::optional<std::filesystem::path> resolveMediaPath(
      std::string_view, const std::optional<std::filesystem::path>&) const override {
    return std::nullopt;
  }
};

TableCellInlineResolver::Cell cell(kf::Text text) {
  return {.content = {.rawText = std::move(text)}};
}

TEST(PangoTableMeasure, atTheMinimumWidthsNoLineIsWiderThanItsColumn) {
  ASSERT_TRUE(fontsPinned);
  kf::markMainThread();
  const platform::PangoTextMeasurer pango;
  const platform::FontconfigFontCatalog fonts;
  sync::RenderCache cache;
  NoMedia media;
  themes::SystemColors colors;
  TableCellMediaThumbnailStore thumbnails(
      [](const std::string&, bool, int, const media::MediaFileIdentity&, auto) {});
  const TableCellTextServices services{
      .rows = {.renderCache = cache,
               .fonts = fonts,
               .measurer = pango,
               .media = media,
               .clock = {.calendar = kf::Calendar::gregorian(kf::TimeZone::utc())},
               .systemColors = &colors},
      .media = {.measurer = pango, .store = thumbnails}};
  const TableStyle style{.fontSize = 15, .smartTypography = false};
  // Bold text, a code span, digits and hyphens put different fonts and break opportunities into
  // the cells, so a minimum cannot come from one plain run alone.
  const std::vector<ResolvedDataRow> data{
      {.cells = {cell(u"**Supercalifragilistic** expialidocious"), cell(u"1 234 567.89")}},
      {.cells = {cell(u"WWWWW iiiii `code span`"), cell(u"a-hyphenated-compound word")}}};
  const MeasurableRows rows =
      makeMeasurableRows(style, *TableCellMediaSnapshot::empty(),
                         {cell(u"Long heading text"), cell(u"Amount")}, data, services);

  const TableLayout::CellTextMeasurer cells(pango);
  const auto demands = TableLayout::columnDemands(rows, style, 2, cells);
  for (const auto& demand : demands) EXPECT_LE(demand.minimum, demand.natural);
  // The narrowest table whose allocation gives every column at least its minimum.
  double width = std::ceil(demands[0].minimum + demands[1].minimum);
  // The sum of the minimums is just a starting point: the allocation may share that sum out so
  // that one column falls short. The table then grows a point at a time, and the limit of 4000
  // ends the search with a failed assertion instead of an endless loop.
  const auto fits = [&](double total) {
    const std::vector<double> widths = allocateColumnWidths(demands, total);
    return widths[0] >= demands[0].minimum && widths[1] >= demands[1].minimum;
  };
  while (!fits(width) && width < 4000) ++width;
  ASSERT_TRUE(fits(width));
  const TableGeometry geometry = TableLayout::measure(rows, style, width, pango);
  ASSERT_EQ(geometry.columnWidths.size(), 2u);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < 2; ++c) {
      SCOPED_TRACE(kf::toUtf8(rows[r][c].attributedText.text()));
      const double width = geometry.columnWidths[c];
      PangoLayout* layout =
          pango.newLayout(pango.convert(rows[r][c].attributedText, width), width, false);
      // Wrapping at words alone lets a piece that is too wide stick out of its column, where the
      // check below sees it. Wrapping at characters would split the piece and hide a minimum that
      // is too small.
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
      // The line list belongs to the layout: it is not freed here, and the layout is released
      // after the loop.
      for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next) {
        PangoRectangle logical{};
        pango_layout_line_get_extents(static_cast<PangoLayoutLine*>(line->data), nullptr, &logical);
        // Pango gives extents in units of 1/PANGO_SCALE, and 0.01 allows for rounding.
        EXPECT_LE(logical.width / double(PANGO_SCALE), width + 0.01);
      }
      g_object_unref(layout);
      // Every row is at least as tall as each of its cells' text.
      EXPECT_GE(geometry.rowHeights[r] + 0.01,
                cells.wrappedHeight(rows[r][c].attributedText, width) + 2 * style.cellPaddingV);
    }
  }
  // The widest unbreakable piece is never wider than the text on one line.
  const RowText& heading = rows[0][0].attributedText;
  EXPECT_LE(cells.narrowestWidth(heading), cells.singleLineWidth(heading));
  // At a width of a million the heading takes one line, so a taller row shows that it was broken
  // at the chosen width.
  EXPECT_GT(geometry.rowHeights[0] - 2 * style.cellPaddingV, cells.wrappedHeight(heading, 1e6))
      << "the heading wraps";
}

}  // namespace
}  // namespace kestrow::rendered::tables
