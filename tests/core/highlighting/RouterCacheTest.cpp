/*
 * Checks the cache that remembers which highlighting plan was chosen for a piece of code. A key
 * joins a hash of the start of the text with an optional hint, and the cache maps that key to a
 * plan. There is no eviction of single entries: an insertion that finds the table too full clears
 * all of it first. Tests other than the last work on their own instance, so no state passes
 * between them.
 */
#include <gtest/gtest.h>

#include "core/highlighting/RouterCache.h"

namespace kestrow::highlighting {
namespace {

TEST(RouterCache, contentHashIsFnv1aOfTheFirst2048Utf8Bytes) {
  // With no bytes to mix in, the result is the 64-bit FNV-1a offset basis.
  EXPECT_EQ(RouterCache::contentHash(u""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(RouterCache::contentHash(u"abc"), 0xe71fa2190541574bULL);

  const kf::Text prefix(2048, u'a');
  EXPECT_EQ(RouterCache::contentHash(prefix + u"x"), RouterCache::contentHash(prefix + u"y"));
  // After 2047 letters the last one is byte 2048 and still counts; after 2048 it is byte 2049 and
  // is ignored.
  EXPECT_NE(RouterCache::contentHash(kf::Text(2047, u'a') + u"x"),
            RouterCache::contentHash(kf::Text(2047, u'a') + u"y"));

  // Bytes, not code units: 1024 two-byte characters fill the prefix, so what follows is ignored.
  const kf::Text twoByte(1024, u'é');
  EXPECT_EQ(RouterCache::contentHash(twoByte + u"x"), RouterCache::contentHash(twoByte + u"y"));
  // 1023 characters fill 2046 bytes, so the letter is byte 2047 and changes the hash.
  EXPECT_NE(RouterCache::contentHash(kf::Text(1023, u'é') + u"x"),
            RouterCache::contentHash(kf::Text(1023, u'é') + u"y"));
  // A four-byte character straddling byte 2048 counts with its first bytes only.
  const kf::Text straddling = kf::Text(2046, u'a') + u"😀";
  EXPECT_EQ(RouterCache::contentHash(straddling), RouterCache::contentHash(straddling + u"tail"));
  EXPECT_NE(RouterCache::contentHash(straddling), RouterCache::contentHash(kf::Text(2046, u'a')));
}

TEST(RouterCache, storesReplacesAndResets) {
  RouterCache cache;
  const RouteKey python{.contentHash = 1, .hint = u"python"};
  // Same hash as the key above but no hint, so the two must not share an entry.
  const RouteKey unhinted{.contentHash = 1};
  cache.reset();
  EXPECT_EQ(cache.plan(python), std::nullopt);

  cache.setPlan(Plan::tree(u"python"), python);
  cache.setPlan(Plan::plain(), unhinted);
  EXPECT_EQ(cache.plan(python), Plan::tree(u"python"));
  EXPECT_EQ(cache.plan(unhinted), Plan::plain());

  cache.setPlan(Plan::hljs(u"perl"), python);
  EXPECT_EQ(cache.plan(python), Plan::hljs(u"perl"));
  EXPECT_EQ(cache.count(), 2u);

  cache.reset();
  EXPECT_EQ(cache.plan(python), std::nullopt);
  EXPECT_EQ(cache.count(), 0u);
}

TEST(RouterCache, emptiesBeforeAnInsertionThatFindsMoreThan256Entries) {
  RouterCache cache;
  // The size test is "more than 256" and runs before inserting: the last round finds 256 entries,
  // keeps them and leaves 257.
  for (uint64_t i = 0; i < 257; ++i) cache.setPlan(Plan::plain(), RouteKey{.contentHash = i});
  EXPECT_EQ(cache.count(), 257u);

  // Replacing an existing key still empties a full table first.
  cache.setPlan(Plan::tree(u"c"), RouteKey{.contentHash = 3});
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_EQ(cache.plan(RouteKey{.contentHash = 3}), Plan::tree(u"c"));

  // Keys 100 to 355 are 256 new ones beside key 3, so the table reaches 257 again without being
  // cleared.
  for (uint64_t i = 100; i < 356; ++i) cache.setPlan(Plan::plain(), RouteKey{.contentHash = i});
  EXPECT_EQ(cache.count(), 257u);
  cache.setPlan(Plan::plain(), RouteKey{.contentHash = 999});
  EXPECT_EQ(cache.count(), 1u);
}

TEST(RouterCache, sharedIsOneInstance) {
  EXPECT_EQ(&RouterCache::shared(), &RouterCache::shared());
}

}  // namespace
}  // namespace kestrow::highlighting
