#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/notelist/NoteListViewModel.h"
#include "app/notelist/browser/BrowserKeyHandlers.h"
#include "app/notelist/browser/NoteBrowserModel.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/DismissStack.h"
#include "app/vault/VaultStore.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::notelist::browser {
namespace {

class NoteBrowserModelTest : public ::testing::Test {
 protected:
  NoteBrowserModelTest() {
    list.attachDependencies(shell::Dependencies{.vaultManager = environment->vaultManager(),
                                                .vaultStore = &environment->vaultStore()});
  }
  void addNotes(int count) {
    for (int index = 1; index <= count; ++index) {
      (void)list.createNote(kf::toUtf16("Note " + std::to_string(index)));
    }
    kf::FakeMainLoopClock::settle();
  }
  void search(const char16_t* query) {
    list.isSearching.set(true);
    list.setSearchQuery(query);
  }
  [[nodiscard]] std::vector<std::string> headers() const {
    std::vector<std::string> titles;
    for (const BrowserItem& item : model.items()) {
      if (item.kind == BrowserItem::Kind::sectionHeader) titles.push_back(kf::toUtf8(item.key));
    }
    return titles;
  }
  [[nodiscard]] size_t rows() const {
    size_t count = 0;
    for (const BrowserItem& item : model.items()) count += item.kind == BrowserItem::Kind::note;
    return count;
  }

