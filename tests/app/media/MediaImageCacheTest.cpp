/*
 * Tests the shared picture cache and the helpers that load, classify, open and copy media
 * references. The fixture installs a decoder that reads tiny text files, so a test sets a
 * picture's size and content through what it writes into a temporary vault. The shared cache and
 * the installed decoder are process-wide, which is why both are reset around each test that uses
 * the fixture. References go in as text, are resolved against the vault, and the results are
 * checked against the cache's count and cost and the decoder's list of reads.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/media/MediaCopying.h"
#include "app/media/MediaImageCache.h"
#include "app/media/MediaKind.h"
#include "app/sync/MemoryCoordinator.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"
#include "tests/app/media/MediaTesting.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::media {
namespace media_image_cache_test {

namespace fs = std::filesystem;
using testing::TemporaryMediaWorld;

// Carries the text that followed the size in the file, so a test can tell a fresh decode from a
// cached picture even when both have the same size.
class SizedPicture final : public MediaPicture {
 public:
  SizedPicture(double width, double height, std::string content)
      : size_{width, height}, content_(std::move(content)) {}
  [[nodiscard]] PictureSize naturalSize() const override { return size_; }
  [[nodiscard]] const std::string& content() const { return content_; }

 private:
  PictureSize size_;
  std::string content_;
};

// Decodes files reading "picture W H" (anything after that is the picture's content); every
// other file is undecodable. Counts the files it read.
class TextPictureDecoder final : public MediaImageDecoder {
 public:
  // Mutable because decode() is const. Paths are listed in call order, and a path read twice is
  // listed twice.
  mutable std::vector<fs::path> reads;
  [[nodiscard]] std::shared_ptr<const MediaPicture> decode(const fs::path& path) const override {
    // Noted before the file is looked at, so a missing file counts as a read just like an
    // undecodable one.
    reads.push_back(path);
    // A file that cannot be opened reads as an empty string, which then fails the match below and
    // gives null.
    const std::string text = TemporaryMediaWorld::read(path);
    double width = 0;
    double height = 0;
    int consumed = 0;
    // %n does not add to sscanf's result, so 2 means that both numbers were found. It stores how
    // many characters were used: "picture 10 20 first" gives 13, and the content is " first" with
    // its leading space.
    if (std::sscanf(text.c_str(), "picture %lf %lf%n", &width, &height, &consumed) != 2) {
      return nullptr;
    }
    return std::make_shared<SizedPicture>(width, height, text.substr(consumed));
  }
};

std::string contentOf(const std::shared_ptr<const MediaPicture>& picture) {
  const auto* sized = dynamic_cast<const SizedPicture*>(picture.get());
  return sized != nullptr ? sized->content() : "<none>";
}

class MediaImageCacheTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, after TearDown has run, so the decoder and the world
  // are still alive while the cache is being emptied.
  kf::FakeMainLoopClock mainThread;
  TemporaryMediaWorld world;
  TextPictureDecoder decoder;

  void SetUp() override {
    // Entries of an earlier test live on in the shared cache. The worlds differ, but counts and
    // costs would be off without this.
    MediaImageCache::shared().removeAll();
    installMediaImageDecoder(&decoder);
  }
  void TearDown() override {
    // Only a pointer to the fixture's decoder was installed, so it has to be withdrawn before the
    // fixture goes away.
    installMediaImageDecoder(nullptr);
    MediaImageCache::shared().removeAll();
  }
};

TEST(MediaImageCost, isFourBytesAPixelUpToTheCap) {
  struct Case {
    double width;
    double height;
    int64_t cost;
  };
  // The cap lies between 1619 and 1620 pixels square: 4 * 1619 * 1619 is 10484644, just under
  // 10485760, while 4 * 1620 * 1620 is 10497600 and gets cut. For 3e12 a side the product is
  // 3.6e25, beyond int64_t, so the cap must be applied before the value is converted to an
  // integer. A zero side costs nothing.
  const Case cases[] = {
      {100, 50, 20000},
      {1619, 1619, 4 * 1619 * 1619},
      {1620, 1620, MediaImageCache::maxEntryCost},
      {8000, 8000, 10485760},
      {3e12, 3e12, MediaImageCache::maxEntryCost},
      {0, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(mediaImageCost(SizedPicture(c.width, c.height, "")), c.cost);
  }
}

TEST_F(MediaImageCacheTest, oneFileIsOneEntryWhicheverWayItIsWritten) {
  const fs::path file = world.write(world.vaultMedia() / "a.png", "picture 10 20 first");
  const auto bare = loadCachedMediaImage("a.png", world.vault());
  const auto prefixed = loadCachedMediaImage("kestrow-media/a.png", world.vault());
  EXPECT_EQ(contentOf(bare), " first");
  // Compares the pointers, so both spellings must give the very same object and not just equal
  // pictures.
  EXPECT_EQ(bare, prefixed);
  EXPECT_EQ(decoder.reads, std::vector<fs::path>{file});
  EXPECT_EQ(MediaImageCache::shared().count(), 1U);
  // 10 * 20 pixels at four bytes each, counted once although the file was asked for under two
  // names.
  EXPECT_EQ(MediaImageCache::shared().totalCost(), 800);

  // A change evicts: the next load reads the file again.
  world.write(file, "picture 10 20 second");
  // The file has changed on disk, yet the old content comes back: a hit does not look at the file
  // again, so whoever changes a file has to evict it.
  EXPECT_EQ(contentOf(loadCachedMediaImage("a.png", world.vault())), " first");
  // Eviction takes the file's full path, not the reference that was used to load it.
  evictCachedMediaImage(file.string());
  EXPECT_EQ(contentOf(loadCachedMediaImage("a.png", world.vault())), " second");
  EXPECT_EQ(decoder.reads.size(), 2U);
}

TEST_F(MediaImageCacheTest, videosMissingAndUndecodableFilesGiveNoneAndAreNeverCached) {
  // The content is decodable on purpose, so only the extension can keep this file away from the
  // decoder. The upper case shows that the extension is matched without regard to case.
  world.write(world.vaultMedia() / "clip.MOV", "picture 1 1");
  world.write(world.vaultMedia() / "broken.png", "not a picture");
  for (const char* reference : {"clip.MOV", "broken.png", "gone.png", "https://x.org/a.png"}) {
    SCOPED_TRACE(reference);
    EXPECT_EQ(loadCachedMediaImage(reference, world.vault()), nullptr);
    // The second call shows that a failure is not remembered: broken.png and gone.png reach the
    // decoder again, which gives the two reads apiece checked below.
    EXPECT_EQ(loadCachedMediaImage(reference, world.vault()), nullptr);
  }
  // The undecodable file was tried on each call; nothing else was read.
  EXPECT_EQ(decoder.reads, (std::vector<fs::path>{
                               world.vaultMedia() / "broken.png", world.vaultMedia() / "broken.png",
                               world.vaultMedia() / "gone.png", world.vaultMedia() / "gone.png"}));
  EXPECT_EQ(MediaImageCache::shared().count(), 0U);
}

TEST_F(MediaImageCacheTest, theLeastRecentlyUsedGoFirstOnceACountOrTheCostIsExceeded) {
  MediaImageCache cache;
  // One picture serves for all entries, because insert() is told the cost and the test never looks
  // at the picture.
  const auto picture = std::make_shared<SizedPicture>(1, 1, "");
  // Goes two past the limit to force two evictions. The first insert beyond the limit drops p1,
  // since p0 was just used, and the second drops p2.
  for (size_t i = 0; i < MediaImageCache::countLimit + 2; ++i) {
    // Once the cache is full, p0 is used again: p1 and p2 are then the oldest.
    if (i == MediaImageCache::countLimit) (void)cache.find("p0");
    cache.insert("p" + std::to_string(i), picture, 4);
  }
  EXPECT_EQ(cache.count(), MediaImageCache::countLimit);
  EXPECT_TRUE(cache.contains("p0"));
  EXPECT_FALSE(cache.contains("p1"));
  EXPECT_FALSE(cache.contains("p2"));

  // A cost counts at most the cap: three capped pictures fit in the total, a fourth pushes out
  // the oldest.
  cache.removeAll();
  for (int i = 0; i < 4; ++i) {
    // Each insert asks for twice the cap but is charged the cap, so the total is three caps after
    // three inserts and the fourth forces big0 out.
    cache.insert("big" + std::to_string(i), picture, MediaImageCache::maxEntryCost * 2);
  }
  EXPECT_EQ(cache.count(), 3U);
  EXPECT_EQ(cache.totalCost(), 3 * MediaImageCache::maxEntryCost);
  EXPECT_FALSE(cache.contains("big0"));
  EXPECT_TRUE(cache.contains("big1"));
}

TEST_F(MediaImageCacheTest, aLightTrimKeepsEveryPictureAHeavyOneEmptiesTheCache) {
  world.write(world.vaultMedia() / "a.png", "picture 2 2");
  world.write(world.vaultMedia() / "b.png", "picture 2 2");
  (void)loadCachedMediaImage("a.png", world.vault());
  (void)loadCachedMediaImage("b.png", world.vault());
  // trim() is called directly and acts on the shared cache, so no coordinator takes part in this
  // test.
  MediaCacheRegistration registration;
  EXPECT_EQ(registration.memoryCoordinatorTag(), "MediaCache");
  registration.trim(sync::CacheTrimLevel::light);
  EXPECT_EQ(MediaImageCache::shared().count(), 2U);
  registration.trim(sync::CacheTrimLevel::heavy);
  EXPECT_EQ(MediaImageCache::shared().count(), 0U);
}

TEST_F(MediaImageCacheTest, aManagedMediaChangeEvictsThePathItNames) {
  MediaCacheRegistration::registerShared();
  const fs::path file = world.write(world.vaultMedia() / "a.png", "picture 2 2");
  (void)loadCachedMediaImage("a.png", world.vault());
  // A path that is not in the cache must leave the other entries alone. The count is read right
  // after post(), so the observer has to run before post() returns.
  kf::NotificationCenter::shared().post(std::string(managedMediaDidChangeNotification),
                                        {{"path", (world.vaultMedia() / "other.png").string()}});
  EXPECT_EQ(MediaImageCache::shared().count(), 1U);
  kf::NotificationCenter::shared().post(std::string(managedMediaDidChangeNotification),
                                        {{"path", file.string()}});
  EXPECT_EQ(MediaImageCache::shared().count(), 0U);
  // registerShared() has to do two things: observe the notification, checked above, and enrol with
  // the memory coordinator, checked here by tag.
  const auto registered = sync::MemoryCoordinator::shared()->registrations();
  EXPECT_TRUE(
      std::ranges::any_of(registered, [](const auto& entry) { return entry.tag == "MediaCache"; }));
}

TEST_F(MediaImageCacheTest, referencesAreClassifiedByWhatTheyAreAndWhatTheFileHolds) {
  world.write(world.vaultMedia() / "a.png", "picture 4 3");
  world.write(world.vaultMedia() / "doc.pdf", "%PDF-1.4");
  world.write(world.vaultMedia() / "song.mp3", "ID3");
  using K = MediaKind;
  struct Case {
    std::string reference;
    // Reordering the alternatives of the variant changes these numbers. The table expects 0 for a
    // remote image, 1 for a remote link, 2 for a local image, 3 for a web address ending in a
    // video extension, 4 for a local video name and 5 for whatever fits none of these.
    size_t kind;  // index of the alternative
    std::string url;
  };
  const Case cases[] = {
      {"https://x.org/c.MP4", 3, "https://x.org/c.MP4"},
      {"https://x.org/a.jpg?s=1#f", 0, "https://x.org/a.jpg?s=1#f"},
      {"https://x.org/s.mp3", 1, "https://x.org/s.mp3"},
      {"http://x.org/page", 1, "http://x.org/page"},
      {"https://x.org/a.png.mp4?x=.png", 3, "https://x.org/a.png.mp4?x=.png"},
      {"HTTPS://x.org/a.png", 5, ""},
      {"a.mov", 4, ""},
      {"clip.MP4", 4, ""},
      {"a.png", 2, ""},
      {"kestrow-media/a.png", 2, ""},
      {"doc.pdf", 5, ""},
      {"song.mp3", 5, ""},
      {"gone.png", 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    const MediaKind kind = MediaKind::classify(c.reference, world.vault());
    // Fatal, because the checks below look only at the alternative that is held and would pass
    // silently on a wrong one.
    ASSERT_EQ(kind.value.index(), c.kind);
    if (const auto* image = std::get_if<K::RemoteImage>(&kind.value)) {
      EXPECT_EQ(image->url, c.url);
    }
    if (const auto* link = std::get_if<K::RemoteLink>(&kind.value)) {
      EXPECT_EQ(link->url, c.url);
    }
    if (const auto* local = std::get_if<K::LocalImage>(&kind.value)) {
      EXPECT_EQ(local->picture->naturalSize(), (PictureSize{4, 3}));
    }
  }
  // roughKind() is given no vault to look in, so it goes by the text. An upper-case scheme is not
  // seen as remote here either, which leaves the .mov extension to decide.
  EXPECT_EQ(MediaKind::roughKind("https://x.org/a.png"), MediaKind::Rough::remote);
  EXPECT_EQ(MediaKind::roughKind("HTTPS://x.org/a.mov"), MediaKind::Rough::localVideo);
  EXPECT_EQ(MediaKind::roughKind("a.png"), MediaKind::Rough::local);
}

TEST_F(MediaImageCacheTest, openingHandsWebAddressesAndPresentFilesToTheOpener) {
  const fs::path file = world.write(world.vaultMedia() / "a b.png", "picture 1 1");
  std::vector<std::string> opened;
  const MediaURLOpener open = [&](const std::string& url) { opened.push_back(url); };
  // Neither call may reach the opener: the first names no file, and the second has a scheme in
  // upper case, which is not accepted as a web address.
  openMediaReference("gone.png", world.vault(), open);
  openMediaReference("HTTPS://x.org/a.png", world.vault(), open);
  EXPECT_TRUE(opened.empty());
  openMediaReference("https://x.org/page", world.vault(), open);
  // A local file is handed over as a file URL with its space escaped as %20, while the web address
  // above passes through unchanged.
  openMediaReference("a b.png", world.vault(), open);
  EXPECT_EQ(opened,
            (std::vector<std::string>{"https://x.org/page",
                                      "file://" + world.vaultMedia().string() + "/a%20b.png"}));
}

TEST_F(MediaImageCacheTest, aMediaItemCopiesTheTextItsImageFormatChooses) {
  const auto document = document::testing::build(u"@ a.png");
  const document::ItemNode* item = nullptr;
  document->forEachItem([&](document::ItemNode& node) {
    // Keeps the first item visited and ignores later ones.
    if (item == nullptr) item = &node;
  });
  ASSERT_TRUE(item);
  // No a.png is written in this test. The URL is still expected to point into the vault's media
  // folder.
  const std::string url = "file://" + (world.vaultMedia() / "a.png").string();
  struct Case {
    ImageCopyFormat imageFormat;
    CopyFormat copyFormat;
    std::optional<std::string> text;
  };
  // The image format decides first, and the copy format matters only for matchDocument, where
  // plain text gives the bare URL and HTML gives the Markdown image. Asking for markdown with a
  // plain text copy format therefore still gives Markdown. The image format yields no text at all,
  // which differs from an empty string.
  const Case cases[] = {
      {ImageCopyFormat::image, CopyFormat::markdown, std::nullopt},
      {ImageCopyFormat::url, CopyFormat::markdown, url},
      {ImageCopyFormat::markdown, CopyFormat::plainText, "![a.png](" + url + ")"},
      {ImageCopyFormat::kestrow, CopyFormat::markdown, "@ a.png"},
      {ImageCopyFormat::matchDocument, CopyFormat::plainText, url},
      {ImageCopyFormat::matchDocument, CopyFormat::html, "![a.png](" + url + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(rendered::rawValue(c.imageFormat)) + " " +
                 std::string(rendered::rawValue(c.copyFormat)));
    EXPECT_EQ(mediaCopyText(*item, c.imageFormat, c.copyFormat, world.vault()), c.text);
  }
  // A resolved URL wins over the reference's own resolution.
  EXPECT_EQ(imageCopyText("x.png", "https://a.org/x.png", CopyFormat::markdown, world.vault()),
            "![x.png](https://a.org/x.png)");
}

}  // namespace media_image_cache_test
}  // namespace kestrow::media
