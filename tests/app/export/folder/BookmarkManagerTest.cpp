/*
 * Follows a folder from the moment it is picked to a stored grant and back to a path. chooseFolder
 * asks a picker and returns the folder with its bookmark, and resolveBookmark turns the bookmark
 * into a path or into nothing. The fake picker answers at once, and choose() runs the coroutine on
 * the main loop so the tests read as plain calls. Folders are created on disk because a grant
 * needs one that exists.
 */
#include <gtest/gtest.h>

#include "app/export/folder/BookmarkManager.h"
#include "platform/base/Bookmark.h"
#include "platform/base/MainLoop.h"
#include "tests/app/export/folder/FolderTestFiles.h"

namespace kestrow::exporting {
namespace {

using testing::TemporaryFolder;

// Answers with a fixed folder (or a cancel) and records how it was shown.
class FakeFolderPicker final : public FolderPicker {
 public:
  explicit FakeFolderPicker(std::optional<std::filesystem::path> answer)
      : answer_(std::move(answer)) {}

  kf::Task<std::optional<std::filesystem::path>> pickFolder(std::optional<kf::Text> title,
                                                            kf::Text acceptLabel) override {
    titles.push_back(std::move(title));
    acceptLabels.push_back(std::move(acceptLabel));
    // Returns a copy, so the same picker can be asked more than once.
    co_return answer_;
  }

  std::vector<std::optional<kf::Text>> titles;
  std::vector<kf::Text> acceptLabels;

 private:
  std::optional<std::filesystem::path> answer_;
};

std::optional<ChosenFolder> choose(FolderPicker& picker, std::optional<kf::Text> message,
                                   std::optional<kf::Text> prompt) {
  // The outer optional tells whether the task has finished, the inner one whether a folder was
  // chosen. A cancel therefore sets the outer to a value holding nullopt and ends the wait.
  std::optional<std::optional<ChosenFolder>> result;
  kf::spawnMain([&]() -> kf::Task<void> {
    result = co_await BookmarkManager::chooseFolder(picker, message, prompt);
  });
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return result.has_value(); }, 10.0));
  return result ? *result : std::nullopt;
}

TEST(BookmarkManager, choosesAFolderAndResolvesItsGrant) {
  TemporaryFolder folder;
  FakeFolderPicker picker(folder.path());
  const auto chosen = choose(picker, u"Kestrow needs your vault folder", u"Grant Access");
  // An ASSERT, since the lines below dereference chosen.
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->url, folder.path());
  EXPECT_EQ(BookmarkManager::resolveBookmark(chosen->bookmark), folder.path());
  EXPECT_EQ(picker.titles,
            (std::vector<std::optional<kf::Text>>{u"Kestrow needs your vault folder"}));
  EXPECT_EQ(picker.acceptLabels, std::vector<kf::Text>{u"Grant Access"});
}

TEST(BookmarkManager, labelsTheButtonChooseWithoutAPrompt) {
  TemporaryFolder folder;
  FakeFolderPicker picker(folder.path());
  (void)choose(picker, std::nullopt, std::nullopt);
  EXPECT_EQ(picker.titles, (std::vector<std::optional<kf::Text>>{std::nullopt}));
  // A missing title is passed on as missing, but the button needs a label and gets this default.
  EXPECT_EQ(picker.acceptLabels, std::vector<kf::Text>{u"Choose"});
}

TEST(BookmarkManager, givesNothingForACancelOrAFolderThatCannotBeBookmarked) {
  FakeFolderPicker cancelled(std::nullopt);
  EXPECT_EQ(choose(cancelled, std::nullopt, std::nullopt), std::nullopt);
  // The picker does answer here, but no bookmark can be made for a folder that does not exist, so
  // the result is the same as a cancel.
  FakeFolderPicker gone("/nonexistent/kestrow/folder");
  EXPECT_EQ(choose(gone, std::nullopt, std::nullopt), std::nullopt);
}

TEST(BookmarkManager, givesNothingForBytesThatAreNoGrantOrAReplacedFolder) {
  EXPECT_EQ(BookmarkManager::resolveBookmark(kf::Data{"not a bookmark"}), std::nullopt);
  EXPECT_EQ(BookmarkManager::resolveBookmark(kf::Data{}), std::nullopt);

  TemporaryFolder parent;
  std::filesystem::create_directory(parent / "Exports");
  const auto grant = *kf::createBookmark(parent / "Exports");
  std::filesystem::rename(parent / "Exports", parent / "Old");
  std::filesystem::create_directory(parent / "Exports");
  // The granted folder now lives at Old and a different one sits at its former path. The grant
  // must give neither: the name alone does not make the new folder the chosen one.
  EXPECT_EQ(BookmarkManager::resolveBookmark(grant), std::nullopt);
  std::filesystem::remove(parent / "Exports");
  // With the former path empty, the grant still does not lead to the renamed folder.
  EXPECT_EQ(BookmarkManager::resolveBookmark(grant), std::nullopt);
}

}  // namespace
}  // namespace kestrow::exporting
