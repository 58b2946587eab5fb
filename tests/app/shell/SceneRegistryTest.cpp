/*
 * Checks the scene layer without real windows: which requests open a window and which bring one
 * back, how stored settings are read, how the update command follows its updater, and which hooks
 * run when a setting changes. The registry fixture installs factories that log each window they
 * make and keep the owning pointer, so a test closes a window by dropping that pointer. The
 * settings tests write to a Defaults in a temporary folder, and MainSceneEvents answers those
 * writes by calling the hooks it was given. Fakes record calls in counters and lists, which the
 * tests compare with exact values.
 */
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sigc++/signal.h>

#include "app/shell/CheckForUpdatesViewModel.h"
#include "app/shell/SceneRegistry.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"
#include "platform/base/PlistValue.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::shell {
namespace {

struct FakeWindow final : SceneWindow {
  explicit FakeWindow(int id) : id(id) {}
  void present() override { ++presented; }
  int id;
  int presented = 0;
};

class SceneRegistryTest : public ::testing::Test {
 protected:
  SceneRegistryTest() {
    // The test's thread is named the main one before the registry is first used.
    kf::markMainThread();
    for (const char* scene : {"main", "preview", "reference"}) {
      // The lambda keeps `scene` as a pointer, which stays valid because it points at a string
      // literal.
      registry.setFactory(
          scene, [this, scene](const std::optional<std::string>& value, SceneRegistry::Size size) {
            // Ids start at 1 and follow the order of making, so kept[0] has id 1 until a test
            // clears the list.
            auto window = std::make_shared<FakeWindow>(++made);
            // Logs for example "main:-:600x400", where "-" stands for no value. The size comes
            // from the registry, so the log also checks each scene's default size.
            opened.push_back(std::string(scene) + ":" + value.value_or("-") + ":" +
                             std::to_string(size.width) + "x" + std::to_string(size.height));
            // The registry counts a window only while someone else owns it. This list is that
            // owner, and without it each window would be gone as soon as it was opened.
            kept.push_back(window);
            return window;
          });
    }
  }

