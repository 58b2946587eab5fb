/*
 * Tests the thumbnail cache through its asynchronous interface, with a fake decoder that makes
 * pictures from the path alone and touches no files. Two helpers turn a request and a statistics
 * query into blocking calls by running the main loop until the callback arrives. Most checks read
 * the cache's statistics, which expose hits, misses and the sizes of its internal maps, so that a
 * leak in one map is noticed. The registration tests work on the shared cache and have to install
 * and withdraw a global decoder.
 */
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/media/MediaImageCache.h"
#include "app/media/ThumbnailCache.h"
#include "platform/base/NotificationCenter.h"
#include "tests/app/media/ThumbnailTesting.h"

namespace kestrow::media {
namespace {

using testing::iterateMainUntil;

class FakePicture final : public MediaPicture {
 public:
  explicit FakePicture(PictureSize size) : size_(size) {}
  [[nodiscard]] PictureSize naturalSize() const override { return size_; }

 private:
  PictureSize size_;
};

// Pictures for every path without "missing" in it: 2000 × 1500 for a "big" one, else 100 × 50.
// Counts what it was asked.
class FakeThumbnailDecoder final : public ThumbnailDecoder {
 public:
  // Mutable so that the const decode methods can count, and atomic so that the counts stay correct
  // if those methods run on another thread than the test.
  mutable std::atomic<int> images = 0;
  mutable std::atomic<int> videos = 0;

  [[nodiscard]] std::shared_ptr<const MediaPicture> imageThumbnail(
      const std::filesystem::path& path, int) const override {
    ++images;
    return pictureFor(path);
  }
  [[nodiscard]] std::shared_ptr<const MediaPicture> videoFrame(const std::filesystem::path& path,
                                                               int) const override {
    ++videos;
    return pictureFor(path);
  }

