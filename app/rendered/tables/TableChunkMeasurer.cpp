/*
 * Estimates a table chunk's height by laying the table out for real and remembering the geometry.
 * A call checks its input, builds a style and a host from the chunk and the services, forms a
 * cache key from the render inputs and the style, and returns the stored height on a hit. On a
 * miss the cells are resolved if they were not already, made into measurable rows and measured,
 * and a geometry with a positive height is stored under the same key.
 */
#include "app/rendered/tables/TableChunkMeasurer.h"

#include <cmath>
#include <string>

#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/tables/TableMeasurement.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Defaults.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered::tables {

TableStyle TableChunkMeasurer::estimateStyle(double fontSize,
                                             std::optional<double> tableMediaCap) const {
  TableStyle style{.fontSize = fontSize,
                   .fontFamily = "",
                   .smartTypography = false,
                   .inlineFormattingDisabled = false,
                   .typographyLocale = services_.locale.makeTypographyLocale()};
  if (tableMediaCap) {
    style.mediaCapHeight = *tableMediaCap;
  } else {
    // Without a cap from the caller, media is held to the height of 17 lines of cell text at this
    // font size.
    style.mediaCapHeight =
        17 * tableCellLineHeight("", fontSize, style.cellScale, services_.text.rows.fonts,
                                 services_.text.rows.measurer);
  }
  return style;
}

std::optional<double> TableChunkMeasurer::measureTableHeight(
    const ChunkValue& chunk, double contentWidth, std::optional<double> tableMediaCap,
    const std::optional<std::filesystem::path>& vaultURL, double fontSize) const {
  kf::assertMain();
  if (chunk.kind != ChunkValue::Kind::tableBlock || chunk.items.empty()) return std::nullopt;
  if (!std::isfinite(contentWidth) || contentWidth < 1) return std::nullopt;
  const kf::Defaults& defaults =
      services_.defaults != nullptr ? *services_.defaults : kf::Defaults::standard();
  const TableStyle style = estimateStyle(fontSize, tableMediaCap);
  TableBlockRepresentable host{
      .nodes = chunk.items,
      // The view is given no more columns than this, so neither is its estimate.
      .columns = chunk.shownColumns(),
      .format = chunk.format,
      .environment = {.settings = &RenderSettings::shared(),
                      .localeSettings = &services_.locale,
                      .prefixMapping = markup::storedPrefixMapping(defaults),
                      .vaultURL = vaultURL,
                      .defaults = &defaults,
                      .systemColors = services_.text.rows.systemColors,
                      .fonts = &services_.text.rows.fonts,
                      .measurer = &services_.text.rows.measurer}};

  // Only a table that may hold media is resolved before the memo is asked: its key carries the
  // identities of its media files.
  std::optional<ResolvedTable> resolved;
  if (host.tableMayContainMedia()) resolved = host.resolveTable();
  // Both the key and the layout use the floored width, so 640.2 and 640.9 share one entry at 640
  // points.
  const auto width = static_cast<int64_t>(std::floor(contentWidth));
  const TableRenderInputs inputs =
      host.makeRenderInputs(width, nullptr, resolved ? &*resolved : nullptr);
  TableRenderCache::GeometryKey key = TableRenderCache::GeometryKey::of(inputs.key, width);
  // The host is not given the estimate's style, so the style enters the key here; without it a
  // geometry measured at another font size could answer this lookup.
  key.fontSize = style.fontSize;
  key.mediaCapHeight = style.mediaCapHeight;
  key.fontFamily = style.fontFamily;
  key.inlineFormattingDisabled = style.inlineFormattingDisabled;
  key.smartTypography = style.smartTypography;
  key.typographyLocale = style.typographyLocale;

  TableRenderCache& cache =
      services_.cache != nullptr ? *services_.cache : TableRenderCache::shared();
  if (auto geometry = cache.geometry(key)) return geometry->totalHeight;
  TableGeometry geometry;
  {
    static const kf::Logger log("TableLayout");
    const kf::Signpost signpost(log, "RichTextMeasureLayout");
    // On a miss a table without media is resolved only now; one that may hold media keeps the
    // result its key was built from.
    if (!resolved) resolved = host.resolveTable();
    const MeasurableRows rows = makeMeasurableRows(style, *inputs.mediaSnapshot, resolved->headers,
                                                   resolved->dataRows, services_.text);
    geometry =
        TableLayout::measure(rows, style, static_cast<double>(width), services_.text.rows.measurer);
  }
  // Written as a negation so that a NaN height is refused along with zero and negative ones, and
  // none of them reaches the cache.
  if (!(geometry.totalHeight > 0)) return std::nullopt;
  const double height = geometry.totalHeight;
  cache.storeGeometry(std::move(geometry), key);
  return height;
}

}  // namespace kestrow::rendered::tables
