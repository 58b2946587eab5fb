/*
 * Checks the note list model: its order, search, snippets, pins, day sections, metadata and how it
 * follows the vault store. The base fixture supplies a vault, a clock that moves only when told to
 * and a UTC calendar; one derived fixture adds helpers for pins, the other puts notes with chosen
 * dates and texts straight into the store. Changes in the store reach the list on a later turn of
 * the main loop, so tests call sync() in between. Pins live in a file in the vault that several
 * models share, and the tests use extra models as other windows.
 */
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/notelist/NoteListViewModel.h"
#include "app/shell/AppEnvironment.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Defaults.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shell/VaultLifecycleTesting.h"

namespace kestrow::notelist {
namespace {

// The calendar is fixed to UTC, so the day boundaries do not depend on the machine's time zone.
// The members build on those above them, so their order matters.
class NoteListViewModelTest : public ::testing::Test {
 protected:
  NoteListViewModelTest() {
    list.attachDependencies(shell::Dependencies{.vaultManager = environment->vaultManager(),
                                                .vaultStore = &environment->vaultStore()});
  }
  [[nodiscard]] std::filesystem::path file(const std::string& name) const {
    return environment->vaultManager()->vaultURL() / (name + ".kestrow");
  }
  // The list follows the store on a later turn of the main loop.
  static void sync() { kf::FakeMainLoopClock::settle(); }
  [[nodiscard]] std::vector<std::string> shown() {
    std::vector<std::string> paths;
    for (const auto& path : list.displayedVaultPaths()) paths.push_back(kf::toUtf8(path));
    return paths;
  }

