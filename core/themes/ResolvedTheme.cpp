/*
 * Hashes a resolved theme from its parts upwards, and converts the appearance to and from its raw
 * text. Colours are hashed first, groups of colours fold those results into one seed, and the
 * theme combines the groups with its texts, flags and maps. The fields hashed are the ones
 * equality compares, so equal themes hash alike.
 */
#include "core/themes/ResolvedTheme.h"

namespace kestrow::themes {

namespace {

// The result depends on the order of calls, so the same colours in swapped fields normally give
// another hash. Reordering the calls below changes the hash values.
void mixHash(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void hashColor(std::size_t& seed, const ResolvedColor& color) {
  mixHash(seed, std::hash<ResolvedColor>{}(color));
}

void hashColor(std::size_t& seed, const std::optional<ResolvedColor>& color) {
  // The presence flag goes in first, so an absent colour still takes up a place and cannot pass
  // its neighbour's colour off as its own.
  mixHash(seed, color ? 1 : 0);
  if (color) hashColor(seed, *color);
}

void hashTexts(std::size_t& seed, const std::set<kf::Text>& texts) {
  // The size marks where this set ends and the next data begins. `std::set` iterates in sorted
  // order, so insertion order has no effect.
  mixHash(seed, texts.size());
  for (const kf::Text& text : texts) mixHash(seed, std::hash<kf::Text>{}(text));
}

// Serves both maps to colours and the map to slot ids; `Value` needs only a `std::hash`.
template <class Value>
void hashMap(std::size_t& seed, const std::map<kf::Text, Value>& map) {
  mixHash(seed, map.size());
  for (const auto& [key, value] : map) {  // ordered by key: independent of how it was built
    mixHash(seed, std::hash<kf::Text>{}(key));
    mixHash(seed, std::hash<Value>{}(value));
  }
}

}  // namespace

kf::TextView rawValue(ResolvedTheme::Appearance appearance) {
  // Any value other than dark reads as light.
  return appearance == ResolvedTheme::Appearance::dark ? u"dark" : u"light";
}

std::optional<ResolvedTheme::Appearance> resolvedAppearanceFromRawValue(kf::TextView raw) {
  if (raw == u"light") return ResolvedTheme::Appearance::light;
  if (raw == u"dark") return ResolvedTheme::Appearance::dark;
  return std::nullopt;
}

}  // namespace kestrow::themes

using namespace kestrow::themes;

std::size_t std::hash<ResolvedColor>::operator()(const ResolvedColor& color) const noexcept {
  std::size_t seed = std::hash<OKLCH>{}(color.oklch);  // folds -0 into +0
  hashTexts(seed, color.systemDependencies);
  // As with optional colours, the flag separates "no direct reference" from a reference.
  mixHash(seed, color.directSystemReference ? 1 : 0);
  if (color.directSystemReference) {
    mixHash(seed, std::hash<kf::Text>{}(*color.directSystemReference));
  }
  return seed;
}

std::size_t std::hash<ResolvedEditor>::operator()(const ResolvedEditor& editor) const noexcept {
  std::size_t seed = 0;
  // Two loops are needed because plain and optional colours have different pointer types, which
  // one braced list cannot hold.
  for (const auto* color :
       {&editor.background, &editor.text, &editor.cursor, &editor.paperPattern}) {
    hashColor(seed, *color);
  }
  for (const auto* color :
       {&editor.gutterText, &editor.activeLineBackground, &editor.focusOutline}) {
    hashColor(seed, *color);
  }
  return seed;
}

std::size_t std::hash<ResolvedRendered>::operator()(
    const ResolvedRendered& rendered) const noexcept {
  std::size_t seed = 0;
  for (const auto* color : {&rendered.background, &rendered.text, &rendered.secondary,
                            &rendered.tertiary, &rendered.codeBlockBackground}) {
    hashColor(seed, *color);
  }
  return seed;
}

// A field added to the struct but left out of this list would keep equal values hashing alike, but
// chromes differing only in that field would collide.
std::size_t std::hash<ResolvedChrome>::operator()(const ResolvedChrome& chrome) const noexcept {
  std::size_t seed = 0;
  for (const auto* color :
       {&chrome.windowBackground, &chrome.selectionBackground, &chrome.scrollbarKnob, &chrome.link,
        &chrome.findHighlight, &chrome.findReplacement, &chrome.copyFlash,
        &chrome.completionSuccess, &chrome.completionFailure, &chrome.completionAmbiguous,
        &chrome.mathError, &chrome.delimiter, &chrome.escape, &chrome.heading}) {
    hashColor(seed, *color);
  }
  return seed;
}

std::size_t std::hash<ResolvedTheme>::operator()(const ResolvedTheme& theme) const noexcept {
  std::size_t seed = std::hash<kf::Text>{}(theme.id);
  mixHash(seed, std::hash<kf::Text>{}(theme.displayName));
  mixHash(seed, static_cast<std::size_t>(theme.appearance));
  mixHash(seed, static_cast<std::size_t>(theme.colorSpace));
  mixHash(seed, theme.isDark ? 1 : 0);
  mixHash(seed, std::hash<ResolvedEditor>{}(theme.editor));
  mixHash(seed, std::hash<ResolvedRendered>{}(theme.rendered));
  mixHash(seed, std::hash<ResolvedChrome>{}(theme.chrome));
  // Palette and code colours have the same map type; the fixed order of these calls keeps an entry
  // in one from counting as the same entry in the other.
  hashMap(seed, theme.palette);
  hashMap(seed, theme.mapping);
  hashMap(seed, theme.code);
  hashTexts(seed, theme.systemDependencies);
  return seed;
}
