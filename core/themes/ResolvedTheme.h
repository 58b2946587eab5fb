#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>

#include "core/themes/OKLCH.h"
#include "platform/base/Text.h"

namespace kestrow::themes {

// One colour of a resolved theme. `oklch` is filled even when the colour is a platform
// colour (`directSystemReference`), with the value the provider gave at resolution.
struct ResolvedColor {
  OKLCH oklch;
  // The system colours the colour's own expression names (not those behind tokens or slots).
  std::set<kf::Text> systemDependencies;
  // The name when the whole expression is one system-colour reference.
  std::optional<kf::Text> directSystemReference;

  // Components compare exactly (0.0 equals -0.0).
  bool operator==(const ResolvedColor&) const = default;
};

struct ResolvedEditor {
  ResolvedColor background;
  ResolvedColor text;
  ResolvedColor cursor;
  ResolvedColor paperPattern;
  std::optional<ResolvedColor> gutterText;
  std::optional<ResolvedColor> activeLineBackground;
  std::optional<ResolvedColor> focusOutline;

  bool operator==(const ResolvedEditor&) const = default;
};

struct ResolvedRendered {
  ResolvedColor background;
  ResolvedColor text;
  ResolvedColor secondary;
  ResolvedColor tertiary;
  ResolvedColor codeBlockBackground;

  bool operator==(const ResolvedRendered&) const = default;
};

struct ResolvedChrome {
  ResolvedColor windowBackground;
  ResolvedColor selectionBackground;
  ResolvedColor scrollbarKnob;
  ResolvedColor link;
  ResolvedColor findHighlight;
  ResolvedColor findReplacement;
  ResolvedColor copyFlash;
  ResolvedColor completionSuccess;
  ResolvedColor completionFailure;
  ResolvedColor completionAmbiguous;
  ResolvedColor mathError;
  ResolvedColor delimiter;
  ResolvedColor escape;
  ResolvedColor heading;

  bool operator==(const ResolvedChrome&) const = default;
};

// Every colour of one theme and its chain as concrete values: the hand-over to whoever
// draws. Holds nothing of the documents it came from, so two chains that give the same
// colours give equal themes.
struct ResolvedTheme {
  enum class Appearance { light, dark };

  kf::Text id;
  kf::Text displayName;
  Appearance appearance = Appearance::light;  // dark exactly when `isDark`
  RGBColorSpace colorSpace = RGBColorSpace::sRGB;
  bool isDark = false;
  ResolvedEditor editor;
  ResolvedRendered rendered;
  ResolvedChrome chrome;
  std::map<kf::Text, ResolvedColor> palette;  // slot id → colour, filled slots included
  std::map<kf::Text, kf::Text> mapping;       // item-type name → slot id, unchecked
  std::map<kf::Text, ResolvedColor> code;     // code-token name → colour, keys as written
  std::set<kf::Text> systemDependencies;

  bool operator==(const ResolvedTheme&) const = default;
};

kf::TextView rawValue(ResolvedTheme::Appearance appearance);
std::optional<ResolvedTheme::Appearance> resolvedAppearanceFromRawValue(kf::TextView raw);

}  // namespace kestrow::themes

template <>
struct std::hash<kestrow::themes::ResolvedColor> {
  std::size_t operator()(const kestrow::themes::ResolvedColor& color) const noexcept;
};
template <>
struct std::hash<kestrow::themes::ResolvedEditor> {
  std::size_t operator()(const kestrow::themes::ResolvedEditor& editor) const noexcept;
};
template <>
struct std::hash<kestrow::themes::ResolvedRendered> {
  std::size_t operator()(const kestrow::themes::ResolvedRendered& rendered) const noexcept;
};
template <>
struct std::hash<kestrow::themes::ResolvedChrome> {
  std::size_t operator()(const kestrow::themes::ResolvedChrome& chrome) const noexcept;
};
template <>
struct std::hash<kestrow::themes::ResolvedTheme> {
  std::size_t operator()(const kestrow::themes::ResolvedTheme& theme) const noexcept;
};
