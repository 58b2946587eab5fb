/*
 * Computes what a section heading shows as plain values, without widgets: the hint for a collapsed
 * section, the title's rich row, the chip's metadata, sizes, the chevron's look and accessibility
 * texts. The heading's segments drive two independent answers: headingNeedsRichRow gates
 * richHeadingTitle, while headingMetadata reads the same segments for the chip. The title size in
 * the rich row comes from sectionHeadingMetrics, so both follow the same scale.
 */
#include "app/rendered/section/SectionHeadingModel.h"

#include <numbers>
#include <variant>

#include "app/rendered/RenderedSection.h"
#include "core/document/InlineMetadata.h"
#include "core/document/ItemNode.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered {

int64_t hiddenItemCount(const RenderedSection& section) {
  int64_t count = 0;
  for (const auto& group : section.categoryGroups()) {
    for (const auto& node : group->nodes()) {
      // Both conditions are needed: an item of another type counts even when its text is empty.
      const bool blank =
          node->type() == markup::ItemType::plainText && node->contentRawText().empty();
      if (!blank) ++count;
    }
  }
  return count;
}

std::optional<kf::Text> hiddenItemsHint(const RenderedSection& section) {
  const int64_t count = hiddenItemCount(section);
  // Past this point the count is at least 1, so a "0 items" hint never appears.
  if (count < 1) return std::nullopt;
  return kf::appStrings.trp("%lld item", "%lld items",
                            "Hint beside a collapsed section heading: how many items are hidden",
                            count);
}

bool headingNeedsRichRow(const std::optional<std::vector<formatting::InlineSegment>>& segments) {
  if (!segments) return false;
  for (const auto& segment : *segments) {
    if (segment.holds<formatting::NoteLinkSpan>() || segment.holds<formatting::InlineEmbedSpan>() ||
        segment.holds<formatting::InlineMetadataSpan>()) {
      return true;
    }
  }
  return false;
}

std::optional<RowItemValues> richHeadingTitle(
    const kf::Text& heading, const std::optional<std::vector<formatting::InlineSegment>>& segments,
    kf::Rgba color, double renderedFontSize, int64_t headingLine) {
  // Also covers absent segments, for which headingNeedsRichRow gives false, so *segments below has
  // a value. At a rendered size of 15 the title becomes 15 × 1.2 = 18.
  if (!headingNeedsRichRow(segments)) return std::nullopt;
  return RowItemValues{.text = heading,
                       .segments = *segments,
                       .foregroundColor = color,
                       .fontWeight = headingTitleWeight,
                       .isItalic = false,
                       .isStrikethrough = false,
                       .fontSizeOverride = sectionHeadingMetrics(renderedFontSize).titleSize,
                       .itemType = markup::ItemType::heading,
                       .itemLineNumber = headingLine,
                       .itemSectionHeading = heading,
                       .itemBlockName = std::nullopt};
}

std::optional<markup::MetadataValues> headingMetadata(
    const std::optional<std::vector<formatting::InlineSegment>>& segments) {
  if (!segments) return std::nullopt;
  formatting::InlineContent content;
  // inlineMetadata takes whole content, so the segments are copied into a temporary one.
  content.segments = *segments;
  markup::MetadataValues values = document::inlineMetadata(content);
  // Empty values become nullopt, so a caller has one test for whether there is anything to show.
  if (values.isEmpty()) return std::nullopt;
  return values;
}

SectionHeadingMetrics sectionHeadingMetrics(double fs) {
  return {
      .titleSize = fs * 1.2, .chevronSize = fs * 0.67, .hintSize = fs * 0.8, .pillSize = fs * 0.78};
}

double chevronOpacity(CollapseState state, PointerOver hovered) {
  // The pointer makes no difference while collapsed.
  if (state == CollapseState::collapsed) return 1.0;
  return hovered == PointerOver::yes ? 0.3 : 0.15;
}

double chevronRotation(CollapseState state) {
  return state == CollapseState::collapsed ? 0.0 : std::numbers::pi / 2;
}

kf::Text sectionAccessibilityLabel(kf::TextView heading) {
  return kf::trf("Section: %@", "Accessibility label of a rendered section heading",
                 kf::Text(heading));
}

kf::Text sectionAccessibilityValue(CollapseState state) {
  return state == CollapseState::collapsed
             ? kf::tr("Collapsed", "Accessibility value of a collapsed section heading")
             : kf::tr("Expanded", "Accessibility value of an expanded section heading");
}

kf::Text collapseButtonLabel(CollapseState state) {
  // Names the action, not the state: a collapsed section gives "Expand section" here and
  // "Collapsed" in sectionAccessibilityValue.
  return state == CollapseState::collapsed
             ? kf::tr("Expand section", "Accessibility label of a collapsed section's chevron")
             : kf::tr("Collapse section", "Accessibility label of an expanded section's chevron");
}

}  // namespace kestrow::rendered