 private:
  static std::shared_ptr<const MediaPicture> pictureFor(const std::filesystem::path& path) {
    // Null stands for a failed generation.
    if (path.string().find("missing") != std::string::npos) return nullptr;
    const bool big = path.string().find("big") != std::string::npos;
    return std::make_shared<FakePicture>(big ? PictureSize{2000, 1500} : PictureSize{100, 50});
  }
};

std::shared_ptr<const MediaPicture> thumbnailOf(ThumbnailCache& cache, const std::string& path,
                                                bool isVideo = false, int size = 480,
                                                std::optional<MediaFileIdentity> identity = {}) {
  // Kept apart from the result, because a null picture is a valid answer and could not be told
  // from no answer yet.
  bool done = false;
  std::shared_ptr<const MediaPicture> result;
  cache.thumbnail(path, isVideo, size, std::move(identity), [&](auto picture) {
    result = std::move(picture);
    done = true;
  });
  iterateMainUntil([&] { return done; });
  // Reports a callback that never came, which would otherwise look like a failed generation.
  EXPECT_TRUE(done);
  return result;
}

ThumbnailCacheStatistics statisticsOf(ThumbnailCache& cache) {
  // The statistics arrive by callback as well, so the loop has to run until they are there.
  std::optional<ThumbnailCacheStatistics> result;
  cache.statistics([&](ThumbnailCacheStatistics statistics) { result = statistics; });
  iterateMainUntil([&] { return result.has_value(); });
  return result.value_or(ThumbnailCacheStatistics{});
}

// Every live key is listed once in each map and the running total is their sum.
void expectMapsInStep(const ThumbnailCacheStatistics& statistics) {
  // pathCount is left out on purpose of the comparison: several keys can share one path, so it may
  // be smaller than storedCount.
  EXPECT_EQ(statistics.keyByImageCount, statistics.storedCount);
  EXPECT_EQ(statistics.liveCostCount, statistics.storedCount);
  EXPECT_EQ(statistics.pathByKeyCount, statistics.storedCount);
  EXPECT_EQ(statistics.keyCount, statistics.storedCount);
  EXPECT_EQ(statistics.cumulativeBytes, statistics.sumOfLiveCosts);
}

struct CacheWorld {
  // Must be declared before the cache, whose initializer uses it.
  std::shared_ptr<FakeThumbnailDecoder> decoder = std::make_shared<FakeThumbnailDecoder>();
  ThumbnailCache cache{decoder};
};

TEST(ThumbnailCache, aRepeatedRequestIsAHitAndAnyChangedPartIsANewEntry) {
  CacheWorld world;
  const auto first = thumbnailOf(world.cache, "/m/a.png");
  ASSERT_NE(first, nullptr);
  // Compares pointers, so the second request must return the stored object and not an equal new
  // one.
  EXPECT_EQ(thumbnailOf(world.cache, "/m/a.png"), first);
  auto statistics = statisticsOf(world.cache);
  EXPECT_EQ(statistics.hits, 1);
  EXPECT_EQ(statistics.misses, 1);
  EXPECT_EQ(statistics.imageGenTally.count, 1);
  const MediaFileIdentity identity{.resolvedPath = "/m/a.png", .fileSize = 3};
  MediaFileIdentity bumped = identity;
  // Differs from the first identity in this one field, which must be enough for a separate entry.
  bumped.externalGeneration = 1;
  (void)thumbnailOf(world.cache, "/m/a.png", true);
  (void)thumbnailOf(world.cache, "/m/a.png", false, 120);
  (void)thumbnailOf(world.cache, "/m/a.png", false, 480, identity);
  (void)thumbnailOf(world.cache, "/m/a.png", false, 480, bumped);
  (void)thumbnailOf(world.cache, "/m/a.png", false, 480, identity);
  statistics = statisticsOf(world.cache);
  // The first request, the video flag, the size 120, the identity and the bumped identity each
  // miss once. The last request repeats an identity already stored and is the second hit. All five
  // entries belong to one path.
  EXPECT_EQ(statistics.misses, 5);
  EXPECT_EQ(statistics.hits, 2);
  EXPECT_EQ(statistics.storedCount, 5u);
  EXPECT_EQ(statistics.pathCount, 1u);
  EXPECT_EQ(statistics.videoGenTally.count, 1);
  expectMapsInStep(statistics);
}

TEST(ThumbnailCache, keysByThePathAsPassedButInvalidatesByTheCanonicalPath) {
  const char* oldHome = ::getenv("HOME");
  // Copied at once, because the setenv() below may invalidate the pointer that getenv() returned.
  const std::string savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", "/home-of-the-test", 1);
  CacheWorld world;
  (void)thumbnailOf(world.cache, "~/m/x.png");
  (void)thumbnailOf(world.cache, "/home-of-the-test/m/x.png");
  (void)thumbnailOf(world.cache, "/home-of-the-test/m/y.png");
  // The first two spellings name the same file but are stored under separate keys.
  EXPECT_EQ(statisticsOf(world.cache).storedCount, 3u);
  // The canonical form drops "./" and matches both spellings of x.png, so two entries go and only
  // y.png stays.
  world.cache.invalidate("/home-of-the-test/m/./x.png");
  auto statistics = statisticsOf(world.cache);
  EXPECT_EQ(statistics.storedCount, 1u);
  expectMapsInStep(statistics);
  world.cache.invalidate("~/never-cached.png");
  EXPECT_EQ(statisticsOf(world.cache).storedCount, 1u);
  (void)thumbnailOf(world.cache, "~/m/x.png");
  // Three requests before the invalidation and one after it, which had to be generated anew.
  EXPECT_EQ(world.decoder->images, 4);
  ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(ThumbnailCache, aFailedGenerationIsAMissEveryTimeAndStoresNothing) {
  CacheWorld world;
  EXPECT_EQ(thumbnailOf(world.cache, "/m/missing.png"), nullptr);
  EXPECT_EQ(thumbnailOf(world.cache, "/m/missing.png"), nullptr);
  const auto statistics = statisticsOf(world.cache);
  EXPECT_EQ(statistics.misses, 2);
  EXPECT_EQ(statistics.hits, 0);
  EXPECT_EQ(statistics.storedCount, 0u);
  // Failed attempts count as generations, and the second one shows that the failure was not
  // cached.
  EXPECT_EQ(statistics.imageGenTally.count, 2);
  EXPECT_EQ(statistics.pathCount, 0u);
}

TEST(ThumbnailCache, aGifNamedAVideoIsDecodedAsAPictureUnderAVideoKey) {
  CacheWorld world;
  const auto picture = thumbnailOf(world.cache, "/m/X.GIF", true);
  ASSERT_NE(picture, nullptr);
  // The extension overrides the video flag when the decoder method is chosen, whatever its case.
  // The flag still goes into the key.
  EXPECT_EQ(world.decoder->images, 1);
  EXPECT_EQ(world.decoder->videos, 0);
  const auto image = thumbnailOf(world.cache, "/m/X.GIF", false);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->naturalSize(), picture->naturalSize());
  EXPECT_EQ(world.decoder->images, 2);  // the image key is an entry of its own
  // The key joins kind, size and the path as passed. Without an identity nothing follows the path.
  EXPECT_EQ(thumbnailKey("/m/X.GIF", true, 480, std::nullopt), "video|480|/m/X.GIF");
  (void)thumbnailOf(world.cache, "/m/clip.webm", true);
  EXPECT_EQ(world.decoder->videos, 1);
}

TEST(ThumbnailCache, costsFourBytesAPixelUpToFiveMebibytes) {
  struct Case {
    PictureSize size;
    int64_t cost;
  };
  // 2000 x 1500 would cost 12000000 and is cut to the cap. 1e300 squared overflows a double to
  // infinity and still has to give the cap, while an infinite side costs 0. The sides must
  // therefore be checked before they are multiplied, since the product alone cannot tell the two
  // apart.
  const Case cases[] = {
      {{100, 50}, 20000},
      {{2000, 1500}, 5242880},
      {{1e300, 1e300}, 5242880},
      {{std::numeric_limits<double>::infinity(), 1}, 0},
      {{std::numeric_limits<double>::quiet_NaN(), 1}, 0},
      {{0, 10}, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.size.width);
    EXPECT_EQ(thumbnailCost(FakePicture(test.size)), test.cost);
  }
}

TEST(ThumbnailCache, evictionsPastEitherLimitLeaveEveryMap) {
  struct Case {
    const char* name;
    ThumbnailCacheLimits limits;
    const char* stem;
    size_t kept;
  };
  // Each row leaves the other limit out of reach. A big picture costs exactly the cap of 5242880,
  // so a total of twice that holds two, whereas small ones cost 20000 and only their number
  // matters.
  const Case cases[] = {
      {"count", {.countLimit = 3, .totalCostLimit = 1 << 30}, "/m/small", 3},
      {"cost", {.countLimit = 200, .totalCostLimit = 2 * 5242880}, "/m/big", 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto decoder = std::make_shared<FakeThumbnailDecoder>();
    ThumbnailCache cache(decoder, test.limits);
    // Seven different paths, so each request is a miss and later hits come only from the two
    // requests at the end.
    for (int i = 0; i < 7; ++i) (void)thumbnailOf(cache, test.stem + std::to_string(i) + ".png");
    const auto statistics = statisticsOf(cache);
    EXPECT_EQ(statistics.storedCount, test.kept);
    EXPECT_EQ(statistics.pathCount, test.kept);
    expectMapsInStep(statistics);
    // The newest stays, the oldest went.
    (void)thumbnailOf(cache, test.stem + std::string("6.png"));
    (void)thumbnailOf(cache, test.stem + std::string("0.png"));
    // 6.png is the hit. 0.png was evicted and has to be generated again.
    EXPECT_EQ(statisticsOf(cache).hits, 1);
  }
}

TEST(ThumbnailCache, emptyingKeepsTheCountersAndTheMemoGoesToo) {
  CacheWorld world;
  (void)thumbnailOf(world.cache, "/m/a.png");
  (void)thumbnailOf(world.cache, "/m/a.png");
  (void)world.cache.dimensionsMemo().dimensions(MediaFileIdentity{.resolvedPath = "/m/a.png"});
  world.cache.removeAll();
  const auto statistics = statisticsOf(world.cache);
  EXPECT_EQ(statistics.storedCount, 0u);
  // The running total covers live entries only, so it falls to zero, while hits and misses carry
  // on.
  EXPECT_EQ(statistics.cumulativeBytes, 0);
  EXPECT_EQ(statistics.hits, 1);
  EXPECT_EQ(statistics.misses, 1);
  expectMapsInStep(statistics);
  EXPECT_EQ(world.cache.dimensionsMemo().count(), 0u);
}

TEST(ThumbnailCacheRegistration, aLightTrimKeepsAllAndAHeavyOneEmptiesTheSharedCache) {
  installThumbnailDecoder(std::make_shared<FakeThumbnailDecoder>());
  ThumbnailCacheRegistration registration;
  EXPECT_EQ(registration.memoryCoordinatorTag(), "ThumbnailCache");
  ThumbnailCache& shared = ThumbnailCache::shared();
  // The shared cache may hold entries from other tests, and the counts below assume that it starts
  // empty.
  shared.removeAll();
  (void)thumbnailOf(shared, "/m/shared.png");
  (void)shared.dimensionsMemo().dimensions(MediaFileIdentity{.resolvedPath = "/m/shared.png"});
  // Emptying does not reset the counters, so the test compares with a snapshot and not with a
  // fixed number.
  const int64_t misses = statisticsOf(shared).misses;
  registration.trim(sync::CacheTrimLevel::light);
  EXPECT_EQ(statisticsOf(shared).storedCount, 1u);
  EXPECT_EQ(shared.dimensionsMemo().count(), 1u);
  registration.trim(sync::CacheTrimLevel::heavy);
  const auto statistics = statisticsOf(shared);
  EXPECT_EQ(statistics.storedCount, 0u);
  // A trim is not a request and must not be counted as one.
  EXPECT_EQ(statistics.misses, misses);
  EXPECT_EQ(shared.dimensionsMemo().count(), 0u);
  // Withdraws the global decoder so that later tests do not pick up this fake.
  installThumbnailDecoder(nullptr);
}

TEST(ThumbnailCacheRegistration, aManagedMediaChangeInvalidatesTheSharedCache) {
  installThumbnailDecoder(std::make_shared<FakeThumbnailDecoder>());
  ThumbnailCacheRegistration::registerShared();
  ThumbnailCache& shared = ThumbnailCache::shared();
  shared.removeAll();
  (void)thumbnailOf(shared, "/m/changed.png");
  (void)thumbnailOf(shared, "/m/kept.png");
  // Both pictures share a folder, so exactly one remaining entry shows that only the named file is
  // invalidated.
  kf::NotificationCenter::shared().post(
      std::string(managedMediaDidChangeNotification),
      kf::PlistDictionary{{"path", std::string("/m/changed.png")}});
  EXPECT_EQ(statisticsOf(shared).storedCount, 1u);
  installThumbnailDecoder(nullptr);
}

}  // namespace
}  // namespace kestrow::media
