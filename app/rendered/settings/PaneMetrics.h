#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kf {
class Defaults;
}

namespace kestrow::rendered {

// The left and right padding of rendered content, in points: 4.5 % of the pane's width, kept
// between three quarters of a unit and eight units (a unit is the font size × 1.15, rounded);
// when a maximum content width (> 0) leaves more room than that, the column is exactly that
// wide and centred. A pane width that is not positive or not a number gives two units.
[[nodiscard]] double horizontalContentPadding(double paneWidth, double fontSize,
                                              double maxContentWidth);

// The settings key of the editor title cap cache for a font family (empty for the system
// font) and size: "editorTitleCapTop." + family + "@" + the size rounded (halves away from
// zero), e.g. "editorTitleCapTop.Menlo@16".
[[nodiscard]] std::string editorTitleCapTopKey(std::string_view fontFamily, double fontSize);

// The cached position of the editor's title cap line for that family and size, in points; none
// when the store holds nothing under the key (a value of another kind reads as the store's
// double conversion of it).
[[nodiscard]] std::optional<double> cachedEditorTitleCapTop(std::string_view fontFamily,
                                                            const kf::Defaults& defaults,
                                                            double fontSize);

// A size reported upwards by the rendered views, in points.
struct RenderedPaneSize {
  double width = 0;
  double height = 0;

  bool operator==(const RenderedPaneSize&) const = default;
};

// How the sizes several views report combine: each component takes the larger value; a
// component that cannot be compared (not a number) keeps the accumulated value.
struct RenderedPaneSizeKey {
  static constexpr RenderedPaneSize defaultValue{};
  static void reduce(RenderedPaneSize& value, const RenderedPaneSize& next);
};

// Source line number → the vertical position of the row that shows it, in points, in the
// coordinate space of the views that report them.
using RenderedAnchorFrames = std::map<int, double>;

// How the line positions several views report combine: later reports replace earlier ones for
// the same line.
struct RenderedAnchorFramesKey {
  // One shared empty map.
  static const RenderedAnchorFrames& defaultValue();
  static void reduce(RenderedAnchorFrames& value, const RenderedAnchorFrames& next);
};

}  // namespace kestrow::rendered
