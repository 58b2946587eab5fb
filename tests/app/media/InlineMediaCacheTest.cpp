#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/media/InlineMediaCache.h"
#include "platform/base/Stream.h"
#include "tests/app/media/MediaTesting.h"

namespace kestrow::media {
namespace {

class SizedPicture final : public MediaPicture {
 public:
  SizedPicture(double width, double height) : size_{width, height} {}
  [[nodiscard]] PictureSize naturalSize() const override { return size_; }

 private:
  PictureSize size_;
};

// Loads that end when the test says so: each key's requests are counted and their answers
// handed out by `finish`.
class PendingLoads {
 public:
  InlineMediaCache::Loaders loaders() {
    return {.remote = [this](std::string url) { return wait("remote:" + url); },
            .posterFrame =
                [this](std::filesystem::path path) { return wait("poster:" + path.string()); }};
  }
  void finish(const std::string& key, std::shared_ptr<const MediaPicture> picture) {
    answers_[key] = std::move(picture);
    done_[key] = true;
    for (int turn = 0; turn < 20; ++turn) g_main_context_iteration(nullptr, FALSE);
  }
  [[nodiscard]] int requests(const std::string& key) const {
    const auto found = requests_.find(key);
    return found == requests_.end() ? 0 : found->second;
  }

 private:
  InlinePictureLoad wait(std::string key) {
    ++requests_[key];
    while (!done_[key]) co_await kf::nextTurn();
    co_return answers_[key];
  }

  std::map<std::string, int> requests_;
  std::map<std::string, bool> done_;
  std::map<std::string, std::shared_ptr<const MediaPicture>> answers_;
};

void settle() {
  for (int turn = 0; turn < 20; ++turn) g_main_context_iteration(nullptr, FALSE);
}

TEST(InlineMediaCache, startsOneLoadPerKeyAndTellsEveryViewWhenItEnds) {
  auto cache = std::make_shared<InlineMediaCache>();
  PendingLoads loads;
  cache->setLoaders(loads.loaders());
  int redraws = 0;
  cache->changed().connect([&] { ++redraws; });
  const std::string url = "https://example.com/a.png";

  EXPECT_EQ(cache->cachedImageOrLoad(url), InlineMediaCache::Answer{InlineMediaCache::Loading{}});
  EXPECT_EQ(cache->imageForMediaReference(url, std::nullopt, true), nullptr);
  EXPECT_EQ(cache->cachedImageOrLoad(url), InlineMediaCache::Answer{InlineMediaCache::Loading{}});
  settle();
  EXPECT_EQ(loads.requests("remote:" + url), 1);
  EXPECT_TRUE(cache->isInFlight(url));

  auto picture = std::make_shared<SizedPicture>(10, 10);
  loads.finish("remote:" + url, picture);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(cache->imageForMediaReference(url, std::nullopt, true), picture);
  EXPECT_EQ(loads.requests("remote:" + url), 1);
}

TEST(InlineMediaCache, aFailedKeyStaysFailedWithoutANewLoad) {
  auto cache = std::make_shared<InlineMediaCache>();
  PendingLoads loads;
  cache->setLoaders(loads.loaders());
  const std::string url = "https://example.com/error-page.png";
  (void)cache->cachedImageOrLoad(url);
  settle();
  loads.finish("remote:" + url, nullptr);
  EXPECT_TRUE(cache->isFailed(url));
  EXPECT_EQ(cache->cachedImageOrLoad(url), InlineMediaCache::Answer{InlineMediaCache::Failed{}});
  EXPECT_EQ(cache->imageForMediaReference(url, std::nullopt, true), nullptr);
  cache->trim(sync::CacheTrimLevel::critical);
  EXPECT_EQ(cache->cachedImageOrLoad(url), InlineMediaCache::Answer{InlineMediaCache::Failed{}});
  settle();
  EXPECT_EQ(loads.requests("remote:" + url), 1);
}

TEST(InlineMediaCache, startsNothingForLocalPicturesLinksOrRemoteMediaOff) {
  testing::TemporaryMediaWorld world;
  testing::TemporaryMediaWorld::write(world.vaultMedia() / "photo.png", testing::imageBytes(4, 4));
  auto cache = std::make_shared<InlineMediaCache>();
  PendingLoads loads;
  cache->setLoaders(loads.loaders());
  for (const char* reference :
       {"photo.png", "https://example.com/a.png", "https://example.com/page", "missing.gif"}) {
    SCOPED_TRACE(reference);
    EXPECT_EQ(cache->imageForMediaReference(reference, world.vault(), false), nullptr);
  }
  EXPECT_EQ(cache->imageForMediaReference("https://example.com/page", world.vault(), true),
            nullptr);
  settle();
  EXPECT_FALSE(cache->isInFlight("https://example.com/a.png"));
  EXPECT_EQ(cache->count(), 0u);
}

TEST(InlineMediaCache, sharesOnePosterFrameLoadPerResolvedVideo) {
  testing::TemporaryMediaWorld world;
  auto cache = std::make_shared<InlineMediaCache>();
  PendingLoads loads;
  cache->setLoaders(loads.loaders());
  const std::string path = (world.vaultMedia() / "clip.mp4").string();
  EXPECT_EQ(cache->imageForMediaReference("clip.mp4", world.vault(), false), nullptr);
  EXPECT_EQ(cache->imageForMediaReference("kestrow-media/clip.mp4", world.vault(), false), nullptr);
  settle();
  EXPECT_EQ(loads.requests("poster:" + path), 1);
  EXPECT_TRUE(cache->isInFlight("vid:" + path));
  loads.finish("poster:" + path, nullptr);
  EXPECT_TRUE(cache->isFailed("vid:" + path));
}

TEST(InlineMediaCache, keepsPicturesWithinItsCostAndTrimsUnderPressure) {
  auto cache = std::make_shared<InlineMediaCache>();
  PendingLoads loads;
  cache->setLoaders(loads.loaders());
  // 1024 × 1024 pixels cost 4 MiB each: sixteen fill the cache.
  std::vector<std::string> urls;
  for (int i = 0; i < 20; ++i) urls.push_back("https://example.com/" + std::to_string(i) + ".png");
  for (const std::string& url : urls) {
    (void)cache->cachedImageOrLoad(url);
    settle();
    loads.finish("remote:" + url, std::make_shared<SizedPicture>(1024, 1024));
  }
  EXPECT_EQ(cache->count(), 16u);
  EXPECT_EQ(cache->totalCost(), InlineMediaCache::totalCostLimit);
  // The oldest went first; a dropped picture loads again when asked for.
  EXPECT_EQ(cache->cachedImageOrLoad(urls[0]),
            InlineMediaCache::Answer{InlineMediaCache::Loading{}});
  EXPECT_NE(cache->imageForMediaReference(urls[19], std::nullopt, true), nullptr);

  cache->trim(sync::CacheTrimLevel::light);
  EXPECT_EQ(cache->count(), 16u);
  cache->trim(sync::CacheTrimLevel::heavy);
  EXPECT_EQ(cache->count(), 8u);
  EXPECT_NE(cache->imageForMediaReference(urls[19], std::nullopt, true), nullptr);
  cache->trim(sync::CacheTrimLevel::critical);
  EXPECT_EQ(cache->count(), 0u);
  EXPECT_EQ(cache->totalCost(), 0);
}

}  // namespace
}  // namespace kestrow::media