  kf::FakeMainLoopClock loop;
  shell::testing::ShellFolders folders;
  std::shared_ptr<shell::AppEnvironment> environment = folders.environment();
  // 2026-12-17 12:00 UTC.
  kf::FakeClock clock{kf::Date{819'201'600}};
  kf::Defaults settings{"test", folders.root() / "config"};
  NoteListViewModel list{clock, &settings, kf::Calendar::gregorian(kf::TimeZone::utc())};
};

TEST_F(NoteListViewModelTest, searchingShowsTheMatchingTitlesUntilTheSearchIsCleared) {
  for (const char16_t* title : {u"Groceries", u"Meeting notes", u"grocery list"}) {
    ASSERT_TRUE(list.createNote(kf::Text(title)));
    // A minute between the notes gives each its own date, which makes the newest-first order
    // certain.
    clock.advance(60);
  }
  sync();
  EXPECT_EQ(shown(), (std::vector<std::string>{"grocery list", "Meeting notes", "Groceries"}));
  list.searchQuery.set(u"GROC");
  EXPECT_EQ(shown().size(), 3u) << "the query counts only while searching";
  list.isSearching.set(true);
  // The match ignores case and needs only a part of the title: "GROC" finds both "Groceries" and
  // "grocery list".
  EXPECT_EQ(shown(), (std::vector<std::string>{"grocery list", "Groceries"}));
  list.clearSearch();
  EXPECT_FALSE(list.isSearching.get());
  EXPECT_EQ(list.searchQuery.get(), u"");
  EXPECT_EQ(shown().size(), 3u);
}

// Pins: notes "A" (oldest) ... made a minute apart, so the store lists the newest first.
class NoteListPinsTest : public NoteListViewModelTest {
 protected:
  void makeNotes(std::initializer_list<const char16_t*> titles) {
    for (const char16_t* title : titles) {
      ASSERT_TRUE(list.createNote(kf::Text(title)));
      clock.advance(60);
    }
    // Lets the list take up the new notes, so a test can read them right after this call.
    sync();
  }
  [[nodiscard]] std::vector<std::string> listed() const {
    std::vector<std::string> paths;
    for (const auto& note : list.notes()) paths.push_back(kf::toUtf8(note.vaultPath));
    return paths;
  }
  // Notes in the order of their pins, where listed() gives the order of the list itself.
  [[nodiscard]] std::vector<std::string> slots() const {
    std::vector<std::string> paths;
    for (const auto& note : list.pinnedNotesForSlots()) paths.push_back(kf::toUtf8(note.vaultPath));
    return paths;
  }
  // Empty both for a path that is not pinned and for a pin without an order.
  [[nodiscard]] std::optional<int64_t> orderOf(const char16_t* path) const {
    const auto& entries = list.pinStoreState().entries;
    const auto found = entries.find(kf::Text(path));
    return found == entries.end() ? std::nullopt : found->second.order;
  }
  // Reads the pin file anew, so comparing it with the list's state shows that the two agree.
  [[nodiscard]] vault::PinState onDisk() const {
    return environment->vaultManager()->pinStore().load();
  }
};

TEST_F(NoteListPinsTest, pinsAreWrittenBeforeTheyAreShownAndLeadTheList) {
  makeNotes({u"A", u"B", u"C"});
  EXPECT_EQ(listed(), (std::vector<std::string>{"C", "B", "A"}));

  list.togglePin(u"A");
  list.togglePin(u"C");
  // New pins go to the end: the first gets order 1, the next 2.
  EXPECT_EQ(orderOf(u"A"), 1);
  EXPECT_EQ(orderOf(u"C"), 2);
  EXPECT_EQ(slots(), (std::vector<std::string>{"A", "C"})) << "pin order, not dates";
  // Pinned notes come first, but among themselves the list keeps them by date: C is newer than A
  // although it was pinned later.
  EXPECT_EQ(listed(), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(onDisk(), list.pinStoreState());
  // Rises by one for each pin change of this model, so it shows how many writes took effect.
  EXPECT_EQ(list.pinChangeNonce.get(), 2);

  // Pinning a pinned note writes nothing.
  list.setVaultSyncedPin(u"A", true);
  EXPECT_EQ(list.pinChangeNonce.get(), 2);

  // Another window pins B; toggling reads the file, so B stays pinned here too.
  NoteListViewModel other{clock};
  other.attachDependencies(list.deps());
  other.togglePin(u"B");
  // The file now holds A, C and B, while this model knows only A and C. Starting from its own copy
  // would drop B.
  list.togglePin(u"A");
  EXPECT_FALSE(list.pinStoreState().entries.contains(u"A"));
  EXPECT_TRUE(list.pinStoreState().entries.contains(u"B"));
  EXPECT_TRUE(list.pinStoreState().tombstones.contains(u"A")) << "unpinning leaves a tombstone";
  EXPECT_EQ(listed(), (std::vector<std::string>{"C", "B", "A"}));

  list.reloadPins();
  // Two pins, one unpin and this reload make 4. The pin set by the other model does not count
  // here.
  EXPECT_EQ(list.pinChangeNonce.get(), 4) << "a reload notifies even without a change";
}

TEST_F(NoteListPinsTest, movingRenumbersOnlyThePinsWhosePlaceChanged) {
  // The slot counts from 1, and writes is the number of pins whose order has to change.
  struct Case {
    const char16_t* note;
    int64_t slot;
    std::vector<std::string> order;
    int64_t writes;
  };
  // Each case starts from A, B, C, D with orders 1 to 4. Moving C to slot 1 gives C=1, A=2 and B=3
  // while D keeps 4, so 3 writes. Slot 0 is taken as the first place and 99 as the last. E is not
  // pinned, so moving it does nothing.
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
      // Gives A to D the orders 1 to 4 and undoes the previous case. In the first round none of
      // them is pinned yet, so setting an order also pins.
      list.setVaultSyncedPinOrder(path, path[0] - u'A' + 1);
    }
    list.setVaultSyncedPin(u"E", false);
    ASSERT_EQ(slots(), (std::vector<std::string>{"A", "B", "C", "D"}));
    // The counter also rises during the setup above, so only the difference belongs to the move.
    const int64_t before = list.pinChangeNonce.get();
    list.movePinnedNote(c.note, c.slot);
    EXPECT_EQ(slots(), c.order);
    EXPECT_EQ(list.pinChangeNonce.get() - before, c.writes);
    for (size_t k = 0; k < c.order.size(); ++k) {
      // After a move the orders run from 1 without gaps, also where the move changed nothing.
      EXPECT_EQ(orderOf(kf::toUtf16(c.order[k]).c_str()), static_cast<int64_t>(k) + 1);
    }
    EXPECT_EQ(onDisk(), list.pinStoreState());
  }

