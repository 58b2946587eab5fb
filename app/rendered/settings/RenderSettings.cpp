/*
 * Turns the loosely typed entries of a settings store into values the rendered pane can draw with.
 * The constructor and the mirror's callback both run reload(), which reads key by key, swaps
 * absent or unusable input for a fallback and sets observable properties. Several choices stay raw
 * text there; the surface style becomes an enum only when asked for, through the case tables and
 * rawValue() spellings. The font resolvers read the properties as they stand, so their answers can
 * change after a reload.
 */
#include "app/rendered/settings/RenderSettings.h"

#include <algorithm>
#include <cmath>

#include "app/shortcuts/AppUserDefaults.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered {
namespace {

// Falls back only when the store yields no string. Text it does yield passes unchecked, so an
// unknown spelling reaches the property as it is.
std::string textOr(const kf::Defaults& store, std::string_view key, std::string_view fallback) {
  return store.stringForKey(key).value_or(std::string(fallback));
}

// The optional keeps "absent" apart from a stored false: with a fallback of true, a stored false
// still reads as false.
bool flagOr(const kf::Defaults& store, std::string_view key, bool fallback) {
  return store.storedBool(key).value_or(fallback);
}

double maxWidthOf(const kf::Defaults& store) {
  const std::optional<double> width = store.storedDouble("renderedContentMaxWidth");
  // The finite test is needed beside the sign test, because NaN < 0 is false and NaN would slip
  // through. So -50 and infinity give 0, while 720 stays 720; there is no upper limit.
  if (!width || !std::isfinite(*width) || *width < 0) return 0;
  return *width;
}

// Searches by comparing rawValue() of each case, so parsing and spelling share one table. A case
// left out of the array can never be parsed, even if rawValue() spells it.
template <class Enum, size_t count>
std::optional<Enum> fromRaw(const std::array<Enum, count>& cases, std::string_view raw) {
  for (const Enum value : cases) {
    if (rawValue(value) == raw) return value;
  }
  return std::nullopt;
}

}  // namespace

const std::array<RenderedSurfaceStyle, 4>& allRenderedSurfaceStyles() {
  // Static storage keeps the returned reference valid after the call. A new enum case has to be
  // added here and to the array size in the return type.
  static constexpr std::array cases{RenderedSurfaceStyle::flat, RenderedSurfaceStyle::sectionSheets,
                                    RenderedSurfaceStyle::bordered, RenderedSurfaceStyle::spine};
  return cases;
}

const std::array<PaperStyle, 5>& allPaperStyles() {
  static constexpr std::array cases{PaperStyle::none, PaperStyle::lined, PaperStyle::graph,
                                    PaperStyle::dotted, PaperStyle::dashed};
  return cases;
}

const std::array<CursorPaddingMode, 3>& allCursorPaddingModes() {
  static constexpr std::array cases{CursorPaddingMode::typewriter, CursorPaddingMode::slight,
                                    CursorPaddingMode::none};
  return cases;
}

// These spellings are matched against stored text, so changing one makes settings saved under the
// old spelling unknown. The return after the switch is reached only by a value that is no
// enumerator.
std::string_view rawValue(RenderedSurfaceStyle style) {
  switch (style) {
    case RenderedSurfaceStyle::flat:
      return "flat";
    case RenderedSurfaceStyle::sectionSheets:
      return "sectionSheets";
    case RenderedSurfaceStyle::bordered:
      return "bordered";
    case RenderedSurfaceStyle::spine:
      return "spine";
  }
  return "flat";
}

std::string_view rawValue(PaperStyle style) {
  switch (style) {
    case PaperStyle::none:
      return "none";
    case PaperStyle::lined:
      return "lined";
    case PaperStyle::graph:
      return "graph";
    case PaperStyle::dotted:
      return "dotted";
    case PaperStyle::dashed:
      return "dashed";
  }
  return "none";
}

std::string_view rawValue(CursorPaddingMode mode) {
  switch (mode) {
    case CursorPaddingMode::typewriter:
      return "typewriter";
    case CursorPaddingMode::slight:
      return "slight";
    case CursorPaddingMode::none:
      return "none";
  }
  // Agrees with cursorScrolloffFraction(), which treats unknown text like "slight".
  return "slight";
}

std::optional<RenderedSurfaceStyle> renderedSurfaceStyleFromRawValue(std::string_view raw) {
  return fromRaw(allRenderedSurfaceStyles(), raw);
}

std::optional<PaperStyle> paperStyleFromRawValue(std::string_view raw) {
  return fromRaw(allPaperStyles(), raw);
}

std::optional<CursorPaddingMode> cursorPaddingModeFromRawValue(std::string_view raw) {
  return fromRaw(allCursorPaddingModes(), raw);
}

// Titles are for display only and can differ from the raw value: sectionSheets is shown as
// "Cards", which renderedSurfaceStyleFromRawValue() would not accept.
kf::Text displayName(RenderedSurfaceStyle style) {
  switch (style) {
    case RenderedSurfaceStyle::flat:
      return kf::tr("Flat", "Rendered section style: one flat theme color, no texture");
    case RenderedSurfaceStyle::sectionSheets:
      return kf::tr("Cards", "Rendered section style: each section appears on its own card");
    case RenderedSurfaceStyle::bordered:
      return kf::tr("Bordered",
                    "Rendered section style: each section is outlined with a hairline border");
    case RenderedSurfaceStyle::spine:
      return kf::tr(
          "Spine",
          "Rendered section style: an accent bar runs down the leading edge of each section");
  }
  return {};
}

