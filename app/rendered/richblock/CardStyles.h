#pragma once

#include <optional>

#include "core/markup/CalloutDefinition.h"
#include "core/markup/ItemType.h"
#include "core/themes/PlatformColor.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::themes {
struct Theme;
}

// The looks of callout items, the callout and math cards, and named blocks: texts, tints and
// geometry, in points and opacities.
namespace kestrow::rendered {

// The text a callout item shows and reads: its display text when directives rewrote it, else its
// content as written.
[[nodiscard]] kf::Text calloutItemText(const document::ItemNode& node);

// The definition's name, else the built-in default name of its id ("Important", "Quote"; empty
// for any other id).
[[nodiscard]] kf::Text calloutTitle(const markup::CalloutDefinition& definition);

// What assistive technology reads for a callout item: the title, a colon, a space and the text.
[[nodiscard]] kf::Text calloutAccessibilityLabel(const kf::Text& title, const kf::Text& text);

// How one callout line is set: medium exactly for the weight "medium", else regular.
struct CalloutLineStyle {
  bool medium = false;
  bool italic = false;
  bool operator==(const CalloutLineStyle&) const = default;
};
[[nodiscard]] CalloutLineStyle calloutLineStyle(const markup::CalloutDefinition& definition);

// The accent of a palette id: its entry's colour, the first entry's for an unknown id.
[[nodiscard]] themes::PlatformColor calloutAccent(kf::TextView paletteColorId);

// The callout card: padding, the tinted panel (square leading corners) and the accent bar.
struct CalloutCardGeometry {
  static constexpr double verticalPadding = 10;
  static constexpr double horizontalPadding = 14;
  static constexpr double trailingRadius = 6;
  static constexpr double barWidth = 3;
  static constexpr double barRadius = 1.5;
  // Compact previews draw the line bare, with this much above and below.
  static constexpr double compactPadding = 2;
};
// The panel's tint: fainter on a dark theme.
[[nodiscard]] constexpr double calloutCardFillOpacity(bool isDark) { return isDark ? 0.05 : 0.06; }

// The math card: an outline, no fill, the same on light and dark themes.
struct MathCardGeometry {
  static constexpr double verticalPadding = 10;
  static constexpr double horizontalPadding = 14;
  static constexpr double radius = 6;
  static constexpr double lineWidth = 1;
  static constexpr double strokeOpacity = 0.25;
};

// A named block's tint, from the type of its first item (none: a block without items).
[[nodiscard]] themes::PlatformColor namedBlockTint(const themes::Theme& theme,
                                                   std::optional<markup::ItemType> firstItemType);

// The header of a named block: the name upper-cased without a locale, in the system font at 0.8
// of the rendered size, medium, spaced out by half a point.
struct NamedBlockHeader {
  kf::Text text;
  double fontSize = 0;
  static constexpr double tracking = 0.5;
  bool operator==(const NamedBlockHeader&) const = default;
};
[[nodiscard]] NamedBlockHeader namedBlockHeader(kf::TextView name, double renderedFontSize);

struct NamedBlockGeometry {
  static constexpr double itemSpacing = 6;
  static constexpr double headerSpacing = 8;
  static constexpr double horizontalInset = 14;
  static constexpr double verticalInset = 12;
  static constexpr double trailingRadius = 6;
  static constexpr double fillOpacity = 0.05;
  static constexpr double barWidth = 3;
  static constexpr double barRadius = 1.5;
  static constexpr double barOpacity = 0.4;
};

}  // namespace kestrow::rendered
