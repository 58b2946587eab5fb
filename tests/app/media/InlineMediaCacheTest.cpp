/*
 * Drives the inline picture cache with loads that the test ends by hand, and checks what it
 * answers while a key is loading, loaded or failed. A request to the cache calls a loader from
 * `PendingLoads`, whose coroutine waits until `finish` supplies an answer, and the cache then
 * emits its change signal. Since the loads advance on the GLib main context, a test must turn that
 * context before it looks at request counts. The later tests fill the cache with pictures of known
 * cost to check what is kept and what each trim level lets go.
 */
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/media/InlineMediaCache.h"
#include "platform/base/Stream.h"
#include "tests/app/media/MediaTesting.h"

namespace kestrow::media {
namespace {

// Has a size and no pixels, which is enough here because the expected cost is worked out from the
// size: 1024 × 1024 at 4 bytes a pixel is 4 MiB.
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
    // The prefixes keep remote and poster requests apart in the maps and are the test's own. The
    // cache's key for a poster starts with `vid:` instead.
    return {.remote = [this](std::string url) { return wait("remote:" + url); },
            .posterFrame =
                [this](std::filesystem::path path) { return wait("poster:" + path.string()); }};
  }
  void finish(const std::string& key, std::shared_ptr<const MediaPicture> picture) {
    // The answer is stored before the flag is raised, since `wait` reads it as soon as it sees the
    // flag. The turns that follow let the waiting coroutine resume and the cache take the result,
    // so callers can check the outcome at once.
    answers_[key] = std::move(picture);
    done_[key] = true;
    for (int turn = 0; turn < 20; ++turn) g_main_context_iteration(nullptr, FALSE);
  }
  [[nodiscard]] int requests(const std::string& key) const {
    // `find` keeps a question about an unrequested key from adding an entry for it.
    const auto found = requests_.find(key);
    return found == requests_.end() ? 0 : found->second;
  }

 private:
  // The key is taken by value so that the coroutine owns it across its suspensions. The count goes
  // up before the first wait, so a pending load is already counted. A key that was finished
  // earlier skips the loop and answers straight away.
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
  // FALSE makes each turn return even when no event is ready, so a load that is still pending
  // cannot hang the test.
  for (int turn = 0; turn < 20; ++turn) g_main_context_iteration(nullptr, FALSE);
}

TEST(InlineMediaCache, startsOneLoadPerKeyAndTellsEveryViewWhenItEnds) {
  auto cache = std::make_shared<InlineMediaCache>();
  PendingLoads loads;
  cache->setLoaders(loads.loaders());
  int redraws = 0;
  cache->changed().connect([&] { ++redraws; });
  const std::string url = "https://example.com/a.png";

  // The first request starts the load. The next two, one of them through the other entry point,
  // must join it, which the count of 1 below confirms.
  EXPECT_EQ(cache->cachedImageOrLoad(url), InlineMediaCache::Answer{InlineMediaCache::Loading{}});
  EXPECT_EQ(cache->imageForMediaReference(url, std::nullopt, true), nullptr);
  EXPECT_EQ(cache->cachedImageOrLoad(url), InlineMediaCache::Answer{InlineMediaCache::Loading{}});
  settle();
  EXPECT_EQ(loads.requests("remote:" + url), 1);
  EXPECT_TRUE(cache->isInFlight(url));

  auto picture = std::make_shared<SizedPicture>(10, 10);
  loads.finish("remote:" + url, picture);
  // Three requests shared one load, so its end is announced once, not once per request.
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
  // A null picture is how a loader reports failure.
  loads.finish("remote:" + url, nullptr);
  EXPECT_TRUE(cache->isFailed(url));
  EXPECT_EQ(cache->cachedImageOrLoad(url), InlineMediaCache::Answer{InlineMediaCache::Failed{}});
  EXPECT_EQ(cache->imageForMediaReference(url, std::nullopt, true), nullptr);
  // Even the strongest trim keeps the record of a failure. If it were dropped, the next request
  // would answer Loading and the count below would reach 2.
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
  // Each reference has its own reason to start nothing: a local picture, a remote picture with
  // remote media off, a link that does not look like a picture, and a local name with no file.
  for (const char* reference :
       {"photo.png", "https://example.com/a.png", "https://example.com/page", "missing.gif"}) {
    SCOPED_TRACE(reference);
    EXPECT_EQ(cache->imageForMediaReference(reference, world.vault(), false), nullptr);
  }
  // With remote media on, the page link still starts nothing, so the switch alone does not make a
  // URL load.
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
  // Both spellings resolve to one path in the vault's media folder, so they share a key. The
  // poster load starts even though remote media is off, because the video is local.
  EXPECT_EQ(cache->imageForMediaReference("clip.mp4", world.vault(), false), nullptr);
  EXPECT_EQ(cache->imageForMediaReference("kestrow-media/clip.mp4", world.vault(), false), nullptr);
  settle();
  EXPECT_EQ(loads.requests("poster:" + path), 1);
  EXPECT_TRUE(cache->isInFlight("vid:" + path));
  loads.finish("poster:" + path, nullptr);
  EXPECT_TRUE(cache->isFailed("vid:" + path));
}

