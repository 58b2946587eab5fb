#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/formatting/TypographyLocale.h"

namespace kestrow::formatting {
class FontCatalog;
}
namespace kestrow::rendered {
class RenderSettings;
class LocaleSettings;
class TextMeasurer;
}  // namespace kestrow::rendered

// The values every table step shares: the table's typographic and spacing settings, what a
// column's contents ask for, and the measured geometry the grid draws. Main thread.
namespace kestrow::rendered::tables {

struct TableStyle {
  double fontSize = 0;
  double headerScale = 1.0;
  double cellScale = 0.87;
  // CSS weight of header text (medium); data cells use the regular weight.
  std::optional<double> headerWeight = 500;
  // Empty: the system font.
  std::string fontFamily;
  bool smartTypography = true;
  bool inlineFormattingDisabled = false;
  formatting::TypographyLocale typographyLocale;
  double cellPaddingH = 10;
  double cellPaddingV = 6;
  double headerDividerHeight = 1.5;
  double dataRowBorder = 1.0;
  // The tallest a picture in a cell is shown.
  double mediaCapHeight = 400;

  bool operator==(const TableStyle&) const = default;
  // Over all thirteen fields in order; 0 and −0 hash alike.
  [[nodiscard]] uint64_t hashValue() const;
};

// The measured layout: drawn width, per-column text widths (the allocated width less both
// paddings, at least 1), per-row full heights (row 0 the header) and their tops (the table is
// flipped: y grows downward).
struct TableGeometry {
  double snappedWidth = 0;
  std::vector<double> columnWidths;
  std::vector<double> rowHeights;
  std::vector<double> rowYOrigins;
  double totalHeight = 0;

  bool operator==(const TableGeometry&) const = default;
  [[nodiscard]] uint64_t hashValue() const;
};

// What one column's contents ask for.
struct TableColumnTrackDemand {
  double minimum = 0;
  double natural = 0;
  // Takes the room left over when every column fits at its natural width.
  bool isStretchable = false;
  bool operator==(const TableColumnTrackDemand&) const = default;
};

// The style of a table from the render settings, the locale settings and the media pane height
// (none when the pane has not said): a finite positive height h caps pictures at
// max(40 × round(h × 0.7 / 40), 320), no height at 17 data-cell lines, any other height at 400.
[[nodiscard]] TableStyle makeTableStyle(const RenderSettings& settings,
                                        const LocaleSettings& locale,
                                        std::optional<double> mediaPaneHeight,
                                        const formatting::FontCatalog& fonts,
                                        const TextMeasurer& measurer);

// The default line height of `fontFamily` (the system font when empty or not installed) at
// fontSize × scale, rounded up to a whole point.
[[nodiscard]] double tableCellLineHeight(const std::string& fontFamily, double fontSize,
                                         double scale, const formatting::FontCatalog& fonts,
                                         const TextMeasurer& measurer);

// The cap of pictures in cells for a line height and pane height (the arithmetic of
// makeTableStyle).
[[nodiscard]] double tableMediaCapHeight(double dataCellLineHeight,
                                         std::optional<double> mediaPaneHeight);

}  // namespace kestrow::rendered::tables