  SceneRegistry registry;
  int made = 0;
  std::vector<std::string> opened;
  std::vector<std::shared_ptr<FakeWindow>> kept;
};

TEST_F(SceneRegistryTest, AValuedSceneHasOneWindowPerValue) {
  EXPECT_TRUE(registry.openWindow("reference", "Notes/Plan.kestrow"));
  EXPECT_TRUE(registry.openWindow("reference", "Notes/Plan.kestrow"));
  EXPECT_TRUE(registry.openWindow("reference", "Other.kestrow"));
  EXPECT_TRUE(registry.openWindow("preview", "Notes/Plan.kestrow"));
  // Four requests make three windows: the repeated reference is found again, while the same value
  // under "preview" is a window of its own, since scene and value together form the key.
  EXPECT_EQ(opened, (std::vector<std::string>{"reference:Notes/Plan.kestrow:700x800",
                                              "reference:Other.kestrow:700x800",
                                              "preview:Notes/Plan.kestrow:700x800"}));
  // The second request brought the first window back.
  EXPECT_EQ(kept[0]->id, 1);
  // Once when it was made and once for the repeated request.
  EXPECT_EQ(kept[0]->presented, 2);
  EXPECT_EQ(registry.openWindowCount("reference"), 2);
}

TEST_F(SceneRegistryTest, AClosedWindowIsMadeAgainAndMainWindowsAreAlwaysNew) {
  registry.openWindow("reference", "Plan.kestrow");
  kept.clear();  // the window closed
  EXPECT_EQ(registry.openWindowCount("reference"), 0);
  registry.openWindow("reference", "Plan.kestrow");
  registry.openWindow("main", std::nullopt);
  registry.openWindow("main", std::nullopt);
  // Two reference windows, one on each side of the close, and two main windows, which have no
  // value to be found by.
  EXPECT_EQ(made, 4);
  EXPECT_EQ(opened.back(), "main:-:600x400");
}

TEST_F(SceneRegistryTest, ARenamedWindowIsFoundUnderItsNewValue) {
  registry.openWindow("reference", "Plan");
  registry.openWindow("reference", "Other");
  EXPECT_TRUE(registry.renameWindow("reference", "Plan", "Work/Plan"));
  registry.openWindow("reference", "Work/Plan");
  // Opening "Work/Plan" found the renamed first window, so the count stays at two and that window
  // has been presented twice.
  EXPECT_EQ(made, 2);
  EXPECT_EQ(kept[0]->presented, 2);
  // The old value names no window any more; a value taken by another window is refused.
  EXPECT_FALSE(registry.renameWindow("reference", "Plan", "Elsewhere"));
  EXPECT_FALSE(registry.renameWindow("reference", "Other", "Work/Plan"));
  // A main window has no value, so there is nothing to rename it from.
  EXPECT_FALSE(registry.renameWindow("main", std::nullopt, "Plan"));
  // The rename freed "Plan", so this request makes a third window instead of finding the first.
  registry.openWindow("reference", "Plan");
  EXPECT_EQ(made, 3);
}

TEST_F(SceneRegistryTest, UnknownScenesAndScenesWithoutAWindowOpenNothing) {
  // Three different refusals follow: a scene name the registry does not know, a known scene whose
  // factory was not set, and a factory offered for an unknown scene.
  EXPECT_FALSE(registry.openWindow("settings", std::nullopt));
  SceneRegistry bare;
  EXPECT_FALSE(bare.openWindow("reference", "Plan.kestrow"));
  EXPECT_FALSE(bare.setFactory("settings", {}));
  EXPECT_EQ(made, 0);
}

TEST(AppCommandSettings, AbsentSettingsTakeTheirDefaultsAndStoredOnesAreRead) {
  testing::ShellFolders folders;
  kf::Defaults settings("com.norv.Kestrow.SceneTest", folders.root() / "config");
  // The whole struct is compared, so a changed default in any of these fields fails here.
  EXPECT_EQ(readAppCommandSettings(settings), (AppCommandSettings{.shortcutGeneration = 0,
                                                                  .showRenderedPane = true,
                                                                  .showTextPane = true,
                                                                  .renderedFontSize = 15.0,
                                                                  .editorFontSize = 16.0,
                                                                  .windowPinnedOnTop = false}));
  settings.set("shortcutGeneration", kf::PlistValue(int64_t{3}));
  settings.set("showTextPane", kf::PlistValue(false));
  settings.set("editorFontSize", kf::PlistValue(20.0));
  settings.set("windowPinnedOnTop", kf::PlistValue(true));
  const auto read = readAppCommandSettings(settings);
  EXPECT_EQ(read.shortcutGeneration, 3);
  EXPECT_FALSE(read.showTextPane);
  EXPECT_EQ(read.editorFontSize, 20.0);
  EXPECT_TRUE(read.windowPinnedOnTop);
  // This key was not stored, so it keeps its default although its neighbours were.
  EXPECT_TRUE(read.showRenderedPane);
}

struct FakeUpdater final : Updater {
  bool canCheckForUpdates() const override { return canCheck; }
  sigc::signal<void(bool)>& canCheckForUpdatesChanged() override { return changed; }
  void checkForUpdates() override { ++checks; }
  void setCanCheck(bool value) {
    // The flag is set before the signal goes out, so a listener that asks the updater again reads
    // the new value.
    canCheck = value;
    changed.emit(value);
  }
  bool canCheck = false;
  sigc::signal<void(bool)> changed;
  int checks = 0;
};

TEST(CheckForUpdatesViewModel, FollowsTheUpdatersFlagFromTheStart) {
  auto updater = std::make_shared<FakeUpdater>();
  // Set directly, without the signal, so the model can only learn the value by asking the updater
  // when it is built.
  updater->canCheck = true;
  {
    // The inner scope destroys this model before the next one is built, so one model at a time
    // follows the updater.
    CheckForUpdatesViewModel ready(updater);
    EXPECT_TRUE(ready.canCheckForUpdates.get());
  }
  updater->canCheck = false;
  CheckForUpdatesViewModel model(updater);
  EXPECT_FALSE(model.canCheckForUpdates.get());
  int changes = 0;
  // Connected after construction, so the initial value is not counted as a change.
  model.canCheckForUpdates.changed().connect([&changes] { ++changes; });
  updater->setCanCheck(true);
  EXPECT_TRUE(model.canCheckForUpdates.get());
  EXPECT_EQ(changes, 1);
  model.checkForUpdates();
  EXPECT_EQ(updater->checks, 1);
  updater->setCanCheck(false);
  EXPECT_FALSE(model.canCheckForUpdates.get());
}

}  // namespace
}  // namespace kestrow::shell

