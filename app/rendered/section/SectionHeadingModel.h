#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/rendered/rows/RichTextRowModel.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

class RenderedSection;

// The number of items a collapse hides: every item of every group except blank plain lines.
// Directive, comment and metadata items count.
[[nodiscard]] int64_t hiddenItemCount(const RenderedSection& section);

// The hint beside a collapsed heading ("%lld items"), or none when nothing counted is hidden.
[[nodiscard]] std::optional<kf::Text> hiddenItemsHint(const RenderedSection& section);

// Whether the heading needs the rich row: it holds a note link, an embed or inline metadata.
// Otherwise the heading is drawn as plain text.
[[nodiscard]] bool headingNeedsRichRow(
    const std::optional<std::vector<formatting::InlineSegment>>& segments);

// The rich row a heading's title is drawn with when it needs one (`headingNeedsRichRow`): the
// heading and its segments in `color` (the theme's heading colour, drawn), medium weight,
// upright, not struck, at the title size of `renderedFontSize`, scoped for find directives as a
// heading item of its own section on `headingLine`, the line its timers are kept under. None: the
// title is the heading's text verbatim.
[[nodiscard]] std::optional<RowItemValues> richHeadingTitle(
    const kf::Text& heading, const std::optional<std::vector<formatting::InlineSegment>>& segments,
    kf::Rgba color, double renderedFontSize, int64_t headingLine);

// The metadata the heading's chip shows; none when the heading has no segments or its inline
// metadata is empty (free-form text alone is not empty).
[[nodiscard]] std::optional<markup::MetadataValues> headingMetadata(
    const std::optional<std::vector<formatting::InlineSegment>>& segments);

// Sizes of the heading row, in points, all scaled by the rendered font size.
struct SectionHeadingMetrics {
  double titleSize = 0;    // fs × 1.2
  double chevronSize = 0;  // fs × 0.67
  double hintSize = 0;     // fs × 0.8
  double pillSize = 0;     // fs × 0.78

  bool operator==(const SectionHeadingMetrics&) const = default;
};
[[nodiscard]] SectionHeadingMetrics sectionHeadingMetrics(double renderedFontSize);

// Spacing and padding of the heading and section stacks, in points.
inline constexpr double sectionStackSpacing = 12;
inline constexpr double groupStackSpacing = 16;
inline constexpr double headingStackSpacing = 8;
inline constexpr double headingTopPadding = 12;
inline constexpr double headingRowSpacing = 6;
inline constexpr double chevronFrame = 28;
inline constexpr double headingRuleOpacity = 0.25;
inline constexpr double hintOpacity = 0.45;
// The title's weight, on the CSS scale (medium).
inline constexpr double headingTitleWeight = 500;
// How long a copied section stays flashed, in seconds.
inline constexpr double copyFlashDuration = 0.4;

enum class CollapseState : bool { expanded, collapsed };
enum class PointerOver : bool { no, yes };

// The chevron: full while collapsed; faint while expanded, a little stronger under the pointer.
[[nodiscard]] double chevronOpacity(CollapseState state, PointerOver hovered);
// The chevron's opacity changes fade over this long (seconds).
inline constexpr double chevronFadeSeconds = 0.15;
// Rotation of the chevron in radians: pointing down while expanded.
[[nodiscard]] double chevronRotation(CollapseState state);

// Accessibility texts of the heading row and its button.
[[nodiscard]] kf::Text sectionAccessibilityLabel(kf::TextView heading);
[[nodiscard]] kf::Text sectionAccessibilityValue(CollapseState state);
[[nodiscard]] kf::Text collapseButtonLabel(CollapseState state);

}  // namespace kestrow::rendered
