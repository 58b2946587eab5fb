/*
 * Turns stored appearance settings into the numbers, texts and menus that controls show, and
 * slider positions back into values fit to store. readAppearanceValues gathers the stored values
 * in one pass, with a fallback for each missing key. The shown… functions and the stored…
 * functions work on plain values and touch no store; resetStaleFontFamilies is the one function
 * here that writes. The font menus and the reset share isStaleFamily, so a family that the reset
 * would clear is also the one a menu lists as an extra item.
 */
#include "app/rendered/toolbar/AppearanceControls.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "platform/base/Defaults.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace kestrow::rendered {

namespace {

using settings::FontCatalog;

// Case counts; canonically equivalent spellings of a family are the same family.
bool hasFamily(const std::vector<FontCatalog::FontEntry>& entries, const std::string& family) {
  // Converted once, outside the lambda, since the search may compare it with every entry.
  const kf::Text wanted = kf::toUtf16(family);
  return std::any_of(entries.begin(), entries.end(), [&](const FontCatalog::FontEntry& entry) {
    return kf::textEqual(kf::toUtf16(entry.family), wanted);
  });
}

// The display name is only shown; the family is what gets stored, and it is also what hasFamily
// compares, so a choice made from this section is not stale against the same entries.
PickerMenuSection entrySection(std::optional<std::string> heading,
                               const std::vector<FontCatalog::FontEntry>& entries) {
  PickerMenuSection section{.heading = std::move(heading), .items = {}};
  for (const FontCatalog::FontEntry& entry : entries) {
    section.items.push_back({.title = entry.displayName, .value = entry.family});
  }
  return section;
}

// A finite value as a whole number towards zero; one beyond what an integer holds stops at
// ±10^15, so that a value set by hand still shows some text.
std::string wholeNumberText(double value) {
  constexpr double limit = 1e15;
  // The clamp has to come before the cast, because converting a double outside the range of
  // int64_t is undefined. It does not help with NaN, so callers must pass a finite value. 15.7
  // gives "15" and -3.9 gives "-3".
  return std::to_string(static_cast<int64_t>(std::trunc(std::clamp(value, -limit, limit))));
}

std::string pointsText(double value) { return wholeNumberText(value) + " pt"; }

}  // namespace

double shownFontSize(std::optional<double> stored, double defaultSize) {
  if (!stored || !std::isfinite(*stored)) return defaultSize;
  return *stored;
}

std::string fontSizeText(double size) { return pointsText(size); }

double storedFontSize(double sliderValue) {
  // Clamping would let NaN through, so it is caught first. Both infinities land here too, so even
  // positive infinity gives 8, not 32.
  if (!std::isfinite(sliderValue)) return AppearanceLimits::minimumFontSize;
  return std::clamp(std::round(sliderValue), AppearanceLimits::minimumFontSize,
                    AppearanceLimits::maximumFontSize);
}

double shownContentWidth(std::optional<double> stored) {
  if (!stored || !std::isfinite(*stored) || *stored < 0) return 0;
  return *stored;
}

double widthSliderValue(double width) {
  // Zero means full width and must be tested before the clamp, which would otherwise put it at
  // 480, the narrowest end.
  if (width == 0) return AppearanceLimits::widthMax;
  return std::clamp(width, AppearanceLimits::widthMin, AppearanceLimits::widthMax);
}

std::string widthText(double width) { return width == 0 ? "Full" : pointsText(width); }

double storedContentWidth(double sliderValue) {
  if (!std::isfinite(sliderValue)) return 0;
  // Steps are counted from 480, not from 0. For 655: 175 / 20 = 8.75, rounded to 9, gives 480 +
  // 180 = 660.
  const double steps =
      std::round((sliderValue - AppearanceLimits::widthMin) / AppearanceLimits::widthStep);
  const double snapped =
      std::clamp(AppearanceLimits::widthMin + steps * AppearanceLimits::widthStep,
                 AppearanceLimits::widthMin, AppearanceLimits::widthMax);
  // Tested after snapping, so the last half step also means full width: 1190 is 35.5 steps, rounds
  // to 36, reaches 1200 and is stored as 0.
  return snapped >= AppearanceLimits::widthMax ? 0 : snapped;
}

