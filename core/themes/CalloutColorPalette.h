#pragma once

#include <unordered_map>
#include <vector>

#include "core/themes/PlatformColor.h"
#include "platform/base/Text.h"

namespace kestrow::themes {

// The fixed colours a callout may use, each a named system colour so that it follows the
// light or dark appearance by itself. Independent of the theme; only the strength of the
// background tint depends on whether the theme is dark. Every lookup by id resolves retired
// ids ("amber", "pink") and falls back to the first entry, so it never fails.
//
// On this platform the toolkit colour and the platform colour are one type, so the `color`
// and `nsColor` pairs answer the same value.
struct CalloutColorPalette {
  CalloutColorPalette() = delete;

  struct Entry {
    // The stored colour id, e.g. "yellow".
    kf::Text id;
    // The display name, e.g. "Yellow".
    kf::Text name;
    // A `SystemColor` without alpha, e.g. "systemYellow".
    PlatformColor baseNSColor;

    [[nodiscard]] PlatformColor color() const { return baseNSColor; }
    // The base colour with its alpha replaced by 0.08 (dark) or 0.1 (light).
    [[nodiscard]] PlatformColor backgroundColor(bool isDark) const;
    [[nodiscard]] PlatformColor backgroundNSColor(bool isDark) const;
  };

  // The eleven entries, yellow first and gray last. Built once, never changed.
  static const std::vector<Entry>& entries();
  // Retired id → current id. Built once, never changed.
  static const std::unordered_map<kf::Text, kf::Text>& legacyAliases();

  // The entry of `id` after the legacy aliases (exact, case-sensitive), else the first entry.
  static const Entry& resolveEntry(kf::TextView id);
  static const Entry& entry(kf::TextView id) { return resolveEntry(id); }

  static PlatformColor color(kf::TextView id);
  static PlatformColor nsColor(kf::TextView id);
  static PlatformColor backgroundColor(kf::TextView id, bool isDark);
  static PlatformColor backgroundNSColor(kf::TextView id, bool isDark);
};

}  // namespace kestrow::themes
