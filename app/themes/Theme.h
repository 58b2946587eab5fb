#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "core/markup/ItemType.h"
#include "core/themes/CodeColorMap.h"
#include "core/themes/OKLCH.h"
#include "core/themes/PlatformColor.h"
#include "core/themes/ResolvedTheme.h"
#include "platform/base/Text.h"

namespace kestrow::themes {

class SystemColors;
enum class ColorAppearance : uint8_t;

// The concrete colour set every native view draws with. An immutable value: a colour is an
// sRGB value or a named system colour that the drawing layer looks up in `SystemColors` for
// the current appearance. Built from a resolved theme (`fromResolved`) or `fallback()`.
struct Theme {
  kf::Text id;
  kf::Text displayName;
  bool isDark = false;
  PlatformColor editorBackground;
  PlatformColor editorText;
  PlatformColor editorCursor;
  PlatformColor paperPattern;
  std::optional<PlatformColor> gutterText;
  std::optional<PlatformColor> activeLineBackground;
  std::optional<PlatformColor> focusOutline;
  PlatformColor task;
  PlatformColor highlight;
  PlatformColor quotation;
  PlatformColor bullet;
  PlatformColor code;
  PlatformColor media;
  PlatformColor math;
  PlatformColor timer;
  PlatformColor table;
  PlatformColor move;
  PlatformColor comment;
  PlatformColor find;
  PlatformColor metadata;
  PlatformColor escape;
  PlatformColor heading;  // also the theme's primary accent
  PlatformColor delimiter;
  PlatformColor completionSuccess;
  PlatformColor completionFailure;
  PlatformColor completionAmbiguous;
  PlatformColor renderedBackground;
  PlatformColor renderedText;
  PlatformColor secondary;
  PlatformColor tertiary;
  PlatformColor codeBlockBackground;
  PlatformColor findHighlight;
  PlatformColor findReplacement;
  PlatformColor mathError;
  PlatformColor linkColor;
  PlatformColor selectionBackground;
  PlatformColor scrollbarKnob;
  PlatformColor copyFlash;
  PlatformColor windowBackground;
  std::map<CodeToken, PlatformColor> codeColors;
  // The theme's own palette by slot id; always present in a converted theme.
  std::optional<std::map<kf::Text, PlatformColor>> paletteOverride;
  // Palette slot id per item type.
  std::map<markup::ItemType, kf::Text> mapping;

  // Out of line: about forty colours, each a variant, make copying, destroying and comparing a
  // theme much code, which every source holding one would otherwise compile again.
  Theme();
  Theme(const Theme& other);
  Theme(Theme&& other) noexcept;
  Theme& operator=(const Theme& other);
  Theme& operator=(Theme&& other) noexcept;
  ~Theme();
  bool operator==(const Theme& other) const;

  // "system-light": the theme that stands in wherever no registry theme is at hand. Built
  // once, on first use.
  static const Theme& fallback();

  // `paletteOverride` when present, else nine entries built from the members (a fresh map on
  // every call).
  [[nodiscard]] std::map<kf::Text, PlatformColor> palette() const;

  // The colour of an item type: its slot (own mapping, else the default one) looked up in
  // `palette()` along the slot fallback chain, else the member for the type; none for
  // headings, completions and the other types without a member.
  [[nodiscard]] std::optional<PlatformColor> color(markup::ItemType type) const;

  // Converts a resolved theme; never fails. Item-type members take their slot's palette
  // colour without following fallbacks: a slot the palette lacks gives plain grey, a type
  // with no slot at all the heading colour.
  static Theme fromResolved(const ResolvedTheme& resolved);
};

// The value a view draws with when no theme was put into its environment: `Theme::fallback()`.
struct ThemeKey {
  static const Theme& defaultValue();
};

// One resolved colour in the theme's colour space as the toolkit draws it: a direct reference
// to a known system colour stays that named colour; anything else is converted from OKLCH to
// sRGB with gamut mapping (a Display P3 colour is mapped into sRGB, which is all GTK draws).
PlatformColor platformColor(const ResolvedColor& color, RGBColorSpace space);

// The system colour provider for the resolver: the current value of `name` as OKLCH, none for
// a name the table lacks. The OKLCH value does not depend on the document's colour space
// (`displayP3` only changes how the document's own hex literals read), so the flag only says
// which space was asked for.
std::optional<OKLCH> resolveSystemColor(kf::TextView name, bool displayP3,
                                        const SystemColors& systemColors);
// The same for `name` in `appearance`, whichever is current.
std::optional<OKLCH> resolveSystemColor(kf::TextView name, bool displayP3,
                                        ColorAppearance appearance);

}  // namespace kestrow::themes