bool isStaleFamily(const std::string& family, const FontCatalog::RenderedFontGroups& fonts) {
  if (family.empty()) return false;
  return !hasFamily(fonts.monospaced, family) && !hasFamily(fonts.sansSerif, family) &&
         !hasFamily(fonts.serif, family);
}

bool isStaleFamily(const std::string& family, const FontCatalog::EditorFonts& fonts) {
  return !family.empty() && !hasFamily(fonts.open, family);
}

void resetStaleFontFamilies(kf::Defaults& store,
                            const FontCatalog::RenderedFontGroups& renderedFonts,
                            const FontCatalog::EditorFonts& editorFonts) {
  // A missing key reads as the empty family, which is never stale, so nothing is written for it.
  const std::string rendered =
      store.stringForKey(AppearanceKeys::renderedFontFamily).value_or(std::string());
  if (isStaleFamily(rendered, renderedFonts)) {
    store.set(AppearanceKeys::renderedFontFamily, kf::PlistValue(std::string()));
  }
  // Judged against the editor's own list: a family offered only for rendered text is stale here.
  const std::string editor =
      store.stringForKey(AppearanceKeys::editorFontFamily).value_or(std::string());
  if (isStaleFamily(editor, editorFonts)) {
    store.set(AppearanceKeys::editorFontFamily, kf::PlistValue(std::string()));
  }
}

PickerMenu renderedFontMenu(const FontCatalog::RenderedFontGroups& fonts,
                            const std::string& storedFamily) {
  PickerMenuSection first{.heading = std::nullopt,
                          .items = {{.title = "System Font", .value = ""}}};
  // Without this item menuTitle would find no title for the stored value.
  if (isStaleFamily(storedFamily, fonts)) {
    first.items.push_back({.title = storedFamily, .value = storedFamily});
  }
  PickerMenu menu{std::move(first)};
  // An empty group is left out so that no heading stands without items.
  if (!fonts.monospaced.empty()) menu.push_back(entrySection("Monospaced", fonts.monospaced));
  if (!fonts.sansSerif.empty()) menu.push_back(entrySection("Sans-Serif", fonts.sansSerif));
  if (!fonts.serif.empty()) menu.push_back(entrySection("Serif", fonts.serif));
  return menu;
}

PickerMenu editorFontMenu(const FontCatalog::EditorFonts& fonts, const std::string& storedFamily) {
  PickerMenuSection first{.heading = std::nullopt,
                          .items = {{.title = "System Monospaced", .value = ""}}};
  if (isStaleFamily(storedFamily, fonts)) {
    first.items.push_back({.title = storedFamily, .value = storedFamily});
  }
  PickerMenu menu{std::move(first)};
  if (!fonts.open.empty()) menu.push_back(entrySection(std::nullopt, fonts.open));
  return menu;
}

PickerMenu surfaceStyleMenu() {
  PickerMenuSection section;
  for (const RenderedSurfaceStyle style : allRenderedSurfaceStyles()) {
    section.items.push_back(
        {.title = kf::toUtf8(displayName(style)), .value = std::string(rawValue(style))});
  }
  return {std::move(section)};
}

// These values are written out by hand, while readAppearanceValues accepts whatever
// paperStyleFromRawValue recognises. A new style must be added here too, or its stored value has
// no title in the menu.
PickerMenu paperStyleMenu() {
  return {{.heading = std::nullopt,
           .items = {{.title = "None", .value = "none"},
                     {.title = "Lined", .value = "lined"},
                     {.title = "Graph", .value = "graph"},
                     {.title = "Dotted", .value = "dotted"},
                     {.title = "Dashed", .value = "dashed"}}}};
}