TEST(InlineMediaCache, keepsEveryLoadedPictureSoEachKeyLoadsOnce) {
  auto cache = std::make_shared<InlineMediaCache>();
  PendingLoads loads;
  cache->setLoaders(loads.loaders());
  int redraws = 0;
  // Every view showing a web picture asks again for its own on each change.
  std::vector<std::string> urls;
  // The handler asks the cache again from inside its own change signal. If the cache dropped
  // pictures to stay under a limit, these requests would reload them and push the counts at the
  // end above 1.
  cache->changed().connect([&] {
    ++redraws;
    for (const std::string& url : urls) (void)cache->cachedImageOrLoad(url);
  });
  // 1024 × 1024 pixels cost 4 MiB each: forty of them are 160 MiB.
  for (int i = 0; i < 40; ++i) urls.push_back("https://example.com/" + std::to_string(i) + ".png");
  for (const std::string& url : urls) (void)cache->cachedImageOrLoad(url);
  settle();
  for (const std::string& url : urls) {
    loads.finish("remote:" + url, std::make_shared<SizedPicture>(1024, 1024));
  }
  EXPECT_EQ(redraws, 40);
  EXPECT_EQ(cache->count(), 40u);
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(
        std::holds_alternative<std::shared_ptr<const MediaPicture>>(cache->cachedImageOrLoad(url)));
    EXPECT_NE(cache->imageForMediaReference(url, std::nullopt, true), nullptr);
    EXPECT_FALSE(cache->isInFlight(url));
  }
  settle();
  for (const std::string& url : urls) EXPECT_EQ(loads.requests("remote:" + url), 1) << url;
}

TEST(InlineMediaCache, letsGoOfPicturesOnlyWhenMemoryRunsShort) {
  auto cache = std::make_shared<InlineMediaCache>();
  PendingLoads loads;
  cache->setLoaders(loads.loaders());
  std::vector<std::string> urls;
  for (int i = 0; i < 20; ++i) urls.push_back("https://example.com/" + std::to_string(i) + ".png");
  for (const std::string& url : urls) {
    (void)cache->cachedImageOrLoad(url);
    // Ending each load before the next request makes the order of use match the index, so
    // `urls[0]` is the oldest until it is asked for again.
    settle();
    loads.finish("remote:" + url, std::make_shared<SizedPicture>(1024, 1024));
  }
  EXPECT_EQ(cache->count(), 20u);
  EXPECT_EQ(cache->totalCost(), 20LL * 4 * 1048576);
  // The picture asked for last is the most recently used.
  EXPECT_NE(cache->imageForMediaReference(urls[0], std::nullopt, true), nullptr);

  cache->trim(sync::CacheTrimLevel::light);
  EXPECT_EQ(cache->count(), 20u);
  // A heavy trim halves the 20 pictures and lets the least recently used go first. `urls[0]`
  // survives through the request just above, and `urls[19]` because it was loaded last.
  cache->trim(sync::CacheTrimLevel::heavy);
  EXPECT_EQ(cache->count(), 10u);
  EXPECT_NE(cache->imageForMediaReference(urls[0], std::nullopt, true), nullptr);
  EXPECT_NE(cache->imageForMediaReference(urls[19], std::nullopt, true), nullptr);
  settle();
  EXPECT_EQ(loads.requests("remote:" + urls[1]), 1) << "nothing loads again until asked for";
  cache->trim(sync::CacheTrimLevel::critical);
  EXPECT_EQ(cache->count(), 0u);
  EXPECT_EQ(cache->totalCost(), 0);
  // A picture let go of loads again when asked for.
  EXPECT_EQ(cache->cachedImageOrLoad(urls[1]),
            InlineMediaCache::Answer{InlineMediaCache::Loading{}});
  settle();
  // The second load ends within the turns above because its key is still marked done in
  // `PendingLoads`.
  EXPECT_EQ(loads.requests("remote:" + urls[1]), 2);
}

}  // namespace
}  // namespace kestrow::media
