#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/rendered/settings/DefaultsMirror.h"
#include "core/formatting/AttributedText.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}

namespace kestrow::rendered {

// How the rendered pane lays its sections on the background (stored under
// "renderedSurfaceStyle" by its raw value, which is spelled like the case).
enum class RenderedSurfaceStyle : uint8_t { flat, sectionSheets, bordered, spine };
// The editor's background pattern ("editorPaperStyle").
enum class PaperStyle : uint8_t { none, lined, graph, dotted, dashed };
// The cursor-following preset ("cursorPaddingMode").
enum class CursorPaddingMode : uint8_t { typewriter, slight, none };

// Every case in declaration order (the order the pickers list them in).
[[nodiscard]] const std::array<RenderedSurfaceStyle, 4>& allRenderedSurfaceStyles();
[[nodiscard]] const std::array<PaperStyle, 5>& allPaperStyles();
[[nodiscard]] const std::array<CursorPaddingMode, 3>& allCursorPaddingModes();

[[nodiscard]] std::string_view rawValue(RenderedSurfaceStyle style);
[[nodiscard]] std::string_view rawValue(PaperStyle style);
[[nodiscard]] std::string_view rawValue(CursorPaddingMode mode);

// Exact, case-sensitive matches of the raw values; none for any other text. Views treat an
// unknown surface style as `flat`.
[[nodiscard]] std::optional<RenderedSurfaceStyle> renderedSurfaceStyleFromRawValue(
    std::string_view raw);
[[nodiscard]] std::optional<PaperStyle> paperStyleFromRawValue(std::string_view raw);
[[nodiscard]] std::optional<CursorPaddingMode> cursorPaddingModeFromRawValue(std::string_view raw);

// The localized titles the pickers show ("Flat", "Cards", …; "Typewriter", "Slight", "None").
[[nodiscard]] kf::Text displayName(RenderedSurfaceStyle style);
[[nodiscard]] kf::Text displayName(CursorPaddingMode mode);

// The fraction of the viewport the followed cursor line keeps from its edges: "typewriter"
// 0.5, "slight" 0.075, "none" 0; any other text, and none, 0.075.
[[nodiscard]] double cursorScrolloffFraction(const std::optional<std::string>& cursorPaddingMode);

// The rendered pane's settings, read through from the application's settings store and never
// written back: the settings panels, the appearance popover and pinch zoom write the store,
// and every change of the store reloads this mirror on a later main-loop turn. A property
// notifies its observers only when a reload (or a direct `set`) really changes it; a value set
// directly lasts until the next reload.
//
// The settings file is outside input: a font size that is not finite reads as 15 and one
// outside 8…32 as the nearer end, a maximum width that is negative or not finite as 0 (no
// maximum).
//
// Main thread only; borrows the store, which must outlive the mirror.
class RenderSettings {
 public:
  static constexpr double defaultFontSize = 15;
  static constexpr double minimumFontSize = 8;
  static constexpr double maximumFontSize = 32;
  static constexpr double defaultScrolloffFraction = 0.075;

  // Reads every key once now, then follows the store.
  explicit RenderSettings(kf::Defaults& store);
  RenderSettings(const RenderSettings&) = delete;
  RenderSettings& operator=(const RenderSettings&) = delete;

  // The one instance the application makes, over `appUserDefaults()`; created on first use.
  static RenderSettings& shared();

  // The size the pane draws for the stored "renderedFontSize" (none: absent or not a number):
  // clamped into 8…32, the default when absent or not finite. The appearance controls show it.
  [[nodiscard]] static double fontSizeFromStored(std::optional<double> stored);

  kf::Property<double> renderedFontSize{defaultFontSize};
  kf::Property<std::string> renderedFontFamily;  // empty: the system font
  kf::Property<std::string> copyFormatRaw{"richText"};
  kf::Property<std::string> tableCopyFormatRaw{"matchDocument"};
  kf::Property<std::string> imageCopyFormatRaw{"matchDocument"};
  kf::Property<std::string> codeCopyFormatRaw{"matchDocument"};
  kf::Property<std::string> defaultTableFormatRaw{"kestrow"};
  kf::Property<std::string> renderedSurfaceStyleRaw{"flat"};
  kf::Property<bool> inlineFormattingDisabled{false};
  kf::Property<bool> smartTypography{true};
  kf::Property<bool> allowRemoteMedia{true};
  kf::Property<bool> allowLinkPreviews{true};
  kf::Property<bool> useContentSpecificFonts{true};
  kf::Property<bool> fullPaneTimerUI{false};
  kf::Property<double> renderedContentMaxWidth{0};  // points; 0: no maximum
  kf::Property<double> cursorScrolloffFraction{defaultScrolloffFraction};

  // Re-reads all sixteen keys; only the properties whose value changed notify.
  void reload();

  void setRenderedSurfaceStyleRaw(std::string raw) { renderedSurfaceStyleRaw.set(std::move(raw)); }
  // The surface style to draw: the stored text's case, `flat` for an unknown text.
  [[nodiscard]] RenderedSurfaceStyle renderedSurfaceStyle() const;

  // The font of one kind of rendered content (a timer, math or table face such as
  // "LM Roman 10"): that face when content-specific fonts are on, else the rendered font
  // family, else the system font.
  [[nodiscard]] formatting::Font resolveContentFont(const std::string& faceName, double size) const;
  // The font of monospaced content: the system monospaced font when content-specific fonts are
  // on, else the rendered font family, else the system font; always at `weight`.
  [[nodiscard]] formatting::Font resolveMonospacedContentFont(double size, double weight) const;

  // "defaultTableFormat" of `store` (by default the application's), read now: an absent or
  // unknown text gives the first format, "kestrow".
  [[nodiscard]] static markup::TableFormat readDefaultTableFormat();
  [[nodiscard]] static markup::TableFormat readDefaultTableFormat(const kf::Defaults& store);

 private:
  DefaultsMirror mirror_;
};

// The render settings a view reads when none was handed to it: the shared instance.
struct RenderSettingsKey {
  static RenderSettings& defaultValue() { return RenderSettings::shared(); }
};

}  // namespace kestrow::rendered
