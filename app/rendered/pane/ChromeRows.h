#pragma once

#include <optional>

#include "app/rendered/pane/PaneEnvironment.h"
#include "core/markup/MetadataValues.h"
#include "core/themes/PlatformColor.h"
#include "platform/base/Date.h"

namespace kestrow::rendered {

class NoteRenderInstance;

// Sizes of the title row, as multiples of the pane's base font size.
[[nodiscard]] inline double titleFontSize(double renderedFontSize) {
  return renderedFontSize * 1.87;
}
[[nodiscard]] inline double chevronFontSize(double renderedFontSize) {
  return renderedFontSize * 0.67;
}
inline constexpr double chevronButtonSize = 28;
inline constexpr double chevronHoverSeconds = 0.15;

// What the title row draws: the centred bold title and, when the note has something to show in
// the metadata row, the disclosure chevron at its trailing edge.
struct TitleRowModel {
  DisplayTitle displayTitle;
  double renderedFontSize = 16;
  themes::PlatformColor titleColor;
  themes::PlatformColor chevronColor;
  bool hasMetadata = false;
  bool isMetadataExpanded = false;
  // Only with a note path: a note without one cannot remember the state.
  bool canToggleMetadata = false;

  [[nodiscard]] double titleSize() const { return titleFontSize(renderedFontSize); }
  [[nodiscard]] double chevronSize() const { return chevronFontSize(renderedFontSize); }
  // 0.3 under the pointer, else 0.15.
  [[nodiscard]] static double chevronOpacity(bool hovered) { return hovered ? 0.3 : 0.15; }
  // A quarter turn (pointing down) while the metadata row is shown.
  [[nodiscard]] double chevronRotation() const;
  // "Collapse metadata" or "Expand metadata", localized.
  [[nodiscard]] kf::Text chevronAccessibilityLabel() const;
  bool operator==(const TitleRowModel&) const = default;
};

[[nodiscard]] TitleRowModel makeTitleRow(const EnvironmentBag& bag,
                                         const NoteRenderInstance& instance);

// What the metadata row shows: the creation date and the note's own metadata, as chips.
struct MetadataRowModel {
  std::optional<kf::Date> createdAt;
  markup::MetadataValues metadata;
  bool operator==(const MetadataRowModel&) const = default;
};
[[nodiscard]] MetadataRowModel makeMetadataRow(const EnvironmentBag& bag,
                                               const NoteRenderInstance& instance);

// The disclosure button's action: flips the note's remembered expanded state. Does nothing
// without a note path or session state. Answers whether it wrote.
bool toggleMetadataExpanded(const EnvironmentBag& bag, const NoteRenderInstance& instance);

}  // namespace kestrow::rendered
