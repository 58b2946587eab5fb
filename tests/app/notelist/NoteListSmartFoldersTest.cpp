/*
 * Checks saving, ordering and deleting smart folders through the note list, and that the list in
 * memory and the file in the vault agree afterwards. A save takes its query from the list's
 * current search text, so the helper sets that text first. The folders are read from the vault
 * when dependencies are attached, which lets a test prepare a file and attach again.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/notelist/NoteListViewModel.h"
#include "app/shell/AppEnvironment.h"
#include "app/vault/SmartFolder.h"
#include "app/vault/VaultManager.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Uuid.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shell/VaultLifecycleTesting.h"

namespace kestrow::notelist {
namespace {

namespace fs = std::filesystem;

class NoteListSmartFoldersTest : public ::testing::Test {
 protected:
  NoteListSmartFoldersTest() { attach(); }
  void attach() {
    list.attachDependencies(shell::Dependencies{.vaultManager = environment->vaultManager(),
                                                .vaultStore = &environment->vaultStore()});
  }
  // Reads the folders from the vault anew, so a comparison with the list shows what was really
  // written.
  [[nodiscard]] std::vector<vault::SmartFolder> onDisk() const {
    return environment->vaultManager()->loadSmartFolders().folders;
  }
  [[nodiscard]] std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& folder : list.smartFolders.get()) result.push_back(kf::toUtf8(folder.name));
    return result;
  }
  void save(const char16_t* name, const char16_t* query,
            std::optional<kf::Text> icon = std::nullopt) {
    // saveSmartFolder() receives only the name and the icon; the query is whatever the search text
    // holds at that moment.
    list.searchQuery.set(query);
    list.saveSmartFolder(name, std::move(icon));
  }
  [[nodiscard]] vault::SmartFolder folder(const std::string& name) const {
    for (const auto& folder : list.smartFolders.get()) {
      if (kf::toUtf8(folder.name) == name) return folder;
    }
    // A missing folder marks the test as failed and yields a default one, so the checks that
    // follow can still run.
    ADD_FAILURE() << "no folder " << name;
    return {};
  }

  kf::FakeMainLoopClock loop;
  shell::testing::ShellFolders folders;
  std::shared_ptr<shell::AppEnvironment> environment = folders.environment();
  kf::FakeClock clock;
  kf::Defaults settings{"test", folders.root() / "config"};
  NoteListViewModel list{clock, &settings};
};

TEST_F(NoteListSmartFoldersTest, savingByNameUpdatesTheFolderOfThatExactNameOrAppendsOne) {
  int notified = 0;
  auto connection = list.smartFolders.changed().connect([&] { ++notified; });
  // The spaces and the tab around the name are trimmed, so it is found as "Work". The query keeps
  // its trailing space.
  save(u"  Work\t", u"tag:work ", kf::Text(u"briefcase"));
  const vault::SmartFolder work = folder("Work");
  EXPECT_EQ(work.queryString, u"tag:work ") << "the query is kept as typed";
  EXPECT_EQ(work.sortIndex, 0);

  save(u"Work", u"tag:job");
  EXPECT_EQ(folder("Work").id, work.id);
  EXPECT_EQ(folder("Work").queryString, u"tag:job");
  EXPECT_EQ(folder("Work").icon, kf::Text(u"briefcase")) << "no icon given keeps the icon";
  save(u"Work", u"tag:job");
  EXPECT_EQ(notified, 3) << "every save notifies, an unchanged one too";

  // Differs from "Work" only in case, so it is a new folder, placed after index 0. An empty query
  // is accepted, unlike an empty name.
  save(u"work", u"");
  EXPECT_EQ(names(), (std::vector<std::string>{"Work", "work"}));
  EXPECT_EQ(folder("work").sortIndex, 1);
  save(u" \t ", u"anything");
  EXPECT_EQ(notified, 4) << "a blank name saves nothing";
  EXPECT_EQ(onDisk(), list.smartFolders.get());
}

TEST_F(NoteListSmartFoldersTest, newFoldersFollowTheHighestIndexAndDeletingClearsTheActiveOne) {
  const auto withIndex = [](const char16_t* name, int64_t index) {
    return vault::SmartFolder{.id = kf::Uuid::random(), .name = name, .sortIndex = index};
  };
  // Stored with the higher index first and a gap between the two, so the order after attaching can
  // only come from the indices.
  ASSERT_TRUE(environment->vaultManager()->saveSmartFolders(
      {.folders = {withIndex(u"Late", 5), withIndex(u"First", 0)}}));
  attach();
  EXPECT_EQ(names(), (std::vector<std::string>{"First", "Late"})) << "read by index";
  save(u"Next", u"x");
  // The highest index, 5, plus one. Counting the folders would give 2.
  EXPECT_EQ(folder("Next").sortIndex, 6);

  const kf::Uuid late = folder("Late").id;
  const kf::Uuid next = folder("Next").id;
  list.activeSmartFolderId.set(next);
  list.deleteSmartFolder(late);
  EXPECT_EQ(list.activeSmartFolderId.get(), next) << "another folder's deletion keeps it";
  list.deleteSmartFolder(next);
  EXPECT_EQ(list.activeSmartFolderId.get(), std::nullopt);
  save(u"Third", u"y");
  // Only "First" with index 0 is left after both deletions, so the next index is 0 + 1: the
  // numbers of deleted folders are used again.
  EXPECT_EQ(folder("Third").sortIndex, 1);
  EXPECT_EQ(onDisk(), list.smartFolders.get());
}

TEST_F(NoteListSmartFoldersTest, aFailedWriteIsLoggedAndTheListKeepsTheChange) {
  const fs::path state = environment->vaultManager()->vaultURL() / ".kestrow";
  // With a plain file in place of the state folder, nothing can be written beneath it, so the save
  // has to fail.
  fs::remove_all(state);
  shell::testing::writeFile(state, "a file, not a folder");
  // Starts after the setup, so the one message expected is from the save itself.
  kf::LogCapture log;
  save(u"Work", u"tag:work");
  EXPECT_EQ(names(), std::vector<std::string>{"Work"});
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_TRUE(log.messages()[0].starts_with("Failed to persist smart folders: "));

  // Never attached to a vault, so there is nowhere to write; the folder is kept in memory.
  NoteListViewModel unbound{clock, &settings};
  unbound.searchQuery.set(u"q");
  unbound.saveSmartFolder(u"Memory only");
  EXPECT_EQ(unbound.smartFolders.get().size(), 1u);
}

}  // namespace
}  // namespace kestrow::notelist
