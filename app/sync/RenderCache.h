#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/sync/MemoryCoordinator.h"
#include "core/formatting/AttributedText.h"
#include "core/formatting/InlineFormatResult.h"
#include "core/formatting/TextStylizer.h"
#include "core/formatting/TypographyLocale.h"
#include "platform/base/Text.h"

namespace kestrow::sync {

// The key of a text's formatting results.
struct RenderCacheKey {
  kf::Text content;
  bool smartTypography = false;
  bool inlineFormattingDisabled = false;
  formatting::TypographyLocale typographyLocale;
  std::optional<char32_t> precedingChar;
  std::optional<char32_t> followingChar;
  bool trimTrailing = false;
  bool operator==(const RenderCacheKey&) const = default;
};

// The key of a finished attributed text: the formatting key plus the styling. Colours and weights
// enter as hashes the callers compute.
struct RenderCacheFullKey {
  kf::Text content;
  bool smartTypography = false;
  bool inlineFormattingDisabled = false;
  formatting::TypographyLocale typographyLocale;
  std::string fontFamily;
  double fontSize = 0;
  int64_t foregroundColorHash = 0;
  int64_t defaultTextColorHash = 0;
  int64_t fontWeight = 0;
  bool isItalic = false;
  bool isStrikethrough = false;
  std::optional<char32_t> precedingChar;
  std::optional<char32_t> followingChar;
  bool trimTrailing = false;
  bool operator==(const RenderCacheFullKey&) const = default;
};

// The key of a plain text's attributed text.
struct SimpleTextKey {
  kf::Text text;
  std::string fontFamily;
  double fontSize = 0;
  int64_t foregroundColorHash = 0;
  int64_t fontWeightHash = 0;
  bool isItalic = false;
  bool isStrikethrough = false;
  bool smartTypography = false;
  formatting::TypographyLocale typographyLocale;
  bool operator==(const SimpleTextKey&) const = default;
};

struct RenderCacheEntry {
  std::optional<formatting::InlineFormatResult> formatResult;
  kf::Text cleanText;
  std::optional<formatting::StylizationResult> stylizationResult;
  kf::Text displayText;
  std::optional<std::vector<formatting::InlineFormat>> remappedFormats;
};

struct AttributedStringCacheEntry {
  std::shared_ptr<const formatting::AttributedText> attributedString;
  std::shared_ptr<const formatting::Font> baseFont;
};

struct RenderCacheKeyHash {
  size_t operator()(const RenderCacheKey& key) const;
  size_t operator()(const RenderCacheFullKey& key) const;
  size_t operator()(const SimpleTextKey& key) const;
};

// Results of the rendered pane's text passes, stored by their callers and bounded per map by a
// record count and an estimated 20 MiB. Eviction drops the oldest-stored part of a map's span of
// order stamps in one pass; reads do not renew a record. Main thread only.
class RenderCache final : public TrimmableCache {
 public:
  static constexpr int64_t costLimit = 20 * 1024 * 1024;
  static constexpr size_t entryLimit = 512;
  static constexpr size_t attributedStringLimit = 512;
  static constexpr size_t simpleAttributedStringLimit = 2048;

  // The process's cache, registered with MemoryCoordinator::shared() when first made.
  static std::shared_ptr<RenderCache> shared();
  RenderCache() = default;

  [[nodiscard]] std::optional<RenderCacheEntry> cachedEntry(const RenderCacheKey& key) const;
  void storeEntry(RenderCacheEntry entry, const RenderCacheKey& key);
  [[nodiscard]] std::optional<AttributedStringCacheEntry> cachedAttributedString(
      const RenderCacheFullKey& key) const;
  void storeAttributedString(std::shared_ptr<const formatting::AttributedText> attributedString,
                             std::shared_ptr<const formatting::Font> baseFont,
                             const RenderCacheFullKey& key);
  [[nodiscard]] std::shared_ptr<const formatting::AttributedText> cachedSimpleAttributedString(
      const SimpleTextKey& key) const;
  void storeSimpleAttributedString(
      std::shared_ptr<const formatting::AttributedText> attributedString, const SimpleTextKey& key);

  [[nodiscard]] std::string memoryCoordinatorTag() const override { return "RenderCache"; }
  void trim(CacheTrimLevel level) override;

  // Bookkeeping, for the owner's diagnostics.
  [[nodiscard]] int64_t cacheCost() const { return cache_.cost; }
  [[nodiscard]] int64_t attrCacheCost() const { return attrCache_.cost; }
  [[nodiscard]] int64_t simpleAttrCacheCost() const { return simpleAttrCache_.cost; }
  [[nodiscard]] uint64_t insertionCounter() const { return insertionCounter_; }
  // The order stamp of a stored record, or nothing.
  [[nodiscard]] std::optional<uint64_t> entryOrder(const RenderCacheKey& key) const;
  [[nodiscard]] size_t entryCount() const { return cache_.records.size(); }
  [[nodiscard]] size_t attributedStringCount() const { return attrCache_.records.size(); }
  [[nodiscard]] size_t simpleAttributedStringCount() const {
    return simpleAttrCache_.records.size();
  }

 private:
  template <class Entry>
  struct CacheRecord {
    Entry entry;
    uint64_t order = 0;
    int64_t cost = 0;
  };
  template <class Key, class Entry>
  struct CacheMap {
    std::unordered_map<Key, CacheRecord<Entry>, RenderCacheKeyHash> records;
    int64_t cost = 0;
    size_t countLimit = 0;

    void trim(double fraction);
  };

  template <class Key, class Entry>
  void store(CacheMap<Key, Entry>& map, const Key& key, Entry entry, int64_t cost);

  CacheMap<RenderCacheKey, RenderCacheEntry> cache_{.countLimit = entryLimit};
  CacheMap<RenderCacheFullKey, AttributedStringCacheEntry> attrCache_{.countLimit =
                                                                          attributedStringLimit};
  CacheMap<SimpleTextKey, std::shared_ptr<const formatting::AttributedText>> simpleAttrCache_{
      .countLimit = simpleAttributedStringLimit};
  uint64_t insertionCounter_ = 0;
};

}  // namespace kestrow::sync
