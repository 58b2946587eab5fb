#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/rendered/rows/RowText.h"
#include "core/formatting/TypographyLocale.h"
#include "core/markup/FindDirective.h"
#include "platform/base/Rgba.h"

// The pieces by which rendered rows and blocks are cached and measured. Every hash here is an
// in-process key of the per-launch keyed hasher: compared within one run, never stored.
namespace kestrow::rendered {

class TextMeasurer;

// A hash of a colour's components, fed in order (red, green, blue, alpha) as bit patterns.
[[nodiscard]] int64_t colorComponentsHash(const kf::Rgba& color);
// The same hash: the drawing layer has one colour type.
[[nodiscard]] inline int64_t nsColorComponentsHash(const kf::Rgba& color) {
  return colorComponentsHash(color);
}

// Every field of every find directive, in list order (the count first).
[[nodiscard]] int64_t findDirectivesSignature(const std::vector<markup::FindDirective>& directives);
// The lines of `directives`, in order.
[[nodiscard]] std::vector<int64_t> sortedFindDirectiveLines(
    const std::vector<markup::FindDirective>& directives);
// How many of the directives of `sortedLines` stand at or above `line`.
[[nodiscard]] int64_t findDirectivesAtOrAbove(const std::vector<int64_t>& sortedLines,
                                              int64_t line);
// The signature of `findDirectivesSignature` with each directive's line given as how many
// directives stand on lines above it (`sortedLines` are their lines, sorted). A directive reaches
// only the items above its line, so this signature and an item's `findDirectivesAtOrAbove` tell
// which directives reach the item, and neither changes when an edit moves the directives and the
// item by the same lines.
[[nodiscard]] int64_t findDirectivesOrderSignature(
    const std::vector<markup::FindDirective>& directives, const std::vector<int64_t>& sortedLines);

// A weight on the CSS/Pango scale mapped to the nine named weights (100 ultra light … 900
// black); any other value is regular (400).
[[nodiscard]] double nsFontWeight(double weight);
// The cache-key part of an optional weight: the mapped weight's bit pattern hashed alone,
// 0 when absent.
[[nodiscard]] int64_t fontWeightKey(std::optional<double> weight);

// The height of `text` laid out at `width` (one truncated line when `singleLine`), rounded up
// to a whole point; 0 for an empty text or a width that is not positive.
[[nodiscard]] double measureRowHeight(const RowText& text, double width, bool singleLine,
                                      const TextMeasurer& measurer);

// Everything outside a block's own rows that changes its rendering.
struct RenderContextSignature {
  std::string fontFamily;
  bool inlineFormattingDisabled = false;
  bool smartTypography = false;
  bool isDark = false;
  formatting::TypographyLocale typographyLocale;
  int64_t directivesSig = 0;
  int64_t colorSig = 0;
  // The user defaults a block's find/replace resolution reads.
  uint32_t disabledPrefixes = 0;  // bits of the item types whose prefixes are off
  bool multiLineBlocksDisabled = false;
  bool allowRemoteMedia = true;

  bool operator==(const RenderContextSignature&) const = default;
};

struct RenderContextSignatureHash {
  size_t operator()(const RenderContextSignature& signature) const;
};

// Memo of built strings and measured heights for one owner, bounded by `countLimit` per map.
// Eviction follows first insertion, never use: a hit does not refresh a key, and storing a key
// again replaces its value in its old place. `String` is the built value kept (immutable once
// stored). Main thread.
template <class Key, class Hash = std::hash<Key>, class String = RowText>
class RenderStringMemo {
 public:
  struct HeightKey {
    Key key;
    int64_t widthBucket = 0;
    bool operator==(const HeightKey&) const = default;
  };
  struct HeightKeyHash {
    size_t operator()(const HeightKey& heightKey) const {
      const size_t first = Hash{}(heightKey.key);
      return first ^ (std::hash<int64_t>{}(heightKey.widthBucket) + 0x9e3779b97f4a7c15ULL +
                      (first << 6) + (first >> 2));
    }
  };

  explicit RenderStringMemo(size_t countLimit) : countLimit_(countLimit) {}

  [[nodiscard]] std::shared_ptr<const String> string(const Key& key) const {
    const auto found = strings_.find(key);
    return found == strings_.end() ? nullptr : found->second;
  }
  [[nodiscard]] std::optional<double> height(const HeightKey& key) const {
    const auto found = heights_.find(key);
    if (found == heights_.end()) return std::nullopt;
    return found->second;
  }
  void storeString(const Key& key, String string) {
    store(strings_, stringOrder_, key, std::make_shared<const String>(std::move(string)));
  }
  void storeHeight(const HeightKey& key, double height) {
    store(heights_, heightOrder_, key, height);
  }
  void clear() {
    strings_.clear();
    stringOrder_.clear();
    heights_.clear();
    heightOrder_.clear();
  }
  [[nodiscard]] size_t countLimit() const { return countLimit_; }
  [[nodiscard]] size_t stringCount() const { return strings_.size(); }
  [[nodiscard]] size_t heightCount() const { return heights_.size(); }

 private:
  template <class Map, class Order, class K, class V>
  void store(Map& map, Order& order, const K& key, V value) {
    if (!map.contains(key)) order.push_back(key);
    map.insert_or_assign(key, std::move(value));
    while (order.size() > countLimit_) {
      map.erase(order.front());
      order.pop_front();
    }
  }

  size_t countLimit_;
  std::unordered_map<Key, std::shared_ptr<const String>, Hash> strings_;
  std::deque<Key> stringOrder_;
  std::unordered_map<HeightKey, double, HeightKeyHash> heights_;
  std::deque<HeightKey> heightOrder_;
};

// The offered width in half points: width × 2, rounded half away from zero.
[[nodiscard]] int64_t widthBucket(double width);

}  // namespace kestrow::rendered
