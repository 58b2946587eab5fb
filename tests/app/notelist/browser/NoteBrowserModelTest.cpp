/*
 * Runs NoteBrowserModel against a real list view model, vault and store, with a main loop clock
 * that the tests move by hand. Tests and model share the highlight, pending rename and pending
 * delete properties: a test sets one, the model's change handler reacts, and the test reads the
 * outcome from the properties, the rows or the recorded host calls. Those handlers act only
 * between appeared() and disappeared(), so the fixture shows the model first. Some effects come at
 * once, others on the next loop turn or after a delay, which is why turn(), settle() and advance()
 * stand between a step and its check. Later tests cover pins, search, smart folders and
 * aggregation sheets.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/notelist/AggregationViewModel.h"
#include "app/notelist/NoteListViewModel.h"
#include "app/notelist/browser/BrowserKeyHandlers.h"
#include "app/notelist/browser/BrowserNoteRow.h"
#include "app/notelist/browser/NoteBrowserModel.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/DismissStack.h"
#include "app/vault/PinState.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::notelist::browser {
namespace {

// Renames as the vault's rename service does, minus the links: a title another note has is
// refused; otherwise the file moves, the store re-keys and the list is told.
class FakeRenameService final : public editor::NoteRenameService {
 public:
  FakeRenameService(NoteListViewModel& list, shell::AppEnvironment& environment)
      : list_(&list), environment_(&environment) {}
  kf::Expected<kf::Text, editor::NoteRenameFailure> renameNote(const kf::Text& vaultPath,
                                                               const kf::Text& title) override {
    // Counted before any check, so a refused rename counts as well. A count of 0 means the model
    // never asked for one.
    ++calls;
    // Keeping the title is a success without work. This has to come before the loop, which would
    // otherwise find the note itself and report a collision with its own title.
    if (title == vaultPath) return vaultPath;
    for (const editor::Note& note : list_->notes()) {
      if (note.vaultPath == title) {
        return kf::unexpected(
            editor::NoteRenameFailure(editor::NoteRenameError::titleCollision(title)));
      }
    }
    // The file moves first. If that fails, the store and the list have not been touched and still
    // agree with the disk.
    if (auto moved = environment_->vaultManager()->renameNote(vaultPath, title, std::nullopt);
        !moved) {
      return kf::unexpected(editor::NoteRenameFailure(moved.error()));
    }
    // The store and then the list receive the same pair of old and new paths, so that file, store
    // and list all name the note alike when this returns.
    environment_->vaultStore().renameNote(vaultPath, title);
    list_->noteDidRename(vaultPath, title);
    return title;
  }
  // Nothing is ever pending here, as this service leaves links alone.
  void flushPendingPropagation() override {}
  int calls = 0;

 private:
  // Neither pointer is owned. The fixture declares the list and the environment before this
  // service, so both outlive it.
  NoteListViewModel* list_;
  shell::AppEnvironment* environment_;
};

class NoteBrowserModelTest : public ::testing::Test {
 protected:
  NoteBrowserModelTest() {
    list.attachDependencies(shell::Dependencies{.vaultManager = environment->vaultManager(),
                                                .vaultStore = &environment->vaultStore()});
    // The list gets the service through a callback that returns a pointer to the fixture's own
    // member, so tests can read its call count afterwards.
    list.renameService = [this] { return &renameService; };
    // On screen: the change handlers act only while the browser is shown.
    model.appeared();
  }
  // Titles run from "Note 1" to "Note <count>" and serve as vault paths in the tests.
  void addNotes(int count) {
    for (int index = 1; index <= count; ++index) {
      (void)list.createNote(kf::toUtf16("Note " + std::to_string(index)));
    }
    // Lets the work queued by the new notes finish, so that a test starts with rows that already
    // show them.
    kf::FakeMainLoopClock::settle();
  }
  // The rows of a typed query follow once the typing pauses.
  void search(const char16_t* query) {
    // Search mode is turned on before the query is set, and the clock then moves by exactly the
    // quiet time. On return the rows belong to this query.
    list.isSearching.set(true);
    list.setSearchQuery(query);
    loop.advance(NoteBrowserModel::searchQuietSeconds);
  }
  // Note rows in the order the browser shows them, without the section headers.
  [[nodiscard]] std::vector<kf::Text> rowPaths() const {
    std::vector<kf::Text> paths;
    for (const BrowserItem& item : model.items()) {
      if (item.kind == BrowserItem::Kind::note) paths.push_back(item.key);
    }
    return paths;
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
    // The comparison adds 1 for a note row and 0 for a header.
    for (const BrowserItem& item : model.items()) count += item.kind == BrowserItem::Kind::note;
    return count;
  }
  // Returns the vault paths, sorted, so a test compares which notes exist and not the order in
  // which they are listed.
  [[nodiscard]] std::vector<kf::Text> titles() const {
    std::vector<kf::Text> all;
    for (const editor::Note& note : list.notes()) all.push_back(note.vaultPath);
    std::sort(all.begin(), all.end());
    return all;
  }
  // A path that is not listed gives a default Note instead of failing, so callers have to name a
  // listed note.
  [[nodiscard]] editor::Note listed(const kf::Text& vaultPath) const {
    for (const editor::Note& note : list.notes()) {
      if (note.vaultPath == vaultPath) return note;
    }
    return {};
  }

  // The order of these members matters. The model takes pointers to the list and the properties,
  // and the list uses the clock and the settings, so each is built before its user and destroyed
  // after it. The model comes last and is therefore the first to go.
  kf::FakeMainLoopClock loop;
  shell::testing::ShellFolders folders;
  std::shared_ptr<shell::AppEnvironment> environment = folders.environment();
  kf::FakeClock clock{kf::Date{819'201'600}};
  kf::Defaults settings{"test", folders.root() / "config"};
  // The fixed clock and the UTC calendar make date titles repeatable: a new note here is titled
  // "2026-12-17" on whatever day and in whatever time zone the tests run.
  NoteListViewModel list{clock, &settings, kf::Calendar::gregorian(kf::TimeZone::utc())};
  FakeRenameService renameService{list, *environment};
  kf::Property<std::optional<kf::Text>> highlighted;
  kf::Property<std::optional<kf::Text>> pendingRename;
  kf::Property<std::optional<kf::Text>> pendingDelete;
  std::vector<kf::Text> opened;
  std::vector<kf::Text> references;
  // Each pair is the title and then the text, the reverse of the argument order of saveCopy.
  std::vector<std::pair<kf::Text, kf::Text>> savedCopies;
  // Counts the calls of flushBeforeCopy.
  int flushes = 0;
  // The three properties are passed by address, so the model and the tests write the same values.
  // The callbacks stand for the window around the browser and merely record what they were given.
  NoteBrowserModel model{
      {.viewModel = &list,
       .highlightedVaultPath = &highlighted,
       .pendingRenameVaultPath = &pendingRename,
       .pendingDeleteVaultPath = &pendingDelete,
       .onSelect = [this](const kf::Text& path) { opened.push_back(path); },
       .flushBeforeCopy = [this] { ++flushes; },
       .saveCopy = [this](kf::Text text, kf::Text title) { savedCopies.emplace_back(title, text); },
       .openReference = [this](const kf::Text& path) { references.push_back(path); },
       // Slot 3's action has its key taken away.
       .pinHotkeyDisplay = [](int64_t slot) -> std::optional<kf::Text> {
         if (slot == 3) return std::nullopt;
         return kf::toUtf16("Ctrl+" + std::to_string(slot));
       }}};
};

TEST_F(NoteBrowserModelTest, withoutNotesTheHeaderCountsNoneAndInvitesANewNote) {
  EXPECT_EQ(model.countText(), "0 notes");
  // An empty vault invites the user to create a note, while a search without results, checked in
  // the next test, suggests another search.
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

  // The query matches all 12 notes, so the count returns to its plain form instead of "12 of 12".
  // Search results are not divided into sections, hence no headers.
  search(u"Note");
  EXPECT_EQ(model.countText(), "12 notes");
  EXPECT_EQ(model.emptyState(), std::nullopt);
  EXPECT_TRUE(headers().empty());
  EXPECT_EQ(rows(), 12U);

  search(u"Note 12");
  EXPECT_EQ(model.countText(), "1 of 12 notes");
  ASSERT_EQ(rows(), 1U);
  // During a search the first item is a note and not a header, so front() can be used as a row
  // directly.
  const NoteRowContent row = model.rowContent(model.items().front().note);
  EXPECT_EQ(row.title, u"Note 12");
}

TEST_F(NoteBrowserModelTest, pinnedNotesComeFirstUnderTheirHeader) {
  addNotes(3);
  list.togglePin(u"Note 2");
  EXPECT_EQ(headers(), (std::vector<std::string>{"Pinned \u2022 Drag to Reorder", "Today"}));
  // Item 0 is the pinned header, so the first pinned note is item 1.
  EXPECT_EQ(model.items()[1].key, u"Note 2");
  EXPECT_TRUE(model.rowContent(model.items()[1].note).hasDevicePin);
}

// The rows' paths stand for the list's displayed paths (what the window prewarms around a
// highlight), in sections, pinned first, and in a search; a query still waiting gives none.
TEST_F(NoteBrowserModelTest, theShownPathsAreTheListsDisplayedPathsUntilAQueryWaits) {
  addNotes(4);
  list.togglePin(u"Note 2");
  ASSERT_TRUE(model.shownVaultPaths());
  EXPECT_EQ(*model.shownVaultPaths(), list.displayedVaultPaths());
  EXPECT_EQ(model.shownVaultPaths()->front(), u"Note 2");

  search(u"Note 3");
  ASSERT_TRUE(model.shownVaultPaths());
  EXPECT_EQ(*model.shownVaultPaths(), std::vector<kf::Text>{u"Note 3"});
  EXPECT_EQ(*model.shownVaultPaths(), list.displayedVaultPaths());

  // The query is set directly and not through search(), because search() also advances the clock
  // and would end the waiting state that is checked here.
  list.setSearchQuery(u"Note 1");
  EXPECT_FALSE(model.shownVaultPaths()) << "the rows are still those of the older query";
  loop.advance(NoteBrowserModel::searchQuietSeconds);
  ASSERT_TRUE(model.shownVaultPaths());
  EXPECT_EQ(*model.shownVaultPaths(), std::vector<kf::Text>{u"Note 1"});

  // Clearing the search needs no quiet time: settling the loop is enough for the full list to be
  // back.
  list.clearSearch();
  kf::FakeMainLoopClock::settle();
  ASSERT_TRUE(model.shownVaultPaths());
  EXPECT_EQ(*model.shownVaultPaths(), list.displayedVaultPaths());
  EXPECT_EQ(model.shownVaultPaths()->size(), 4U);
}

// The arrows walk the rows the browser shows: a move of the highlight reads them, it does not
// filter or group the list's notes again (a pass over the whole vault per key).
TEST_F(NoteBrowserModelTest, arrowsMoveAlongTheShownRowsWithoutAnotherPassOverTheList) {
  addNotes(4);
  list.togglePin(u"Note 2");
  struct Case {
    const char* title;
    // Brings the browser into the state to walk through. It runs before the rows and the pass
    // counter are read.
    std::function<void()> show;
    std::vector<kf::Text> walk;  // the highlight after each Down from the first row
  };
  // In the first case the rows are Note 2 (pinned), 4, 3 and 1. Starting on Note 2, four Downs
  // give 4, 3, 1 and again 1, because the last row holds the highlight. The narrower search shows
  // one row, so its single Down stays there.
  const Case cases[] = {
      {.title = "sections, pinned first",
       .show = [] {},
       .walk = {u"Note 4", u"Note 3", u"Note 1", u"Note 1"}},
      // Return in the field gives the list the keys.
      {.title = "a search",
       .show =
           [&] {
             search(u"Note");
             model.submitSearch();
           },
       .walk = {u"Note 4", u"Note 3"}},
      {.title = "a narrower search",
       .show =
           [&] {
             search(u"Note 3");
             model.submitSearch();
           },
       .walk = {u"Note 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    c.show();
    const std::vector<kf::Text> shown = rowPaths();
    ASSERT_FALSE(shown.empty());
    highlighted.set(shown.front());
    const std::string count = model.countText();
    // Read after the state is set up, so the comparison below covers the key presses and not the
    // search that came before them.
    const int64_t passes = list.listPasses();
    std::vector<kf::Text> walked;
    for (size_t step = 0; step < c.walk.size(); ++step) {
      EXPECT_TRUE(model.handleKeyDown({.keyval = keyDown}));
      walked.push_back(highlighted.get().value_or(kf::Text()));
    }
    EXPECT_EQ(walked, c.walk);
    EXPECT_TRUE(model.handleKeyDown({.keyval = keyUp}));
    EXPECT_EQ(list.listPasses(), passes);
    EXPECT_EQ(model.countText(), count);
    EXPECT_EQ(rowPaths(), shown);
  }
  // A query typed within the quiet time is searched once, at the key: the rows follow it.
  list.setSearchQuery(u"Note 1");
  // Read after the query is set, so the one pass expected below is the one the key itself causes.
  const int64_t passes = list.listPasses();
  EXPECT_TRUE(model.handleKeyDown({.keyval = keyDown}));
  EXPECT_EQ(highlighted.get(), kf::Text(u"Note 1"));
  EXPECT_EQ(list.listPasses(), passes + 1);
  EXPECT_FALSE(model.isSearchPending());
}

TEST_F(NoteBrowserModelTest, altArrowsMoveOnlyPinnedNotes) {
  addNotes(3);
  list.togglePin(u"Note 1");
  list.togglePin(u"Note 2");
  // Reads the order from the pin entries and not from the browser's rows, so the checks see that
  // the pins themselves moved.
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
  // Called without a highlighted path there is no pin to move, so the key is let through.
  EXPECT_FALSE(moveHighlightedPin(list, std::nullopt, true));
}

TEST_F(NoteBrowserModelTest, returnOpensAndEscapeClosesSearchThenRename) {
  addNotes(2);
  shell::DismissStack stack;
  // The handlers keep the dismiss stack in step with the model: an entry for a running search and
  // one for a running rename. With neither, the stack is empty.
  BrowserKeyHandlers handlers(model, stack, "window");
  EXPECT_TRUE(stack.isEmpty());
  // With no highlight there is nothing to open, so Return is not consumed.
  EXPECT_FALSE(handlers.handleReturn());

  highlighted.set(kf::Text(u"Note 1"));
  EXPECT_TRUE(handlers.handleReturn());
  EXPECT_EQ(opened, std::vector<kf::Text>{u"Note 1"});

  search(u"Note");
  // Setting the property is the window's request for a rename. The model clears it at once, moves
  // the highlight to that note and starts the rename with the current title as text.
  pendingRename.set(kf::Text(u"Note 2"));
  EXPECT_EQ(pendingRename.get(), std::nullopt);
  EXPECT_EQ(model.renamingVaultPath.get(), u"Note 2");
  EXPECT_EQ(model.renameText.get(), u"Note 2");
  EXPECT_EQ(highlighted.get(), u"Note 2");
  // The search began first and lies at the bottom. The rename is on top, so the first dismissal
  // ends the rename and the second one the search.
  ASSERT_EQ(stack.entries().size(), 2U);
  EXPECT_EQ(stack.entries()[0].label, "Browse:search");
  EXPECT_EQ(stack.entries()[1].label, "Browse:rename");
  // Return while renaming belongs to the field.
  EXPECT_FALSE(handlers.handleReturn());

  EXPECT_TRUE(stack.dismissTopmost());
  EXPECT_EQ(model.renamingVaultPath.get(), std::nullopt);
  // Dismissing a rename cancels it: the rename service was not asked.
  EXPECT_EQ(renameService.calls, 0);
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
    // The inner block ends the life of the handlers while the model and the stack live on.
    BrowserKeyHandlers handlers(model, stack, "window");
    model.beginRename(u"Note 1");
    model.renameText.set(kf::Text(u"Plan"));
    model.commitRename();
    EXPECT_EQ(renameService.calls, 1);
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(titles(), std::vector<kf::Text>{u"Plan"});
    EXPECT_EQ(highlighted.get(), u"Plan");
    EXPECT_TRUE(stack.isEmpty());
    // No note is called "Note 1" any more, yet a rename still starts and puts an entry on the
    // stack. That entry is there when the handlers go away.
    model.beginRename(u"Note 1");
    EXPECT_FALSE(stack.isEmpty());
  }
  // The handlers take their entries with them.
  EXPECT_TRUE(stack.isEmpty());
}

// A note renamed while a search finds it stays among the results, under its new name.
TEST_F(NoteBrowserModelTest, aRenameWhileSearchingKeepsTheNoteInTheResults) {
  addNotes(2);
  const std::filesystem::path file = environment->vaultManager()->fileURL(u"Note 1", std::nullopt);
  // The words searched for are in the file and not in the title. "eggs" therefore still matches
  // once the note is called "Shopping", which a query for the old title would not show.
  ASSERT_TRUE(kf::writeFileAtomically(file, "+ buy eggs\n+ buy milk\n").has_value());
  // The write leaves the note's date as it was: a search begun afresh reads the file again.
  list.clearSearch();
  search(u"eggs");
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(rows(), 1u);
  ASSERT_EQ(model.countText(), "1 of 2 notes");

  model.runRowCommand(u"Note 1", BrowserRowCommand::rename);
  model.renameText.set(kf::Text(u"Shopping"));
  model.commitRename();
  // At once, before the store's change reaches the list: the rendered pane beside the browser
  // takes its title from the highlighted note.
  EXPECT_EQ(highlightedTitle(list.notes(), highlighted.get()),
            std::optional<kf::Text>(u"Shopping"));
  // Checked once before the loop settles and once after, since neither the rename itself nor the
  // store's later change may drop the note from the results.
  EXPECT_EQ(model.countText(), "1 of 2 notes");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(titles(), (std::vector<kf::Text>{u"Note 2", u"Shopping"}));
  EXPECT_EQ(model.countText(), "1 of 2 notes");
  EXPECT_EQ(model.emptyState(), std::nullopt);
  std::vector<kf::Text> shown;
  for (const BrowserItem& item : model.items()) {
    if (item.kind == BrowserItem::Kind::note) shown.push_back(item.key);
  }
  EXPECT_EQ(shown, std::vector<kf::Text>{u"Shopping"});
  EXPECT_EQ(highlighted.get(), u"Shopping");
}

// ---- Rows.

TEST_F(NoteBrowserModelTest, pinnedRowsTakePartInTheOrderOnlyOutsideASearch) {
  addNotes(3);
  list.togglePin(u"Note 1");
  list.togglePin(u"Note 2");
  list.togglePin(u"Note 3");
  highlighted.set(kf::Text(u"Note 2"));

  const BrowserNoteRow second = model.row(listed(u"Note 2"));
  EXPECT_TRUE(second.isHighlighted());
  EXPECT_TRUE(second.isReorderable);
  // Slots count from 1. The notes were pinned as 1, 2, 3, so "Note 2" holds slot 2 and its key
  // text is what the fixture's callback returns for 2.
  EXPECT_EQ(second.pinSlot, 2);
  EXPECT_EQ(second.pinHotkeyText, u"Ctrl+2");
  EXPECT_EQ(second.rowBackground(),
            (BrowserRowBackground{.hasDragBlocker = true, .hasHighlightFill = true}));
  EXPECT_EQ(second.rowCursor(), BrowserRowCursor::grab);
  const NoteRowContent content = second.content(list);
  EXPECT_TRUE(content.hasDevicePin);
  // Under the pinned header the row leaves out its pin glyph and shows the key. In the search
  // below there is no such header, so the glyph returns and the key goes.
  EXPECT_TRUE(content.suppressPinGlyph);
  EXPECT_EQ(content.pinHotkeyDisplay, u"Ctrl+2");
  // Slot 3 has no key bound.
  EXPECT_EQ(model.row(listed(u"Note 3")).pinSlot, 3);
  EXPECT_EQ(model.row(listed(u"Note 3")).pinHotkeyText, std::nullopt);

  search(u"Note");
  const BrowserNoteRow searched = model.row(listed(u"Note 2"));
  // The note is still pinned, as hasDevicePin and the "Unpin" item show, but its row cannot be
  // dragged: the grab cursor and the drag blocker are gone as well.
  EXPECT_FALSE(searched.isReorderable);
  EXPECT_EQ(searched.pinHotkeyText, std::nullopt);
  EXPECT_EQ(searched.rowBackground(),
            (BrowserRowBackground{.hasDragBlocker = false, .hasHighlightFill = true}));
  EXPECT_EQ(searched.rowCursor(), BrowserRowCursor::pointer);
  const NoteRowContent found = searched.content(list);
  EXPECT_TRUE(found.hasDevicePin);
  EXPECT_FALSE(found.suppressPinGlyph);
  EXPECT_EQ(found.pinHotkeyDisplay, std::nullopt);
  const std::vector<BrowserMenuItem> menu = searched.contextMenuItems();
  EXPECT_EQ(menu.front().title, "Unpin");
  EXPECT_EQ(menu.front().symbol, "pin.slash");
}

TEST_F(NoteBrowserModelTest, theTenthPinHasNoKey) {
  addNotes(10);
  for (int index = 1; index <= 10; ++index)
    list.togglePin(kf::toUtf16("Note " + std::to_string(index)));
  int withoutKey = 0;
  for (const editor::Note& note : list.notes()) {
    const BrowserNoteRow row = model.row(note);
    ASSERT_TRUE(row.pinSlot.has_value());
    // The fixture's callback would return "Ctrl+10" for this slot, so the missing key is a limit
    // of the row itself and not of the callback.
    if (*row.pinSlot == 10) {
      EXPECT_EQ(row.pinHotkeyText, std::nullopt);
    }
    withoutKey += !row.pinHotkeyText.has_value();
  }
  EXPECT_EQ(withoutKey, 2) << "slot 3 (unbound) and slot 10";
}

TEST_F(NoteBrowserModelTest, theRowsButtonsAndMenu) {
  addNotes(2);
  editor::Note gone;
  gone.vaultPath = u"Gone";
  gone.title = u"Gone";
  // A note the list no longer has still draws from its own value.
  EXPECT_EQ(model.row(gone).content(list).title, u"Gone");
  // The button bar belongs to the highlighted row alone, and at this point nothing is highlighted.
  EXPECT_TRUE(model.row(listed(u"Note 1")).actionBar().empty()) << "not highlighted";

  highlighted.set(kf::Text(u"Note 1"));
  // Builds the row anew on each call, so the labels follow the state the model has at that moment.
  const auto labels = [this] {
    std::vector<std::string> texts;
    for (const BrowserRowButton& button : model.row(listed(u"Note 1")).actionBar()) {
      texts.push_back(button.label);
    }
    return texts;
  };
  EXPECT_EQ(labels(), (std::vector<std::string>{"Pin", "Rename", "Copy", "Delete"}));
  // Arming changes only the last label: "Delete" turns into "Sure?" while the other buttons stay.
  model.armDeleteConfirmation(u"Note 1");
  EXPECT_EQ(labels(), (std::vector<std::string>{"Pin", "Rename", "Copy", "Sure?"}));
  const std::vector<BrowserRowButton> bar = model.row(listed(u"Note 1")).actionBar();
  EXPECT_TRUE(bar.back().isDestructive);
  EXPECT_EQ(bar.back().color, themes::ThemeColorField::completionFailure);
  EXPECT_EQ(bar.front().color, themes::ThemeColorField::secondary);

  model.runRowCommand(u"Note 1", BrowserRowCommand::rename);
  // The bar is insensitive for the note being renamed, while that of another row still works.
  EXPECT_FALSE(model.row(listed(u"Note 1")).isActionBarSensitive());
  EXPECT_TRUE(model.row(listed(u"Note 2")).isActionBarSensitive());

  // "Note 2" is not highlighted and so would have no button bar, but its context menu is complete.
  const std::vector<BrowserMenuItem> menu = model.row(listed(u"Note 2")).contextMenuItems();
  std::vector<std::string> titles;
  for (const BrowserMenuItem& item : menu) titles.push_back(item.title);
  // The empty title is the divider in front of "Delete", which the kind of item 6 confirms.
  EXPECT_EQ(titles, (std::vector<std::string>{"Pin", "Pin to Slot\u2026", "Rename", "Copy",
                                              "Save a copy\u2026", "Open in Reference Window", "",
                                              "Delete"}));
  EXPECT_EQ(menu[6].kind, BrowserMenuItem::Kind::divider);
  EXPECT_TRUE(menu[7].isDestructive);
  // Nine slots, with index i standing for slot i + 1: index 0 is "Slot 1" and index 8 is slot 9.
  ASSERT_EQ(menu[1].children.size(), 9U);
  EXPECT_EQ(menu[1].children[0].title, "Slot 1");
  EXPECT_EQ(menu[1].children[8].slot, 9);
}

TEST_F(NoteBrowserModelTest, rowCommandsReachTheListAndTheHost) {
  addNotes(2);
  model.runRowCommand(u"Note 1", BrowserRowCommand::pinToSlot, 1);
  EXPECT_EQ(list.pinnedNotesForSlots().front().vaultPath, u"Note 1");
  // The note is already pinned by the command before, so toggling takes the pin away again.
  model.runRowCommand(u"Note 1", BrowserRowCommand::togglePin);
  EXPECT_TRUE(list.pinnedNotesForSlots().empty());

  model.runRowCommand(u"Note 2", BrowserRowCommand::openReference);
  EXPECT_EQ(references, std::vector<kf::Text>{u"Note 2"});

  std::filesystem::path file = environment->vaultManager()->fileURL(u"Note 2", std::nullopt);
  // The text is written straight to the file, past the list and the store, so a copy with this
  // text shows that the file was read.
  ASSERT_TRUE(kf::writeFileAtomically(file, "Note 2 text\n").has_value());
  model.runRowCommand(u"Note 2", BrowserRowCommand::saveCopy);
  EXPECT_EQ(savedCopies,
            (std::vector<std::pair<kf::Text, kf::Text>>{{u"Note 2", u"Note 2 text\n"}}));
  EXPECT_EQ(flushes, 1) << "the open note is written before its file is read";

  // A file that cannot be read saves nothing and says so.
  std::filesystem::remove(file);
  // Capturing starts after the copy that succeeded, so the messages belong to the failing one. The
  // count of 1 below is still that first copy.
  kf::LogCapture capture;
  model.runRowCommand(u"Note 2", BrowserRowCommand::saveCopy);
  EXPECT_EQ(savedCopies.size(), 1U);
  ASSERT_FALSE(capture.messages().empty());
  EXPECT_TRUE(capture.messages().back().starts_with("Save to file failed: "));
}

// ---- Change handlers.

TEST_F(NoteBrowserModelTest, anEmptiedHighlightReturnsWhileItsNoteIsListed) {
  addNotes(3);
  highlighted.set(kf::Text(u"Note 2"));
  // The model answers an emptied highlight by putting the previous one back, since that note is
  // still listed.
  highlighted.set(std::nullopt);
  EXPECT_EQ(highlighted.get(), u"Note 2");

  search(u"Note 3");
  EXPECT_EQ(highlighted.get(), u"Note 3") << "the query hid the highlight: the first match";
  highlighted.set(kf::Text(u"Note 3"));
  search(u"zzz");
  EXPECT_EQ(highlighted.get(), std::nullopt) << "no results, and Note 3 is not among them";
  list.clearSearch();

  highlighted.set(kf::Text(u"Note 1"));
  // Deleted through the list and not through the model's two-step delete, so the highlight still
  // names the note. Emptying it then restores nothing, as the note is gone.
  ASSERT_TRUE(list.deleteNote(u"Note 1"));
  highlighted.set(std::nullopt);
  EXPECT_EQ(highlighted.get(), std::nullopt) << "deleted";
}

TEST_F(NoteBrowserModelTest, aBurstOfTypingIsSearchedOnceForItsLastText) {
  addNotes(3);
  list.isSearching.set(true);
  kf::FakeMainLoopClock::settle();
  highlighted.set(kf::Text(u"Note 1"));
  int rebuilds = 0;
  // Connected once the setup has settled, so the count covers only the rebuilds caused by the
  // typing below.
  model.itemsChanged().connect([&] { ++rebuilds; });
  // Keys closer together than the quiet time: nothing is searched until the last one.
  for (const char16_t* typed : {u"N", u"No", u"Not", u"Note", u"Note ", u"Note 3"}) {
    list.setSearchQuery(typed);
    // Each key has to restart the wait. Otherwise the first key's timer would run out during the
    // second step, at 0.75 + 0.75 = 1.5 quiet times. After the last key 0.75 has passed, and the
    // 0.25 below completes the wait.
    loop.advance(NoteBrowserModel::searchQuietSeconds * 0.75);
  }
  EXPECT_EQ(rebuilds, 0);
  EXPECT_TRUE(model.isSearchPending());
  // Until the wait is over the rows and the count are still those from before the typing.
  EXPECT_EQ(rowPaths().size(), 3U);
  EXPECT_EQ(model.countText(), "3 notes");
  loop.advance(NoteBrowserModel::searchQuietSeconds * 0.25);
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(rowPaths(), std::vector<kf::Text>{u"Note 3"});
  EXPECT_EQ(model.countText(), "1 of 3 notes");
  EXPECT_EQ(highlighted.get(), u"Note 3") << "the highlight follows the rows that arrived";

  // A rebuild for another reason takes up the waiting query: the timer adds nothing, and an
  // older query's rows never come after the newer ones.
  list.setSearchQuery(u"Note 2");
  // Changing this number makes the model rebuild at once, here with a query still waiting.
  list.pinChangeNonce.set(list.pinChangeNonce.get() + 1);
  EXPECT_FALSE(model.isSearchPending());
  EXPECT_EQ(rowPaths(), std::vector<kf::Text>{u"Note 2"});
  EXPECT_EQ(highlighted.get(), u"Note 2");
  loop.advance(NoteBrowserModel::searchQuietSeconds);
  // One rebuild from the burst and one from the pin change. Letting the quiet time run out adds no
  // third.
  EXPECT_EQ(rebuilds, 2);
  EXPECT_EQ(rowPaths(), std::vector<kf::Text>{u"Note 2"});

  // A key of the field right after the typing acts on the rows of the text typed.
  list.setSearchQuery(u"Note 1");
  highlighted.set(std::nullopt);
  EXPECT_TRUE(model.searchFieldArrow(true));
  EXPECT_EQ(highlighted.get(), u"Note 1");
  EXPECT_EQ(rowPaths(), std::vector<kf::Text>{u"Note 1"});
}

TEST_F(NoteBrowserModelTest, editingTheQueryLeavesTheSmartFolder) {
  addNotes(1);
  list.setSearchQuery(u"#work");
  list.saveSmartFolder(u"Work");
  ASSERT_EQ(list.smartFolders.get().size(), 1U);
  // Marks the folder as active by hand, with its own query in place, so that the next edit is what
  // clears it.
  list.activeSmartFolderId.set(list.smartFolders.get().front().id);
  search(u"#wor");
  EXPECT_EQ(list.activeSmartFolderId.get(), std::nullopt);
  search(u"#work");
  EXPECT_EQ(list.activeSmartFolderId.get(), std::nullopt) << "typing it back does not return";
}

TEST_F(NoteBrowserModelTest, renameRequestsAndFocus) {
  addNotes(1);
  // The request names a note that is not listed. The rename starts all the same, but with no title
  // to fill in the text is empty.
  pendingRename.set(kf::Text(u"Nobody"));
  EXPECT_EQ(pendingRename.get(), std::nullopt);
  EXPECT_EQ(model.renamingVaultPath.get(), u"Nobody");
  EXPECT_EQ(model.renameText.get(), u"");
  EXPECT_FALSE(model.isRenameFieldFocused.get()) << "the field is drawn first";
  kf::FakeMainLoopClock::turn();
  EXPECT_TRUE(model.isRenameFieldFocused.get());

  // Cancelling gives the focus back to the list and leaves the service alone, unlike losing the
  // field's focus further down, which commits.
  model.cancelRename();
  EXPECT_FALSE(model.isRenameFieldFocused.get());
  EXPECT_TRUE(model.isListFocused.get());
  EXPECT_EQ(renameService.calls, 0);

  // Leaving the field commits what was typed.
  model.runRowCommand(u"Note 1", BrowserRowCommand::rename);
  EXPECT_EQ(model.renameText.get(), u"Note 1");
  kf::FakeMainLoopClock::settle();
  model.renameText.set(kf::Text(u"Roadmap"));
  // Clearing the focus property stands for the user leaving the field. The rename ends at once,
  // without a call to commitRename() in the test.
  model.isRenameFieldFocused.set(false);
  EXPECT_EQ(model.renamingVaultPath.get(), std::nullopt);
  EXPECT_EQ(model.renameText.get(), u"") << "the next rename starts fresh";
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(titles(), std::vector<kf::Text>{u"Roadmap"});
}

TEST_F(NoteBrowserModelTest, aRenameStartsWithTheTitleInPlaceWhenTheRowDrawsItsField) {
  addNotes(2);
  // The row draws its field, filled from the rename text, as soon as the renamed path changes.
  std::vector<kf::Text> textWhenStarted;
  sigc::connection watch = model.renamingVaultPath.changed().connect([&] {
    // Cancelling changes the property too, to an empty value. The test skips that change so that
    // only starts are recorded.
    if (model.renamingVaultPath.get()) textWhenStarted.push_back(model.renameText.get());
  });
  struct Start {
    const char* name;
    std::function<void()> start;
    kf::Text title;
  };
  const std::vector<Start> starts{
      {"row command", [&] { model.runRowCommand(u"Note 1", BrowserRowCommand::rename); },
       u"Note 1"},
      {"request from the window", [&] { pendingRename.set(kf::Text(u"Note 2")); }, u"Note 2"},
      {"start from the browser", [&] { model.startRenamingNote(u"Note 1"); }, u"Note 1"},
  };
  for (const Start& c : starts) {
    SCOPED_TRACE(c.name);
    textWhenStarted.clear();
    c.start();
    // One entry means the path was set once per start, and its text shows that the title was in
    // place before the path changed.
    EXPECT_EQ(textWhenStarted, std::vector<kf::Text>{c.title});
    model.cancelRename();
  }
  // The slot writes to a local vector, and the model outlives this function, so the connection has
  // to end here.
  watch.disconnect();
}

TEST_F(NoteBrowserModelTest, renameCommits) {
  addNotes(2);
  // The note is both pinned and selected, so the last rename can show that pin and selection
  // follow it to the new path.
  list.togglePin(u"Note 1");
  list.setSelectedVaultPath(kf::Text(u"Note 1"));
  // Each commit ends the rename, whether it goes through, is blank or is refused.
  const auto commit = [this](const kf::Text& path, const kf::Text& text) {
    model.startRenamingNote(path);
    model.renameText.set(text);
    model.commitRename();
    EXPECT_EQ(model.renamingVaultPath.get(), std::nullopt);
  };

  commit(u"Note 1", u" \n\t ");
  EXPECT_EQ(renameService.calls, 0) << "a blank title renames nothing";

  kf::LogCapture capture;
  // "Note 2" is taken, so the service returns a collision. Both notes keep their names and the
  // failure is logged exactly once.
  commit(u"Note 1", u"Note 2");
  EXPECT_EQ(titles(), (std::vector<kf::Text>{u"Note 1", u"Note 2"}));
  ASSERT_EQ(capture.messages().size(), 1U);
  EXPECT_TRUE(capture.messages().front().starts_with("renameNote failed: "));

  // White space around the title is removed, which leaves "Roadmap".
  commit(u"Note 1", u"  Roadmap \n");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(titles(), (std::vector<kf::Text>{u"Note 2", u"Roadmap"}));
  EXPECT_EQ(list.selectedVaultPath(), u"Roadmap");
  EXPECT_TRUE(vault::PinState::isPinned(u"Roadmap", list.pinStoreState().entries));
}

TEST_F(NoteBrowserModelTest, aNewNoteEndsTheSearchAndOpensItsTitle) {
  addNotes(1);
  search(u"Note");
  // Setting the flag is the request. The model resets it, ends the search, then creates and
  // highlights the note before set() returns; the rename alone waits for the next turn.
  list.pendingNewNote.set(true);
  EXPECT_FALSE(list.pendingNewNote.get()) << "the request is taken up";
  EXPECT_FALSE(list.isSearching.get());
  EXPECT_EQ(highlighted.get(), u"2026-12-17");
  EXPECT_EQ(model.renamingVaultPath.get(), std::nullopt) << "on the next turn";
  kf::FakeMainLoopClock::turn();
  EXPECT_EQ(model.renamingVaultPath.get(), u"2026-12-17");
  EXPECT_EQ(model.renameText.get(), u"2026-12-17");
}

TEST_F(NoteBrowserModelTest, aCopyIsHighlightedAndNotRenamed) {
  (void)list.createNote(kf::Text(u"Plan"));
  kf::FakeMainLoopClock::settle();
  // "Plan" is taken, so the copy becomes "Plan (2)". Before copying, the host is asked once to
  // write out the open note.
  model.runRowCommand(u"Plan", BrowserRowCommand::copy);
  EXPECT_EQ(flushes, 1);
  EXPECT_EQ(highlighted.get(), u"Plan (2)");
  EXPECT_EQ(model.renamingVaultPath.get(), std::nullopt);
}

// ---- The two-step delete.

TEST_F(NoteBrowserModelTest, aSecondDeleteWithinThreeSecondsDeletes) {
  addNotes(3);
  highlighted.set(kf::Text(u"Note 2"));
  model.runRowCommand(u"Note 2", BrowserRowCommand::deleteNote);
  EXPECT_EQ(model.confirmingDeleteVaultPath.get(), u"Note 2");
  // Exactly 3.0 seconds is already too late. The first request has expired, so the next one arms
  // again instead of deleting.
  loop.advance(3.0);
  EXPECT_EQ(model.confirmingDeleteVaultPath.get(), std::nullopt) << "disarmed after 3 s";
  EXPECT_EQ(rows(), 3U);

  model.runRowCommand(u"Note 2", BrowserRowCommand::deleteNote);
  loop.advance(2.9);
  model.runRowCommand(u"Note 2", BrowserRowCommand::deleteNote);
  EXPECT_EQ(titles(), (std::vector<kf::Text>{u"Note 1", u"Note 3"}));
  EXPECT_EQ(model.confirmingDeleteVaultPath.get(), std::nullopt);
  // The deleted note was highlighted, so the highlight has to move on. Which neighbour takes it is
  // left to the tests below.
  EXPECT_NE(highlighted.get(), std::nullopt);
  // Runs past the end of the three seconds with the note already deleted, so a timer left behind
  // would fire here.
  loop.advance(5);
}

TEST_F(NoteBrowserModelTest, armingMovesAndAHighlightElsewhereDisarms) {
  addNotes(2);
  model.runRowCommand(u"Note 1", BrowserRowCommand::deleteNote);
  model.runRowCommand(u"Note 2", BrowserRowCommand::deleteNote);
  EXPECT_EQ(model.confirmingDeleteVaultPath.get(), u"Note 2") << "only B armed";
  loop.advance(2);
  EXPECT_EQ(model.confirmingDeleteVaultPath.get(), u"Note 2") << "A's timer is gone";
  // Moving the highlight to another note takes back the confirmation, and both notes are still
  // there.
  highlighted.set(kf::Text(u"Note 1"));
  EXPECT_EQ(model.confirmingDeleteVaultPath.get(), std::nullopt);
  EXPECT_EQ(rows(), 2U);
}

TEST_F(NoteBrowserModelTest, deletingMovesTheHighlightAndTheSelection) {
  addNotes(3);
  const std::vector<kf::Text> shown = list.displayedVaultPaths();
  ASSERT_EQ(shown.size(), 3U);
  // The last displayed note, open in the editor: the one before takes highlight and selection.
  list.setSelectedVaultPath(shown[2]);
  highlighted.set(shown[2]);
  // The first request arms the note and the second one deletes it.
  model.requestDelete(shown[2]);
  model.requestDelete(shown[2]);
  EXPECT_EQ(highlighted.get(), shown[1]);
  EXPECT_EQ(list.selectedVaultPath(), shown[1]);

  // A note that is not highlighted leaves the highlight where it is.
  model.requestDelete(shown[0]);
  model.requestDelete(shown[0]);
  EXPECT_EQ(highlighted.get(), shown[1]);

  // The window's delete request arms, then deletes; the only note leaves no highlight.
  pendingDelete.set(shown[1]);
  EXPECT_EQ(pendingDelete.get(), std::nullopt);
  EXPECT_EQ(model.confirmingDeleteVaultPath.get(), shown[1]);
  pendingDelete.set(shown[1]);
  EXPECT_TRUE(list.notes().empty());
  EXPECT_EQ(highlighted.get(), std::nullopt);
  EXPECT_EQ(list.selectedVaultPath(), std::nullopt);
}

TEST_F(NoteBrowserModelTest, theWindowsDeleteRequestsArmThenDeleteWithinThreeSeconds) {
  struct Case {
    const char* name;
    double secondsBetween;
    bool deletes;
  };
  // The two times lie on either side of the limit. After 2.9 seconds the note is still armed; at
  // 3.0 the arming has ended, so the second request is a first one again.
  const Case cases[] = {
      {.name = "a second request in time deletes", .secondsBetween = 2.9, .deletes = true},
      {.name = "a second request too late arms again", .secondsBetween = 3.0, .deletes = false},
  };
  addNotes(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read anew for each case, because the first case deletes a note. Two of the three are left
    // for the second case, enough for shown[1] to exist.
    const std::vector<kf::Text> shown = list.displayedVaultPaths();
    ASSERT_GE(shown.size(), 2U);
    highlighted.set(shown[0]);
    pendingDelete.set(shown[0]);
    EXPECT_EQ(pendingDelete.get(), std::nullopt) << "taken up";
    EXPECT_EQ(model.confirmingDeleteVaultPath.get(), shown[0]);
    loop.advance(c.secondsBetween);
    pendingDelete.set(shown[0]);
    const std::vector<kf::Text> after = list.displayedVaultPaths();
    if (c.deletes) {
      EXPECT_EQ(after, std::vector<kf::Text>(shown.begin() + 1, shown.end()));
      EXPECT_EQ(highlighted.get(), shown[1]) << "the next row takes the highlight";
      EXPECT_EQ(model.confirmingDeleteVaultPath.get(), std::nullopt);
    } else {
      EXPECT_EQ(after, shown);
      EXPECT_EQ(model.confirmingDeleteVaultPath.get(), shown[0]);
      // Ends the confirmation, so that nothing armed is left over from this case.
      model.cancelDeleteConfirmation();
    }
  }
}

TEST_F(NoteBrowserModelTest, whileHiddenTheRequestsAreLeftForTheWindow) {
  addNotes(2);
  const std::vector<kf::Text> shown = list.displayedVaultPaths();
  highlighted.set(shown[0]);
  model.requestDelete(shown[0]);
  // Hiding the browser drops a confirmation that is still open, so a later request cannot delete
  // on its first press.
  model.disappeared();
  EXPECT_EQ(model.confirmingDeleteVaultPath.get(), std::nullopt) << "no armed note behind";

  // Each of these changes would make a shown browser act. While it is hidden they all keep the
  // value set here, and settling the loop creates no note and starts no rename.
  list.pendingNewNote.set(true);
  pendingDelete.set(shown[1]);
  pendingRename.set(shown[1]);
  highlighted.set(std::nullopt);
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(list.pendingNewNote.get());
  EXPECT_EQ(pendingDelete.get(), shown[1]);
  EXPECT_EQ(pendingRename.get(), shown[1]);
  EXPECT_EQ(highlighted.get(), std::nullopt) << "no highlight brought back";
  EXPECT_EQ(model.confirmingDeleteVaultPath.get(), std::nullopt);
  EXPECT_EQ(model.renamingVaultPath.get(), std::nullopt);
  EXPECT_EQ(list.notes().size(), 2U);

  // Shown again, the next requests are served.
  list.pendingNewNote.set(false);
  pendingDelete.set(std::nullopt);
  model.appeared();
  pendingDelete.set(shown[1]);
  EXPECT_EQ(model.confirmingDeleteVaultPath.get(), shown[1]);
  list.pendingNewNote.set(true);
  EXPECT_FALSE(list.pendingNewNote.get());
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(list.notes().size(), 3U);
}

TEST_F(NoteBrowserModelTest, hidingBeforeTheNextTurnStartsNoRename) {
  addNotes(1);
  // The note is created and highlighted at once, but its rename waits for the next turn. Hiding
  // the browser in between has to stop that rename.
  model.beginNewNote();
  ASSERT_TRUE(highlighted.get().has_value());
  model.disappeared();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(model.renamingVaultPath.get(), std::nullopt);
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
  // The highlight is matched by path and the answer is the title: "Work/Plan" gives "Plan". A path
  // that is not listed gives no title.
  EXPECT_EQ(highlightedTitle(notes, kf::Text(u"Work/Plan")), u"Plan");
  EXPECT_EQ(highlightedTitle(notes, kf::Text(u"Gone")), std::nullopt);
  EXPECT_EQ(highlightedTitle(notes, std::nullopt), std::nullopt);
}

// The vault paths of the pinned notes in the order of the pin entries, independent of the rows the
// browser shows.
std::vector<kf::Text> pinOrderOf(NoteListViewModel& list) {
  std::vector<kf::Text> order;
  for (const editor::Note& note :
       NoteListViewModel::pinnedNotesInOrder(list.notes(), list.pinStoreState().entries)) {
    order.push_back(note.vaultPath);
  }
  return order;
}

TEST_F(NoteBrowserModelTest, pinnedRowsMoveToTheSlotAfterTheirTargetIndex) {
  addNotes(3);
  for (const char16_t* name : {u"Note 1", u"Note 2", u"Note 3"}) list.togglePin(name);
  const std::vector<kf::Text> start = pinOrderOf(list);
  ASSERT_EQ(start.size(), 3U);
  // Index 2 to 0 asks for slot 1: the last pin becomes the first.
  model.movePinnedRow(2, 0);
  EXPECT_EQ(pinOrderOf(list), (std::vector<kf::Text>{start[2], start[0], start[1]}));
  // Index 0 to 2 asks for slot 3: back where it was.
  model.movePinnedRow(0, 2);
  EXPECT_EQ(pinOrderOf(list), start);
  // A source outside the pins moves nothing.
  for (const int64_t from : {-1, 3}) {
    model.movePinnedRow(from, 0);
    EXPECT_EQ(pinOrderOf(list), start) << from;
  }
  // The pinned section is redrawn in the new order.
  model.movePinnedRow(1, 0);
  std::vector<kf::Text> shown;
  for (const BrowserItem& item : model.items()) {
    if (item.kind == BrowserItem::Kind::note && item.section == NoteSection::pinned)
      shown.push_back(item.key);
  }
  EXPECT_EQ(shown, pinOrderOf(list));
  // The row at index 1 was moved to index 0, so the second pin now comes first, in the rows as
  // well as in the entries.
  EXPECT_EQ(shown.front(), start[1]);
}

TEST_F(NoteBrowserModelTest, moveUpAndDownFromAPinnedRowsMenu) {
  addNotes(3);
  for (const char16_t* name : {u"Note 1", u"Note 2", u"Note 3"}) list.togglePin(name);
  const std::vector<kf::Text> start = pinOrderOf(list);
  // Only rows of the pinned section offer the moves.
  const auto titles = [this](const kf::Text& path) {
    std::vector<std::string> all;
    for (const BrowserMenuItem& item : model.row(listed(path)).contextMenuItems())
      all.push_back(item.title);
    return all;
  };
  const std::vector<std::string> menu = titles(start[0]);
  EXPECT_NE(std::find(menu.begin(), menu.end(), "Move Up"), menu.end());
  EXPECT_NE(std::find(menu.begin(), menu.end(), "Move Down"), menu.end());

  // The first cannot go up nor the last down.
  model.runRowCommand(start[0], BrowserRowCommand::moveUp);
  model.runRowCommand(start[2], BrowserRowCommand::moveDown);
  EXPECT_EQ(pinOrderOf(list), start);
  // Up swaps the middle pin with the first. Down then swaps it back, so the original order
  // returns.
  model.runRowCommand(start[1], BrowserRowCommand::moveUp);
  EXPECT_EQ(pinOrderOf(list), (std::vector<kf::Text>{start[1], start[0], start[2]}));
  model.runRowCommand(start[1], BrowserRowCommand::moveDown);
  EXPECT_EQ(pinOrderOf(list), start);

  search(u"Note");
  // start[0] is still pinned, but during a search its menu no longer offers the moves.
  const std::vector<std::string> searched = titles(start[0]);
  EXPECT_EQ(std::find(searched.begin(), searched.end(), "Move Up"), searched.end());
}

TEST_F(NoteBrowserModelTest, findStartsASearchAndToggleEndsIt) {
  addNotes(2);
  // Counts the signal raised when Find is used while a search is already open. The first Find sets
  // the focus property instead and does not raise it.
  int focusRequests = 0;
  model.searchFieldFocusRequested().connect([&] { ++focusRequests; });
  model.findAction();
  EXPECT_TRUE(list.isSearching.get());
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(model.isSearchFieldFocused.get()) << "focus follows on the next turn";
  // Find again while searching only gives the field the focus.
  list.setSearchQuery(u"Note");
  model.findAction();
  EXPECT_TRUE(list.isSearching.get());
  EXPECT_EQ(focusRequests, 1);
  EXPECT_EQ(list.searchQuery.get(), u"Note");
  // The toolbar's Find ends it and empties the query; the list takes the focus.
  model.toggleSearch();
  EXPECT_FALSE(list.isSearching.get());
  EXPECT_EQ(list.searchQuery.get(), u"");
  EXPECT_FALSE(model.isSearchFieldFocused.get());
  EXPECT_TRUE(model.isListFocused.get());
  model.toggleSearch();
  EXPECT_TRUE(list.isSearching.get());
}

TEST_F(NoteBrowserModelTest, theSaveButtonNeedsAVisibleCharacter) {
  struct Case {
    const char16_t* query;
    bool shown;
  };
  // Spaces and tabs count as nothing to save, while a single visible character between spaces is
  // enough.
  for (const Case& c : {Case{u"", false}, Case{u"   ", false}, Case{u" \t ", false},
                        Case{u" x ", true}, Case{u"#work", true}}) {
    list.setSearchQuery(c.query);
    EXPECT_EQ(model.showsSaveButton(), c.shown) << kf::toUtf8(c.query);
  }
}

TEST_F(NoteBrowserModelTest, arrowsInTheSearchFieldMoveTheHighlightAndTheFocus) {
  addNotes(3);
  search(u"Note");
  const std::vector<kf::Text> shown = list.displayedVaultPaths();
  ASSERT_EQ(shown.size(), 3U);
  struct Case {
    std::optional<kf::Text> from;
    bool down;
    std::optional<kf::Text> to;
  };
  // A key that cannot move the highlight, such as down on the last row, still moves the focus from
  // the field to the list.
  for (const Case& c : {
           // A highlight off the list goes to an end (an emptied one returns to the last).
           Case{kf::Text(u"elsewhere"), false, shown.back()},
           Case{kf::Text(u"elsewhere"), true, shown.front()},
           Case{shown[0], true, shown[1]},
           Case{shown[1], false, shown[0]},
           Case{shown.back(), true, shown.back()},
           Case{shown.front(), false, shown.front()},
       }) {
    highlighted.set(c.from);
    SCOPED_TRACE(kf::toUtf8(c.from.value_or(u"none")) + (c.down ? " down" : " up"));
    // The focus is put back into the field for each case, because the previous case moved it to
    // the list.
    model.isSearchFieldFocused.set(true);
    model.isListFocused.set(false);
    EXPECT_TRUE(model.searchFieldArrow(c.down));
    EXPECT_EQ(highlighted.get(), c.to);
    EXPECT_FALSE(model.isSearchFieldFocused.get());
    EXPECT_TRUE(model.isListFocused.get());
  }
  // An empty list consumes the key and changes nothing.
  search(u"nothing like it");
  highlighted.set(std::nullopt);
  model.isSearchFieldFocused.set(true);
  EXPECT_TRUE(model.searchFieldArrow(true));
  EXPECT_EQ(highlighted.get(), std::nullopt);
  // With no rows the focus stays in the field, unlike in the cases above.
  EXPECT_TRUE(model.isSearchFieldFocused.get());
}

TEST_F(NoteBrowserModelTest, smartFoldersSaveChooseAndDelete) {
  addNotes(2);
  search(u"Note 1");
  model.beginSaveSmartFolder();
  EXPECT_TRUE(model.isSavingSmartFolder.get());
  EXPECT_EQ(model.savingSmartFolderName.get(), u"");
  // The folder's name comes from this property and its query from the search field, here "Note 1".
  // Saving and cancelling both empty the name for the next time.
  model.savingSmartFolderName.set(u"Work");
  model.saveSmartFolder();
  EXPECT_FALSE(model.isSavingSmartFolder.get());
  EXPECT_EQ(model.savingSmartFolderName.get(), u"");
  ASSERT_EQ(model.smartFolderChips().size(), 1U);
  const SmartFolderChip chip = model.smartFolderChips().front();
  EXPECT_EQ(chip.name, u"Work");
  EXPECT_EQ(chip.icon, u"magnifyingglass");
  // Saving a folder does not choose it, so its chip is drawn with the fainter fill of 0.08. Once
  // chosen, the fill is 0.25.
  EXPECT_FALSE(chip.isActive);
  EXPECT_DOUBLE_EQ(chip.fillOpacity(), 0.08);
  const auto file = environment->vaultManager()->vaultURL() / ".kestrow" / "smartFolders.json";
  // The folder is also written to the vault, not just kept in the list.
  ASSERT_TRUE(std::filesystem::exists(file));

  // Cancelling saves nothing.
  model.beginSaveSmartFolder();
  model.savingSmartFolderName.set(u"Other");
  model.cancelSaveSmartFolder();
  EXPECT_EQ(model.smartFolderChips().size(), 1U);
  EXPECT_EQ(model.savingSmartFolderName.get(), u"");

  // Choosing the chip puts its query in the field and starts the search, drawn active.
  list.clearSearch();
  model.chooseSmartFolder(chip.id);
  EXPECT_TRUE(list.isSearching.get());
  EXPECT_EQ(list.searchQuery.get(), u"Note 1");
  EXPECT_TRUE(model.smartFolderChips().front().isActive);
  EXPECT_DOUBLE_EQ(model.smartFolderChips().front().fillOpacity(), 0.25);
  // Chosen again while searching: the search stays open with the folder's query.
  list.setSearchQuery(u"typed");
  // The typed query is replaced by the folder's own. Choosing the active folder again does not
  // switch the search off.
  model.chooseSmartFolder(chip.id);
  EXPECT_TRUE(list.isSearching.get());
  EXPECT_EQ(list.searchQuery.get(), u"Note 1");

  model.deleteSmartFolder(chip.id);
  EXPECT_TRUE(model.smartFolderChips().empty());
  // The deleted folder was the active one, so its id is cleared together with its chip.
  EXPECT_EQ(list.activeSmartFolderId.get(), std::nullopt);
}

TEST_F(NoteBrowserModelTest, eachAggregationOpeningIsANewSheet) {
  addNotes(1);
  list.setSearchQuery(u"Note");
  list.saveSmartFolder(u"Work");
  const kf::Uuid id = list.smartFolders.get().front().id;
  EXPECT_EQ(model.aggregationSheetItem(), std::nullopt);
  model.showAggregation(id, markup::ItemType::highlight);
  const auto first = model.aggregationVM.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->itemTypeFilter(), markup::ItemType::highlight);
  // The sheet's model takes its query from the folder and its item type from the menu choice.
  EXPECT_EQ(first->query().rawValue, u"Note");
  const std::optional<AggregationSheetItem> item = model.aggregationSheetItem();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->vm, first);
  // Each call makes an item with a new identity around the same model, so it differs from the item
  // fetched before.
  EXPECT_NE(model.aggregationSheetItem(), item) << "a new identity each time";

  model.dismissAggregation();
  EXPECT_EQ(model.aggregationVM.get(), nullptr);
  model.showAggregation(id, markup::ItemType::task);
  ASSERT_NE(model.aggregationVM.get(), nullptr);
  EXPECT_EQ(model.aggregationVM.get()->itemTypeFilter(), markup::ItemType::task);

  // A note header closes the sheet, then opens the note.
  model.openFromAggregation(u"Note 1");
  EXPECT_EQ(model.aggregationVM.get(), nullptr);
  EXPECT_EQ(opened, (std::vector<kf::Text>{u"Note 1"}));
  // An unknown folder opens nothing.
  model.showAggregation(kf::Uuid::random(), markup::ItemType::task);
  EXPECT_EQ(model.aggregationVM.get(), nullptr);
}

// The list has a matching folder but no vault manager or store attached, so the missing vault is
// the reason that no sheet opens. The model gets only the two options it needs here, and the host
// callbacks stay unset.
TEST(NoteBrowserModelWithoutVault, showsNoAggregation) {
  kf::FakeMainLoopClock loop;
  NoteListViewModel list;
  list.smartFolders.set({vault::SmartFolder{.id = kf::Uuid::random(), .name = u"Work"}});
  kf::Property<std::optional<kf::Text>> highlighted;
  NoteBrowserModel model({.viewModel = &list, .highlightedVaultPath = &highlighted});
  model.showAggregation(list.smartFolders.get().front().id, markup::ItemType::task);
  EXPECT_EQ(model.aggregationVM.get(), nullptr);
}

}  // namespace
}  // namespace kestrow::notelist::browser
