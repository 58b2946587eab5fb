/*
 * Looks up, stores and evicts text-rendering results in three maps, each with its own key type,
 * all stamped from one shared insertion counter. A lookup only reads and returns what it finds; a
 * miss computes nothing, so the caller stores the result itself. Each store estimates a cost,
 * stamps the record with the next counter value and trims its own map when that map is over a
 * limit. A trim for a given level goes over all three maps instead.
 */
#include "app/sync/RenderCache.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

#include "platform/base/MainThread.h"
#include "platform/base/Unicode.h"

namespace kestrow::sync {

namespace {

// A flat charge per record, so that entries with empty texts still count towards the cost limit.
constexpr int64_t recordOverhead = 256;

// Bytes the text takes as UTF-8 (a lone surrogate as U+FFFD).
int64_t utf8Length(kf::TextView text) {
  int64_t bytes = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit < 0x80) {
      bytes += 1;
    } else if (unit < 0x800) {
      bytes += 2;
    } else if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] < 0xE000) {
      // A surrogate pair is one code point of four bytes. Both units are consumed here; without
      // the extra step the low half would be counted again as a lone surrogate, giving 7 instead
      // of 4.
      bytes += 4;
      ++i;
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

// Folds key fields into one hash, in the order they are added. Each step mixes in the seed so far,
// so two fields that swap values normally give another hash.
class HashFeed {
 public:
  template <class T>
  HashFeed& add(const T& value) {
    seed_ ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed_ << 6) + (seed_ >> 2);
    return *this;
  }
  // Negative zero hashes like zero, as they compare equal.
  HashFeed& addSize(double value) { return add(value == 0 ? 0.0 : value); }
  template <class T>
  HashFeed& addOptional(const std::optional<T>& value) {
    // The presence flag goes in first, so an absent character and a present U+0000 feed different
    // sequences.
    return value ? add(true).add(*value) : add(false);
  }
  HashFeed& addLocale(const formatting::TypographyLocale& locale) {
    return add(locale.openDoubleQuote)
        .add(locale.closeDoubleQuote)
        .add(locale.openSingleQuote)
        .add(locale.closeSingleQuote)
        .add(locale.groupingSeparator)
        .add(locale.decimalSeparator);
  }
  [[nodiscard]] size_t value() const { return seed_; }

 private:
  size_t seed_ = 0;
};

}  // namespace

// Equal keys must feed equal values in the same order, or a stored record would not be found
// again.
size_t RenderCacheKeyHash::operator()(const RenderCacheKey& key) const {
  return HashFeed{}
      .add(key.content)
      .add(key.smartTypography)
      .add(key.inlineFormattingDisabled)
      .addLocale(key.typographyLocale)
      .addOptional(key.precedingChar)
      .addOptional(key.followingChar)
      .add(key.trimTrailing)
      .value();
}

size_t RenderCacheKeyHash::operator()(const RenderCacheFullKey& key) const {
  return HashFeed{}
      .add(key.content)
      .add(key.smartTypography)
      .add(key.inlineFormattingDisabled)
      .addLocale(key.typographyLocale)
      .add(key.fontFamily)
      .addSize(key.fontSize)
      .add(key.foregroundColorHash)
      .add(key.defaultTextColorHash)
      .add(key.fontWeight)
      .add(key.isItalic)
      .add(key.isStrikethrough)
      .addOptional(key.precedingChar)
      .addOptional(key.followingChar)
      .add(key.trimTrailing)
      .value();
}

size_t RenderCacheKeyHash::operator()(const SimpleTextKey& key) const {
  return HashFeed{}
      .add(key.text)
      .add(key.fontFamily)
      .addSize(key.fontSize)
      .add(key.foregroundColorHash)
      .add(key.fontWeightHash)
      .add(key.isItalic)
      .add(key.isStrikethrough)
      .add(key.smartTypography)
      .addLocale(key.typographyLocale)
      .value();
}

std::shared_ptr<RenderCache> RenderCache::shared() {
  kf::assertMain();
  // Built and registered once, on the first call; later calls return the same instance.
  static const std::shared_ptr<RenderCache> instance = [] {
    auto cache = std::make_shared<RenderCache>();
    MemoryCoordinator::shared()->registerCache(cache);
    return cache;
  }();
  return instance;
}

template <class Key, class Entry>
void RenderCache::CacheMap<Key, Entry>::trim(double fraction) {
  if (records.empty() || fraction <= 0) return;
  if (fraction >= 1) {
    records.clear();
    cost = 0;
    return;
  }
  // The map is unordered, so the span of stamps has to be found by a full scan.
  uint64_t smallest = std::numeric_limits<uint64_t>::max();
  uint64_t largest = 0;
  for (const auto& [key, record] : records) {
    smallest = std::min(smallest, record.order);
    largest = std::max(largest, record.order);
  }
  // The fraction applies to the span of stamps, not to the number of records. Stamps 1 to 512 with
  // 0.5 give 1 + 255 = 256, which drops 256 records; gaps left by other maps or by replaced
  // records shift that share. The cutoff is at least the smallest stamp, so a lone record goes at
  // any positive fraction.
  const uint64_t cutoff =
      smallest + static_cast<uint64_t>(fraction * static_cast<double>(largest - smallest));
  std::erase_if(records, [cutoff](const auto& item) { return item.second.order <= cutoff; });
  cost = 0;
  for (const auto& [key, record] : records) cost += record.cost;
}

