#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The cheat sheet's measures, in points (a point is a logical pixel): the frame, the table of
// contents, the two boxes of every example and the small sample panels. Sizes that follow the
// rendered text are multiples of the rendered font size; the desktop's text styles are a fixed
// table, so the typed lines and captions keep their size whatever the rendered font is.
namespace kestrow::cheatsheet {

// The text styles the sheet sets fixed-size text in.
enum class TextStyle : uint8_t { body, callout, subheadline, caption };
[[nodiscard]] double pointSize(TextStyle style);

// The rendered font size the sheet sizes by: the stored size within 8…32 points; a size that is
// not a finite number in that range (a settings file written by hand) is the default 15.
[[nodiscard]] double sheetFontSize(double renderedFontSize);

// ---- Frame.
inline constexpr double sheetSideInset = 24;
inline constexpr double sheetTopInset = 24;
inline constexpr double sheetBottomInset = 16;
inline constexpr double sheetSpacing = 8;
inline constexpr double sectionTopPadding = 16;
inline constexpr double sectionSpacing = 8;
[[nodiscard]] double sheetTitleSize(double fontSize);
// A click on a table-of-contents row glides the sheet this long (seconds, ease in and out) to
// put the section's top at the top of the visible area, or as near as the sheet's end allows.
inline constexpr double anchorScrollDuration = 0.25;
[[nodiscard]] double anchorScrollTarget(double sectionTop, double contentHeight, double pageHeight);
// Where the sheet scrolls when a control of it takes the keyboard focus: the least move from
// `offset` that shows the control's span from `top` for `height` in a page of `pageHeight`; its
// top wins when it is taller than the page.
[[nodiscard]] double revealScrollTarget(double top, double height, double offset,
                                        double pageHeight);

// ---- Table of contents.
inline constexpr double tableOfContentsSpacing = 4;
inline constexpr double introductionBottomPadding = 4;
inline constexpr double featuresHeaderTopPadding = 12;
inline constexpr double featuresHeaderBottomPadding = 4;
inline constexpr double prefixColumnWidth = 20;
inline constexpr double rowColumnSpacing = 8;
inline constexpr double tappableRowVerticalPadding = 2;
inline constexpr double tappableRowCornerRadius = 4;
// The tint under the pointer: the primary label colour at this opacity.
inline constexpr double hoverTintOpacity = 0.06;
inline constexpr int rowNameMaximumLines = 2;

// ---- Example rows.
inline constexpr double exampleRowSpacing = 6;
inline constexpr double boxCornerRadius = 4;
inline constexpr double sourceBoxHorizontalInset = 8;
inline constexpr double sourceBoxVerticalInset = 6;
inline constexpr double sourceBoxFillOpacity = 0.08;
inline constexpr double exampleBoxHorizontalInset = 12;
inline constexpr double exampleBoxVerticalInset = 8;
inline constexpr double exampleBoxSpacing = 4;
inline constexpr double exampleBoxFillOpacity = 0.04;
inline constexpr double exampleBoxBorderOpacity = 0.08;
inline constexpr double exampleBoxBorderWidth = 1;

// A source line as the source box shows it: an empty line as one space, so that it keeps the
// height of a line; any other line verbatim.
[[nodiscard]] std::string shownSourceLine(const std::string& line);

// ---- Sample panels.
enum class BulletMarkerShape : uint8_t { filledCircle, circleOutline, filledSquare };
struct BulletMarker {
  BulletMarkerShape shape = BulletMarkerShape::filledCircle;
  // The shape's square frame.
  double size = 5;
  // The outline's line width; 0 for a filled shape.
  double lineWidth = 0;

  bool operator==(const BulletMarker&) const = default;
};
// Level 0 a filled circle, level 1 a circle outline, any deeper level a filled square.
[[nodiscard]] BulletMarker bulletMarkerOfLevel(int64_t level);
// The marker column's height, so that the marker stands at the middle of the first text line.
[[nodiscard]] double bulletFrameHeight(double fontSize);
inline constexpr double bulletTextSpacing = 8;
inline constexpr double numberTextSpacing = 6;
inline constexpr double timerLineSpacing = 6;
inline constexpr double timerLineVerticalPadding = 2;
// The operator column of an aggregate's lines: as wide as the rendered font size.
[[nodiscard]] double operatorColumnWidth(double fontSize);
inline constexpr double operatorOpacity = 0.4;
inline constexpr double operatorTextSpacing = 6;
inline constexpr double dividerLineOpacity = 0.3;
inline constexpr double dividerSpacing = 8;
inline constexpr double dividerVerticalPadding = 8;

// Table cards.
[[nodiscard]] double tableTitleSize(double fontSize);
[[nodiscard]] double tableHeaderCellSize(double fontSize);
[[nodiscard]] double tableDataCellSize(double fontSize);
inline constexpr double tableTitleTracking = 0.5;
inline constexpr double tableTitleHorizontalInset = 10;
inline constexpr double tableTitleTopInset = 12;
inline constexpr double tableTitleBottomInset = 6;
inline constexpr double tableCellHorizontalInset = 10;
inline constexpr double tableCellVerticalInset = 6;
inline constexpr double tableHeaderBandOpacity = 0.12;
inline constexpr double tableRuleHeight = 1.5;
inline constexpr double tableRuleOpacity = 0.4;
inline constexpr double tableSeparatorOpacity = 0.15;
inline constexpr double tableCardFillOpacity = 0.05;
inline constexpr double tableCardCornerRadius = 6;
// A data row as the card shows it: one cell per header column, an empty text for a column
// the row has no cell for, and the row's cells beyond the header's columns left out.
[[nodiscard]] std::vector<std::string> tableCardCells(size_t headerColumns,
                                                      const std::vector<std::string>& row);

}  // namespace kestrow::cheatsheet
