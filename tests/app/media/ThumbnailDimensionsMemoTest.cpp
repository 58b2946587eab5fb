#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/media/ThumbnailDimensionsMemo.h"
#include "tests/app/media/MediaTesting.h"
#include "tests/app/media/ThumbnailTesting.h"

namespace kestrow::media {
namespace {

using testing::jpegWithExif;
using testing::savedImage;
using testing::TemporaryMediaWorld;

// A memo over a reader that counts its reads and answers from a table.
struct CountingReader {
  std::map<std::string, int> reads;
  // The lambda captures this, so the struct must stay where it was built for as long as the memo
  // is used.
  ThumbnailDimensionsMemo memo{[this](const std::filesystem::path& path) {
    ++reads[path.string()];
    return std::optional<PictureSize>(PictureSize{1, 1});
  }};
};

// Two generations of one path give two identities, which lets a test hold several entries for the
// same file.
MediaFileIdentity identityOf(const std::string& path, uint64_t generation = 0) {
  return MediaFileIdentity{.resolvedPath = path, .fileSize = 1, .externalGeneration = generation};
}

TEST(ThumbnailDimensionsMemo, readsRealHeadersAndMemoisesFailuresToo) {
  TemporaryMediaWorld world;
  const auto wide = TemporaryMediaWorld::write(
      world.root() / "wide.png",
      savedImage(2000, 1000, "png", {{"x-dpi", "144"}, {"y-dpi", "144"}}));
  const auto turned = TemporaryMediaWorld::write(world.root() / "turned.jpg",
                                                 jpegWithExif(savedImage(200, 100, "jpeg"), 6));
  const auto text = TemporaryMediaWorld::write(world.root() / "text.png", "not a picture");
  const auto fifo = world.root() / "x.png";
  // Opening a FIFO that has no writer blocks, so a memo that simply opened the path would hang
  // here instead of answering nullopt.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ThumbnailDimensionsMemo memo;
  const auto size = memo.dimensions(MediaFileIdentity::of(wide.string()));
  ASSERT_TRUE(size.has_value());
  // 2000 pixels at 144 dots per inch are 1000 points of 1/72 inch. PNG stores whole pixels per
  // metre, which rounds the resolution, hence the tolerance.
  EXPECT_NEAR(size->width, 1000, 1);
  EXPECT_NEAR(size->height, 500, 1);
  // Orientation 6 is a quarter turn, so the stored 200 x 100 is reported as 100 x 200.
  EXPECT_EQ(memo.dimensions(MediaFileIdentity::of(turned.string())), (PictureSize{100, 200}));
  const MediaFileIdentity textIdentity = MediaFileIdentity::of(text.string());
  EXPECT_EQ(memo.dimensions(textIdentity), std::nullopt);
  EXPECT_EQ(memo.dimensions(MediaFileIdentity::of(fifo.string())), std::nullopt);
  EXPECT_EQ(memo.count(), 4u);
  // Now the file is a picture: the old identity's answer stands, the new identity reads it.
  TemporaryMediaWorld::write(world.root() / "text-now.png", savedImage(3, 3, "png"));
  std::filesystem::rename(world.root() / "text-now.png", text);
  EXPECT_EQ(memo.dimensions(textIdentity), std::nullopt);
  EXPECT_EQ(memo.dimensions(MediaFileIdentity::of(text.string())), (PictureSize{3, 3}));
}

TEST(ThumbnailDimensionsMemo, theTwoHundredAndFirstIdentityPushesOutTheOldestEvenIfJustRead) {
  CountingReader reader;
  for (int i = 0; i < 200; ++i) (void)reader.memo.dimensions(identityOf("/m/" + std::to_string(i)));
  (void)reader.memo.dimensions(identityOf("/m/0"));  // a read does not refresh
  EXPECT_EQ(reader.reads["/m/0"], 1);
  (void)reader.memo.dimensions(identityOf("/m/200"));
  EXPECT_EQ(reader.memo.count(), 200u);
  // Entry 200 is one more than fits, so "/m/0" goes although it was asked for last, and "/m/1"
  // stays.
  EXPECT_FALSE(reader.memo.contains(identityOf("/m/0").cacheKey()));
  EXPECT_TRUE(reader.memo.contains(identityOf("/m/1").cacheKey()));
  (void)reader.memo.dimensions(identityOf("/m/0"));
  EXPECT_EQ(reader.reads["/m/0"], 2);
}

TEST(ThumbnailDimensionsMemo, invalidatingAPathDropsEveryIdentityOfItOnly) {
  CountingReader reader;
  (void)reader.memo.dimensions(identityOf("/m/a.png", 0));
  (void)reader.memo.dimensions(identityOf("/m/a.png", 1));
  (void)reader.memo.dimensions(identityOf("/m/b.png"));
  // The "/./" must be normalised away before the path matches; both generations of a.png then go
  // and b.png remains.
  reader.memo.invalidate("/m/./a.png");
  EXPECT_EQ(reader.memo.count(), 1u);
  reader.memo.invalidate("/m/nothing.png");
  EXPECT_EQ(reader.memo.count(), 1u);
  // The order list lost the invalidated keys too: 199 newcomers fit beside "b".
  for (int i = 0; i < 199; ++i) (void)reader.memo.dimensions(identityOf("/n/" + std::to_string(i)));
  EXPECT_TRUE(reader.memo.contains(identityOf("/m/b.png").cacheKey()));
  reader.memo.removeAll();
  EXPECT_EQ(reader.memo.count(), 0u);
}

}  // namespace
}  // namespace kestrow::media