  kf::FakeMainLoopClock loop;
  shell::testing::ShellFolders folders;
  std::shared_ptr<shell::AppEnvironment> environment = folders.environment();
  kf::FakeClock clock{kf::Date{819'201'600}};
  kf::Defaults settings{"test", folders.root() / "config"};
  NoteListViewModel list{clock, &settings, kf::Calendar::gregorian(kf::TimeZone::utc())};
  kf::Property<std::optional<kf::Text>> highlighted;
  kf::Property<std::optional<kf::Text>> pendingRename;
  std::vector<kf::Text> opened;
  std::vector<std::pair<kf::Text, kf::Text>> renames;
  NoteBrowserModel model{{.viewModel = &list,
                          .highlightedVaultPath = &highlighted,
                          .pendingRenameVaultPath = &pendingRename,
                          .onSelect = [this](const kf::Text& path) { opened.push_back(path); },
                          .renameNote =
                              [this](const kf::Text& path, const kf::Text& title) {
                                renames.emplace_back(path, title);
                                return std::optional<kf::Text>(title);
                              }}};
};

TEST_F(NoteBrowserModelTest, withoutNotesTheHeaderCountsNoneAndInvitesANewNote) {
  EXPECT_EQ(model.countText(), "0 notes");
  EXPECT_EQ(model.emptyState(), (BrowserEmptyState{.title = "No notes yet",
                                                   .detail = "Create one with the toolbar below"}));
  EXPECT_TRUE(model.items().empty());
}

TEST_F(NoteBrowserModelTest, theHeaderAndSectionsFollowTheSearch) {
  addNotes(12);
  EXPECT_EQ(model.countText(), "12 notes");
  EXPECT_EQ(model.emptyState(), std::nullopt);
  EXPECT_EQ(headers(), std::vector<std::string>{"Today"});
  EXPECT_EQ(rows(), 12U);

  search(u"zzz");
  EXPECT_EQ(model.countText(), "0 of 12 notes");
  EXPECT_EQ(model.emptyState(),
            (BrowserEmptyState{.title = "No results", .detail = "Try a different search"}));
  EXPECT_EQ(rows(), 0U);

  search(u"Note");
  EXPECT_EQ(model.countText(), "12 notes");
  EXPECT_EQ(model.emptyState(), std::nullopt);
  EXPECT_TRUE(headers().empty());
  EXPECT_EQ(rows(), 12U);

  search(u"Note 12");
  EXPECT_EQ(model.countText(), "1 of 12 notes");
  ASSERT_EQ(rows(), 1U);
  const NoteRowContent row = model.rowContent(model.items().front().note);
  EXPECT_EQ(row.title, u"Note 12");
}

TEST_F(NoteBrowserModelTest, pinnedNotesComeFirstUnderTheirHeader) {
  addNotes(3);
  list.togglePin(u"Note 2");
  EXPECT_EQ(headers(), (std::vector<std::string>{"Pinned \u2022 Drag to Reorder", "Today"}));
  EXPECT_EQ(model.items()[1].key, u"Note 2");
  EXPECT_TRUE(model.rowContent(model.items()[1].note).hasDevicePin);
}

TEST_F(NoteBrowserModelTest, altArrowsMoveOnlyPinnedNotes) {
  addNotes(3);
  list.togglePin(u"Note 1");
  list.togglePin(u"Note 2");
  const auto pinOrder = [this] {
    std::vector<kf::Text> paths;
    for (const auto& note :
         NoteListViewModel::pinnedNotesInOrder(list.notes(), list.pinStoreState().entries)) {
      paths.push_back(note.vaultPath);
    }
    return paths;
  };
  const std::vector<kf::Text> before = pinOrder();
  ASSERT_EQ(before.size(), 2U);
  // The first pin cannot move up: consumed, nothing moves.
  highlighted.set(before.front());
  EXPECT_TRUE(model.handleKeyDown({.keyval = keyUp, .modifiers = {.alt = true}}));
  EXPECT_EQ(pinOrder(), before);
  // Down moves it below the other.
  EXPECT_TRUE(model.handleKeyDown({.keyval = keyDown, .modifiers = {.alt = true}}));
  EXPECT_EQ(pinOrder(), (std::vector<kf::Text>{before[1], before[0]}));
  // A note that is not pinned lets the key through.
  highlighted.set(kf::Text(u"Note 3"));
  EXPECT_FALSE(model.handleKeyDown({.keyval = keyUp, .modifiers = {.alt = true}}));
  EXPECT_FALSE(moveHighlightedPin(list, std::nullopt, true));
}

TEST_F(NoteBrowserModelTest, returnOpensAndEscapeClosesSearchThenRename) {
  addNotes(2);
  shell::DismissStack stack;
  BrowserKeyHandlers handlers(model, stack, "window");
  EXPECT_TRUE(stack.isEmpty());
  EXPECT_FALSE(handlers.handleReturn());

  highlighted.set(kf::Text(u"Note 1"));
  EXPECT_TRUE(handlers.handleReturn());
  EXPECT_EQ(opened, std::vector<kf::Text>{u"Note 1"});

  search(u"Note");
  pendingRename.set(kf::Text(u"Note 2"));
  EXPECT_EQ(pendingRename.get(), std::nullopt);
  EXPECT_EQ(model.renamingVaultPath.get(), u"Note 2");
  EXPECT_EQ(model.renameText.get(), u"Note 2");
  EXPECT_EQ(highlighted.get(), u"Note 2");
  ASSERT_EQ(stack.entries().size(), 2U);
  EXPECT_EQ(stack.entries()[0].label, "Browse:search");
  EXPECT_EQ(stack.entries()[1].label, "Browse:rename");
  // Return while renaming belongs to the field.
  EXPECT_FALSE(handlers.handleReturn());

  EXPECT_TRUE(stack.dismissTopmost());
  EXPECT_EQ(model.renamingVaultPath.get(), std::nullopt);
  EXPECT_TRUE(renames.empty());
  EXPECT_TRUE(stack.dismissTopmost());
  EXPECT_FALSE(list.isSearching.get());
  EXPECT_TRUE(list.searchQuery.get().empty());
  EXPECT_TRUE(model.isListFocused.get());
  EXPECT_TRUE(stack.isEmpty());
}

TEST_F(NoteBrowserModelTest, committingARenameRenamesOnceAndLeavesTheStack) {
  addNotes(1);
  shell::DismissStack stack;
  {
    BrowserKeyHandlers handlers(model, stack, "window");
    model.beginRename(u"Note 1");
    model.renameText.set(kf::Text(u"Plan"));
    model.commitRename();
    EXPECT_EQ(renames, (std::vector<std::pair<kf::Text, kf::Text>>{{u"Note 1", u"Plan"}}));
    EXPECT_EQ(highlighted.get(), u"Plan");
    EXPECT_TRUE(stack.isEmpty());
    model.beginRename(u"Note 1");
    EXPECT_FALSE(stack.isEmpty());
  }
  // The handlers take their entries with them.
  EXPECT_TRUE(stack.isEmpty());
}

}  // namespace
}  // namespace kestrow::notelist::browser

namespace kestrow::notelist::browser {
namespace {

TEST(BrowserItems, theRenderedPaneTitleFollowsTheHighlight) {
  std::vector<editor::Note> notes(2);
  notes[0].vaultPath = u"Work/Plan";
  notes[0].title = u"Plan";
  notes[1].vaultPath = u"Ideas";
  notes[1].title = u"Ideas";
  EXPECT_EQ(highlightedTitle(notes, kf::Text(u"Work/Plan")), u"Plan");
  EXPECT_EQ(highlightedTitle(notes, kf::Text(u"Gone")), std::nullopt);
  EXPECT_EQ(highlightedTitle(notes, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace kestrow::notelist::browser