std::optional<std::string> menuTitle(const PickerMenu& menu, const std::string& value) {
  for (const PickerMenuSection& section : menu) {
    for (const PickerMenuItem& item : section.items) {
      // The first match in menu order wins, so a value listed twice shows the title of its earlier
      // item.
      if (item.value == value) return item.title;
    }
  }
  return std::nullopt;
}

PickerMenuPlacement pickerMenuPlacement(double buttonTop, double buttonBottom, double windowHeight,
                                        double menuHeight, double chromeHeight) {
  // Room is rounded down and chrome rounded up, so fractions never make the menu larger than its
  // space. With the button at 500 to 530 in a window 700.5 high, below is 170 - 4 = 166 and above
  // is 496. A menu 300 high with chrome 20.3 opens above and leaves 496 - 21 = 475 for items.
  const int below =
      std::max(0, static_cast<int>(std::floor(windowHeight - buttonBottom)) - pickerMenuEdgeMargin);
  const int above = std::max(0, static_cast<int>(std::floor(buttonTop)) - pickerMenuEdgeMargin);
  // When neither side fits the menu, the roomier one is taken; equal room keeps it below.
  const bool isAbove = menuHeight > below && above > below;
  const int chrome = static_cast<int>(std::ceil(chromeHeight));
  return {.isAbove = isAbove, .maxItemsHeight = std::max(0, (isAbove ? above : below) - chrome)};
}

std::string opacityText(double opacity) { return wholeNumberText(opacity * 100) + "%"; }

double labelledValue(std::optional<double> stored, double shown) {
  return stored && std::isfinite(*stored) ? *stored : shown;
}

double storedWindowOpacity(double sliderValue) {
  if (!std::isfinite(sliderValue)) return 1.0;
  // Rounds in twentieths: 0.83 * 20 = 16.6 becomes 17, which gives 0.85.
  return std::clamp(std::round(sliderValue * 20) / 20, 0.5, 1.0);
}

std::string shownCursorPadding(const std::optional<std::string>& stored) {
  // An empty optional equals neither text, so the dereference happens only when a value is
  // present.
  if (stored == "typewriter" || stored == "none") return *stored;
  return "slight";
}

PickerMenu cursorPaddingMenu() {
  PickerMenuSection section;
  for (const CursorPaddingMode mode : allCursorPaddingModes()) {
    section.items.push_back(
        {.title = kf::toUtf8(displayName(mode)), .value = std::string(rawValue(mode))});
  }
  return {std::move(section)};
}

AppearanceValues readAppearanceValues(const kf::Defaults& store) {
  AppearanceValues values;
  values.renderedFontSize =
      RenderSettings::fontSizeFromStored(store.storedDouble(AppearanceKeys::renderedFontSize));
  values.editorFontSize = shownFontSize(store.storedDouble(AppearanceKeys::editorFontSize),
                                        AppearanceLimits::defaultEditorFontSize);
  values.renderedContentMaxWidth =
      shownContentWidth(store.storedDouble(AppearanceKeys::renderedContentMaxWidth));
  // Families are taken as stored, with no check against the font lists; a stale one stays in the
  // result unless resetStaleFontFamilies has run before.
  values.renderedFontFamily = store.stringForKey(AppearanceKeys::renderedFontFamily).value_or("");
  values.editorFontFamily = store.stringForKey(AppearanceKeys::editorFontFamily).value_or("");
  values.useContentSpecificFonts =
      store.storedBool(AppearanceKeys::useContentSpecificFonts).value_or(true);
  values.showLineNumbers = store.storedBool(AppearanceKeys::showLineNumbers).value_or(false);
  const std::string surface = store.stringForKey(AppearanceKeys::renderedSurfaceStyle).value_or("");
  // Checked by parsing but kept as text, because the picker matches items by their raw value.
  values.renderedSurfaceStyle =
      renderedSurfaceStyleFromRawValue(surface) ? surface : std::string("flat");
  const std::string paper = store.stringForKey(AppearanceKeys::editorPaperStyle).value_or("");
  values.editorPaperStyle = paperStyleFromRawValue(paper) ? paper : std::string("none");
  return values;
}

}  // namespace kestrow::rendered