template <class Key, class Entry>
void RenderCache::store(CacheMap<Key, Entry>& map, const Key& key, Entry entry, int64_t cost) {
  auto existing = map.records.find(key);
  // Replacing a record does not grow the map, so only a new key makes room first.
  if (existing == map.records.end() && map.records.size() >= map.countLimit) map.trim(0.5);
  existing = map.records.find(key);
  // The replaced record's cost comes off before the new one is added, which keeps the total equal
  // to the sum over the records.
  if (existing != map.records.end()) map.cost -= existing->second.cost;
  // Storing a key again gives it a fresh stamp, so it counts as new for eviction.
  ++insertionCounter_;
  map.records.insert_or_assign(
      key, CacheRecord<Entry>{.entry = std::move(entry), .order = insertionCounter_, .cost = cost});
  map.cost += cost;
  // The new record holds the largest stamp and outlives this trim if the map has others: stamps 7
  // and 8 give cutoff 7. Alone in the map and over the limit, it is dropped at once.
  if (map.cost > costLimit) map.trim(0.5);
}

std::optional<RenderCacheEntry> RenderCache::cachedEntry(const RenderCacheKey& key) const {
  const auto found = cache_.records.find(key);
  if (found == cache_.records.end()) return std::nullopt;
  return found->second.entry;
}

std::optional<uint64_t> RenderCache::entryOrder(const RenderCacheKey& key) const {
  const auto found = cache_.records.find(key);
  if (found == cache_.records.end()) return std::nullopt;
  return found->second.order;
}

void RenderCache::storeEntry(RenderCacheEntry entry, const RenderCacheKey& key) {
  // Measured before the entry is moved away. Only the two texts count: 3 and 2 ASCII characters
  // cost 3 + 2 + 256 = 261.
  const int64_t cost = utf8Length(entry.cleanText) + utf8Length(entry.displayText) + recordOverhead;
  store(cache_, key, std::move(entry), cost);
}

std::optional<AttributedStringCacheEntry> RenderCache::cachedAttributedString(
    const RenderCacheFullKey& key) const {
  const auto found = attrCache_.records.find(key);
  if (found == attrCache_.records.end()) return std::nullopt;
  return found->second.entry;
}

void RenderCache::storeAttributedString(
    std::shared_ptr<const formatting::AttributedText> attributedString,
    std::shared_ptr<const formatting::Font> baseFont, const RenderCacheFullKey& key) {
  // Read before the pointer is moved into the entry. A null text is stored too, at the flat charge
  // alone; a length of 100 costs 1056.
  const int64_t length = attributedString ? attributedString->length() : 0;
  store(attrCache_, key,
        AttributedStringCacheEntry{.attributedString = std::move(attributedString),
                                   .baseFont = std::move(baseFont)},
        8 * length + recordOverhead);
}

std::shared_ptr<const formatting::AttributedText> RenderCache::cachedSimpleAttributedString(
    const SimpleTextKey& key) const {
  const auto found = simpleAttrCache_.records.find(key);
  // A null result can mean a miss or a record stored with a null text.
  if (found == simpleAttrCache_.records.end()) return nullptr;
  return found->second.entry;
}

void RenderCache::storeSimpleAttributedString(
    std::shared_ptr<const formatting::AttributedText> attributedString, const SimpleTextKey& key) {
  const int64_t characters = attributedString ? kf::charCount(attributedString->text()) : 0;
  store(simpleAttrCache_, key, std::move(attributedString), 8 * characters + recordOverhead);
}

void RenderCache::trim(CacheTrimLevel level) {
  kf::assertMain();
  switch (level) {
    case CacheTrimLevel::light:
    case CacheTrimLevel::heavy: {
      // Each map applies the fraction to its own span: stamps 1 to 100 lose 25 records at light
      // and 75 at heavy.
      const double fraction = level == CacheTrimLevel::light ? 0.25 : 0.75;
      cache_.trim(fraction);
      attrCache_.trim(fraction);
      simpleAttrCache_.trim(fraction);
      break;
    }
    case CacheTrimLevel::critical:
      cache_.trim(1);
      attrCache_.trim(1);
      simpleAttrCache_.trim(1);
      // The counter can restart only because all three maps are now empty. With survivors, new
      // records would get lower stamps than old ones and be evicted first.
      insertionCounter_ = 0;
      break;
  }
}

}  // namespace kestrow::sync
