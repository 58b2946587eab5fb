#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/notelist/NoteListViewModel.h"
#include "app/shell/AppEnvironment.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shell/VaultLifecycleTesting.h"

namespace kestrow::notelist {
namespace {

class NoteListViewModelTest : public ::testing::Test {
 protected:
  NoteListViewModelTest() {
    list.setDeps(shell::Dependencies{.vaultManager = environment->vaultManager(),
                                     .vaultStore = &environment->vaultStore()});
  }
  [[nodiscard]] std::filesystem::path file(const std::string& name) const {
    return environment->vaultManager()->vaultURL() / (name + ".kestrow");
  }
  [[nodiscard]] std::vector<std::string> shown() const {
    std::vector<std::string> paths;
    for (const auto& path : list.shownVaultPaths()) paths.push_back(kf::toUtf8(path));
    return paths;
  }

  shell::testing::ShellFolders folders;
  std::shared_ptr<shell::AppEnvironment> environment = folders.environment();
  // 2026-12-17 12:00 UTC.
  kf::FakeClock clock{kf::Date{819'201'600}};
  NoteListViewModel list{clock};
};

TEST_F(NoteListViewModelTest, newNotesTakeTheTrimmedTitleOrTheDateAndNeverReplaceAFile) {
  const std::string day = kf::formatDayStamp(clock.now());
  struct Case {
    std::optional<kf::Text> title;
    std::string expected;
  };
  // An outside file with the date's name that the store does not list yet.
  shell::testing::writeFile(file(day), "kept\n");
  const Case cases[] = {
      {.title = std::nullopt, .expected = day + " 2"},
      {.title = kf::Text(u"   "), .expected = day + " 3"},
      {.title = kf::Text(u"  Plan \n"), .expected = "Plan"},
      {.title = kf::Text(u"Plan"), .expected = "Plan 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    int notified = 0;
    auto connection = list.selectedVaultPathChanged().connect([&] { ++notified; });
    EXPECT_EQ(list.createNote(c.title), kf::toUtf16(c.expected));
    connection.disconnect();
    EXPECT_EQ(list.selectedVaultPath(), kf::toUtf16(c.expected));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(kf::readFile(file(c.expected)), std::string());
    EXPECT_TRUE(environment->vaultStore().byPath().contains(kf::toUtf16(c.expected)));
    EXPECT_EQ(environment->vaultStore().notes().get().front().vaultPath, kf::toUtf16(c.expected));
  }
  EXPECT_EQ(kf::readFile(file(day)), std::string("kept\n"));
}

TEST_F(NoteListViewModelTest, aNoteThatCannotBeWrittenIsLoggedAndNothingIsSelected) {
  std::filesystem::remove_all(environment->vaultManager()->vaultURL());
  shell::testing::writeFile(environment->vaultManager()->vaultURL(), "a file, not a folder");
  kf::LogCapture log;
  EXPECT_EQ(list.createNote(kf::Text(u"Plan")), std::nullopt);
  EXPECT_EQ(list.selectedVaultPath(), std::nullopt);
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_TRUE(log.entries()[0].message.starts_with("Failed to create note: "));

  NoteListViewModel unbound{clock};
  EXPECT_EQ(unbound.createNote(std::nullopt), std::nullopt);
  EXPECT_TRUE(unbound.notes().empty());
}

TEST_F(NoteListViewModelTest, searchingShowsTheMatchingTitlesUntilTheSearchIsCleared) {
  for (const char16_t* title : {u"Groceries", u"Meeting notes", u"grocery list"}) {
    ASSERT_TRUE(list.createNote(kf::Text(title)));
    clock.advance(60);
  }
  EXPECT_EQ(shown(), (std::vector<std::string>{"grocery list", "Meeting notes", "Groceries"}));
  list.searchQuery.set(u"GROC");
  EXPECT_EQ(shown().size(), 3u) << "the query counts only while searching";
  list.isSearching.set(true);
  EXPECT_EQ(shown(), (std::vector<std::string>{"grocery list", "Groceries"}));
  list.clearSearch();
  EXPECT_FALSE(list.isSearching.get());
  EXPECT_EQ(list.searchQuery.get(), u"");
  EXPECT_EQ(shown().size(), 3u);
}

TEST_F(NoteListViewModelTest, copiesCountUpBesideTheNoteAndLinkTargetsReuseAListedNote) {
  const auto made = list.createNote(kf::Text(u"Plan"));
  ASSERT_TRUE(made);
  ASSERT_TRUE(kf::writeFileAtomically(file("Plan"), "the plan\n"));
  // A file named like the first copy that the store does not list yet is never replaced.
  shell::testing::writeFile(file("Plan copy"), "outside\n");

  const auto copy = list.duplicateNote(u"Plan");
  EXPECT_EQ(copy, std::optional<kf::Text>(u"Plan copy 2"));
  EXPECT_EQ(kf::readFile(file("Plan copy 2")).value_or("?"), "the plan\n");
  EXPECT_EQ(kf::readFile(file("Plan copy")).value_or("?"), "outside\n");
  EXPECT_EQ(list.selectedVaultPath(), std::optional<kf::Text>(u"Plan")) << "selection unchanged";
  EXPECT_FALSE(list.duplicateNote(u"Not listed").has_value());

  EXPECT_EQ(list.createNoteFromLinkTarget(u"  plan COPY 2 "),
            std::optional<kf::Text>(u"Plan copy 2"));
  EXPECT_EQ(list.selectedVaultPath(), std::optional<kf::Text>(u"Plan copy 2"));
  EXPECT_EQ(list.createNoteFromLinkTarget(u"Fresh"), std::optional<kf::Text>(u"Fresh"));
  EXPECT_TRUE(std::filesystem::exists(file("Fresh")));

  // Deleting drops the note even when its file is already gone.
  std::filesystem::remove(file("Fresh"));
  EXPECT_TRUE(list.deleteNote(u"Fresh"));
  EXPECT_FALSE(environment->vaultStore().byPath().contains(u"Fresh"));
}

}  // namespace
}  // namespace kestrow::notelist