kf::Text displayName(CursorPaddingMode mode) {
  switch (mode) {
    case CursorPaddingMode::typewriter:
      return kf::tr(
          "Typewriter",
          "Cursor-following preset: caret pinned to the middle of the editor while typing");
    case CursorPaddingMode::slight:
      return kf::tr("Slight",
                    "Cursor-following preset: caret kept a small distance from the window edges");
    case CursorPaddingMode::none:
      return kf::tr("None",
                    "Cursor-following preset: no padding; the caret is only kept on screen");
  }
  return {};
}

double cursorScrolloffFraction(const std::optional<std::string>& cursorPaddingMode) {
  const std::optional<CursorPaddingMode> mode =
      cursorPaddingMode ? cursorPaddingModeFromRawValue(*cursorPaddingMode) : std::nullopt;
  // An empty optional equals no case, so absent and unknown text fail both tests and end at the
  // default together with "slight".
  if (mode == CursorPaddingMode::typewriter) return 0.5;
  if (mode == CursorPaddingMode::none) return 0;
  return RenderSettings::defaultScrolloffFraction;
}

// The callback holds this, so the object must keep its address. The mirror is the last member: the
// properties it reloads are built before it and destroyed after it.
RenderSettings::RenderSettings(kf::Defaults& store) : mirror_(store, [this] { reload(); }) {
  reload();
}

RenderSettings& RenderSettings::shared() {
  static RenderSettings instance(shortcuts::appUserDefaults());
  return instance;
}

double RenderSettings::fontSizeFromStored(std::optional<double> stored) {
  // A hand-edited size beyond the slider's ends keeps the user's direction: 40 draws as 32.
  if (!stored || !std::isfinite(*stored)) return defaultFontSize;
  return std::clamp(*stored, minimumFontSize, maximumFontSize);
}

// The fallbacks given here equal the initial values in the class, so the two have to be changed
// together.
void RenderSettings::reload() {
  const kf::Defaults& store = mirror_.store();
  renderedFontSize.set(fontSizeFromStored(store.storedDouble("renderedFontSize")));
  renderedFontFamily.set(textOr(store, "renderedFontFamily", ""));
  copyFormatRaw.set(textOr(store, "copyFormat", "richText"));
  tableCopyFormatRaw.set(textOr(store, "tableCopyFormat", "matchDocument"));
  imageCopyFormatRaw.set(textOr(store, "imageCopyFormat", "matchDocument"));
  codeCopyFormatRaw.set(textOr(store, "codeCopyFormat", "matchDocument"));
  defaultTableFormatRaw.set(textOr(store, "defaultTableFormat", "kestrow"));
  renderedSurfaceStyleRaw.set(textOr(store, "renderedSurfaceStyle", "flat"));
  inlineFormattingDisabled.set(store.boolForKey("inlineFormattingDisabled"));
  smartTypography.set(flagOr(store, "smartTypography", true));
  allowRemoteMedia.set(flagOr(store, "allowRemoteMedia", true));
  allowLinkPreviews.set(flagOr(store, "allowLinkPreviews", true));
  useContentSpecificFonts.set(flagOr(store, "useContentSpecificFonts", true));
  fullPaneTimerUI.set(flagOr(store, "fullPaneTimerUI", false));
  renderedContentMaxWidth.set(maxWidthOf(store));
  // Inside the class the plain name finds the property, so the free function needs its namespace
  // in front.
  cursorScrolloffFraction.set(
      rendered::cursorScrolloffFraction(store.stringForKey("cursorPaddingMode")));
}

// Parses on each call and leaves the property alone: "Bordered" with a capital stays stored in it
// but draws as flat.
RenderedSurfaceStyle RenderSettings::renderedSurfaceStyle() const {
  return renderedSurfaceStyleFromRawValue(renderedSurfaceStyleRaw.get())
      .value_or(RenderedSurfaceStyle::flat);
}

formatting::Font RenderSettings::resolveContentFont(const std::string& faceName,
                                                    double size) const {
  // Tested first, so while the flag is on, as it is by default, a chosen font family has no effect
  // here.
  if (useContentSpecificFonts.get()) {
    return {.kind = formatting::FontKind::named, .family = faceName, .size = size};
  }
  if (!renderedFontFamily.get().empty()) {
    return {.kind = formatting::FontKind::named, .family = renderedFontFamily.get(), .size = size};
  }
  return {.kind = formatting::FontKind::system, .size = size};
}

formatting::Font RenderSettings::resolveMonospacedContentFont(double size, double weight) const {
  if (useContentSpecificFonts.get()) {
    return {.kind = formatting::FontKind::monospacedSystem, .size = size, .weight = weight};
  }
  if (!renderedFontFamily.get().empty()) {
    return {.kind = formatting::FontKind::named,
            .family = renderedFontFamily.get(),
            .size = size,
            .weight = weight};
  }
  // The plain system kind, not monospacedSystem: with the flag off and no family set, the fixed
  // pitch is given up too.
  return {.kind = formatting::FontKind::system, .size = size, .weight = weight};
}

// Reads the store rather than defaultTableFormatRaw, so it sees a change the mirror has not
// reloaded yet.
markup::TableFormat RenderSettings::readDefaultTableFormat() {
  return readDefaultTableFormat(shortcuts::appUserDefaults());
}

markup::TableFormat RenderSettings::readDefaultTableFormat(const kf::Defaults& store) {
  const std::optional<std::string> raw = store.stringForKey("defaultTableFormat");
  if (!raw) return markup::TableFormat::kestrow;
  return markup::tableFormatFromRawValue(kf::toUtf16(*raw)).value_or(markup::TableFormat::kestrow);
}

}  // namespace kestrow::rendered