  // Pinning to a slot pins first, then takes the slot.
  list.pinToSlot(u"E", 2);
  // The last case left A, B, C, D in place, so slot 2 puts E right behind A.
  EXPECT_EQ(slots(), (std::vector<std::string>{"A", "E", "B", "C", "D"}));
}

TEST_F(NoteListPinsTest, slotsHoldNineNotesAndSelectOnlyWhatTheyHold) {
  // Without a vault, pinning and selecting have no effect and raise no error.
  NoteListViewModel unbound{clock};
  unbound.togglePin(u"A");
  unbound.selectPinnedNote(0);
  EXPECT_TRUE(unbound.pinnedNotesForSlots().empty());
  EXPECT_EQ(unbound.selectedVaultPath(), std::nullopt);

  makeNotes({u"n1", u"n2", u"n3"});
  for (const char16_t* path : {u"n1", u"n2", u"n3"}) list.togglePin(path);
  list.setSelectedVaultPath(u"n1");
  // Only three notes are pinned, so index 5 holds nothing and the selection stays. The negative
  // index further down is treated the same way.
  list.selectPinnedNote(5);
  EXPECT_EQ(list.selectedVaultPath(), std::optional<kf::Text>(u"n1"));
  list.selectPinnedNote(-1);
  EXPECT_EQ(list.selectedVaultPath(), std::optional<kf::Text>(u"n1"));
  // Counts from 0, unlike the slots of movePinnedNote(): index 2 is the third pin.
  list.selectPinnedNote(2);
  EXPECT_EQ(list.selectedVaultPath(), std::optional<kf::Text>(u"n3"));

  // Brings the number of pins to twelve. The slots take the first nine in pin order, so they end
  // with "n9", and n10 to n12 stay pinned without a slot.
  for (int i = 4; i <= 12; ++i) {
    const kf::Text title = kf::toUtf16("n" + std::to_string(i));
    ASSERT_TRUE(list.createNote(title));
    list.togglePin(title);
  }
  sync();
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
  // The write fails, so the order must stay 1 and the counter must not move: a change is shown
  // only once it is on disk.
  list.setVaultSyncedPinOrder(u"A", 5);
  list.togglePin(u"A");  // the unreadable file pins nothing: this pins again
  EXPECT_EQ(orderOf(u"A"), 1);
  EXPECT_EQ(list.pinChangeNonce.get(), 1);
  std::vector<std::string> messages;
  for (const auto& entry : log.entries()) {
    // Keeps only this model's messages, since other code may log while the pin file cannot be read
    // or written.
    if (entry.category == "NoteListViewModel") messages.push_back(entry.message);
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[0].starts_with("Failed to set vault-synced pin order: "));
  // The wording shows that the toggle tried to pin, which is the same path setVaultSyncedPin()
  // takes.
  EXPECT_TRUE(messages[1].starts_with("Failed to set vault-synced pin: "));
}

// A note made directly in the store with a chosen date and text, as the vault scan lists one.
class NoteListModelTest : public NoteListViewModelTest {
 protected:
  // Writes the file and then tells the store, so the two can also be changed apart: a test that
  // writes only the file leaves the store unaware. Putting a name again updates its entry. The
  // name serves as both path and title.
  void put(const std::string& name, kf::Date updatedAt, const std::string& text = "") {
    shell::testing::writeFile(file(name), text);
    environment->vaultStore().upsert(vault::NoteRef{.vaultPath = kf::toUtf16(name),
                                                    .title = kf::toUtf16(name),
                                                    .createdAt = updatedAt,
                                                    .updatedAt = updatedAt});
  }
  // Builds one metadata line such as "archived=yes" behind the default prefix, taken from the
  // mapping so that the tests do not repeat the character.
  [[nodiscard]] static std::string meta(const std::string& pair) {
    return kf::toUtf8(
               markup::PrefixMapping::defaultMapping().prefixForType(markup::ItemType::metadata)) +
           " " + pair + "\n";
  }
  [[nodiscard]] static std::vector<std::string> paths(const std::vector<editor::Note>& notes) {
    std::vector<std::string> result;
    for (const auto& note : notes) result.push_back(kf::toUtf8(note.vaultPath));
    return result;
  }
  // Keyed by the section's name, so the order of the notes within a section is compared but not
  // the order of the sections.
  [[nodiscard]] std::map<std::string, std::vector<std::string>> sections() {
    std::map<std::string, std::vector<std::string>> result;
    for (const auto& group : list.groupNotesIntoSections()) {
      result[std::string(rawValue(group.section))] = paths(group.notes);
    }
    return result;
  }
  // The query and the search mode stay set after the call. The snippet tests rely on this and call
  // it just for that effect.
  [[nodiscard]] std::vector<std::string> searched(const std::string& query) {
    list.isSearching.set(true);
    list.setSearchQuery(kf::toUtf16(query));
    return paths(list.filteredNotes());
  }
  // 2026-12-17 00:00 UTC, the start of the fixture's day.
  const kf::Date startOfToday = clock.now().addingSeconds(-12 * 3600);
};

TEST_F(NoteListModelTest, theListFollowsTheStoreOncePerTurnAndRereadsOnlyChangedNotes) {
  put("A", startOfToday, "alpha\n");
  put("B", startOfToday.addingSeconds(60), "beta\n");
  int synced = 0;
  auto connection = list.notesChanged().connect([&] { ++synced; });
  EXPECT_TRUE(list.notes().empty()) << "not before a later turn";
  sync();
  EXPECT_EQ(synced, 1) << "two store changes in one turn, one re-sync";
  EXPECT_EQ(paths(list.notes()), (std::vector<std::string>{"B", "A"}));
  // Entries in the list carry no text; it is read into a separate cache on request.
  EXPECT_TRUE(list.notes().front().rawText.empty());

  list.loadRawTextsIfNeeded();
  ASSERT_NE(list.cachedRawText(u"A"), nullptr);
  // Both files change on disk; the store learns of A's change only. B's cached text stays,
  // A is read again.
  shell::testing::writeFile(file("A"), "alpha two\n");
  shell::testing::writeFile(file("B"), "beta two\n");
  // The later date makes the store report A as changed, which drops its cached text and moves it
  // ahead of B.
  put("A", startOfToday.addingSeconds(120), "alpha two\n");
  sync();
  list.loadRawTextsIfNeeded();
  EXPECT_EQ(*list.cachedRawText(u"A"), u"alpha two\n");
  // The file already says "beta two", but the store was not told, so the cached text still stands.
  EXPECT_EQ(*list.cachedRawText(u"B"), u"beta\n");
  EXPECT_EQ(paths(list.notes()), (std::vector<std::string>{"A", "B"}));
  // A search ended reads every file anew.
  list.clearSearch();
  list.loadRawTextsIfNeeded();
  EXPECT_EQ(*list.cachedRawText(u"B"), u"beta two\n");

  // A released model stops following the store.
  auto other = std::make_unique<NoteListViewModel>(clock, &settings);
  other->attachDependencies(list.deps());
  put("C", startOfToday);
  other.reset();
  sync();
  // One re-sync for each of the three turns with a store change. The other model was released
  // while its own was still pending, and the loop runs on without it.
  EXPECT_EQ(synced, 3);
}

// What the window does once the note it shows is gone: the store's changes of this very turn
// count (the list would learn of them a turn later), and an empty vault gets a new note.
TEST_F(NoteListModelTest, losingTheSelectionSelectsTheFirstNoteLeftOrANewOne) {
  struct Case {
    const char* name;
    std::vector<std::string> listed;
    std::string selected;
  };
  const Case cases[] = {
      {.name = "the newest of the notes left", .listed = {"Old", "New"}, .selected = "New"},
      {.name = "none left", .listed = {}, .selected = "2026-12-17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("Gone", startOfToday.addingSeconds(3600));
    sync();
    list.setSelectedVaultPath(u"Gone");
    // paths() returns a copy of the names, so removing notes from the store does not disturb the
    // loop. It also clears what the previous case left.
    for (const auto& name : paths(list.notes()))
      environment->vaultStore().remove(kf::toUtf16(name));
    std::filesystem::remove(file("Gone"));
    int64_t minute = 0;
    // The minute is raised before use: "Old" gets 00:01 and "New" 00:02, so the last name is the
    // newest.
    for (const auto& name : c.listed) put(name, startOfToday.addingSeconds(60 * ++minute));
    list.setSelectedVaultPath(std::nullopt);
    // There is no sync() before this call on purpose: the list still holds the removed notes, so
    // the answer has to come from the store.
    list.selectFirstNoteOrCreate();
    // With no note left, the new one is named after the clock's date.
    EXPECT_EQ(list.selectedVaultPath(), kf::Text(kf::toUtf16(c.selected)));
    EXPECT_TRUE(environment->vaultStore().byPath().contains(kf::toUtf16(c.selected)));
  }
}

TEST_F(NoteListModelTest, uniqueTitlesCountUpInParentheses) {
  // Counting starts at 2 and goes on to the first free number: "Untitled" and "Untitled (2)" are
  // taken, so 3 is next.
  EXPECT_EQ(NoteListViewModel::uniqueTitle(u"Untitled", {u"Untitled", u"Untitled (2)"}),
            u"Untitled (3)");
  EXPECT_EQ(NoteListViewModel::uniqueTitle(u"Plan", {u"Untitled"}), u"Plan");
  EXPECT_EQ(NoteListViewModel::uniqueTitle(u"Plan", {u"plan"}), u"Plan") << "exact strings";
}

TEST_F(NoteListModelTest, notesFallIntoSectionsByCalendarDays) {
  const kf::Date lastYear = startOfToday.addingSeconds(-365 * 86'400.0);
  put("today", startOfToday);
  put("yesterday", startOfToday.addingSeconds(-1));
  put("week", startOfToday.addingSeconds(-7 * 86'400.0));
  // Half a second beyond the seven days that "week" just meets, so the two notes pin down the
  // boundary: seven days back to the instant is still This Week.
  put("earlier", startOfToday.addingSeconds(-7 * 86'400.0 - 0.5));
  // Dates after today have no section of their own and fall under Today.
  put("future", startOfToday.addingSeconds(5 * 86'400.0));
  put("pinned", lastYear);
  put("archived", startOfToday.addingSeconds(60), meta("archived=yes"));
  // Both "yes" and "true" mark a note as archived, and being pinned does not make an archived note
  // visible.
  put("archivedPin", lastYear, meta("archived=true"));
  sync();
  list.togglePin(u"pinned");
  list.togglePin(u"archivedPin");
  using Sections = std::map<std::string, std::vector<std::string>>;
  EXPECT_EQ(sections(), (Sections{{"Pinned", {"pinned"}},
                                  {"Today", {"future", "today"}},
                                  {"Yesterday", {"yesterday"}},
                                  {"This Week", {"week"}},
                                  {"Earlier", {"earlier"}}}));
  list.showArchived.set(true);
  // Pin order decides here, as both notes have the same date.
  EXPECT_EQ(sections()["Pinned"], (std::vector<std::string>{"pinned", "archivedPin"}));
  EXPECT_EQ(sections()["Today"], (std::vector<std::string>{"future", "archived", "today"}));
  // All eight notes made above, archived ones included.
  EXPECT_EQ(list.displayedVaultPaths().size(), 8u);

  // Midnight passes: the boundaries move at the next call.
  clock.advance(12 * 3600);
  // The clock moves from noon to 00:00 on the 18th, which starts a new day at that very instant.
  // "future" lies beyond it and is not among yesterday's notes.
  EXPECT_EQ(sections()["Yesterday"], (std::vector<std::string>{"archived", "today"}));
  EXPECT_EQ(list.dayBoundaries().startOfToday, startOfToday.addingSeconds(86'400));
}

TEST(NoteListDayBoundaries, stayAtMidnightAcrossADaylightSavingChange) {
  kf::FakeMainLoopClock loop;
  const auto berlin = kf::TimeZone::named("Europe/Berlin");
  ASSERT_TRUE(berlin);
  const kf::Calendar calendar = kf::Calendar::gregorian(*berlin);
  // 2026-03-30 12:00 in Berlin, the day after clocks went forward.
  kf::FakeClock clock{*calendar.date(2026, 3, 30, 12)};
  NoteListViewModel list{clock, nullptr, calendar};
  (void)list.groupNotesIntoSections();
  // The boundaries read here are those worked out by the grouping call just above, so that call
  // must come first.
  const auto& days = list.dayBoundaries();
  EXPECT_EQ(days.startOfToday, *calendar.date(2026, 3, 30));
  EXPECT_EQ(days.startOfYesterday, *calendar.date(2026, 3, 29));
  EXPECT_EQ(days.startOfWeek, *calendar.date(2026, 3, 23));
  // 29 March lost an hour in Berlin and had 23. Going back a fixed 24 hours from midnight would
  // land at 23:00 on the 28th, so the days have to be counted on the calendar.
  EXPECT_EQ(days.startOfToday.secondsSince(days.startOfYesterday), 23 * 3600.0);
}

TEST_F(NoteListModelTest, aPriorityLeadsItsSectionAndPinsKeepTheirOrder) {
  const kf::Date lastYear = startOfToday.addingSeconds(-365 * 86'400.0);
  put("p3 old", lastYear, meta("priority=p3"));
  put("none new", clock.now().addingSeconds(-60));
  put("urgent", clock.now().addingSeconds(-30), meta("priority=urgent"));
  put("p1", lastYear.addingSeconds(-1), meta("priority=p1"));
  sync();
  // p1 leads p3 although it is a second older, so the priority counts before the date. "urgent"
  // stands behind both despite being about a year newer.
  EXPECT_EQ(paths(list.sortSectionNotes(list.notes())),
            (std::vector<std::string>{"p1", "p3 old", "urgent", "none new"}));

  // The pin dates are all equal, so they cannot decide. "none new" and "p1" share order 2 to test
  // the tie, and "p3 old" has no order at all.
  const vault::PinState::Entries entries = {
      {u"none new", {.pinnedAt = lastYear, .order = 2}},
      {u"p3 old", {.pinnedAt = lastYear, .order = std::nullopt}},
      {u"urgent", {.pinnedAt = lastYear, .order = 1}},
      {u"p1", {.pinnedAt = lastYear, .order = 2}},
  };
  EXPECT_EQ(paths(NoteListViewModel::pinnedNotesInOrder(list.notes(), entries)),
            (std::vector<std::string>{"urgent", "none new", "p1", "p3 old"}))
      << "equal orders: the later updated first; no order last";
}

TEST_F(NoteListModelTest, searchMatchesTitlesTagsAliasesAndLinesWithNegation) {
  put("Notes", startOfToday);
  put("Groceries", startOfToday.addingSeconds(1), meta("tags=home, food") + "milk and eggs\n");
  put("Work", startOfToday.addingSeconds(2), meta("aliases=job") + "milk the budget\n");
  put("Unreadable", startOfToday.addingSeconds(3));
  sync();
  // Invalid UTF-8: the note has no text to search.
  shell::testing::writeFile(file("Unreadable"), "milk \xff\n");
  using Paths = std::vector<std::string>;
  // A term of three letters matches anywhere in a word, so "ote" finds "Notes". With two letters
  // it must start a word: "no" matches and "ot" does not.
  EXPECT_EQ(searched("ote"), Paths{"Notes"});
  EXPECT_EQ(searched("no"), Paths{"Notes"});
  EXPECT_EQ(searched("ot"), Paths{});
  EXPECT_EQ(searched("milk"), (Paths{"Work", "Groceries"}));
  EXPECT_EQ(searched("milk -eggs"), Paths{"Work"});
  // A note without readable text cannot contain the excluded word, so it passes the negation.
  EXPECT_EQ(searched("-milk"), (Paths{"Unreadable", "Notes"}));
  EXPECT_EQ(searched("tag:food milk"), Paths{"Groceries"});
  // Both parts must hold for the same note: Groceries has the tag but not the word, and Work has
  // the word but not the tag.
  EXPECT_EQ(searched("tag:food budget"), Paths{});
  EXPECT_EQ(searched("job"), Paths{"Work"});
  // A query of blanks restricts nothing.
  EXPECT_EQ(searched("   "), (Paths{"Unreadable", "Work", "Groceries", "Notes"}));
  list.isSearching.set(false);
  EXPECT_EQ(paths(list.filteredNotes()).size(), 4u);
}

TEST_F(NoteListModelTest, searchResultsOverManyLinesKeepTheListOrder) {
  // Newest first: Recipe, Journal, Log, Plain.
  put("Plain", startOfToday, "follow up item 12\nMarker zq0012x\n");
  // "follow" and "up" stand on different lines here but side by side in Plain, which is what
  // separates the plain query from the quoted one.
  put("Log", startOfToday.addingSeconds(1), "review the plan\r\nfollow\nup later\n");
  put("Journal", startOfToday.addingSeconds(2),
      meta("tags=kyoto") + "Day one\n\nwalked to the x-ray_lab/main.hall\n");
  put("Recipe", startOfToday.addingSeconds(3), "Crème brûlée\nREVIEWED by Zoë\n");
  sync();
  using Paths = std::vector<std::string>;
  struct Case {
    std::string query;
    Paths expected;
  };
  // Separate words may stand on different lines, while a quoted phrase must stand together. Short
  // terms match at word starts, and "-", "_", "/" and "." also begin a new word: "ra" finds
  // "x-ray" and "ma ha" finds "main.hall", but "q0" inside "zq0012x" finds nothing. Case is
  // ignored and accents are not: "REVIEWED" matches "review", while "creme" does not match
  // "Crème".
  const Case cases[] = {
      {.query = "review", .expected = {"Recipe", "Log"}},
      {.query = "REVIEW THE", .expected = {"Log"}},
      {.query = "follow up", .expected = {"Log", "Plain"}},
      {.query = "\"follow up\"", .expected = {"Plain"}},
      {.query = "follow -later", .expected = {"Plain"}},
      {.query = "fo up", .expected = {"Log", "Plain"}},
      {.query = "fo", .expected = {"Log", "Plain"}},
      {.query = "f u", .expected = {"Log", "Plain"}},
      {.query = "u", .expected = {"Log", "Plain"}},
      {.query = "zq0012x", .expected = {"Plain"}},
      {.query = "zq", .expected = {"Plain"}},
      {.query = "q0", .expected = {}},
      {.query = "kyoto", .expected = {"Journal"}},
      {.query = "ky", .expected = {"Journal"}},
      {.query = "lab", .expected = {"Journal"}},
      {.query = "ra", .expected = {"Journal"}},
      {.query = "ma ha", .expected = {"Journal"}},
      {.query = "creme", .expected = {}},
      {.query = "crème", .expected = {"Recipe"}},
      {.query = "cr", .expected = {"Recipe"}},
      {.query = "zo", .expected = {"Recipe"}},
      {.query = "zoë", .expected = {"Recipe"}},
      {.query = "br re", .expected = {"Recipe"}},
      {.query = "br zz", .expected = {}},
      {.query = "-review", .expected = {"Journal", "Plain"}},
      {.query = "d o", .expected = {"Journal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(searched(c.query), c.expected);
  }
}

TEST_F(NoteListModelTest, aSnippetIsTheFirstMatchingLineWithoutItsPrefix) {
  const markup::PrefixMapping& mapping = markup::PrefixMapping::defaultMapping();
  const std::string task = kf::toUtf8(mapping.prefixForType(markup::ItemType::task));
  // Four lines hold "milk", with mixed endings: trailing spaces, a carriage return, an indent and,
  // in the last, the bytes of U+2028, the Unicode line separator.
  put("Plan", startOfToday,
      "intro\n" + task + " buy milk  \nmilk again\r\n\n  milk third\nmilk\xe2\x80\xa8no\n");
  sync();
  (void)searched("milk");
  const auto snippet = list.searchSnippet(list.notes().front());
  ASSERT_TRUE(snippet);
  // The task prefix and the trailing spaces are gone, so the line reads as the user would see it.
  EXPECT_EQ(snippet->line, u"buy milk");
  EXPECT_EQ(snippet->matchingLines, 4);
  (void)searched("milk third");
  EXPECT_EQ(list.searchSnippet(list.notes().front())->matchingLines, 1);
  (void)searched("buy third");
  EXPECT_EQ(list.searchSnippet(list.notes().front()), std::nullopt)
      << "the whole text must stand on one line";
  // Saved with other lines, the note shows a snippet of its new text.
  (void)searched("milk");
  // Asks for the snippet once before the text changes, so one kept from the old text would show up
  // in the check below.
  ASSERT_TRUE(list.searchSnippet(list.notes().front()));
  put("Plan", startOfToday.addingSeconds(5), "no more\nmilk only here\n");
  sync();
  // The query is still "milk"; only the text is new, and its first line does not match.
  EXPECT_EQ(list.searchSnippet(list.notes().front()),
            (NoteListViewModel::Snippet{.line = u"milk only here", .matchingLines = 1}));
  EXPECT_EQ(NoteListViewModel::snippetLine(u"  x", mapping), u"x");
  EXPECT_EQ(NoteListViewModel::snippetLine(kf::toUtf16(task) + u"x", mapping),
            kf::toUtf16(task) + u"x")
      << "no space after the prefix";
}

TEST_F(NoteListModelTest, metadataLinesNeedTheOneCharacterPrefixAndASpace) {
  const std::string prefix =
      kf::toUtf8(markup::PrefixMapping::defaultMapping().prefixForType(markup::ItemType::metadata));
  struct Case {
    std::string text;
    bool read;
  };
  // The prefix must be the very first character and a space must follow it. Only the first text
  // meets both conditions.
  const Case cases[] = {
      {.text = prefix + " status=done\n", .read = true},
      {.text = " " + prefix + " status=done\n", .read = false},
      {.text = prefix + "status=done\n", .read = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto values =
        NoteListViewModel::parseMetadataLines(kf::toUtf16(c.text), kf::toUtf16(prefix));
    EXPECT_EQ(values.value(u"status").has_value(), c.read);
  }

  put("Plan", startOfToday, prefix + " status=done\n");
  sync();
  EXPECT_EQ(list.metadataForNote(list.notes().front()).value(u"status"), kf::Text(u"done"));
  settings.set("disabledPrefixes", kf::PlistValue(std::string("[\"metadata\"]")));
  // The changed setting takes effect at the next call, without a re-sync or a new text.
  EXPECT_FALSE(list.metadataForNote(list.notes().front()).value(u"status"));
  settings.set("disabledPrefixes", kf::PlistValue(std::string("[]")));
  // Stored by hand: the settings panel refuses longer prefixes, a hand-edited value may not.
  auto entries = markup::PrefixMapping::defaultMapping().mapping();
  entries[u"metadata"] = u"##";
  const markup::PrefixMapping longer(entries);
  // Makes sure that the mapping itself keeps a prefix of two characters, so the setting stored
  // below really holds it.
  ASSERT_EQ(longer.prefixForType(markup::ItemType::metadata), u"##");
  settings.set("prefixMapping", kf::PlistValue(kf::toUtf8(longer.rawValue())));
  EXPECT_FALSE(list.metadataForNote(list.notes().front()).value(u"status"));
}

TEST_F(NoteListModelTest, renamesMoveTheSelectionAndThePinAndReordersKeepOtherWindowsPins) {
  put("A", startOfToday);
  put("B", startOfToday.addingSeconds(1));
  put("C", startOfToday.addingSeconds(2));
  sync();
  list.togglePin(u"A");
  list.togglePin(u"B");
  list.setSelectedVaultPath(u"A");
  // The selection and the pin both follow to the new path, and the old path gets a tombstone as if
  // it had been unpinned.
  list.noteDidRename(u"A", u"Z");
  EXPECT_EQ(list.selectedVaultPath(), std::optional<kf::Text>(u"Z"));
  EXPECT_TRUE(list.pinStoreState().entries.contains(u"Z"));
  EXPECT_TRUE(list.pinStoreState().tombstones.contains(u"A"));
  // C is neither selected nor pinned, so its rename must leave the selection on Z.
  list.noteDidRename(u"C", u"D");
  EXPECT_EQ(list.selectedVaultPath(), std::optional<kf::Text>(u"Z"));

  // Another window pins C; a reorder here renumbers it rather than dropping it.
  NoteListViewModel other{clock, &settings};
  other.attachDependencies(list.deps());
  other.togglePin(u"C");
  list.reloadPins();
  list.togglePin(u"A");  // unpins the A still in the file
  NoteListViewModel third{clock, &settings};
  third.attachDependencies(list.deps());
  third.togglePin(u"A");
  list.movePinnedNote(u"C", 1);
  // Taken from the file and not from the list, because the other windows' pins have to survive
  // there.
  const auto& entries = environment->vaultManager()->pinStore().load().entries;
  EXPECT_TRUE(entries.contains(u"A")) << "the other window's pin survives the reorder";
  EXPECT_EQ(entries.at(u"C").order, 1);
}

}  // namespace
}  // namespace kestrow::notelist
