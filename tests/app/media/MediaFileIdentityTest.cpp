/*
 * Checks that a media file gets one identity however its path is written, and that the identity
 * changes when the file is bumped by hand. `MediaFileIdentity::of` makes the path canonical, then
 * adds the file's date, its size and a generation held in a shared store. The tests compare
 * identities, hashes and cache keys for linked, dotted, home-relative and missing paths. Those
 * that use `~` first point HOME at the temporary world.
 */
#include <filesystem>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/media/MediaFileIdentity.h"
#include "tests/app/media/MediaTesting.h"

namespace kestrow::media {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryMediaWorld;

// HOME pointed at the world's root for one test; identities read it on every call.
class HomeOverride {
 public:
  explicit HomeOverride(const fs::path& home) {
    if (const char* old = ::getenv("HOME")) old_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeOverride() { ::setenv("HOME", old_.c_str(), 1); }
  // A copy would put HOME back a second time, perhaps while another override is still in force.
  HomeOverride(const HomeOverride&) = delete;
  HomeOverride& operator=(const HomeOverride&) = delete;

 private:
  std::string old_;
};

TEST(MediaFileIdentity, equalForEveryWayOfWritingOneFile) {
  TemporaryMediaWorld world;
  const HomeOverride home(world.root());
  // The content is the three letters `png`, which is where the expected size of 3 comes from.
  const fs::path file = TemporaryMediaWorld::write(world.root() / "m" / "x.png", "png");
  fs::create_directories(world.root() / "a" / "b");
  fs::create_symlink(file, world.root() / "link.png");
  fs::create_directory_symlink(world.root() / "m", world.root() / "folder");
  const MediaFileIdentity direct = MediaFileIdentity::of(file.string());
  struct Case {
    const char* name;
    std::string path;
  };
  // The folder `sub` is never created, so the dots case passes only if `sub/..` is folded as text,
  // without asking the file system.
  const Case cases[] = {
      {"tilde", "~/m/x.png"},
      {"file link", (world.root() / "link.png").string()},
      {"folder link", (world.root() / "folder" / "x.png").string()},
      {"dots", (world.root() / "m" / "." / "sub" / ".." / "x.png").string()},
      {"trailing dot folder", (world.root() / "a" / "b" / ".." / ".." / "m" / "x.png").string()},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(MediaFileIdentity::of(test.path), direct);
    // Equal identities must hash alike, or an unordered container could hold one file twice.
    EXPECT_EQ(MediaFileIdentityHash{}(MediaFileIdentity::of(test.path)),
              MediaFileIdentityHash{}(direct));
  }
  EXPECT_EQ(direct.fileSize, 3);
  EXPECT_TRUE(direct.modificationDate.has_value());
  // Neither path exists, so dots are folded for missing files as well.
  EXPECT_EQ(canonicalMediaPath(world.root().string() + "/a/./b/../x.png"),
            canonicalMediaPath(world.root().string() + "/a/x.png"));
}

TEST(MediaFileIdentity, foldsDotsBeforeFollowingLinksAndKeepsAMissingTail) {
  TemporaryMediaWorld world;
  // "deep/up" links to "deep/inner/far"; "deep/up/.." is "deep" as written, not "deep/inner".
  fs::create_directories(world.root() / "deep" / "inner" / "far");
  fs::create_directory_symlink(world.root() / "deep" / "inner" / "far",
                               world.root() / "deep" / "up");
  // Expected paths start from the canonical root because the temporary folder may itself be
  // reached through a link.
  const fs::path root = fs::canonical(world.root());
  // Following the link first would give `deep/inner/x.png`, since the parent of its target `far`
  // is `inner`.
  EXPECT_EQ(canonicalMediaPath((world.root() / "deep" / "up" / ".." / "x.png").string()),
            (root / "deep" / "x.png").string());
  // The link `up` is replaced by its target, and `gone/y.png`, which does not exist, is appended
  // unchanged.
  EXPECT_EQ(canonicalMediaPath((world.root() / "deep" / "up" / "gone" / "y.png").string()),
            (root / "deep" / "inner" / "far" / "gone" / "y.png").string());
  EXPECT_EQ(canonicalMediaPath((world.root() / "deep" / "").string()), (root / "deep").string());
}

TEST(MediaFileIdentity, aMissingFileHasNoDateNoSizeAndAKeyOfItsPath) {
  TemporaryMediaWorld world;
  const std::string missing = (world.root() / "missing-never-bumped.png").string();
  const MediaFileIdentity identity = MediaFileIdentity::of(missing);
  EXPECT_EQ(identity.modificationDate, std::nullopt);
  EXPECT_EQ(identity.fileSize, std::nullopt);
  EXPECT_EQ(identity.externalGeneration, 0u);
  // The fields are date, size and generation: a missing date prints as 0 and a missing size as -1,
  // which keeps it apart from an empty file.
  EXPECT_TRUE(identity.cacheKey().starts_with("0|-1|0|")) << identity.cacheKey();
  EXPECT_EQ(identity.cacheKey(), "0|-1|0|" + identity.resolvedPath);
}

TEST(MediaFileIdentity, cacheKeyPrintsTheDateBitsSizeGenerationAndPath) {
  const MediaFileIdentity identity{.resolvedPath = "/v/a|b.png",
                                   .modificationDate = 1.0,
                                   .fileSize = 12,
                                   .externalGeneration = 3};
  // The number is the bit pattern of the double 1.0, 0x3FF0000000000000, in decimal. The path
  // comes last, so a `|` inside it cannot be mistaken for one of the three separators before it.
  EXPECT_EQ(identity.cacheKey(), "4607182418800017408|12|3|/v/a|b.png");
}

TEST(MediaExternalGenerationStore, eachBumpRaisesOnlyTheGeneration) {
  TemporaryMediaWorld world;
  const HomeOverride home(world.root());
  const fs::path file = TemporaryMediaWorld::write(world.root() / "bumped.png", "png");
  const MediaFileIdentity before = MediaFileIdentity::of(file.string());
  // The bump names the file through `~` and the identity through its absolute path, so both must
  // reach the same entry in the store. The exact count of 1 needs a path that nothing has bumped
  // before.
  MediaExternalGenerationStore::shared().bump("~/bumped.png");
  const MediaFileIdentity once = MediaFileIdentity::of(file.string());
  EXPECT_NE(once, before);
  EXPECT_EQ(once.externalGeneration, 1u);
  MediaFileIdentity expected = before;
  expected.externalGeneration = 1;
  EXPECT_EQ(once, expected);
  MediaExternalGenerationStore::shared().bump(file.string());
  EXPECT_EQ(MediaFileIdentity::of(file.string()).externalGeneration, 2u);
  // `before` goes in twice and counts once, while `once` differs by its generation alone and still
  // gets its own place.
  const std::unordered_set<MediaFileIdentity> identities{before, once, before};
  EXPECT_EQ(identities.size(), 2u);
}

}  // namespace
}  // namespace kestrow::media
