/*
 * Checks when changes to a settings store reach the disk, with a fake clock stepped by hand so
 * that no test really waits. Each test puts an autosave over a store in a folder of its own,
 * changes values, moves the clock and then reads the folder through a second store, which knows
 * only what was written. The store is declared before the autosave that works on it, so it is
 * destroyed after it.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/base/Defaults.h"
#include "platform/base/DefaultsAutosave.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"

namespace {

namespace fs = std::filesystem;
using kf::Defaults;
using kf::DefaultsAutosave;

class DefaultsAutosaveTest : public testing::Test {
 protected:
  void SetUp() override {
    kf::overrideLogPrivacy(true);
    // The process id and the test name keep parallel runs apart; leftovers under the same name are
    // removed before the test starts.
    folder_ =
        fs::temp_directory_path() / ("kestrow-autosave-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    kf::overrideLogPrivacy(std::nullopt);
  }

  // What a program started afterwards reads from the folder: the process that made the changes
  // may have been killed, its store never told to save.
  [[nodiscard]] std::optional<int64_t> savedLevel() const {
    // A missing integer reads as 0, so the presence check is what tells "never saved" from a saved
    // 0.
    Defaults reopened("settings", folder_);
    if (!reopened.object("level")) return std::nullopt;
    return reopened.integerForKey("level");
  }

  kf::FakeMainLoopClock loop_;
  fs::path folder_;
};

TEST_F(DefaultsAutosaveTest, aChangeIsSavedOnceItsWaitEndsAndLaterChangesJoinTheWait) {
  Defaults store("settings", folder_);
  DefaultsAutosave autosave(store, 1.0);
  EXPECT_FALSE(autosave.hasPendingSave()) << "nothing to save yet";

  struct Step {
    const char* name;
    double advance;
    std::optional<int64_t> set;
    std::optional<int64_t> saved;
  };
  // The steps build on each other. The first change comes at 0 and the second at 0.6, yet the save
  // comes at 0.6 + 0.4 = 1.0, counted from the first, and writes the later value 2.
  const Step steps[] = {
      {.name = "a change starts the wait", .advance = 0, .set = 1, .saved = std::nullopt},
      {.name = "another joins it", .advance = 0.6, .set = 2, .saved = std::nullopt},
      // The wait runs from the first unsaved change: a stream of changes is not put off.
      {.name = "the wait ends", .advance = 0.4, .set = std::nullopt, .saved = 2},
      {.name = "a new change, a new wait", .advance = 0, .set = 3, .saved = 2},
      {.name = "its wait ends", .advance = 1.0, .set = std::nullopt, .saved = 3},
      // The same value again leaves the file right: no save waits.
      {.name = "an unchanged value", .advance = 0, .set = 3, .saved = 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    loop_.advance(step.advance);
    if (step.set) store.set("level", *step.set);
    EXPECT_EQ(savedLevel(), step.saved);
  }
  EXPECT_FALSE(autosave.hasPendingSave());
  EXPECT_FALSE(store.isDirty());
}

TEST_F(DefaultsAutosaveTest, changesMadeBeforeTheHandOverAndAtQuitAreSavedToo) {
  Defaults store("settings", folder_);
  store.set("level", 1);
  DefaultsAutosave autosave(store, 1.0);
  EXPECT_TRUE(autosave.hasPendingSave());
  loop_.advance(1.0);
  EXPECT_EQ(savedLevel(), 1);

  // Quitting saves at once what waits.
  store.set("level", 2);
  ASSERT_TRUE(autosave.flush());
  EXPECT_EQ(savedLevel(), 2);
  EXPECT_FALSE(autosave.hasPendingSave());
}

TEST_F(DefaultsAutosaveTest, aFailedSaveKeepsTheValuesAndTheNextChangeSavesThemAll) {
  // A file where the store's folder should be: neither the folder nor the file can be made.
  fs::create_directories(folder_.parent_path());
  // The temporary stream closes at the end of the statement, so the file is in place before the
  // store looks for its folder.
  std::ofstream(folder_) << "in the way";
  Defaults store("settings", folder_);
  DefaultsAutosave autosave(store, 1.0);
  {
    kf::LogCapture capture;
    store.set("level", 1);
    store.set("name", "kept");
    loop_.advance(1.0);
    // Two changes share one wait, so they make one attempt and one message. Only the start of the
    // text is compared.
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages().front().rfind("The settings could not be saved: ", 0), 0u)
        << capture.messages().front();
  }
  EXPECT_TRUE(store.isDirty());
  EXPECT_EQ(store.integerForKey("level"), 1);
  EXPECT_FALSE(autosave.flush()) << "still in the way";

  fs::remove(folder_);
  // Clearing the way is followed by a new change, which starts a new wait. The name set before the
  // failure was kept as unsaved and goes out with it.
  store.set("level", 2);
  loop_.advance(1.0);
  EXPECT_EQ(savedLevel(), 2);
  EXPECT_EQ(Defaults("settings", folder_).stringForKey("name"), "kept");
  EXPECT_FALSE(store.isDirty());
}

TEST_F(DefaultsAutosaveTest, anAutosaveLetGoSavesNothingMore) {
  Defaults store("settings", folder_);
  {
    DefaultsAutosave autosave(store, 1.0);
    store.set("level", 1);
  }
  // The first advance passes the end of the wait that was running when the autosave was destroyed;
  // the second shows that later changes start none.
  loop_.advance(2.0);
  store.set("level", 2);
  loop_.advance(2.0);
  EXPECT_EQ(savedLevel(), std::nullopt);
}

}  // namespace
