#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/markup/FindDirective.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::formatting {
class FontCatalog;
}

namespace kestrow::rendered {

class RenderSettings;
class TextMeasurer;

// Whether a plain text item needs a rich row (links, emphasis markers, escapes, colour codes
// under smart typography, find matches) rather than the one-font simple string. An item with a
// cached display text is judged by that text alone. Main thread.
[[nodiscard]] bool itemHasRichContent(const document::ItemNode& item, bool smartTypography,
                                      const std::vector<markup::FindDirective>& findDirectives);
// The same, with the typography setting read from the render settings.
[[nodiscard]] bool itemHasRichContent(const document::ItemNode& item,
                                      const RenderSettings& settings,
                                      const std::vector<markup::FindDirective>& findDirectives);

// "://", "www." or "mailto:" anywhere, or a word that reads as a bare address: name@host.tld
// with a letter after the last "." of the host, or name.tld with a known ending (any case) and
// a letter or digit before the ".". Sentence punctuation around a word is not part of it.
[[nodiscard]] bool containsLink(kf::TextView text);

// A "#" followed by exactly 3, 4, 6 or 8 hexadecimal digits, at the start of the text or after
// a character that is not a letter.
[[nodiscard]] bool containsHexColor(kf::TextView text);

// The simple string's fixed line height, by font.
namespace SimpleTextAttributedString {

struct LineHeightKey {
  std::string fontFamily;  // empty: the system font
  double fontSize = 0;
  int64_t fontWeightHash = 0;  // 0 without an explicit weight
  bool isItalic = false;

  bool operator==(const LineHeightKey&) const = default;
};

struct LineHeightKeyHash {
  size_t operator()(const LineHeightKey& key) const;
};

// The most fonts the memo keeps; beyond it the first-stored key goes.
inline constexpr size_t lineHeightMemoLimit = 256;

// The default line height of the key's font (not rounded), memoised per key; `weight` is the
// explicit weight the key's hash stands for. Main thread.
[[nodiscard]] double lineHeight(const LineHeightKey& key, std::optional<double> weight,
                                const formatting::FontCatalog& fonts, const TextMeasurer& measurer);

// How many fonts the memo holds now.
[[nodiscard]] size_t lineHeightMemoCount();

}  // namespace SimpleTextAttributedString

// The default line height of a font (a name that no installed font has means the system font),
// rounded up to a whole point; shared through a 256-entry metric cache. Main thread.
[[nodiscard]] double cachedDefaultLineHeight(const std::string& fontName, double size,
                                             const formatting::FontCatalog& fonts,
                                             const TextMeasurer& measurer);

// The width of the widest whitespace-separated word over all `lines`, each word rounded up to a
// whole point; 0 without words. `weight` is on the CSS scale. Main thread.
[[nodiscard]] double maximumWordWidth(const std::vector<kf::Text>& lines,
                                      const std::string& fontName, double size, double weight,
                                      bool monospaced, const formatting::FontCatalog& fonts,
                                      const TextMeasurer& measurer);

// The width of the widest of `texts`, each measured whole on one line (spaces included) and
// rounded up to a whole point; 0 without texts. Shares the metric cache. Main thread.
[[nodiscard]] double widestTextWidth(const std::vector<kf::Text>& texts,
                                     const std::string& fontName, double size, double weight,
                                     bool monospaced, const formatting::FontCatalog& fonts,
                                     const TextMeasurer& measurer);

// How many measurements the shared metric cache holds now.
[[nodiscard]] size_t textMetricCacheCount();
inline constexpr size_t textMetricCacheLimit = 256;

// The open vault's folder as the rendered views are handed it; none by default.
struct VaultURLKey {
  [[nodiscard]] static std::optional<std::filesystem::path> defaultValue() { return std::nullopt; }
};

}  // namespace kestrow::rendered