namespace kestrow::shell {
namespace {

TEST(MainSceneEvents, HotKeysFollowShortcutChangesOutsideBackgroundRuns) {
  testing::ShellFolders folders;
  kf::Defaults settings("com.norv.Kestrow.SceneHooks", folders.root() / "config");
  settings.set("shortcutGeneration", kf::PlistValue(int64_t{2}));
  // Both runs share one settings store, so the generation goes from 2 to 3 in the windowed run and
  // from 3 to 4 in the background run. That is why the steps below work from the stored value and
  // not from fixed numbers.
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "background run" : "windowed run");
    int registrations = 0;
    int shown = 0;
    MainSceneEvents events(settings,
                           {.registerHotKeys = [&registrations] { ++registrations; },
                            .contentFirstShown = [&shown] { ++shown; }},
                           background);
    // Not for the value it starts with, nor for other keys or an unchanged value.
    settings.set("showTextPane", kf::PlistValue(false));
    // Writes back the value just read. A write alone must not register the hot keys again; only a
    // different value does.
    settings.set("shortcutGeneration", settings.object("shortcutGeneration").value());
    EXPECT_EQ(registrations, 0);
    settings.set("shortcutGeneration",
                 kf::PlistValue(settings.integerForKey("shortcutGeneration") + 1));
    EXPECT_EQ(registrations, background ? 0 : 1);
    // Unlike the hot keys, this hook runs in a background run too.
    events.windowContentFirstShown();
    EXPECT_EQ(shown, 1);
  }
  // Empty hooks do nothing.
  MainSceneEvents empty(settings, {}, false);
  // The store holds 4 by now, so this is a real change that reaches an empty hook.
  settings.set("shortcutGeneration", kf::PlistValue(int64_t{9}));
  settings.set("autocompleteMove", kf::PlistValue(false));
  empty.windowContentFirstShown();
}

TEST(MainSceneEvents, TheWindowsHearOfEachChangeOfTheEnabledAutocompleteKinds) {
  using autocomplete::TriggerKind;
  testing::ShellFolders folders;
  kf::Defaults settings("com.norv.Kestrow.SceneKinds", folders.root() / "config");
  std::vector<std::set<TriggerKind>> heard;
  MainSceneEvents events(
      settings,
      {.autocompleteEnabledKindsChanged =
           [&heard](const std::set<TriggerKind>& kinds) { heard.push_back(kinds); }},
      false);
  // Writing a switch its value again, or another key, tells nobody.
  settings.set("autocompleteMedia", kf::PlistValue(true));
  settings.set("syntaxHintsEnabled", kf::PlistValue(false));
  EXPECT_TRUE(heard.empty());

  settings.set("autocompleteMedia", kf::PlistValue(false));
  // One switch governs two kinds, yet its change arrives as a single call with the whole remaining
  // set.
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_FALSE(heard.back().contains(TriggerKind::media));
  EXPECT_FALSE(heard.back().contains(TriggerKind::inlineMediaEmbed));
  EXPECT_TRUE(heard.back().contains(TriggerKind::wikiLink));

  // Removing the key brings back its default, which is a change as well, and the full set of kinds
  // is reported.
  settings.remove("autocompleteMedia");
  ASSERT_EQ(heard.size(), 2U);
  EXPECT_EQ(heard.back().size(), autocomplete::triggerKindCount);
}

}  // namespace
}  // namespace kestrow::shell
