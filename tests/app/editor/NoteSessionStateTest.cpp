/*
 * Exercises NoteSessionState, which holds per-note view state and timers, together with its JSON
 * file. Tests that concern the disk write or persist a file, build another state over the same
 * path, and compare maps, recency order or captured log lines; tests that need no disk pass
 * nullopt instead. Two fake clocks move separately: clock gives the state its current date, while
 * loop releases delayed main-loop work such as the postponed write. The timer methods take their
 * date as an argument, so elapsed times in those tests depend on neither clock.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/editor/NoteSessionState.h"
#include "app/editor/NoteSessionStateFile.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Paths.h"

namespace kestrow::editor {
namespace {

using Range = NoteSessionState::Range;
using TimerKey = NoteSessionState::TimerKey;

// Compared with the whole captured log, so a rejected file has to produce this line exactly once
// and nothing beside it.
constexpr const char* rejectedLine = "note-session-state.json present but unparseable; ignoring";

kf::Date at(double seconds) { return kf::Date{.secondsSinceReference = seconds}; }

// The number is not padded, so note10.md sorts before note2.md in a map. Age is therefore read
// from recencyOrder, never from map order.
std::string pathOf(int i) { return "note" + std::to_string(i) + ".md"; }

class NoteSessionStateTest : public ::testing::Test {
 protected:
  NoteSessionStateTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-session-XXXXXX");
    // mkdtemp overwrites the six trailing X characters in place, which is why the pattern is a
    // mutable string, and creates a separate folder for each test.
    folder = ::mkdtemp(pattern.data());
    // Only the path is set here. The file does not exist until a test or a state writes it.
    file = folder / "note-session-state.json";
  }
  ~NoteSessionStateTest() override {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would terminate the whole run.
    std::filesystem::remove_all(folder, ignored);
  }

  // Creating a state also loads the file, so a second make() shows what has really reached the
  // disk.
  std::shared_ptr<NoteSessionState> make() { return NoteSessionState::create(file, clock); }
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // the next make() or read(). Binary mode keeps the bytes comparable.
  void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  // A file that cannot be opened reads as an empty string.
  std::string read() const {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  kf::FakeMainLoopClock loop;
  kf::FakeClock clock{at(1'000'000)};
  std::filesystem::path folder;
  std::filesystem::path file;
};

// A version-3 file with the members given; the required lists default to empty.
std::string fileWith(const std::string& members) {
  // Extra members go after the required lists, so a required name passed in members occurs twice
  // in the object.
  std::string text =
      R"({"schemaVersion":3,"editorSelections":[],"editorScrollOffsets":[],)"
      R"("renderedScrollPositions":[],"metadataExpandedStates":[],"timerStartDates":[],)"
      R"("recencyOrder":[])";
  // The comma is added only when something follows it, since JSON allows no trailing comma.
  if (!members.empty()) text += "," + members;
  return text + "}";
}

TEST_F(NoteSessionStateTest, touchingThe201stNoteDropsTheLeastRecentlyUsedWithItsTimers) {
  auto state = make();
  // Leaves note 0 at the front of the recency list and note 199 at the back.
  for (int i = 0; i < 200; ++i) state->setEditorScrollOffset(i, pathOf(i));
  ASSERT_EQ(state->recencyOrder().size(), 200u);
  // Touching a remembered note when 200 are remembered drops nothing and moves it to the end.
  state->touchRecency(pathOf(0));
  EXPECT_EQ(state->recencyOrder().size(), 200u);
  EXPECT_EQ(state->recencyOrder().back(), pathOf(0));
  EXPECT_TRUE(state->editorScrollOffsets.get().contains(pathOf(1)));
  // The timer calls take note 1 from the front, and touching note 0 afterwards puts it last, so
  // the order is now 2 to 199, then 1, then 0.
  state->ensureTimerStarted({.vaultPath = pathOf(1), .lineNumber = 1, .content = "t"}, at(5));
  state->pauseTimers(pathOf(1), std::nullopt, at(10));
  state->touchRecency(pathOf(0));
  ASSERT_EQ(state->recencyOrder().front(), pathOf(2));
  // Changing the map directly bypasses the setter, so this path gets no place in the recency list
  // and can never be the one that is dropped.
  state->editorSelections.modify([](auto& map) { map["unlisted.md"] = {}; });

  // Note 1 was touched by its timers: now note 2 is the least recently used.
  state->setMetadataExpanded(true, pathOf(200));
  EXPECT_EQ(state->recencyOrder().size(), 200u);
  EXPECT_FALSE(state->editorScrollOffsets.get().contains(pathOf(2)));
  EXPECT_EQ(state->recencyOrder().front(), pathOf(3));
  // Moves notes 3 to 199 behind 1, 0 and 200. The list again holds exactly 200 paths with note 1
  // at the front, so one new path drops note 1 alone.
  for (int i = 3; i < 200; ++i) state->touchRecency(pathOf(i));
  state->touchRecency("new.md");
  // Note 1 goes now, with its running and paused timer; state outside the list stays.
  EXPECT_FALSE(state->editorScrollOffsets.get().contains(pathOf(1)));
  EXPECT_TRUE(state->editorSelections.get().contains("unlisted.md"));
  EXPECT_TRUE(state->timerStartDates.get().empty());
  EXPECT_TRUE(state->timerPausedElapsed.get().empty());
}

// The limit of 200 applies on a touch, not on loading. A new path makes 251 entries, so notes 0 to
// 50 go and note 51 leads. A listed path only moves to the end, so 250 entries lose notes 0 to 49.
TEST_F(NoteSessionStateTest, aLongRecencyListFromTheFileIsPrunedAtTheNextTouch) {
  std::string paths;
  std::string offsets;
  for (int i = 0; i < 250; ++i) {
    paths += (i ? "," : "") + ("\"" + pathOf(i) + "\"");
    offsets += (i ? "," : "") + (R"({"vaultPath":")" + pathOf(i) + R"(","y":1})");
  }
  write(R"({"schemaVersion":3,"editorSelections":[],"editorScrollOffsets":[)" + offsets +
        R"(],"renderedScrollPositions":[],"metadataExpandedStates":[],"timerStartDates":[],)"
        R"("recencyOrder":[)" +
        paths + "]}");
  struct Case {
    const char* title;
    std::string touched;
    std::string firstKept;
  };
  const Case cases[] = {
      {.title = "a new note drops 51", .touched = "new.md", .firstKept = pathOf(51)},
      {.title = "a listed note drops 50", .touched = pathOf(100), .firstKept = pathOf(50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Both cases load the same 250 entries: loop is not advanced here, so no delayed write can
    // replace the file between them.
    auto state = make();
    EXPECT_EQ(state->recencyOrder().size(), 250u);
    state->touchRecency(c.touched);
    EXPECT_EQ(state->recencyOrder().size(), 200u);
    EXPECT_EQ(state->recencyOrder().front(), c.firstKept);
    EXPECT_EQ(state->recencyOrder().back(), c.touched);
    // new.md takes a place in the recency list but has no scroll offset, which leaves 199 offsets
    // for 200 paths. In the other case both counts are 200.
    EXPECT_EQ(state->editorScrollOffsets.get().size(), 250u - (c.touched == "new.md" ? 51 : 50));
  }
}

TEST_F(NoteSessionStateTest, aTombstoneRestoresTheStateOfANoteThatCameBackWithinHalfAnHour) {
  struct Case {
    double takenAfter;
    bool restored;
  };
  // The half hour excludes its end: 1799 seconds restores, exactly 1800 does not. The negative
  // case sets the clock back by 10 seconds, which still counts as in time.
  for (const Case c : {Case{1799, true}, Case{1800, false}, Case{-10, true}}) {
    SCOPED_TRACE(c.takenAfter);
    auto state = NoteSessionState::create(std::nullopt, clock);
    const TimerKey timer{.vaultPath = "a.md", .lineNumber = 0, .content = "t"};
    state->ensureTimerStarted(timer, at(1));
    state->setEditorScrollOffset(42, "a.md");
    state->setRenderedScrollPosition({.lineNumber = 3, .offsetWithinAnchor = 2}, "a.md");
    // Deletion moves the view state out of the live maps and into a tombstone found by the content
    // hash, so a note that returns under another path can get it back.
    state->recordDeletion("a.md", "hash");
    EXPECT_TRUE(state->editorScrollOffsets.get().empty());
    EXPECT_TRUE(state->recencyOrder().empty());
    // The timers stay under the old path when a tombstone was recorded.
    EXPECT_TRUE(state->timerStartDates.get().contains(timer));

    clock.advance(c.takenAfter);
    const auto tombstone = state->takeTombstone("hash");
    ASSERT_EQ(tombstone.has_value(), c.restored);
    if (tombstone) {
      // No selection was stored for a.md, so the tombstone carries none, and restoring must not
      // invent one for b.md.
      EXPECT_FALSE(tombstone->editorSelection);
      state->restoreTombstone(*tombstone, "b.md");
      EXPECT_EQ(state->editorScrollOffsets.get().at("b.md"), 42);
      EXPECT_EQ(state->renderedScrollPositions.get().at("b.md").lineNumber, 3);
      EXPECT_FALSE(state->editorSelections.get().contains("b.md"));
    }
    // Taking a tombstone uses it up, and an expired one is removed as well even though nothing is
    // returned.
    EXPECT_TRUE(state->tombstones.get().empty());
    // The clock outlives the case, so it is put back for the next one to measure its delay from
    // the same date.
    clock.set(at(1'000'000));
  }
}

// A timer alone is not enough to leave a tombstone. With no view state to bring back, a.md loses
// its timer too, unlike in the test above, and only the one of b.md remains.
TEST_F(NoteSessionStateTest, deletingANoteWithoutStateDropsItsTimersAndLeavesNoTombstone) {
  auto state = NoteSessionState::create(std::nullopt, clock);
  state->ensureTimerStarted({.vaultPath = "a.md", .lineNumber = 0, .content = "t"}, at(1));
  state->ensureTimerStarted({.vaultPath = "b.md", .lineNumber = 0, .content = "t"}, at(1));
  state->recordDeletion("a.md", "hash");
  EXPECT_TRUE(state->tombstones.get().empty());
  EXPECT_EQ(state->timerStartDates.get().size(), 1u);

  // Two deletions under one hash keep the later one.
  state->setEditorScrollOffset(1, "c.md");
  state->recordDeletion("c.md", "same");
  state->setEditorScrollOffset(2, "d.md");
  state->recordDeletion("d.md", "same");
  EXPECT_EQ(state->takeTombstone("same")->editorScrollOffset, 2);
}

TEST_F(NoteSessionStateTest, renamingMovesEveryEntryAndKeepsTheRecencyPlace) {
  auto state = NoteSessionState::create(std::nullopt, clock);
  const TimerKey timer{.vaultPath = "old.md", .lineNumber = 4, .content = "t"};
  state->ensureTimerStarted(timer, at(1));
  // Started at 1 and paused at 3, so an elapsed time of 2 has to move with the key.
  state->pauseTimers("old.md", 4, at(3));
  state->setEditorSelection({}, "old.md");
  state->setMetadataExpanded(true, "new.md");
  state->setEditorScrollOffset(7, "other.md");
  // Renaming a note to its own path must leave everything alone, above all not erase the entries
  // it has just moved.
  state->noteRenamed("old.md", "old.md");
  EXPECT_EQ(state->recencyOrder(), (std::vector<std::string>{"old.md", "new.md", "other.md"}));

  state->noteRenamed("old.md", "new.md");
  TimerKey moved = timer;
  moved.vaultPath = "new.md";
  // The setter turned the empty selection into a caret at 0 before the rename, so that is what
  // arrives.
  EXPECT_EQ(state->editorSelections.get().at("new.md"), (std::vector<Range>{{0, 0}}));
  // old.md had no expanded state of its own, so the one new.md already held survives.
  EXPECT_TRUE(state->metadataExpandedStates.get().at("new.md"));
  EXPECT_FALSE(state->editorSelections.get().contains("old.md"));
  EXPECT_EQ(state->timerStartDates.get().at(moved), at(1));
  EXPECT_EQ(state->timerPausedElapsed.get().at(moved), 2);
  // The old path is replaced where it stands and is not merged with the entry new.md already had,
  // so the path is listed twice.
  EXPECT_EQ(state->recencyOrder(), (std::vector<std::string>{"new.md", "new.md", "other.md"}));
}

// The per-note setter tells listeners even when the value stays 3. Assigning a whole map compares
// it first, so an equal one is silent and the count stays at 2.
TEST_F(NoteSessionStateTest, settersAlwaysNotifyButEqualWholeMapsDoNot) {
  auto state = NoteSessionState::create(std::nullopt, clock);
  int notified = 0;
  state->editorScrollOffsets.changed().connect([&] { ++notified; });
  state->setEditorScrollOffset(3, "a.md");
  state->setEditorScrollOffset(3, "a.md");
  EXPECT_EQ(notified, 2);
  state->editorScrollOffsets.set(state->editorScrollOffsets.get());
  EXPECT_EQ(notified, 2);
}

// With a text length of 10, the location is clamped to 0 through 10 and the length to what is
// left: {3, 20} becomes {3, 7}, and {12, 5} becomes {10, 0}. A negative location moves to 0
// without shortening the range. Duplicates are dropped after clamping, so {12, 5} and {15, 1}
// collapse into one caret, and the first occurrences keep their order. Nothing stored gives a
// caret at 0.
TEST(NoteSessionStateSelection, fitsTheStoredSelectionToTheText) {
  struct Case {
    std::optional<std::vector<Range>> stored;
    std::vector<Range> expected;
  };
  const Case cases[] = {
      {.stored = std::nullopt, .expected = {{0, 0}}},
      {.stored = std::vector<Range>{}, .expected = {{0, 0}}},
      {.stored = std::vector<Range>{{12, 5}}, .expected = {{10, 0}}},
      {.stored = std::vector<Range>{{3, 20}}, .expected = {{3, 7}}},
      {.stored = std::vector<Range>{{4, 2}, {4, 2}}, .expected = {{4, 2}}},
      {.stored = std::vector<Range>{{-5, 3}}, .expected = {{0, 3}}},
      {.stored = std::vector<Range>{{12, 5}, {15, 1}}, .expected = {{10, 0}}},
      {.stored = std::vector<Range>{{2, -4}, {1, 1}, {2, 0}}, .expected = {{2, 0}, {1, 1}}},
  };
  for (const Case& c : cases) {
    // 99 labels the case with no stored selection, to tell it from an empty list, which prints 0.
    SCOPED_TRACE(::testing::PrintToString(c.stored ? c.stored->size() : 99));
    const auto fitted = NoteSessionState::sanitizedSelection(c.stored, 10);
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the fitted
    // size.
    ASSERT_EQ(fitted.size(), c.expected.size());
    for (size_t i = 0; i < fitted.size(); ++i) {
      EXPECT_EQ(fitted[i].location, c.expected[i].location);
      EXPECT_EQ(fitted[i].length, c.expected[i].length);
    }
  }
}

TEST_F(NoteSessionStateTest, acceptsOnlyACompleteVersion3File) {
  struct Case {
    const char* title;
    std::string text;
    bool accepted;
  };
  const std::string scroll = R"("editorScrollOffsets":[{"vaultPath":"a.md","y":5}])";
  const Case cases[] = {
      {"version 3", fileWith(""), true},
      {"optional lists absent or null",
       fileWith(R"("timerPausedElapsed":null,"fullPaneTimerDismissalSignatures":null)"), true},
      {"unknown members", fileWith(R"("future":{"x":1})"), true},
      {"version 2",
       R"({"schemaVersion":2,"editorSelections":[],"editorScrollOffsets":[],)"
       R"("renderedScrollPositions":[],"metadataExpandedStates":[],"timerStartDates":[],)"
       R"("recencyOrder":[]})",
       false},
      {"version 4",
       R"({"schemaVersion":4,"editorSelections":[],"editorScrollOffsets":[],)"
       R"("renderedScrollPositions":[],"metadataExpandedStates":[],"timerStartDates":[],)"
       R"("recencyOrder":[]})",
       false},
      {"no recency order",
       R"({"schemaVersion":3,"editorSelections":[],"editorScrollOffsets":[],)"
       R"("renderedScrollPositions":[],"metadataExpandedStates":[],"timerStartDates":[]})",
       false},
      {"fractional integer",
       fileWith(R"("renderedScrollPositions":[{"vaultPath":"a","lineNumber":1.5,)"
                R"("offsetWithinAnchor":0}])"),
       false},
      {"entry without its value", fileWith(R"("metadataExpandedStates":[{"vaultPath":"a"}])"),
       false},
      {"wrong type", fileWith(R"("timerPausedElapsed":{})"), false},
      {"not an object", "[]", false},
      {"not JSON", "{", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::string text = c.text;
    // Every case also carries a scroll entry so an accepted file visibly merges.
    if (const auto empty = text.find(R"("editorScrollOffsets":[])"); empty != std::string::npos) {
      // 24 is the length of the text being replaced, with its quotes, colon and brackets. The
      // cases without an object holding that list are written unchanged.
      text.replace(empty, 24, scroll);
    }
    write(text);
    // The capture has to exist before make(), since the file is read, and a rejection logged,
    // during creation.
    kf::LogCapture logs;
    auto state = make();
    // Acceptance is all or nothing: one bad entry in another list also keeps the valid scroll
    // entry from being merged.
    EXPECT_EQ(state->editorScrollOffsets.get().size(), c.accepted ? 1u : 0u);
    EXPECT_EQ(logs.messages(),
              c.accepted ? std::vector<std::string>{} : std::vector<std::string>{rejectedLine});
    // The next write replaces a rejected file with a readable one.
    state->setMetadataExpanded(false, "b.md");
    state->persist();
    EXPECT_TRUE(decodeNoteSessionSnapshot(read()).has_value());
  }
}

TEST_F(NoteSessionStateTest, mergesTheFileIntoTheStateItHolds) {
  const double now = clock.now().secondsSinceReference;
  const auto timer = [](const char* content, double start) {
    return R"({"vaultPath":"a.md","lineNumber":1,"content":")" + std::string(content) +
           R"(","startDate":)" + std::to_string(start) + "}";
  };
  const auto pause = [](const char* content) {
    return R"({"vaultPath":"a.md","lineNumber":1,"content":")" + std::string(content) +
           R"(","elapsed":7})";
  };
  // The file mixes entries that need repair: a selection without ranges, one with an empty list, a
  // path with two scroll offsets, timers around the age limit and pauses with and without a start
  // date.
  write(
      R"({"schemaVersion":3,"editorSelections":[{"vaultPath":"a.md"},)"
      R"({"vaultPath":"b.md","ranges":[]},{"vaultPath":"c.md","ranges":[{"location":4,"length":2}]}],)"
      R"("editorScrollOffsets":[{"vaultPath":"a.md","y":1},{"vaultPath":"a.md","y":2}],)"
      R"("renderedScrollPositions":[],"metadataExpandedStates":[],"timerStartDates":[)" +
      timer("exact", now - 86400) + "," + timer("old", now - 86401) + "," +
      timer("future", now + 50) + R"(],"timerPausedElapsed":[)" + pause("exact") + "," +
      pause("old") + "," + pause("never") + R"(],"recencyOrder":["a.md","a.md"]})");
  auto state = NoteSessionState::create(std::nullopt, clock);
  state->setEditorScrollOffset(9, "kept.md");
  state->touchRecency("x.md");
  auto loaded = make();
  // Merging into a state keeps what the file does not name and replaces the recency list.
  loaded->setEditorScrollOffset(9, "kept.md");
  // make() has already loaded the file once. This second load meets the entry for kept.md and so
  // shows what merging does to it.
  loaded->load();
  // Of the two offsets for a.md the later one wins.
  EXPECT_EQ(loaded->editorScrollOffsets.get(),
            (std::map<std::string, double>{{"a.md", 2}, {"kept.md", 9}}));
  // The list is taken as it is in the file, repeated path included, and kept.md loses its place
  // although its offset stays.
  EXPECT_EQ(loaded->recencyOrder(), (std::vector<std::string>{"a.md", "a.md"}));
  EXPECT_EQ(loaded->editorSelections.get().at("a.md"), (std::vector<Range>{{0, 0}}));
  EXPECT_EQ(loaded->editorSelections.get().at("b.md"), (std::vector<Range>{{0, 0}}));
  EXPECT_EQ(loaded->editorSelections.get().at("c.md"), (std::vector<Range>{{4, 2}}));
  std::vector<std::string> timers;
  for (const auto& [key, date] : loaded->timerStartDates.get()) timers.push_back(key.content);
  // A start date exactly 86400 seconds old is kept and one of 86401 is dropped. A date in the
  // future is kept too.
  EXPECT_EQ(timers, (std::vector<std::string>{"exact", "future"}));
  // A pause is kept only beside a start date that survived: the one for old went with its timer,
  // and never had no start date at all.
  ASSERT_EQ(loaded->timerPausedElapsed.get().size(), 1u);
  EXPECT_EQ(loaded->timerPausedElapsed.get().begin()->first.content, "exact");
}

TEST_F(NoteSessionStateTest, whatIsWrittenReadsBackTheSame) {
  auto state = make();
  state->setEditorSelection({{3, 4}, {1, 0}}, "a \"quoted\" ü.md");
  state->setEditorSelection({}, "b.md");
  // Goes around the setter, which would store a caret, so that an empty list really reaches the
  // file.
  state->editorSelections.modify([](auto& map) { map["c.md"] = {}; });
  // This sum is not exactly 0.3, so it reads back equal only if the number is written with enough
  // digits.
  state->setEditorScrollOffset(0.1 + 0.2, "a \"quoted\" ü.md");
  state->setRenderedScrollPosition({.lineNumber = -1, .offsetWithinAnchor = -3.25}, "b.md");
  state->setMetadataExpanded(true, "b.md");
  // Started at the current date of clock, since a timer more than a day old would be dropped on
  // reading.
  state->ensureTimerStarted({.vaultPath = "b.md", .lineNumber = 2, .content = "5m"}, clock.now());
  state->pauseTimers("b.md", std::nullopt, at(clock.now().secondsSinceReference + 12.5));
  state->fullPaneTimerDismissalSignatures.modify([](auto& map) { map["b.md"] = "sig"; });
  state->persist();

  auto reread = make();
  auto expected = state->makeSnapshot();
  // An empty stored selection comes back as a caret.
  expected.editorSelections[2].ranges = std::vector<Range>{{0, 0}};
  EXPECT_EQ(reread->makeSnapshot(), expected);
  EXPECT_EQ(read().find('\n'), std::string::npos);
  EXPECT_NE(read().find(R"("ranges":[])"), std::string::npos);
}

TEST_F(NoteSessionStateTest, aFailedWriteLeavesTheOldFileAndIsLogged) {
  write(fileWith(""));
  auto state = make();
  // JSON has no form for NaN, so encoding fails whatever the rights on the folder are.
  state->setEditorScrollOffset(std::nan(""), "a.md");
  kf::LogCapture logs;
  state->persist();
  // The earlier content must still be there byte for byte, so a failure may not leave an emptied
  // or half-written file.
  EXPECT_EQ(read(), fileWith(""));
  ASSERT_EQ(logs.messages().size(), 1u);
  EXPECT_TRUE(logs.messages()[0].starts_with("Failed to persist note-session-state: "));
}

TEST_F(NoteSessionStateTest, reportsOnlyAFileThatExistsButCannotBeRead) {
  {
    // A missing file is the normal first start and is not logged. The inner scope ends this
    // capture before the next one begins.
    kf::LogCapture logs;
    auto state = make();
    EXPECT_TRUE(logs.messages().empty());
  }
  // A directory under the file's name exists but cannot be read as a file, which tells a failed
  // read from a missing file.
  std::filesystem::create_directory(file);
  kf::LogCapture logs;
  auto state = make();
  ASSERT_EQ(logs.messages().size(), 1u);
  EXPECT_TRUE(logs.messages()[0].starts_with("Failed to load note-session-state: "));
}

TEST_F(NoteSessionStateTest, worksInMemoryWithoutAFolder) {
  const std::filesystem::path blocker = folder / "blocker";
  // A regular file in the place of a parent folder makes creating the folder below it fail for any
  // user, which permissions would not.
  std::ofstream(blocker) << "x";
  kf::ScopedFolderOverride support(kf::Folder::applicationSupport, blocker / "Kestrow");
  kf::LogCapture logs;
  EXPECT_FALSE(NoteSessionState::snapshotFileURL());
  // Checked before snapshotFileURL() is called again below, as that call may log once more.
  ASSERT_EQ(logs.messages().size(), 1u);
  EXPECT_TRUE(logs.messages()[0].starts_with("Failed to resolve snapshot directory: "));
  auto state = NoteSessionState::create(NoteSessionState::snapshotFileURL(), clock);
  state->setEditorScrollOffset(1, "a.md");
  state->persist();
  // Passes the delay of the postponed write. Without a path, neither that write nor the direct
  // persist may disturb the state.
  loop.advance(2);
  EXPECT_EQ(state->editorScrollOffsets.get().size(), 1u);
}

// Each change restarts the wait. The loop ends 0.1 seconds after the last change, so 1.39 more
// makes 1.49 and no file yet, and another 0.02 makes 1.51 and the file is there.
TEST_F(NoteSessionStateTest, writesOnce1Point5SecondsAfterTheLastChange) {
  auto state = make();
  for (int i = 0; i < 10; ++i) {
    state->setEditorScrollOffset(i, "a.md");
    loop.advance(0.1);
  }
  loop.advance(1.39);
  EXPECT_FALSE(std::filesystem::exists(file));
  loop.advance(0.02);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(make()->editorScrollOffsets.get().at("a.md"), 9);

  // A change followed by quit is written by the flush, at once.
  state->setEditorScrollOffset(20, "a.md");
  const auto flush = kf::spawnMain(state->flushPendingWrite());
  // Lets the spawned flush run without moving the time, so the write cannot come from the
  // 1.5-second delay.
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(flush.isFinished());
  EXPECT_EQ(make()->editorScrollOffsets.get().at("a.md"), 20);

  // A state that is gone does not write.
  state->setEditorScrollOffset(30, "a.md");
  // The pending write must not keep the state alive or run after it, so the file still holds 20
  // once the delay is over.
  state.reset();
  loop.advance(2);
  EXPECT_EQ(make()->editorScrollOffsets.get().at("a.md"), 20);
}

TEST_F(NoteSessionStateTest, timersPauseResumeAndRestartOnTheirStartDates) {
  auto state = make();
  std::vector<std::string> told;
  state->onTimerStateChanged = [&](const std::string& path) { told.push_back(path); };
  const TimerKey key{.vaultPath = "a.md", .lineNumber = 2, .content = "5m"};
  EXPECT_EQ(state->ensureTimerStarted(key, at(100)), at(100));
  // A second start returns the first date and tells nobody, so calling it again for a running
  // timer does not reset it.
  EXPECT_EQ(state->ensureTimerStarted(key, at(150)), at(100));
  EXPECT_EQ(told.size(), 1u);

  EXPECT_EQ(state->pauseTimers("a.md", std::nullopt, at(190)), 1);
  EXPECT_EQ(state->timerPausedElapsed.get().at(key), 90);
  // While paused, the effective start moves along with the date asked for, so the elapsed time
  // stays fixed: 790 minus 90 gives 700.
  EXPECT_EQ(state->effectiveTimerStartDate(key, at(790)), at(700));
  // Lets the writes of the earlier steps happen, then removes the file, so that a file found later
  // could only come from the second pause.
  loop.advance(2);
  std::filesystem::remove(file);
  // Pausing again counts nothing, tells nobody and writes nothing.
  EXPECT_EQ(state->pauseTimers("a.md", std::nullopt, at(300)), 0);
  loop.advance(2);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(told.size(), 2u);

  EXPECT_EQ(state->startTimers("a.md", std::nullopt, at(1000)), 1);
  // Resuming shifts the start date back by the elapsed 90 seconds, from 1000 to 910, so the timer
  // goes on where it stopped.
  EXPECT_EQ(state->timerStartDates.get().at(key), at(910));
  EXPECT_TRUE(state->timerPausedElapsed.get().empty());
  EXPECT_EQ(state->startTimers("a.md", std::nullopt, at(1000)), 0);

  // A start date in the future pauses at 0.
  state->setTimerStartDate(key, at(2005));
  // 2000 minus 2005 would be negative, so the elapsed time is held at 0.
  EXPECT_EQ(state->pauseTimers("a.md", 2, at(2000)), 1);
  EXPECT_EQ(state->timerPausedElapsed.get().at(key), 0);
  EXPECT_EQ(state->restartTimers("a.md", std::nullopt, at(3000)), 1);
  // Restarting discards the pause. The answer is the new start date whatever date is asked for, as
  // for any running timer.
  EXPECT_EQ(state->effectiveTimerStartDate(key, at(4000)), at(3000));

  // Nothing tracked: nothing changes and nobody is told.
  const size_t before = told.size();
  EXPECT_EQ(state->restartTimers("b.md", std::nullopt, at(1)), 0);
  EXPECT_EQ(state->pauseTimers("a.md", 9, at(1)), 0);
  state->setTimerStartDate({.vaultPath = "b.md", .lineNumber = 0, .content = "x"}, at(1));
  EXPECT_FALSE(state->effectiveTimerStartDate({.vaultPath = "b.md"}, at(1)));
  EXPECT_EQ(told.size(), before);
}

TEST_F(NoteSessionStateTest, tracksAndPrunesTheTimersOfANote) {
  auto state = NoteSessionState::create(std::nullopt, clock);
  int told = 0;
  state->onTimerStateChanged = [&](const std::string&) { ++told; };
  const TimerKey line7{.vaultPath = "a.md", .lineNumber = 7, .content = "c"};
  const TimerKey line2b{.vaultPath = "a.md", .lineNumber = 2, .content = "b"};
  const TimerKey line2a{.vaultPath = "a.md", .lineNumber = 2, .content = "a"};
  const TimerKey other{.vaultPath = "b.md", .lineNumber = 2, .content = "a"};
  // Started out of order, so the sorted lists below cannot come from the order of starting.
  for (const auto& key : {line7, line2b, line2a, other}) state->ensureTimerStarted(key, at(1));
  state->pauseTimers("a.md", 7, at(5));
  EXPECT_EQ(state->trackedTimerKeys("a.md", std::nullopt),
            (std::vector<TimerKey>{line2a, line2b, line7}));
  EXPECT_EQ(state->trackedTimerKeys("a.md", 2), (std::vector<TimerKey>{line2a, line2b}));

  told = 0;
  // The keys passed are the ones to keep. When they cover all timers of the note nothing is
  // dropped, so no one is told.
  state->pruneTimers("a.md", {line2a, line2b, line7});
  EXPECT_EQ(told, 0);
  state->pruneTimers("a.md", {line2a});
  // Two timers go, but the note is reported once.
  EXPECT_EQ(told, 1);
  EXPECT_EQ(state->trackedTimerKeys("a.md", std::nullopt), (std::vector<TimerKey>{line2a}));
  EXPECT_TRUE(state->timerPausedElapsed.get().empty());
  // Pruning stays within the given path: this timer matches line2a in line and content but belongs
  // to b.md.
  EXPECT_TRUE(state->timerStartDates.get().contains(other));
}

}  // namespace
}  // namespace kestrow::editor
