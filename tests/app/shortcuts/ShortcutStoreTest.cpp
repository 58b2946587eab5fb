/*
 * Checks how ShortcutStore loads, edits, settles and saves shortcut bindings, looking both at its
 * answers and at the exact JSON left in the settings. A test may first write raw JSON, then builds
 * a store that reads it, and each edit that is saved raises a generation counter by one. The tests
 * share the application's settings object, so the shortcut keys are removed before each one. The
 * counter is not reset, which is why tests compare it with a value read beforehand. Building a
 * second store over the same settings plays the part of a relaunch.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/shortcuts/AppUserDefaults.h"
#include "app/shortcuts/ShortcutStore.h"
#include "platform/base/Log.h"

namespace kestrow::shortcuts {
namespace {

namespace fs = std::filesystem;
namespace m = modifier;

// The JSON in the tests holds these values in decimal: 0x23 is 35 and the command bit is 256. For
// controlCommandL, 0x25 is 37 and the two modifier bits make 4096 + 256 = 4352.
constexpr KeyCombo commandP{0x23, m::command};
constexpr KeyCombo commandZ{keycode::z, m::command};
constexpr KeyCombo controlCommandL{0x25, m::control | m::command};

// Turns an owner into text the tests can compare. An action gives the same raw name that serves as
// its JSON key, while reserved and built-in keys give the name they carry. The final std::get
// throws if the owner holds none of the three types.
std::string keyName(const ShortcutOwner& owner) {
  if (const auto* action = std::get_if<AppAction>(&owner)) return std::string(rawValue(*action));
  if (const auto* reserved = std::get_if<ReservedShortcut>(&owner)) return reserved->name;
  return std::get<BuiltInShortcut>(owner).name;
}

// Keeps the order of the owners, because the tests check that order too.
std::vector<std::string> ownerNames(const std::vector<ShortcutOwner>& owners) {
  std::vector<std::string> names;
  for (const ShortcutOwner& owner : owners) names.push_back(keyName(owner));
  return names;
}

// Every test works on the application's own settings store (the only one whose generation
// moves), emptied of the shortcut keys first; it is never saved.
class ShortcutStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set once, before any test asks for the application's settings. The process id keeps test
    // processes that run side by side out of each other's folder.
    const fs::path folder =
        fs::temp_directory_path() / ("kestrow-shortcuts-" + std::to_string(::getpid()));
    kf::Defaults::setStorageFolder(folder);
  }

  void SetUp() override {
    // The generation key is left out on purpose of this list: its value carries over from test to
    // test.
    for (std::string_view key : {ShortcutStore::defaultsKey, ShortcutStore::upgradeClearsKey}) {
      app().remove(std::string(key));
    }
  }

  static kf::Defaults& app() { return appUserDefaults(); }
  static int64_t generation() { return app().integerForKey(ShortcutStore::generationKey); }
  // Writes the text past ShortcutStore, so it may be malformed. It has to run before the store
  // that should read it is built.
  static void store(std::string_view key, std::string json) {
    app().set(std::string(key), kf::Data{std::move(json)});
  }
  // Tells a missing key, nullopt, from stored text such as {}, a difference several tests depend
  // on.
  static std::optional<std::string> stored(std::string_view key) {
    auto data = app().dataForKey(key);
    if (!data) return std::nullopt;
    return data->bytes;
  }
};

TEST_F(ShortcutStoreTest, freshInstallRunsOnDefaultsWithoutConflicts) {
  ShortcutStore shortcuts(app());
  EXPECT_TRUE(shortcuts.bindings().empty());
  for (AppAction action : allAppActions()) {
    EXPECT_EQ(shortcuts.effectiveBinding(action), defaultCombo(action));
  }
  EXPECT_TRUE(shortcuts.conflicts().empty());
  EXPECT_TRUE(shortcuts.conflictsByAction().empty());
  const int64_t before = generation();
  // With nothing to settle there must be no write at all: the generation stays and the bindings
  // key is still absent.
  EXPECT_TRUE(shortcuts.resolveUpgradeConflicts().empty());
  EXPECT_EQ(generation(), before);
  EXPECT_EQ(stored(ShortcutStore::defaultsKey), std::nullopt);
}

TEST_F(ShortcutStoreTest, bindingTakesTheCombinationFromItsHolder) {
  ShortcutStore shortcuts(app());
  const int64_t before = generation();
  shortcuts.setBinding(commandP, AppAction::newNote);
  EXPECT_EQ(shortcuts.effectiveBinding(AppAction::newNote), commandP);
  EXPECT_EQ(shortcuts.effectiveBinding(AppAction::showCommandPalette), std::nullopt);
  // Two actions change, the new holder and the old one, but they are saved together and count as
  // one step.
  EXPECT_EQ(generation(), before + 1);
  EXPECT_TRUE(shortcuts.upgradeClears().empty());
  // The loser is saved as null, since without an entry it would return to its default and collide
  // again. It comes first although it was not the action being bound, so the output does not
  // follow the order of edits.
  EXPECT_EQ(stored(ShortcutStore::defaultsKey),
            R"({"showCommandPalette":null,"newNote":{"keyCode":35,"modifiers":256}})");
  EXPECT_EQ(stored(ShortcutStore::upgradeClearsKey), std::nullopt);

  // A new store reads back what was stored.
  ShortcutStore reloaded(app());
  EXPECT_EQ(reloaded.bindings(), shortcuts.bindings());
}

TEST_F(ShortcutStoreTest, bindingNoShortcutTakesNothingFromOthers) {
  ShortcutStore shortcuts(app());
  // Having no shortcut is not a combination that others can hold, so the save contains this one
  // entry and no further nulls.
  shortcuts.setBinding(std::nullopt, AppAction::zoomIn);
  EXPECT_EQ(stored(ShortcutStore::defaultsKey), R"({"zoomIn":null})");
  EXPECT_EQ(shortcuts.effectiveBinding(AppAction::zoomOut), defaultCombo(AppAction::zoomOut));
}

TEST_F(ShortcutStoreTest, reportsConflictsWithReservedAndBuiltInKeysByScope) {
  struct Case {
    AppAction action;
    KeyCombo combo;
    // The action itself comes first, then the reserved and built-in keys it collides with. An
    // empty list means that no conflict is expected.
    std::vector<std::string> owners;
  };
  const Case cases[] = {
      {AppAction::toggleTask, commandZ, {"toggleTask", "Undo"}},
      {AppAction::moveLineUp,
       {keycode::tab, 0},
       {"moveLineUp", "Indent / Outdent (lists, tables)", "Accept autocomplete"}},
      {AppAction::showSettings,
       {keycode::returnKey, 0},
       {"showSettings", "New line / continue list", "Accept autocomplete", "Capture bar — submit"}},
      // bodyEditor against captureBar: no conflict.
      {AppAction::deleteLines, {keycode::returnKey, m::command}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.action)));
    // Called by hand because GoogleTest runs it once per test, not per case. Without it the
    // bindings of earlier cases would be loaded and add their own conflicts.
    SetUp();
    ShortcutStore shortcuts(app());
    shortcuts.setBinding(c.combo, c.action);
    const auto conflicts = shortcuts.conflicts();
    if (c.owners.empty()) {
      EXPECT_TRUE(conflicts.empty());
      continue;
    }
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].combo, c.combo);
    EXPECT_EQ(ownerNames(conflicts[0].owners), c.owners);
    const auto byAction = shortcuts.conflictsByAction();
    // Reserved and built-in keys take part in a conflict but get no entry of their own here.
    ASSERT_EQ(byAction.size(), 1u);
    // The action is left out of its own list: for toggleTask the owners toggleTask and Undo become
    // just Undo. Cases with no owners have already moved on, so begin() + 1 stays within the
    // vector.
    EXPECT_EQ(ownerNames(byAction.at(c.action)),
              std::vector<std::string>(c.owners.begin() + 1, c.owners.end()));
    // Only collisions between two actions are settled at launch.
    EXPECT_TRUE(shortcuts.resolveUpgradeConflicts().empty());
  }
}

TEST_F(ShortcutStoreTest, upgradeClearsTheDefaultThatCollidesWithAUserBinding) {
  // New Note has a stored binding equal to Select Line's default, and Select Line has no entry.
  // The stored choice wins and the default gives way.
  store(ShortcutStore::defaultsKey, R"({"newNote":{"keyCode":37,"modifiers":4352}})");
  ShortcutStore shortcuts(app());
  const int64_t before = generation();
  kf::LogCapture log;
  const auto resolutions = shortcuts.resolveUpgradeConflicts();
  const UpgradeResolution expected{
      .kept = AppAction::newNote, .cleared = AppAction::selectLine, .combo = controlCommandL};
  EXPECT_EQ(resolutions, std::vector{expected});
  EXPECT_EQ(shortcuts.effectiveBinding(AppAction::selectLine), std::nullopt);
  EXPECT_EQ(shortcuts.upgradeClears(), (UpgradeClears{{AppAction::selectLine, expected}}));
  // The bindings and the record of the clear are two keys, yet the settlement counts as one step.
  EXPECT_EQ(generation(), before + 1);
  EXPECT_EQ(log.messages(), std::vector<std::string>{
                                "ShortcutStore: auto-resolved 1 upgrade shortcut conflict(s)"});
  EXPECT_EQ(stored(ShortcutStore::upgradeClearsKey),
            R"({"selectLine":{"kept":"newNote","cleared":"selectLine",)"
            R"("combo":{"keyCode":37,"modifiers":4352}}})");
  EXPECT_EQ(shortcuts.holderOfClearedCombo(AppAction::selectLine), AppAction::newNote);

  // The clear survives a relaunch while its action stays unbound.
  ShortcutStore relaunched(app());
  EXPECT_EQ(relaunched.upgradeClears(), shortcuts.upgradeClears());
  // Select Line is now stored as null, so the collision is gone and a second launch has nothing to
  // settle.
  EXPECT_TRUE(relaunched.resolveUpgradeConflicts().empty());

  // Moving New Note away frees the combination, but the clear itself remains until Select Line is
  // bound again below.
  shortcuts.setBinding(KeyCombo{0x25, m::option | m::shift | m::command}, AppAction::newNote);
  EXPECT_EQ(shortcuts.holderOfClearedCombo(AppAction::selectLine), std::nullopt);
  shortcuts.setBinding(controlCommandL, AppAction::selectLine);
  EXPECT_TRUE(shortcuts.upgradeClears().empty());
  EXPECT_EQ(stored(ShortcutStore::upgradeClearsKey), std::nullopt);
}

TEST_F(ShortcutStoreTest, twoUserBindingsOnOneCombinationStayAConflict) {
  store(ShortcutStore::defaultsKey, R"({"newNote":{"keyCode":35,"modifiers":256},)"
                                    R"("showCommandPalette":{"keyCode":35,"modifiers":256}})");
  ShortcutStore shortcuts(app());
  // Both bindings are stored choices, so there is no default that could give way and the conflict
  // is left standing.
  EXPECT_TRUE(shortcuts.resolveUpgradeConflicts().empty());
  ASSERT_EQ(shortcuts.conflicts().size(), 1u);
  // The palette is listed first although the JSON names New Note first: the order of owners does
  // not come from the stored text.
  EXPECT_EQ(ownerNames(shortcuts.conflicts()[0].owners),
            (std::vector<std::string>{"showCommandPalette", "newNote"}));
}

TEST_F(ShortcutStoreTest, undecodableBindingsLeaveEveryActionOnItsDefault) {
  // One bad entry discards the whole set. In the third text the valid null for New Note is lost
  // too, because the entry beside it lacks its modifiers, even though that entry names no action.
  for (const char* text : {R"({"newNote":5})", R"({"newNote":{"keyCode":35}})",
                           R"({"noSuchAction":{"keyCode":35},"newNote":null})", "[]", "{",
                           R"({"newNote":{"keyCode":70000,"modifiers":0}})"}) {
    SCOPED_TRACE(text);
    store(ShortcutStore::defaultsKey, text);
    kf::LogCapture log;
    ShortcutStore shortcuts(app());
    EXPECT_TRUE(shortcuts.bindings().empty());
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, kf::LogLevel::error);
    EXPECT_TRUE(log.messages()[0].starts_with("ShortcutStore: failed to decode bindings: "));
    EXPECT_EQ(stored(ShortcutStore::defaultsKey), text);  // left until the next change
  }
}

TEST_F(ShortcutStoreTest, undecodableClearsAreLoggedAndLeaveTheBindings) {
  store(ShortcutStore::defaultsKey, R"({"selectLine":null})");
  // A resolution naming an action that no longer exists cannot be decoded at all.
  store(
      ShortcutStore::upgradeClearsKey,
      R"({"selectLine":{"kept":"gone","cleared":"selectLine","combo":{"keyCode":37,"modifiers":4352}}})");
  kf::LogCapture log;
  ShortcutStore shortcuts(app());
  // The two keys are decoded separately, so the damaged clears do not cost the user the bindings.
  EXPECT_EQ(shortcuts.bindings(), (ShortcutBindings{{AppAction::selectLine, std::nullopt}}));
  EXPECT_TRUE(shortcuts.upgradeClears().empty());
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_TRUE(log.messages()[0].starts_with("ShortcutStore: failed to decode upgrade clears: "));
}

// An unknown name used as a key is passed over silently as long as its value is well formed.
// Inside a resolution, as in the test above, an unknown name is an error.
TEST_F(ShortcutStoreTest, storedNamesOfNoActionAreSkipped) {
  store(ShortcutStore::defaultsKey,
        R"({"noSuchAction":{"keyCode":1,"modifiers":256},"newNote":null})");
  store(
      ShortcutStore::upgradeClearsKey,
      R"({"gone":{"kept":"newNote","cleared":"selectLine","combo":{"keyCode":1,"modifiers":0}}})");
  kf::LogCapture log;
  ShortcutStore shortcuts(app());
  EXPECT_EQ(shortcuts.bindings(), (ShortcutBindings{{AppAction::newNote, std::nullopt}}));
  EXPECT_TRUE(shortcuts.upgradeClears().empty());
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(ShortcutStoreTest, loadedClearsOfReboundActionsAreDropped) {
  store(ShortcutStore::defaultsKey, R"({"selectLine":{"keyCode":1,"modifiers":256},)"
                                    R"("selectWord":null})");
  const std::string clears =
      R"({"selectLine":{"kept":"newNote","cleared":"selectLine","combo":{"keyCode":37,"modifiers":4352}},)"
      R"("selectWord":{"kept":"pinNote","cleared":"selectWord","combo":{"keyCode":13,"modifiers":4352}}})";
  store(ShortcutStore::upgradeClearsKey, clears);
  ShortcutStore shortcuts(app());
  // Select Line has a combination again, so its clear no longer applies, while Select Word is
  // still stored as null and keeps its own.
  EXPECT_EQ(shortcuts.upgradeClears().size(), 1u);
  EXPECT_TRUE(shortcuts.upgradeClears().contains(AppAction::selectWord));
  // The drop happens in memory only: loading does not rewrite the stored text.
  EXPECT_EQ(stored(ShortcutStore::upgradeClearsKey), clears);
}

TEST_F(ShortcutStoreTest, acknowledgingPersistsOnlyAnExistingClear) {
  store(ShortcutStore::defaultsKey, R"({"selectWord":null})");
  store(
      ShortcutStore::upgradeClearsKey,
      R"({"selectWord":{"kept":"pinNote","cleared":"selectWord","combo":{"keyCode":13,"modifiers":4352}}})");
  ShortcutStore shortcuts(app());
  const int64_t before = generation();
  // New Note has no clear to acknowledge, so nothing is saved and the generation stays.
  shortcuts.acknowledgeUpgradeClear(AppAction::newNote);
  EXPECT_EQ(generation(), before);
  shortcuts.acknowledgeUpgradeClear(AppAction::selectWord);
  EXPECT_EQ(generation(), before + 1);
  // That was the last clear, so the key is removed rather than left holding an empty object. The
  // action stays unbound, as acknowledging only forgets the notice.
  EXPECT_EQ(stored(ShortcutStore::upgradeClearsKey), std::nullopt);
  EXPECT_EQ(shortcuts.effectiveBinding(AppAction::selectWord), std::nullopt);
}

TEST_F(ShortcutStoreTest, resetStoresAnEmptyObjectAndRemovesTheClears) {
  store(ShortcutStore::defaultsKey, R"({"newNote":{"keyCode":37,"modifiers":4352}})");
  ShortcutStore shortcuts(app());
  shortcuts.resolveUpgradeConflicts();
  // Read after the settlement, which moves the generation itself, so that the check below counts
  // the reset alone.
  const int64_t before = generation();
  shortcuts.resetAllBindings();
  EXPECT_EQ(stored(ShortcutStore::defaultsKey), "{}");
  EXPECT_EQ(app().object(ShortcutStore::upgradeClearsKey), std::nullopt);
  EXPECT_EQ(generation(), before + 1);
  // The reset also drops the null that the settlement had stored, which gives Select Line its
  // default back.
  EXPECT_EQ(shortcuts.effectiveBinding(AppAction::selectLine), controlCommandL);
}

TEST_F(ShortcutStoreTest, aSeparateSettingsStoreNeverMovesTheGeneration) {
  const fs::path folder =
      fs::temp_directory_path() / ("kestrow-shortcuts-other-" + std::to_string(::getpid()));
  kf::Defaults other("other", folder);
  ShortcutStore shortcuts(other);
  // Read from the application's settings, not from the separate ones that the edits below go to.
  const int64_t before = generation();
  shortcuts.setBinding(commandP, AppAction::newNote);
  shortcuts.resetAllBindings();
  EXPECT_EQ(generation(), before);
  EXPECT_EQ(other.dataForKey(ShortcutStore::defaultsKey)->bytes, "{}");
  EXPECT_EQ(stored(ShortcutStore::defaultsKey), std::nullopt);
}

TEST_F(ShortcutStoreTest, observersHearEditsButNotEqualAssignments) {
  ShortcutStore shortcuts(app());
  int changes = 0;
  shortcuts.customBindings().changed().connect([&] { ++changes; });
  // The bindings are already empty, so this assigns an equal value and must stay silent.
  shortcuts.customBindings().set({});
  EXPECT_EQ(changes, 0);
  // Clearing a shortcut does notify, because it adds a null entry where there was none.
  shortcuts.setBinding(std::nullopt, AppAction::zoomIn);
  EXPECT_EQ(changes, 1);
  shortcuts.resetAllBindings();
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace kestrow::shortcuts
