/*
 * Drives ReferenceWindowViewModel against an app environment whose vault holds three small notes.
 * appear() ties the model to a path and starts a loop that wakes when the note list or the stored
 * display preferences change; activationCount() tells whether a wake-up rendered the note anew.
 * That loop runs on the fake main loop, so tests change a store, settle and then check, while the
 * title bar delay needs the clock advanced. The last tests cover the window title, the encoding of
 * window keys and the file that carries open windows from one launch to the next.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/automation/NoteAutomationService.h"
#include "app/rendered/DisplayPreference.h"
#include "app/rendered/reference/ReferenceWindowKey.h"
#include "app/rendered/reference/ReferenceWindowViewModel.h"
#include "app/shell/AppEnvironment.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/window/MainWindowActions.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::rendered {
namespace {

// Counts the notifications of one property.
template <class T>
class Notifications {
 public:
  // Counts from construction on, so changes made earlier don't show. The handler captures `this`,
  // so the object has to stay where it is while connected.
  explicit Notifications(kf::Property<T>& property)
      : connection_(property.changed().connect([this] { ++count; })) {}
  // Without this the property could call a handler whose object is gone.
  ~Notifications() { connection_.disconnect(); }
  int count = 0;

 private:
  sigc::connection connection_;
};

class ReferenceWindowModelTest : public ::testing::Test {
 protected:
  // The notes are written before the environment is built, so its store knows them when a test
  // starts.
  ReferenceWindowModelTest() {
    kf::markMainThread();
    writeNote("Plan", "# Goals\n- Ship it\n");
    writeNote("Café", "# Menu\n");
    writeNote("Other", "# Other\n");
    environment_ = folders_.environment();
    model_ = ReferenceWindowViewModel::create();
    // Reads `environment_` at each call, and a test can replace the provider to act as if there
    // were no environment.
    model_->environmentProvider = [this] { return environment_; };
  }
  // Stops the loop before the model is dropped, then lets work already queued run while the
  // environment and the clock still exist, since members are destroyed only after this body.
  ~ReferenceWindowModelTest() override {
    model_->disappear();
    model_.reset();
    kf::FakeMainLoopClock::settle();
  }

  // The title becomes the file name, and a note at the top of the vault has that name as its path:
  // "Plan" is written to Vault/Plan.kestrow and found as "Plan".
  void writeNote(const std::string& title, const std::string& text) {
    const auto folder = folders_.root() / "Vault";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (title + ".kestrow")) << text;
  }

  vault::VaultStore& store() { return environment_->vaultStore(); }
  // Returns a copy, so touch() can alter it without changing the store's own entry. The path must
  // be in the store.
  vault::NoteRef ref(const kf::Text& path) { return store().byPath().at(path); }
  // The note list learns of a newer save of `path`.
  void touch(const kf::Text& path) {
    // Works on the date the store holds, so two touches move it on by 20 seconds in all. The file
    // on disk is not rewritten.
    vault::NoteRef changed = ref(path);
    changed.updatedAt = changed.updatedAt.addingSeconds(10);
    store().upsert(changed);
  }
  void settle() { kf::FakeMainLoopClock::settle(); }

  // Declared first, so it outlives the environment and the model.
  kf::FakeMainLoopClock clock_;
  shell::testing::ShellFolders folders_;
  std::shared_ptr<shell::AppEnvironment> environment_;
  std::shared_ptr<ReferenceWindowViewModel> model_;
};

TEST_F(ReferenceWindowModelTest, FindsTheNoteByItsPathInEitherCompositionAndShowsItOnce) {
  // "Café" with a combining accent: the stored key is composed.
  const kf::Text decomposed = u"Cafe\u0301";
  for (const kf::Text& path : {kf::Text(u"Plan"), decomposed}) {
    SCOPED_TRACE(kf::toUtf8(path));
    // A new model for each path starts in the loading state with its own activation count.
    auto model = ReferenceWindowViewModel::create();
    model->environmentProvider = [this] { return environment_; };
    EXPECT_EQ(model->state.get(), DisplayState::loading);
    model->appear(path);
    // Checked without settling: appear() does the first refresh itself, before the loop has run.
    EXPECT_EQ(model->state.get(), DisplayState::live);
    // The title is the stored note's, in composed form, and not the path that was passed in.
    EXPECT_EQ(model->title.get(), path == decomposed ? kf::Text(u"Café") : kf::Text(u"Plan"));
    EXPECT_TRUE(model->createdAt.get().has_value());
    EXPECT_EQ(model->vaultURL.get(), environment_->vaultManager()->vaultURL());
    EXPECT_EQ(model->activationCount(), 1);
    EXPECT_TRUE(model->renderHost().activeRenderInstance());
    // Nothing changed: a second refresh activates nothing.
    model->refresh();
    EXPECT_EQ(model->activationCount(), 1);
    model->disappear();
    // Disappearing also lets go of the active render instance.
    EXPECT_FALSE(model->renderHost().activeRenderInstance());
  }
}

// The count goes from 1 to 2 with the newer save of "Plan" and to 3 with its preference. Changes
// to "Other" add nothing, although they wake the same loop.
TEST_F(ReferenceWindowModelTest, TheLoopReactivatesOnlyForTheShownNotesDateOrPreference) {
  model_->appear(u"Plan");
  settle();
  ASSERT_EQ(model_->activationCount(), 1);
  // Another note changing wakes the loop but shows nothing anew.
  touch(u"Other");
  settle();
  EXPECT_EQ(model_->activationCount(), 1);
  // A newer save of the note: one activation per change, however often the loop wakes.
  touch(u"Plan");
  settle();
  EXPECT_EQ(model_->activationCount(), 2);
  touch(u"Other");
  settle();
  EXPECT_EQ(model_->activationCount(), 2);
  // Collapsing the note's sections in the main window changes its stored preference.
  DisplayPreference collapsed;
  collapsed.collapsedSections = {u"Goals"};
  // Preferences are stored by vault path, so the second argument decides which note is affected.
  environment_->displayPreferenceStore().update(collapsed, u"Plan");
  settle();
  EXPECT_EQ(model_->activationCount(), 3);
  // Another note's preference wakes it too, to no effect.
  environment_->displayPreferenceStore().update(collapsed, u"Other");
  settle();
  EXPECT_EQ(model_->activationCount(), 3);
  // A stopped loop refreshes no more.
  model_->disappear();
  touch(u"Plan");
  settle();
  EXPECT_EQ(model_->activationCount(), 3);
}

TEST_F(ReferenceWindowModelTest, ARenameWhileShownIsFollowedOnceAndADeletionKeepsTheTitle) {
  std::vector<kf::Text> renamed;
  // Set before the note appears, so no rename can be missed. It receives the new path.
  model_->onRename = [&](const kf::Text& path) { renamed.push_back(path); };
  model_->appear(u"Plan");
  settle();
  // The old path leaves the store, so the model can find the note again only by following the
  // rename.
  store().renameNote(u"Plan", u"Work/Plan");
  settle();
  EXPECT_EQ(model_->vaultPath.get(), u"Work/Plan");
  // One call for one rename, however many times the loop wakes.
  EXPECT_EQ(renamed, (std::vector<kf::Text>{u"Work/Plan"}));
  EXPECT_EQ(model_->state.get(), DisplayState::live);
  // Same date and preference, yet shown anew under the new path.
  EXPECT_EQ(model_->activationCount(), 2);
  EXPECT_EQ(model_->renderHost().activeVaultPath.get(), std::optional<kf::Text>(u"Work/Plan"));

  // Kept for two uses: to show that the deletion leaves the date alone, and to build the restored
  // note below.
  const auto createdAt = model_->createdAt.get();
  store().remove(u"Work/Plan");
  settle();
  // A deletion changes the state but keeps the last title and date, and it is not reported as a
  // rename.
  EXPECT_EQ(model_->state.get(), DisplayState::missing);
  EXPECT_EQ(model_->title.get(), u"Plan");
  EXPECT_EQ(model_->createdAt.get(), createdAt);
  EXPECT_EQ(renamed.size(), 1u);
  // Back on disk (restored): live again.
  touch(u"Other");
  // The model still holds "Work/Plan", so an entry under that same path is enough to bring it
  // back.
  store().upsert(vault::NoteRef{.vaultPath = u"Work/Plan",
                                .title = u"Plan",
                                .relativePath = u"Work",
                                .createdAt = *createdAt,
                                .updatedAt = *createdAt,
                                .firstSeenAt = *createdAt,
                                .contentHash4kb = std::nullopt});
  settle();
  EXPECT_EQ(model_->state.get(), DisplayState::live);
}

TEST_F(ReferenceWindowModelTest, AnOldOrUnrelatedRenameRecordMovesNoWindow) {
  // Recorded before the window showed the note: a window opened on the old path stays missing.
  store().renameNote(u"Plan", u"Elsewhere");
  std::vector<kf::Text> renamed;
  model_->onRename = [&](const kf::Text& path) { renamed.push_back(path); };
  model_->appear(u"Plan");
  settle();
  EXPECT_EQ(model_->state.get(), DisplayState::missing);
  // A rename of another note while this one is missing leaves it missing.
  store().renameNote(u"Other", u"Other 2");
  settle();
  EXPECT_EQ(model_->state.get(), DisplayState::missing);
  EXPECT_EQ(model_->vaultPath.get(), u"Plan");
  EXPECT_TRUE(renamed.empty());
}

TEST_F(ReferenceWindowModelTest, WithoutAContainerTheWindowIsMissingAndTheLoopEnds) {
  // This set is shared by the whole process, so the test has to empty it again.
  window::openingReferenceWindows().insert(u"Plan");
  model_->environmentProvider = [] { return std::shared_ptr<shell::AppEnvironment>(); };
  model_->appear(u"Plan");
  EXPECT_EQ(model_->state.get(), DisplayState::missing);
  settle();
  // With no environment there is nothing to observe, so the loop finishes by itself and doesn't
  // wait for disappear().
  EXPECT_TRUE(model_->observationTask.isFinished());
  // The opening set is left alone without a container.
  EXPECT_TRUE(window::openingReferenceWindows().contains(u"Plan"));
  // Removes the first half's entry, so the final check depends only on the insert below.
  window::openingReferenceWindows().clear();
  // With one, the shown path leaves it.
  model_->environmentProvider = [this] { return environment_; };
  window::openingReferenceWindows().insert(u"Plan");
  model_->appear(u"Plan");
  // The path is taken out within appear() itself, so no settling is needed.
  EXPECT_TRUE(window::openingReferenceWindows().empty());
}

TEST_F(ReferenceWindowModelTest, EqualWritesNotifyNobody) {
  model_->appear(u"Plan");
  settle();
  // The counters are attached after the first load has settled, so its changes are not counted.
  Notifications title(model_->title);
  Notifications createdAt(model_->createdAt);
  Notifications url(model_->vaultURL);
  Notifications state(model_->state);
  // A refresh with nothing new, and then direct writes of the values already held, must both stay
  // silent.
  model_->refresh();
  model_->title.set(u"Plan");
  model_->state.set(DisplayState::live);
  model_->vaultURL.set(environment_->vaultManager()->vaultURL());
  model_->createdAt.set(model_->createdAt.get());
  // Counts can't be negative, so a sum of 0 means that none of the four properties notified.
  EXPECT_EQ(title.count + createdAt.count + url.count + state.count, 0);
}

TEST_F(ReferenceWindowModelTest, EditInMainWindowSelectsTheNoteOrOpensAMainWindowForIt) {
  struct Case {
    const char* title;
    std::vector<shell::WindowSystem::MainWindow> windows;
    bool selects;
  };
  const Case cases[] = {
      {.title = "a main window is open",
       .windows = {{.id = 7, .isVisible = true}},
       .selects = true},
      {.title = "the last main window was closed", .windows = {}, .selects = false},
  };
  const auto& automation = environment_->noteAutomationService();
  ASSERT_TRUE(automation);
  // Gives the model the path that editInMainWindow() hands on in both cases.
  model_->appear(u"Plan");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Lives for one pass of the loop, so the service has to let go of it before the body ends.
    shell::testing::FakeWindowSystem windows;
    windows.windows = c.windows;
    automation->setWindowSystem(&windows);
    int opened = 0;
    int activations = 0;
    automation->setOpenMainWindow([&opened] { ++opened; });
    automation->setActivateApplication([&activations] { ++activations; });
    model_->editInMainWindow();
    // Held as an optional so that both branches of the conditionals below have a common type with
    // std::nullopt.
    const std::optional<kf::Text> plan(u"Plan");
    // With window 7 open the path waits as a selection; with no window it waits for a new one.
    // Taking a value also clears it, so the second case doesn't see the first one's selection.
    EXPECT_EQ(automation->takePendingSelectVaultPath(), c.selects ? plan : std::nullopt);
    EXPECT_EQ(automation->takePendingNewWindowVaultPath(), c.selects ? std::nullopt : plan);
    EXPECT_EQ(opened, c.selects ? 0 : 1);
    // An open main window is brought forward by its id, while in the other case nothing is
    // presented and the open callback runs once.
    EXPECT_EQ(windows.presented,
              c.selects ? std::vector<shell::WindowId>{7} : std::vector<shell::WindowId>{});
    // The application is activated once in either case.
    EXPECT_EQ(activations, 1);
    // The callbacks refer to counters of this pass, so they are removed before those go out of
    // scope.
    automation->setOpenMainWindow({});
    automation->setActivateApplication({});
    automation->setWindowSystem(nullptr);
  }
}

TEST_F(ReferenceWindowModelTest, TheWindowControlsShowAfterRestingInTheTopLeftCorner) {
  // The content is 700 × 800 with the origin at the bottom left.
  const auto at = [](double fromLeft, double fromTop, bool active = true) {
    return window::TitleBarPointer{.isKeyWindow = active,
                                   .hasContentView = true,
                                   .x = fromLeft,
                                   .y = 800 - fromTop,
                                   .contentWidth = 700,
                                   .contentHeight = 800,
                                   .windowHeight = 800};
  };
  struct Case {
    const char* name;
    window::TitleBarPointer pointer;
    bool shows;
  };
  // Both edges are exclusive: a pointer exactly 38 from the top or exactly 100 from the left is
  // already outside. The last case repeats the inside position, so only the active flag differs.
  for (const Case& c : {Case{"in the corner", at(50, 5), true},
                        Case{"exactly 38 from the top", at(50, 38), false},
                        Case{"exactly 100 from the left", at(100, 5), false},
                        Case{"another window is active", at(50, 5, false), false}}) {
    SCOPED_TRACE(c.name);
    model_->updateTitleBarHover(c.pointer);
    // Just past the 0.3 s delay.
    clock_.advance(0.31);
    EXPECT_EQ(model_->isTitleBarHovering.get(), c.shows);
    // Hides at once and leaves the next case a hidden start.
    model_->updateTitleBarHover(std::nullopt);
    EXPECT_FALSE(model_->isTitleBarHovering.get());
  }
  // Leaving before 0.3 s shows nothing.
  model_->updateTitleBarHover(at(50, 5));
  clock_.advance(0.2);
  model_->updateTitleBarHover(at(300, 300));
  // 0.7 s have now passed since the pointer entered, so a show that was still pending would have
  // appeared.
  clock_.advance(0.5);
  EXPECT_FALSE(model_->isTitleBarHovering.get());
}

// The desktop and the Window menu list both windows of a note by their titles: the reference
// window's says what it is.
TEST(ReferenceWindowViewModel, windowTitleMarksTheNoteAsAReference) {
  EXPECT_EQ(ReferenceWindowViewModel::windowTitle(u"Plan"), u"Plan \u2014 Reference");
  // An empty title leaves out the dash as well, so the result doesn't begin with a separator.
  EXPECT_EQ(ReferenceWindowViewModel::windowTitle(u""), u"Reference");
}

TEST(ReferenceWindowKey, EncodesAsAKeyedRecordOfItsPath) {
  const ReferenceWindowKey key{.vaultPath = u"Work/Plan"};
  const auto decoded = ReferenceWindowKey::decode(key.encode());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, key);
  // Fields the key doesn't know are ignored.
  const auto parsed = kf::parseJson(R"({"vaultPath": "Work/Plan", "other": 1})");
  ASSERT_TRUE(parsed);
  // A failed decode turns into an empty key, which compares unequal and fails the check without
  // reading an empty result.
  EXPECT_EQ(ReferenceWindowKey::decode(*parsed).value_or(ReferenceWindowKey{}), key);
  // A path of the wrong type, no path at all, and an array in place of a record.
  for (const char* bad : {R"({"vaultPath": 3})", R"({})", R"(["Work/Plan"])"}) {
    SCOPED_TRACE(bad);
    const auto value = kf::parseJson(bad);
    // All three are valid JSON, so the refusal below comes from decode() and not from the parser.
    ASSERT_TRUE(value);
    EXPECT_FALSE(ReferenceWindowKey::decode(*value));
  }
}

TEST(ReferenceWindowRestoration, KeepsTheOpenKeysAcrossLaunchesAndFollowsRenames) {
  kf::markMainThread();
  kf::FakeMainLoopClock clock;
  shell::testing::ShellFolders folders;
  const auto file = folders.support() / "reference-windows.json";
  {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // restoration is built on it.
    std::ofstream(file) << R"({"schemaVersion": 1, "entries": [{"vaultPath": "Work/Plan"}]})";
  }
  ReferenceWindowRestoration restoration(file);
  std::vector<kf::Text> reopened;
  const auto open = [&](const ReferenceWindowKey& key) { reopened.push_back(key.vaultPath); };
  restoration.restoreOnce(open);
  // The second call must reopen nothing, or each restored window would come up twice.
  restoration.restoreOnce(open);
  EXPECT_EQ(reopened, (std::vector<kf::Text>{u"Work/Plan"}));

  // Traced through: "Inbox" joins "Work/Plan", which becomes "Work/Plan 2"; "Inbox" then leaves
  // and "Ideas" joins, so two keys remain.
  restoration.windowOpened({.vaultPath = u"Inbox"});
  restoration.windowRenamed({.vaultPath = u"Work/Plan"}, {.vaultPath = u"Work/Plan 2"});
  restoration.windowClosed({.vaultPath = u"Inbox"});
  restoration.windowOpened({.vaultPath = u"Ideas"});
  // Saving is delayed, so the clock has to move on before the file holds these changes.
  clock.advance(1.6);
  // A second object on the same file plays the next launch and knows only what was written.
  ReferenceWindowRestoration relaunched(file);
  std::vector<kf::Text> keys;
  for (const auto& key : relaunched.keys()) keys.push_back(key.vaultPath);
  // "Ideas" was opened last but is listed first: the keys come in path order, not in the order of
  // opening.
  EXPECT_EQ(keys, (std::vector<kf::Text>{u"Ideas", u"Work/Plan 2"}));
}

}  // namespace
}  // namespace kestrow::rendered
