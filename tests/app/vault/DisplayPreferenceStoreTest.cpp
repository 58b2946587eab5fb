/*
 * Checks how DisplayPreferenceStore loads, changes and saves the display lists kept per vault path
 * in one JSON file. A test either writes the file and builds a store on it, or changes a store,
 * lets its delayed write run on a fake main loop clock and then reads the bytes or a second store.
 * Together the tests fix the difference between an absent list and an empty one, the refusal of a
 * file with one bad value, and which changes lead to a write.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/vault/DisplayPreferenceStore.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Paths.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::vault {
namespace {

using rendered::DisplayPreference;
using testing::contents;
using testing::put;
using testing::TempFolder;

class DisplayPreferenceStoreTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock loop;
  TempFolder folder;
  // Built from `folder`, so it must stay declared after it: members are initialised in declaration
  // order. The file does not exist until a test or a store writes it.
  std::filesystem::path file = folder.path() / "display-preferences.json";

  // Writes pending changes without waiting out the debounce time. flush() is a coroutine, so it is
  // spawned on the main loop, and settle() lets it run before this helper returns and the caller
  // reads the file.
  static void flush(DisplayPreferenceStore& store) {
    kf::spawnMain([&store]() -> kf::Task<void> { co_await store.flush(); });
    kf::FakeMainLoopClock::settle();
  }
};

// An absent key and a null both take the default of their list, while an empty array is a value
// and stays empty. "Empty uplift" shows both: [] leaves no uplifted category, and null gives
// footnote-definition as the downcasted one. The unknown key is passed over without a message.
TEST_F(DisplayPreferenceStoreTest, listsMissingFromTheFileTakeTheirDefaultsAndPresentOnesStay) {
  put(file, R"({"schemaVersion":1,"entries":[
    {"vaultPath":"Only path"},
    {"vaultPath":"Empty uplift","upliftedCategories":[],"downcastedCategories":null},
    {"vaultPath":"Full","collapsedSections":["s1"],"hiddenCategories":["code"],
     "categoryOrder":["task","bullet"],"upliftedCategories":["math"],
     "downcastedCategories":["comment"],"unknown":1}]})");
  // Capturing starts before the store is built, so messages logged by its constructor are seen.
  kf::LogCapture logs;
  DisplayPreferenceStore store(file);
  EXPECT_TRUE(logs.messages().empty());
  EXPECT_EQ(store.prefs(u"Only path"),
            (DisplayPreference{.collapsedSections = {},
                               .hiddenCategories = {},
                               .categoryOrder = {},
                               .upliftedCategories = {u"task", u"highlight", u"quotation"},
                               .downcastedCategories = {u"footnote-definition"}}));
  EXPECT_EQ(store.prefs(u"Empty uplift"),
            (DisplayPreference{.collapsedSections = {},
                               .hiddenCategories = {},
                               .categoryOrder = {},
                               .upliftedCategories = {},
                               .downcastedCategories = {u"footnote-definition"}}));
  EXPECT_EQ(store.prefs(u"Full"), (DisplayPreference{.collapsedSections = {u"s1"},
                                                     .hiddenCategories = {u"code"},
                                                     .categoryOrder = {u"task", u"bullet"},
                                                     .upliftedCategories = {u"math"},
                                                     .downcastedCategories = {u"comment"}}));
  // A path without an entry gives no value, which callers can tell apart from an entry that holds
  // defaults.
  EXPECT_EQ(store.prefs(u"Nobody"), std::nullopt);
  // Filling in defaults does not count as a change, so loading schedules no write.
  EXPECT_FALSE(store.writeDebouncer().hasPendingAction());
}

// One wrong value rejects the file as a whole: in the first text entry A is valid, yet it is
// dropped along with B. A null vaultPath is refused, unlike a null list, because an entry has no
// default path to fall back on.
TEST_F(DisplayPreferenceStoreTest, aFileWithAWrongValueAnywhereIsIgnoredWhole) {
  const char* files[] = {
      R"({"schemaVersion":1,"entries":[{"vaultPath":"A"},{"vaultPath":"B","hiddenCategories":[1]}]})",
      R"({"schemaVersion":1,"entries":[{"vaultPath":"A","hiddenCategories":1}]})",
      R"({"schemaVersion":1,"entries":[{"vaultPath":"A","categoryOrder":"task"}]})",
      R"({"schemaVersion":1,"entries":[{"hiddenCategories":[]}]})",
      R"({"schemaVersion":1,"entries":[{"vaultPath":null}]})",
      R"({"schemaVersion":2,"entries":[{"vaultPath":"A"}]})",
  };
  for (const char* bytes : files) {
    SCOPED_TRACE(bytes);
    put(file, bytes);
    kf::LogCapture logs;
    DisplayPreferenceStore store(file);
    EXPECT_TRUE(store.entries().empty());
    std::vector<std::string> errors;
    for (const kf::LogEntry& entry : logs.entries()) {
      if (entry.level == kf::LogLevel::error) errors.push_back(entry.message);
    }
    EXPECT_EQ(errors, std::vector<std::string>{
                          "display-preferences.json present but unparseable; ignoring"});
    // The refused file keeps its bytes; loading must not replace it with an empty list of entries.
    EXPECT_EQ(contents(file), bytes);
  }
}

TEST_F(DisplayPreferenceStoreTest, writesEverySixKeysAndReadsThemBack) {
  // A plain DisplayPreference has five empty lists, which is not what absent keys give. The empty
  // lists must therefore be written out: if they were left out, reading back would turn them into
  // task, highlight, quotation and footnote-definition.
  const DisplayPreference empty{};
  const DisplayPreference some{.collapsedSections = {u"Done/Later"},
                               .hiddenCategories = {u"code"},
                               .categoryOrder = {},
                               .upliftedCategories = {},
                               .downcastedCategories = {u"task", u"bullet"}};
  {
    DisplayPreferenceStore store(file);
    store.update(empty, u"E");
    store.update(some, u"F/G");
    flush(store);
  }
  // The bytes are compared exactly: entries stand in the order they were added, keys in a fixed
  // order, and a slash is written as "\/".
  EXPECT_EQ(
      contents(file),
      R"({"schemaVersion":1,"entries":[)"
      R"({"vaultPath":"E","collapsedSections":[],"hiddenCategories":[],"categoryOrder":[],)"
      R"("upliftedCategories":[],"downcastedCategories":[]},)"
      R"({"vaultPath":"F\/G","collapsedSections":["Done\/Later"],"hiddenCategories":["code"],)"
      R"("categoryOrder":[],"upliftedCategories":[],"downcastedCategories":["task","bullet"]}]})");
  DisplayPreferenceStore reread(file);
  EXPECT_EQ(reread.prefs(u"E"), empty);
  EXPECT_EQ(reread.prefs(u"F/G"), some);
}

TEST_F(DisplayPreferenceStoreTest, onlyRealChangesAreWritten) {
  const DisplayPreference ordered{.collapsedSections = {u"a", u"b"}};
  const DisplayPreference reordered{.collapsedSections = {u"b", u"a"}};
  struct Step {
    const char* title;
    void (*change)(DisplayPreferenceStore&, const DisplayPreference&, const DisplayPreference&);
    bool writes;
  };
  // The steps share one store and build on each other: N made by the first step is what the next
  // ones are compared with. Order within a list counts, so the reordered lists are a change.
  const Step steps[] = {
      {"a new entry", [](auto& s, auto& o, auto&) { s.update(o, u"N"); }, true},
      {"the same lists again", [](auto& s, auto& o, auto&) { s.update(o, u"N"); }, false},
      {"the same lists reordered", [](auto& s, auto&, auto& r) { s.update(r, u"N"); }, true},
      {"rename from a path without entry", [](auto& s, auto&, auto&) { s.renameEntry(u"X", u"Y"); },
       false},
      {"rename onto itself", [](auto& s, auto&, auto&) { s.renameEntry(u"N", u"N"); }, false},
      {"rename", [](auto& s, auto&, auto&) { s.renameEntry(u"N", u"M"); }, true},
  };
  DisplayPreferenceStore store(file);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.title);
    step.change(store, ordered, reordered);
    EXPECT_EQ(store.writeDebouncer().hasPendingAction(), step.writes);
    // Clears the pending write, so the next step's check sees only what that step scheduled.
    flush(store);
  }
  EXPECT_EQ(store.prefs(u"N"), std::nullopt);
  EXPECT_EQ(store.prefs(u"M"), reordered);
}

TEST_F(DisplayPreferenceStoreTest, aRenameOntoAnOccupiedPathReplacesItsEntry) {
  DisplayPreferenceStore store(file);
  store.update(DisplayPreference{.hiddenCategories = {u"old"}}, u"Target");
  store.update(DisplayPreference{.hiddenCategories = {u"moved"}}, u"Source");
  // Target already has an entry, and the moved one takes its place; keeping both would leave two
  // entries for one path.
  store.renameEntry(u"Source", u"Target");
  EXPECT_EQ(store.entries().size(), 1u);
  EXPECT_EQ(store.prefs(u"Target")->hiddenCategories, std::vector<kf::Text>{u"moved"});
  // Here the debounced write happens by itself: 1.5 s is enough for it without a call to flush().
  loop.advance(1.5);
  DisplayPreferenceStore reread(file);
  EXPECT_EQ(reread.entries(), store.entries());
}

TEST_F(DisplayPreferenceStoreTest, aStoreWithoutALocationNeverTouchesTheDisk) {
  // Points the application support folder into the temporary one, so a write to that default place
  // would show up in the listing at the end.
  kf::ScopedFolderOverride support(kf::Folder::applicationSupport, folder.path() / "support");
  DisplayPreferenceStore store;
  store.update(DisplayPreference{}, u"A");
  store.renameEntry(u"A", u"B");
  EXPECT_FALSE(store.writeDebouncer().hasPendingAction());
  // Gives a delayed write time to happen before the folder is looked at. The entry itself still
  // lives in memory and has followed the rename to B.
  loop.advance(2);
  EXPECT_EQ(store.prefs(u"B"), DisplayPreference{});
  EXPECT_EQ(testing::names(folder.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrow::vault
