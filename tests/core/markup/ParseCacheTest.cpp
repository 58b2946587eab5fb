/*
 * Exercises a bounded cache of parsed lines: its keys, its replacement of the least recently used
 * entry and the callback that reports evictions. Small helpers compute the hash for each call and
 * reduce a cached line to its content. Fixed scenarios come first, then a long random run compares
 * the cache with a simple list model after every step.
 */
#include <algorithm>
#include <list>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/markup/ParseCache.h"

namespace kestrow::markup {
namespace {

ParsedLine lineWithContent(kf::TextView content) {
  // The line number is deliberately not -1, so the check in the lookup helper shows that the cache
  // does not hand back the stored number.
  return {.content = kf::Text(content), .rawText = kf::Text(content), .lineNumber = 7};
}

// A hit also counts as a use and makes the entry the newest, so the order of these calls decides
// what is evicted next.
std::optional<kf::Text> contentFound(ParseCache& cache, ParseCacheKey key) {
  auto found = cache.find(key, ParseCache::hashOf(key));
  if (!found) return std::nullopt;
  EXPECT_EQ(found->lineNumber, -1);
  return found->content;
}

void store(ParseCache& cache, ParseCacheKey key, kf::TextView content) {
  cache.store(key, ParseCache::hashOf(key), lineWithContent(content));
}

TEST(ParseCache, keysAreTheSettingsPrefixAndTheLine) {
  ParseCache cache(8, nullptr);
  store(cache, {.prefix = u"_:", .line = u"+ a"}, u"one");
  EXPECT_EQ(contentFound(cache, {.prefix = u"_:", .line = u"+ a"}), u"one");
  EXPECT_EQ(contentFound(cache, {.prefix = u"B:", .line = u"+ a"}), std::nullopt);
  // Replacing keeps one entry.
  store(cache, {.prefix = u"_:", .line = u"+ a"}, u"two");
  EXPECT_EQ(contentFound(cache, {.prefix = u"_:", .line = u"+ a"}), u"two");
  EXPECT_EQ(cache.size(), 1U);
}

TEST(ParseCache, evictsTheLeastRecentlyUsedAndTellsTheOwner) {
  int evictions = 0;
  ParseCache cache(2, [&] { ++evictions; });
  store(cache, {.line = u"a"}, u"a");
  store(cache, {.line = u"b"}, u"b");
  (void)contentFound(cache, {.line = u"a"});  // "b" is now the oldest
  store(cache, {.line = u"c"}, u"c");
  EXPECT_EQ(evictions, 1);
  EXPECT_EQ(contentFound(cache, {.line = u"b"}), std::nullopt);
  EXPECT_EQ(contentFound(cache, {.line = u"a"}), u"a");
  EXPECT_EQ(contentFound(cache, {.line = u"c"}), u"c");
  cache.removeAll();
  EXPECT_EQ(cache.size(), 0U);
  EXPECT_EQ(contentFound(cache, {.line = u"a"}), std::nullopt);
  store(cache, {.line = u"d"}, u"d");
  // Neither clearing the cache nor storing into the emptied one counts as an eviction.
  EXPECT_EQ(evictions, 1);
  EXPECT_EQ(contentFound(cache, {.line = u"d"}), u"d");
}

// Random stores and lookups against a plain least-recently-used list: the open-addressed table
// must find exactly what the list holds, through evictions that shift probe runs.
TEST(ParseCache, behavesAsAnLruListUnderRandomUse) {
  for (const std::size_t limit : {1U, 3U, 16U, 100U}) {
    SCOPED_TRACE(limit);
    // Seeding with the limit makes a failing step repeatable.
    std::mt19937 random(static_cast<unsigned>(limit));
    int evictions = 0;
    ParseCache cache(limit, [&] { ++evictions; });
    std::list<std::pair<kf::Text, kf::Text>> model;  // newest first
    int modelEvictions = 0;
    for (int step = 0; step < 20000; ++step) {
      // There are more keys than places, for example 5 keys for limit 1 and 302 for limit 100, so
      // hits, misses and evictions all come up.
      const kf::Text key = kf::toUtf16(std::to_string(random() % (3 * limit + 2)));
      const auto inModel = std::ranges::find(model, key, &std::pair<kf::Text, kf::Text>::first);
      if (random() % 2 == 0) {
        // The step number makes every stored value different, so a stale value cannot pass for the
        // current one.
        const kf::Text value = kf::toUtf16(std::to_string(step));
        store(cache, {.line = key}, value);
        // The old entry goes before the new one is added, so replacing a key never pushes the
        // model over its limit.
        if (inModel != model.end()) model.erase(inModel);
        model.emplace_front(key, value);
        if (model.size() > limit) {
          model.pop_back();
          ++modelEvictions;
        }
      } else {
        const auto found = contentFound(cache, {.line = key});
        if (inModel == model.end()) {
          ASSERT_EQ(found, std::nullopt) << step;
        } else {
          ASSERT_EQ(found, inModel->second) << step;
          model.splice(model.begin(), model, inModel);
        }
      }
      ASSERT_EQ(cache.size(), model.size());
    }
    EXPECT_EQ(evictions, modelEvictions);
  }
}

}  // namespace
}  // namespace kestrow::markup
