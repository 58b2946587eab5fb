/*
 * Checks how the rendered view cache bounds, orders and releases what it holds. A view is checked
 * in under a key with a byte cost and checked out by an equal key, after which the cache no longer
 * has it. The tests read the count, the byte total and the order side by side, because an entry
 * that leaves has to leave all three. Each test or table case builds its own cache, so no state
 * carries over.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/rendered/pane/RenderedViewCache.h"

namespace kestrow::rendered {
namespace {

struct Body {
  std::string name;
};

constexpr int64_t mebibyte = 1024 * 1024;

// Two calls with equal arguments give equal keys, so a test can store under one and look up with
// another. Fields not set here keep their defaults.
ViewCacheKey key(uint64_t section, ViewCacheUnitKey unit = WholeUnitKey{}) {
  return {.section = section, .unit = std::move(unit), .widthBucket = 700};
}

std::shared_ptr<Body> body(std::string name) {
  return std::make_shared<Body>(Body{std::move(name)});
}

TEST(RenderedViewCache, evictsTheOldestCheckInWhenEitherBoundIsPassed) {
  RenderedViewCache<Body> cache;
  // Owns nothing, so it expires once the cache drops the last strong reference.
  std::weak_ptr<Body> first;
  // Seventeen views of 1 MiB stay far below the 60 MiB accepted further down, so the count alone
  // causes this eviction: the 17th store drops view 1 and leaves keys 2 to 17.
  for (uint64_t i = 1; i <= 17; ++i) {
    auto view = body("v" + std::to_string(i));
    if (i == 1) first = view;
    cache.storeView(std::move(view), key(i), mebibyte);
  }
  EXPECT_EQ(cache.count(), 16);
  EXPECT_EQ(cache.currentBytes(), 16 * mebibyte);
  EXPECT_TRUE(first.expired()) << "the evicted view is released";
  EXPECT_EQ(cache.takeView(key(1)), nullptr);
  EXPECT_EQ(cache.order().front(), key(2));

  // A gallery slice of 16 items is estimated above the byte bound: it pushes out everything
  // older, then itself.
  cache.storeView(body("gallery"), key(99, SliceUnitKey{u"gallery-3", 1}), 65536 + 16 * 4194304);
  EXPECT_EQ(cache.count(), 0);
  EXPECT_EQ(cache.currentBytes(), 0);
  EXPECT_TRUE(cache.order().empty());

  // The byte bound alone: three views of 30 MiB keep the newest two.
  cache.storeView(body("a"), key(1), 30 * mebibyte);
  cache.storeView(body("b"), key(2), 30 * mebibyte);
  cache.storeView(body("c"), key(3), 30 * mebibyte);
  EXPECT_EQ(cache.order(), (std::vector<ViewCacheKey>{key(2), key(3)}));
  EXPECT_EQ(cache.currentBytes(), 60 * mebibyte);
}

TEST(RenderedViewCache, storingUnderAKnownKeyReplacesAndTakingChecksOut) {
  RenderedViewCache<Body> cache;
  auto old = body("old");
  std::weak_ptr<Body> oldWeak = old;
  // The move matters: a strong reference kept in this scope would stop the weak one from expiring
  // after the replacement.
  cache.storeView(std::move(old), key(1), 10);
  cache.storeView(body("two"), key(2), 20);
  // Replacing takes off the old cost and adds the new one, 30 - 10 + 5 = 25, and key 1 moves
  // behind key 2 as the latest check-in.
  cache.storeView(body("new"), key(1), 5);
  EXPECT_TRUE(oldWeak.expired());
  EXPECT_EQ(cache.count(), 2);
  EXPECT_EQ(cache.currentBytes(), 25);
  EXPECT_EQ(cache.order(), (std::vector<ViewCacheKey>{key(2), key(1)}));

  auto taken = cache.takeView(key(1));
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->name, "new");
  EXPECT_EQ(cache.takeView(key(1)), nullptr);
  EXPECT_EQ(cache.currentBytes(), 20);
  EXPECT_EQ(cache.order(), (std::vector<ViewCacheKey>{key(2)}));
}

TEST(RenderedViewCache, keysDifferInEveryField) {
  const ViewCacheKey base{.section = 1,
                          .unit = SliceUnitKey{u"loose-3", 20},
                          .isCollapsed = false,
                          .widthBucket = 700,
                          .envGeneration = 2};
  struct Case {
    const char* name;
    ViewCacheKey other;
  };
  // Copies the base and applies one edit, so a wrong hit points at the one field that the
  // comparison ignored.
  auto with = [&](auto edit) {
    ViewCacheKey k = base;
    edit(k);
    return k;
  };
  const std::vector<Case> cases = {
      {"section", with([](ViewCacheKey& k) { k.section = 2; })},
      {"first chunk", with([](ViewCacheKey& k) {
         k.unit = SliceUnitKey{u"loose-4", 20};
       })},
      {"chunk count", with([](ViewCacheKey& k) {
         k.unit = SliceUnitKey{u"loose-3", 19};
       })},
      {"whole", with([](ViewCacheKey& k) { k.unit = WholeUnitKey{}; })},
      {"collapsed", with([](ViewCacheKey& k) { k.isCollapsed = true; })},
      {"width", with([](ViewCacheKey& k) { k.widthBucket = 701; })},
      {"environment", with([](ViewCacheKey& k) { k.envGeneration = 3; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderedViewCache<Body> cache;
    cache.storeView(body("x"), base, 1);
    // The miss must leave the entry alone, since the next line still has to find it under its own
    // key.
    EXPECT_EQ(cache.takeView(c.other), nullptr);
    EXPECT_NE(cache.takeView(base), nullptr);
  }
}

TEST(RenderedViewCache, widthBucketsRoundHalvesAwayFromZero) {
  EXPECT_EQ(viewCacheWidthBucket(700.0), 700);
  EXPECT_EQ(viewCacheWidthBucket(700.4), 700);
  EXPECT_EQ(viewCacheWidthBucket(700.5), 701);
  // A negative half tells this rounding from adding 0.5 and flooring, which would give -2.
  EXPECT_EQ(viewCacheWidthBucket(-2.5), -3);
}

TEST(RenderedViewCache, retainOnlyKeepsTheGivenSectionsAndRemoveAllEmpties) {
  RenderedViewCache<Body> cache;
  cache.removeAll();
  EXPECT_EQ(cache.count(), 0);
  // The costs are powers of two, so a byte total shows which entries are left: 11 is 1 + 2 + 8,
  // without the 4 of section 2.
  cache.storeView(body("a"), key(1), 1);
  cache.storeView(body("a-head"), key(1, HeadingUnitKey{}), 2);
  cache.storeView(body("b"), key(2), 4);
  cache.storeView(body("c"), key(3), 8);
  cache.retainOnly({1, 3});
  // Section 1 keeps both its whole and its heading entry, because retention goes by section and
  // not by unit.
  EXPECT_EQ(cache.order(), (std::vector<ViewCacheKey>{key(1), key(1, HeadingUnitKey{}), key(3)}));
  EXPECT_EQ(cache.currentBytes(), 11);
  cache.retainOnly({});
  EXPECT_EQ(cache.count(), 0);
  EXPECT_EQ(cache.currentBytes(), 0);
  cache.storeView(body("d"), key(4), 16);
  cache.removeAll();
  EXPECT_EQ(cache.count(), 0);
  EXPECT_TRUE(cache.order().empty());
  EXPECT_EQ(cache.currentBytes(), 0);
}

}  // namespace
}  // namespace kestrow::rendered
