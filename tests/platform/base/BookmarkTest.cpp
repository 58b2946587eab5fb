/*
 * Checks that a bookmark made for a folder resolves by its path and is stale once a different
 * folder sits there, and that malformed bookmark bytes are refused. Each test works inside its own
 * temporary directory, removed when the test ends.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/base/Bookmark.h"

namespace {

namespace fs = std::filesystem;

class BookmarkFolder {
 public:
  BookmarkFolder() {
    std::string pattern = (fs::temp_directory_path() / "kestrow-bookmark-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~BookmarkFolder() {
    // The overload taking an error code reports failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(Bookmark, resolvesByPathAndIsStaleWhenAnotherItemTookThePlace) {
  BookmarkFolder root;
  const auto vault = root.path() / "Vault";
  fs::create_directory(vault);
  const auto bookmark = kf::createBookmark(vault);
  ASSERT_TRUE(bookmark);

  const auto fresh = kf::resolveBookmark(*bookmark);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh, (kf::BookmarkResolution{.path = vault, .isStale = false}));

  // Replaced at the same path: a new inode.
  fs::rename(vault, root.path() / "Old");
  // The first folder lives on as "Old", so its inode number stays taken and the new folder must
  // get another; deleting it first could let the number be reused.
  fs::create_directory(vault);
  const auto replaced = kf::resolveBookmark(*bookmark);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(*replaced, (kf::BookmarkResolution{.path = vault, .isStale = true}));
  EXPECT_TRUE(kf::startAccessingBookmarkedPath(vault));

  fs::remove(vault);
  EXPECT_FALSE(kf::resolveBookmark(*bookmark));
}

TEST(Bookmark, refusesWhatIsNotABookmark) {
  BookmarkFolder root;
  EXPECT_EQ(kf::createBookmark(root.path() / "missing").error().code, ENOENT);
  const std::string path = root.path().string();
  // Where a path is given it exists, except in the last case, so the refusal has to come from the
  // device or inode field.
  for (const std::string& bytes :
       {std::string(), std::string("not json"), std::string("[]"),
        R"({"device":"1","inode":"x","path":")" + path + "\"}",
        R"({"device":"1","inode":"99999999999999999999999","path":")" + path + "\"}",
        R"({"device":1,"inode":"2","path":")" + path + "\"}",
        std::string(R"({"device":"1","inode":"2","path":""})")}) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(kf::resolveBookmark(kf::Data{.bytes = bytes}));
  }
}

}  // namespace
