#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/settings/SettingsFontCatalog.h"

namespace kf {
class Defaults;
}

// What the appearance popover shows and stores, apart from its widgets. Every control writes its
// key of the settings store at once. Opening the popover writes only one thing: a stored font
// family that the font catalogue does not offer goes back to the system font. A stored size or
// width beyond a slider's ends shows as stored while the slider sits at that end.
namespace kestrow::rendered {

struct AppearanceKeys {
  static constexpr const char* renderedFontSize = "renderedFontSize";
  static constexpr const char* renderedFontFamily = "renderedFontFamily";
  static constexpr const char* useContentSpecificFonts = "useContentSpecificFonts";
  static constexpr const char* renderedContentMaxWidth = "renderedContentMaxWidth";
  static constexpr const char* renderedSurfaceStyle = "renderedSurfaceStyle";
  static constexpr const char* editorFontSize = "editorFontSize";
  static constexpr const char* editorFontFamily = "editorFontFamily";
  static constexpr const char* editorPaperStyle = "editorPaperStyle";
  static constexpr const char* showLineNumbers = "showLineNumbers";
};

struct AppearanceLimits {
  static constexpr double defaultRenderedFontSize = 15;
  static constexpr double defaultEditorFontSize = 16;
  static constexpr double minimumFontSize = 8;
  static constexpr double maximumFontSize = 32;
  static constexpr double widthMin = 480;
  static constexpr double widthMax = 1200;
  static constexpr double widthStep = 20;
};

// The size the editor's size row shows: the stored size, as the editor draws it (its slider
// stops at 8 or 32 for one beyond), or `defaultSize` when none is stored or it is not finite.
// The rendered size slider stands at what the pane draws (`RenderSettings::fontSizeFromStored`);
// the rows' labels tell the stored value (`labelledValue`).
[[nodiscard]] double shownFontSize(std::optional<double> stored, double defaultSize);
// "15 pt": the size as a whole number, towards zero.
[[nodiscard]] std::string fontSizeText(double size);
// The size a slider position stores: the nearest whole point within 8…32.
[[nodiscard]] double storedFontSize(double sliderValue);

// The reading width the width row shows: the stored width, or 0 (full width) when none is stored
// or it is negative or not finite.
[[nodiscard]] double shownContentWidth(std::optional<double> stored);
// Where the width slider stands for a width: its right end for 0, else the width within
// 480…1200.
[[nodiscard]] double widthSliderValue(double width);
// "Full" for 0, else "640 pt" (the width as a whole number, towards zero).
[[nodiscard]] std::string widthText(double width);
// The width a slider position stores: the position on the 20-point grid from 480; the right end
// stores 0 (full width), so 1200 is never stored by the slider.
[[nodiscard]] double storedContentWidth(double sliderValue);

// One item of a picker menu: what it shows and the value choosing it stores.
struct PickerMenuItem {
  std::string title;
  std::string value;
  bool operator==(const PickerMenuItem&) const = default;
};
// A run of items, under a heading (no divider) or after a divider when it is not the first.
struct PickerMenuSection {
  std::optional<std::string> heading;
  std::vector<PickerMenuItem> items;
  bool operator==(const PickerMenuSection&) const = default;
};
using PickerMenu = std::vector<PickerMenuSection>;

// Whether a stored family has no entry among the lists (exact comparison); the empty family
// (the system font) is never stale.
[[nodiscard]] bool isStaleFamily(const std::string& family,
                                 const settings::FontCatalog::RenderedFontGroups& fonts);
[[nodiscard]] bool isStaleFamily(const std::string& family,
                                 const settings::FontCatalog::EditorFonts& fonts);
// Stores "" (the system font) under "renderedFontFamily" and "editorFontFamily" where the stored
// family is stale against the freshly loaded lists; keys already right are not written.
void resetStaleFontFamilies(kf::Defaults& store,
                            const settings::FontCatalog::RenderedFontGroups& renderedFonts,
                            const settings::FontCatalog::EditorFonts& editorFonts);

// "System Font", the stored family when it is stale (shown as it is stored), then a section per
// non-empty group headed "Monospaced", "Sans-Serif", "Serif".
[[nodiscard]] PickerMenu renderedFontMenu(const settings::FontCatalog::RenderedFontGroups& fonts,
                                          const std::string& storedFamily);
// "System Monospaced", the stored family when it is stale, then the editor fonts after a
// divider when there are any.
[[nodiscard]] PickerMenu editorFontMenu(const settings::FontCatalog::EditorFonts& fonts,
                                        const std::string& storedFamily);
// The section styles in declaration order, by display name, valued with their raw values.
[[nodiscard]] PickerMenu surfaceStyleMenu();
// "None", "Lined", "Graph", "Dotted", "Dashed".
[[nodiscard]] PickerMenu paperStyleMenu();
// The title of the item valued `value`; none when no item is.
[[nodiscard]] std::optional<std::string> menuTitle(const PickerMenu& menu,
                                                   const std::string& value);

// Where a picker's menu opens: below its button, or above it when the room below the button
// inside the window is too small for the whole menu and there is more room above. `menuHeight`
// is the whole menu's, `chromeHeight` the part of it around its items (frame, arrow);
// `maxItemsHeight` is what the room leaves for the items, which scroll past it. Lengths in
// pixels, the window's top at 0.
struct PickerMenuPlacement {
  bool isAbove = false;
  int maxItemsHeight = 0;
  bool operator==(const PickerMenuPlacement&) const = default;
};
// The margin kept between the menu and the window's edge.
inline constexpr int pickerMenuEdgeMargin = 4;
[[nodiscard]] PickerMenuPlacement pickerMenuPlacement(double buttonTop, double buttonBottom,
                                                      double windowHeight, double menuHeight,
                                                      double chromeHeight);

// "100%": the opacity times 100, towards zero.
[[nodiscard]] std::string opacityText(double opacity);
// What a settings row's value label tells: the stored value when it is finite, also beyond the
// slider's ends (a stored opacity of 0.1 shows "10%" while the slider and the window stay at
// 0.5), else `shown`, the slider's value.
[[nodiscard]] double labelledValue(std::optional<double> stored, double shown);
// The opacity a slider position stores: on the 0.05 grid within 0.5…1.
[[nodiscard]] double storedWindowOpacity(double sliderValue);

// The cursor-following choice a stored text shows: "typewriter" and "none" as themselves, any
// other text (or none) as "slight".
[[nodiscard]] std::string shownCursorPadding(const std::optional<std::string>& stored);
// "Typewriter", "Slight", "None".
[[nodiscard]] PickerMenu cursorPaddingMenu();

// The values the popover's controls show, read from the store (nothing is written).
struct AppearanceValues {
  double renderedFontSize = AppearanceLimits::defaultRenderedFontSize;
  std::string renderedFontFamily;
  bool useContentSpecificFonts = true;
  double renderedContentMaxWidth = 0;
  // The raw value the section style picker selects: the stored one when it names a style, else
  // "flat".
  std::string renderedSurfaceStyle = "flat";
  double editorFontSize = AppearanceLimits::defaultEditorFontSize;
  std::string editorFontFamily;
  // The stored paper style when it names one, else "none".
  std::string editorPaperStyle = "none";
  bool showLineNumbers = false;
  bool operator==(const AppearanceValues&) const = default;
};
[[nodiscard]] AppearanceValues readAppearanceValues(const kf::Defaults& store);

}  // namespace kestrow::rendered
