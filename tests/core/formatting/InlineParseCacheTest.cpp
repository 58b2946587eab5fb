#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/formatting/InlineFormatter.h"
#include "core/formatting/InlineParseCache.h"

namespace {

using namespace kestrow::formatting;

ParseCacheBox boxOf(kf::TextView text) {
  return std::make_shared<const InlineFormatResult>(InlineFormatter::parseUncached(text));
}

std::u16string sample(int i) {
  return kf::toUtf16("item " + std::to_string(i) + " with **bold " + std::to_string(i % 7) +
                     "** and `code` \\* *x*");
}

TEST(InlineParseCache, forgetsTheLeastRecentlyUsedBeyondItsCapacity) {
  InlineParseCache cache(3);
  for (const char16_t* text : {u"a", u"b", u"c"}) cache.store(text, boxOf(text));
  ASSERT_NE(cache.lookup(u"a"), nullptr);  // "b" is now the least recently used
  cache.store(u"d", boxOf(u"d"));
  EXPECT_EQ(cache.count(), 3u);
  EXPECT_EQ(cache.lookup(u"b"), nullptr);
  for (const char16_t* text : {u"a", u"c", u"d"}) EXPECT_NE(cache.lookup(text), nullptr);

  // Storing a text again replaces its entry instead of adding one.
  const auto replacement = boxOf(u"c");
  cache.store(u"c", replacement);
  EXPECT_EQ(cache.count(), 3u);
  EXPECT_EQ(cache.lookup(u"c"), replacement);

  cache.removeAll();
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.lookup(u"a"), nullptr);
}

TEST(InlineParseCache, neverStoresTextsOverItsLengthLimit) {
  InlineParseCache cache(4, 8);
  const std::u16string longText(9, u'x');
  cache.store(longText, boxOf(longText));
  cache.store(u"12345678", boxOf(u"12345678"));
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_EQ(cache.lookup(longText), nullptr);
  // A parse of an uncacheable text still works: it just is not kept.
  EXPECT_EQ(InlineFormatter::cachedParse(longText, cache)->text(), longText);
  EXPECT_EQ(cache.count(), 1u);
}

TEST(InlineParseCache, sharedCacheStaysWithinItsBound) {
  InlineParseCache& shared = InlineParseCache::shared();
  EXPECT_EQ(&shared, &InlineParseCache::shared());
  EXPECT_EQ(shared.capacity(), inlineParseCacheCapacity);
  for (int i = 0; i < 3 * int(inlineParseCacheCapacity); ++i) {
    (void)InlineFormatter::parse(sample(i));
  }
  EXPECT_LE(shared.count(), inlineParseCacheCapacity);
}

// Many threads parse overlapping texts through one small cache, so hits, misses, concurrent
// stores of the same text and evictions all interleave; every answer must equal a lone parse.
TEST(InlineParseCache, concurrentParsesMatchLoneParses) {
  constexpr int textCount = 300;
  constexpr int threadCount = 8;
  std::vector<std::u16string> texts;
  std::vector<InlineFormatResult> expected;
  for (int i = 0; i < textCount; ++i) {
    texts.push_back(sample(i));
    expected.push_back(InlineFormatter::parseUncached(texts.back()));
  }
  InlineParseCache cache(64);
  std::atomic<int> mismatches = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < textCount; ++i) {
          const int index = (i * (t + 1) + round) % textCount;
          if (*InlineFormatter::cachedParse(texts[size_t(index)], cache) !=
              expected[size_t(index)]) {
            ++mismatches;
          }
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_LE(cache.count(), 64u);
}

}  // namespace
