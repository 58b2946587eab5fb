/*
 * Exercises listing, copying, comparing and clearing of media on real files in a temporary folder.
 * Clearing rests on the rules the earlier tests pin down: it looks at media files only, and a file
 * a note uses may go only if an equal but distinct file exists outside. Copy and clear results are
 * compared as whole structs, so a count left out of an expected value must be at its default.
 */
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings/data/MediaFolderCopy.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::settings::data {
namespace {

namespace fs = std::filesystem;
using vault::testing::contents;
using vault::testing::names;
using vault::testing::put;
using vault::testing::TempFolder;

TEST(MediaFolderCopy, onlyImageAndVideoFilesCountAsMedia) {
  TempFolder root;
  for (const char* name : {"a.png", "B.PNG", "clip.MoV", ".hidden.jpg", "song.mp3", "noext",
                           "notes.txt", "x.png.tmp"}) {
    put(root.path() / name, "x");
  }
  // The extension alone is not enough: a folder and a symbolic link with media names must both be
  // left out.
  fs::create_directories(root.path() / "folder.png");
  fs::create_symlink(root.path() / "a.png", root.path() / "link.png");
  std::vector<std::string> found;
  for (const fs::path& file : listMediaFiles(root.path())) found.push_back(file.filename());
  // Sorted so that the check does not depend on the listing's order. Capitals sort before lower
  // case, which puts B.PNG ahead of a.png.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{".hidden.jpg", "B.PNG", "a.png", "clip.MoV"}));
  EXPECT_TRUE(listMediaFiles(root.path() / "missing").empty());
}

TEST(MediaFolderCopy, copiesWhatTheDestinationLacksAndNeverReplaces) {
  TempFolder root;
  const fs::path from = root.path() / "from";
  const fs::path to = root.path() / "to";
  put(from / "a.png", "ours");
  put(from / "b.jpg", "bee");
  put(from / "song.mp3", "la");
  put(to / "a.png", "theirs");
  // a.png counts as present by its name, although its bytes differ; b.jpg is the one copied.
  // song.mp3 is not media and enters neither count.
  EXPECT_EQ(copyMediaFiles(from, to), (MediaCopyCounts{.copied = 1, .alreadyPresent = 1}));
  EXPECT_EQ(contents(to / "a.png"), "theirs");
  EXPECT_EQ(contents(to / "b.jpg"), "bee");
  // Nothing else arrives, no temporary stays, and the source is as it was.
  EXPECT_EQ(names(to), (std::vector<std::string>{"a.png", "b.jpg"}));
  EXPECT_EQ(names(from), (std::vector<std::string>{"a.png", "b.jpg", "song.mp3"}));
  EXPECT_EQ(copyMediaFiles(root.path() / "missing", to), MediaCopyCounts{});
}

TEST(MediaFolderCopy, aCopyThatCannotBeWrittenFailsAndLeavesNothing) {
  TempFolder root;
  put(root.path() / "from" / "a.png", "x");
  put(root.path() / "blocker", "a file where a folder should be");
  // The destination's parent is a regular file, so the folder cannot be created. The file is then
  // counted as failed, and the call still returns normally.
  EXPECT_EQ(copyMediaFiles(root.path() / "from", root.path() / "blocker" / "kestrow-media"),
            (MediaCopyCounts{.failed = 1}));
  EXPECT_EQ(names(root.path() / "from"), std::vector<std::string>{"a.png"});
}

TEST(MediaFolderCopy, equalFilesAreDistinctInodesWithTheSameBytes) {
  TempFolder root;
  const fs::path a = root.path() / "a";
  put(a, std::string(200000, 'x'));
  put(root.path() / "same", std::string(200000, 'x'));
  // Same size as a, with only the last of 200000 bytes different, so comparing sizes or just the
  // beginning would wrongly call them equal.
  put(root.path() / "other", std::string(199999, 'x') + "y");
  put(root.path() / "shorter", std::string(199999, 'x'));
  fs::create_hard_link(a, root.path() / "hard");
  EXPECT_TRUE(areEqualDistinctFiles(a, root.path() / "same"));
  EXPECT_FALSE(areEqualDistinctFiles(a, root.path() / "other"));
  EXPECT_FALSE(areEqualDistinctFiles(a, root.path() / "shorter"));
  // A hard link has the same bytes but is the same file, so it is no second copy to fall back on.
  EXPECT_FALSE(areEqualDistinctFiles(a, root.path() / "hard"));
  EXPECT_FALSE(areEqualDistinctFiles(a, a));
  EXPECT_FALSE(areEqualDistinctFiles(a, root.path() / "missing"));
  fs::create_directories(root.path() / "d");
  fs::create_directory_symlink(root.path() / "d", root.path() / "alias");
  // The two paths differ as text; what counts is the folder they lead to.
  EXPECT_TRUE(isSameFolder(root.path() / "d", root.path() / "alias"));
  EXPECT_FALSE(isSameFolder(root.path() / "d", root.path()));
  EXPECT_FALSE(isSameFolder(root.path() / "missing", root.path() / "missing"));
}

TEST(MediaFolderCopy, clearingTrashesOnlyWhatNoNoteWouldMiss) {
  TempFolder root;
  const fs::path internal = root.path() / "internal";
  const fs::path external = root.path() / "external";
  put(internal / "copied.png", "same");  // used, equal copy outside: goes
  put(external / "copied.png", "same");
  put(internal / "differs.png", "ours");  // used, other bytes outside: stays
  put(external / "differs.png", "theirs");
  put(internal / "used.png", "u");       // used, no copy outside: stays
  put(internal / "unused.png", "n");     // no note names it: goes
  put(internal / "readme.txt", "t");     // not media: stays
  std::vector<std::string> trashed;
  MediaClearRequest request{
      .internalFolder = internal,
      .externalFolder = external,
      .referencedNames = std::set<std::string>{"copied.png", "differs.png", "used.png"},
      .trash = [&](const fs::path& file) -> kf::Expected<void, kf::FsError> {
        trashed.push_back(file.filename());
        fs::remove(file);
        return {};
      }};
  // Kept counts differs.png and used.png. readme.txt stays too but is not media, so it is in
  // neither count.
  EXPECT_EQ(clearMediaFiles(request), (MediaClearCounts{.deleted = 2, .kept = 2}));
  std::sort(trashed.begin(), trashed.end());
  EXPECT_EQ(trashed, (std::vector<std::string>{"copied.png", "unused.png"}));
  EXPECT_EQ(names(internal), (std::vector<std::string>{"differs.png", "readme.txt", "used.png"}));

  // References unknown: only a file with an equal copy outside goes.
  put(internal / "copied.png", "same");
  put(internal / "unused.png", "n");
  trashed.clear();
  // An unset set means the references are unknown, which is not the same as an empty set:
  // unused.png now has to stay. Kept are differs.png, unused.png and used.png.
  request.referencedNames.reset();
  EXPECT_EQ(clearMediaFiles(request), (MediaClearCounts{.deleted = 1, .kept = 3}));
  EXPECT_EQ(trashed, std::vector<std::string>{"copied.png"});
}

}  // namespace
}  // namespace kestrow::settings::data
