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

// Pins: notes "A" (oldest) ... made a minute apart, so the store lists the newest first.
class NoteListPinsTest : public NoteListViewModelTest {
 protected:
  void makeNotes(std::initializer_list<const char16_t*> titles) {
    for (const char16_t* title : titles) {
      ASSERT_TRUE(list.createNote(kf::Text(title)));
      clock.advance(60);
    }
  }
  [[nodiscard]] std::vector<std::string> listed() const {
    std::vector<std::string> paths;
    for (const auto& note : list.notes()) paths.push_back(kf::toUtf8(note.vaultPath));
    return paths;
  }
  [[nodiscard]] std::vector<std::string> slots() const {
    std::vector<std::string> paths;
    for (const auto& note : list.pinnedNotesForSlots()) paths.push_back(kf::toUtf8(note.vaultPath));
    return paths;
  }
  [[nodiscard]] std::optional<int64_t> orderOf(const char16_t* path) const {
    const auto& entries = list.pinStoreState().entries;
    const auto found = entries.find(kf::Text(path));
    return found == entries.end() ? std::nullopt : found->second.order;
  }
  [[nodiscard]] vault::PinState onDisk() const {
    return environment->vaultManager()->pinStore().load();
  }
};

TEST_F(NoteListPinsTest, pinsAreWrittenBeforeTheyAreShownAndLeadTheList) {
  makeNotes({u"A", u"B", u"C"});
  EXPECT_EQ(listed(), (std::vector<std::string>{"C", "B", "A"}));

  list.togglePin(u"A");
  list.togglePin(u"C");
  EXPECT_EQ(orderOf(u"A"), 1);
  EXPECT_EQ(orderOf(u"C"), 2);
  EXPECT_EQ(slots(), (std::vector<std::string>{"A", "C"})) << "pin order, not dates";
  EXPECT_EQ(listed(), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(onDisk(), list.pinStoreState());
  EXPECT_EQ(list.pinChangeNonce.get(), 2);

  // Pinning a pinned note writes nothing.
  list.setVaultSyncedPin(u"A", true);
  EXPECT_EQ(list.pinChangeNonce.get(), 2);

  // Another window pins B; toggling reads the file, so B stays pinned here too.
  NoteListViewModel other{clock};
  other.setDeps(list.deps());
  other.togglePin(u"B");
  list.togglePin(u"A");
  EXPECT_FALSE(list.pinStoreState().entries.contains(u"A"));
  EXPECT_TRUE(list.pinStoreState().entries.contains(u"B"));
  EXPECT_TRUE(list.pinStoreState().tombstones.contains(u"A")) << "unpinning leaves a tombstone";
  EXPECT_EQ(listed(), (std::vector<std::string>{"C", "B", "A"}));

  list.reloadPins();
  EXPECT_EQ(list.pinChangeNonce.get(), 4) << "a reload notifies even without a change";
}

TEST_F(NoteListPinsTest, movingRenumbersOnlyThePinsWhosePlaceChanged) {
  struct Case {
    const char16_t* note;
    int64_t slot;
    std::vector<std::string> order;
    int64_t writes;
  };
  const std::vector<Case> cases = {
      {.note = u"C", .slot = 1, .order = {"C", "A", "B", "D"}, .writes = 3},
      {.note = u"B", .slot = 0, .order = {"B", "A", "C", "D"}, .writes = 2},
      {.note = u"A", .slot = 99, .order = {"B", "C", "D", "A"}, .writes = 4},
      {.note = u"E", .slot = 1, .order = {"A", "B", "C", "D"}, .writes = 0},
  };
  makeNotes({u"A", u"B", u"C", u"D", u"E"});
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.note) + " to " + std::to_string(c.slot));
    for (const char16_t* path : {u"A", u"B", u"C", u"D"}) {
      list.setVaultSyncedPinOrder(path, path[0] - u'A' + 1);
    }
    list.setVaultSyncedPin(u"E", false);
    ASSERT_EQ(slots(), (std::vector<std::string>{"A", "B", "C", "D"}));
    const int64_t before = list.pinChangeNonce.get();
    list.movePinnedNote(c.note, c.slot);
    EXPECT_EQ(slots(), c.order);
    EXPECT_EQ(list.pinChangeNonce.get() - before, c.writes);
    for (size_t k = 0; k < c.order.size(); ++k) {
      EXPECT_EQ(orderOf(kf::toUtf16(c.order[k]).c_str()), static_cast<int64_t>(k) + 1);
    }
    EXPECT_EQ(onDisk(), list.pinStoreState());
  }

  // Pinning to a slot pins first, then takes the slot.
  list.pinToSlot(u"E", 2);
  EXPECT_EQ(slots(), (std::vector<std::string>{"A", "E", "B", "C", "D"}));
}

TEST_F(NoteListPinsTest, slotsHoldNineNotesAndSelectOnlyWhatTheyHold) {
  NoteListViewModel unbound{clock};
  unbound.togglePin(u"A");
  unbound.selectPinnedNote(0);
  EXPECT_TRUE(unbound.pinnedNotesForSlots().empty());
  EXPECT_EQ(unbound.selectedVaultPath(), std::nullopt);

  makeNotes({u"n1", u"n2", u"n3"});
  for (const char16_t* path : {u"n1", u"n2", u"n3"}) list.togglePin(path);
  list.setSelectedVaultPath(u"n1");
  list.selectPinnedNote(5);
  EXPECT_EQ(list.selectedVaultPath(), std::optional<kf::Text>(u"n1"));
  list.selectPinnedNote(-1);
  EXPECT_EQ(list.selectedVaultPath(), std::optional<kf::Text>(u"n1"));
  list.selectPinnedNote(2);
  EXPECT_EQ(list.selectedVaultPath(), std::optional<kf::Text>(u"n3"));

  for (int i = 4; i <= 12; ++i) {
    const kf::Text title = kf::toUtf16("n" + std::to_string(i));
    ASSERT_TRUE(list.createNote(title));
    list.togglePin(title);
  }
  EXPECT_EQ(list.pinnedNotesForSlots().size(), 9u);
  EXPECT_EQ(slots().back(), "n9");
}

TEST_F(NoteListPinsTest, aPinFileThatCannotBeWrittenLeavesThePinsAsTheyWere) {
  makeNotes({u"A"});
  list.togglePin(u"A");
  ASSERT_EQ(list.pinChangeNonce.get(), 1);
  // The state folder becomes a plain file: nothing can be written beneath it.
  const auto stateFolder = environment->vaultManager()->vaultURL() / ".kestrow";
  std::filesystem::remove_all(stateFolder);
  shell::testing::writeFile(stateFolder, "not a folder");

  kf::LogCapture log;
  list.setVaultSyncedPinOrder(u"A", 5);
  list.togglePin(u"A");  // the unreadable file pins nothing: this pins again
  EXPECT_EQ(orderOf(u"A"), 1);
  EXPECT_EQ(list.pinChangeNonce.get(), 1);
  std::vector<std::string> messages;
  for (const auto& entry : log.entries()) {
    if (entry.category == "NoteListViewModel") messages.push_back(entry.message);
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[0].starts_with("Failed to set vault-synced pin order: "));
  EXPECT_TRUE(messages[1].starts_with("Failed to set vault-synced pin: "));
}

}  // namespace
}  // namespace kestrow::notelist
