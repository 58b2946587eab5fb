/*
 * Exercises a cache of rendered text by storing small records, then checking which ones survive,
 * what they cost and what order stamps they carry. The helpers build keys and values of known
 * size, so the expected counts and costs can be worked out by hand. Outside the shared-instance
 * test, each scenario starts from a fresh cache because the expected stamps count from 1.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/sync/RenderCache.h"
#include "platform/base/Text.h"

namespace kestrow::sync {
namespace {

RenderCacheKey keyOf(int i) { return RenderCacheKey{.content = kf::toUtf16(std::to_string(i))}; }

// The clean text is a copy and the display text takes the original. Braced initializers run left
// to right, so the copy is made before the move. An entry's text therefore counts twice in its
// cost.
RenderCacheEntry entryOf(kf::Text text) {
  return RenderCacheEntry{.cleanText = text, .displayText = std::move(text)};
}

std::shared_ptr<const formatting::AttributedText> attributed(kf::Text text) {
  return std::make_shared<const formatting::AttributedText>(std::move(text),
                                                            formatting::TextAttributes{});
}

// Stores the keys `first`..`last` (orders follow the counter).
void storeRange(RenderCache& cache, int first, int last) {
  for (int i = first; i <= last; ++i) cache.storeEntry(entryOf(u"x"), keyOf(i));
}

TEST(RenderCache, the513thKeyDropsTheOlderHalfOfTheStampSpan) {
  RenderCache cache;
  storeRange(cache, 1, 512);
  // Reading an entry does not protect it.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(cache.cachedEntry(keyOf(1)));
  cache.storeEntry(entryOf(u"x"), keyOf(513));
  // Stamps 1 to 256 go and 257 to 513 stay, which leaves 257 records.
  EXPECT_EQ(cache.entryCount(), 257u);
  EXPECT_FALSE(cache.cachedEntry(keyOf(1)));
  EXPECT_FALSE(cache.cachedEntry(keyOf(256)));
  EXPECT_TRUE(cache.cachedEntry(keyOf(257)));
  EXPECT_EQ(cache.entryOrder(keyOf(513)), 513u);
  EXPECT_EQ(cache.cacheCost(), 257 * (1 + 1 + 256));
}

TEST(RenderCache, reStoringAKeyReplacesItWithTheNewestOrderAndNoTrim) {
  RenderCache cache;
  storeRange(cache, 1, 512);
  // The map is full, but this key is already in it, so the count stays at 512 and nothing is
  // evicted. The old record's 258 must leave the total as the new 274 enters.
  cache.storeEntry(entryOf(u"é€😀"), keyOf(1));
  EXPECT_EQ(cache.entryCount(), 512u);
  EXPECT_EQ(cache.entryOrder(keyOf(1)), 513u);
  // "é€😀" is 2 + 3 + 4 UTF-8 bytes, clean and display.
  EXPECT_EQ(cache.cacheCost(), 511 * 258 + (9 + 9 + 256));
  EXPECT_EQ(cache.cachedEntry(keyOf(1))->displayText, u"é€😀");
}

TEST(RenderCache, trimsEachMapByItsLevel) {
  struct Case {
    CacheTrimLevel level;
    int firstKept;  // 0: none
  };
  const Case cases[] = {
      {.level = CacheTrimLevel::light, .firstKept = 4},
      {.level = CacheTrimLevel::heavy, .firstKept = 8},
      {.level = CacheTrimLevel::critical, .firstKept = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(cacheTrimLevelName(c.level)));
    RenderCache cache;
    storeRange(cache, 1, 9);
    cache.trim(c.level);
    for (int i = 1; i <= 9; ++i) {
      // The test for 0 is needed because every i is at least 0, so a critical trim would otherwise
      // be expected to keep all nine.
      EXPECT_EQ(cache.cachedEntry(keyOf(i)).has_value(), c.firstKept != 0 && i >= c.firstKept) << i;
    }
    EXPECT_EQ(cache.cacheCost(), static_cast<int64_t>(cache.entryCount()) * 258);
  }
  // A single record goes at any trim; a critical trim restarts the stamps.
  RenderCache single;
  single.storeEntry(entryOf(u"x"), keyOf(1));
  single.trim(CacheTrimLevel::light);
  EXPECT_EQ(single.entryCount(), 0u);
  single.storeEntry(entryOf(u"x"), keyOf(2));
  single.trim(CacheTrimLevel::critical);
  single.storeEntry(entryOf(u"x"), keyOf(3));
  EXPECT_EQ(single.entryOrder(keyOf(3)), 1u);
}

TEST(RenderCache, theCostLimitTrimsButKeepsTheRecordJustStored) {
  // The first record costs 8 × 2 + 256; the second 8 × length + 256. 2621374 brings the sum to
  // exactly 20 MiB, one more past it.
  for (const int64_t length : {int64_t{2621374}, int64_t{2621375}}) {
    SCOPED_TRACE(length);
    // The comparison is strict: 272 + 20970992 + 256 is exactly 20971520 and trims nothing, while
    // one more character adds 8 and evicts the small record.
    const bool overLimit = 8 * 2 + 256 + 8 * length + 256 > RenderCache::costLimit;
    RenderCache cache;
    const RenderCacheFullKey small{.content = u"a", .fontFamily = "Sans"};
    cache.storeAttributedString(attributed(u"ab"), nullptr, small);
    const RenderCacheFullKey big{.content = u"b", .fontFamily = "Sans"};
    cache.storeAttributedString(attributed(kf::Text(static_cast<size_t>(length), u'x')), nullptr,
                                big);
    EXPECT_EQ(cache.cachedAttributedString(small).has_value(), !overLimit);
    ASSERT_TRUE(cache.cachedAttributedString(big));
    EXPECT_EQ(cache.attrCacheCost(), 8 * length + 256 + (overLimit ? 0 : 8 * 2 + 256));
  }
}

TEST(RenderCache, simpleTextsAllow2048RecordsAndCostByCharacters) {
  RenderCache cache;
  for (int i = 0; i < 2048; ++i) {
    // The letter and its combining accent are two UTF-16 units but one character, so a record
    // costs 8 + 256 = 264, not 272.
    cache.storeSimpleAttributedString(attributed(u"e\u0301"),
                                      {.text = kf::toUtf16(std::to_string(i))});
  }
  EXPECT_EQ(cache.simpleAttributedStringCount(), 2048u);
  EXPECT_EQ(cache.simpleAttrCacheCost(), 2048 * (8 + 256));
  cache.storeSimpleAttributedString(attributed(u"x"), {.text = u"new"});
  // Without a trim the count would be 2049. Only the drop below the limit is checked, not how many
  // records remain.
  EXPECT_LT(cache.simpleAttributedStringCount(), 2048u);
  EXPECT_TRUE(cache.cachedSimpleAttributedString({.text = u"new"}));
}

TEST(RenderCache, keysDifferInEveryField) {
  RenderCache cache;
  const SimpleTextKey key{.text = u"a", .fontFamily = "Sans", .fontSize = 0.0};
  cache.storeSimpleAttributedString(attributed(u"a"), key);
  SimpleTextKey negativeZero = key;
  // 0.0 and -0.0 compare equal but differ in their bits, so a hash taken from the raw bits would
  // miss this record.
  negativeZero.fontSize = -0.0;
  EXPECT_TRUE(cache.cachedSimpleAttributedString(negativeZero));
  SimpleTextKey italic = key;
  italic.isItalic = true;
  EXPECT_FALSE(cache.cachedSimpleAttributedString(italic));
  SimpleTextKey german = key;
  german.typographyLocale = formatting::TypographyLocale::resolve({.languageCode = "de"});
  EXPECT_FALSE(cache.cachedSimpleAttributedString(german));

  cache.storeEntry(entryOf(u"x"), {.content = u"a", .precedingChar = U'b'});
  EXPECT_FALSE(cache.cachedEntry({.content = u"a"}));
  EXPECT_TRUE(cache.cachedEntry({.content = u"a", .precedingChar = U'b'}));
}

TEST(RenderCache, theSharedCacheIsRegisteredWithTheCoordinator) {
  const auto cache = RenderCache::shared();
  EXPECT_EQ(cache, RenderCache::shared());
  bool found = false;
  for (const auto& ref : MemoryCoordinator::shared()->registrations()) {
    // The tag alone is not enough: the weak reference must still lead to this same instance. An
    // expired one locks to null and does not match.
    found = found || (ref.tag == "RenderCache" && ref.cache.lock() == cache);
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace kestrow::sync
