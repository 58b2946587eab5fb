/*
 * Drives the external media operations of StorageSettingsPanel: choosing a folder, changing it,
 * going back to internal storage and clearing the internal files. The fixture's fields are the
 * answers behind the panel's ports, so a test sets them, runs a panel coroutine to its end on the
 * main loop and then compares the panel's state, the stored configuration and the files. Two
 * things live outside the panel and have to agree with it: the entry in defaults and the external
 * media root, which is global to the process.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/media/MediaFiles.h"
#include "app/settings/data/StorageSettingsPanel.h"
#include "app/vault/MediaStorageConfiguration.h"
#include "platform/base/Bookmark.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::settings::data {
namespace {

namespace fs = std::filesystem;
using vault::testing::contents;
using vault::testing::names;
using vault::testing::put;
using vault::testing::TempFolder;

// Gives access to the raw stored entry, so a test can show that it was not rewritten at all.
constexpr std::string_view mediaKey = vault::MediaStorageConfiguration::defaultsKey;

// A panel over an internal media folder, a fake chooser and a fake trash.
class StorageMediaOperationsTest : public ::testing::Test {
 protected:
  // The media root is global, so it is cleared here and again in the destructor; otherwise a
  // folder set by one test would still be in use in the next. defaults is built on
  // settingsFolder's path and therefore has to be declared after it.
  StorageMediaOperationsTest() : defaults("storage-media-test", settingsFolder.path()) {
    media::setExternalMediaRoot(std::nullopt);
    fs::create_directories(internal);
  }
  ~StorageMediaOperationsTest() override { media::setExternalMediaRoot(std::nullopt); }

  // The ports capture the fixture and read its fields when they are called, so a test can change
  // answer or referenced after the panel is made. They also point at defaults, so a panel must not
  // be used once the fixture is gone.
  std::shared_ptr<StorageSettingsPanel> makePanel() {
    StoragePorts ports{
        .defaults = &defaults,
        .chooseFolder = [this]() -> kf::Task<std::optional<exporting::ChosenFolder>> {
          if (!answer) co_return std::nullopt;
          auto bookmark = kf::createBookmark(*answer);
          // If no bookmark can be made, the folder is still handed over with empty bookmark data,
          // and the panel has to deal with it.
          co_return exporting::ChosenFolder{.url = *answer,
                                            .bookmark = bookmark ? *bookmark : kf::Data{}};
        },
        .services = [this]() -> std::optional<StorageVaultServices> {
          return StorageVaultServices{
              .referencedMediaNames =
                  [this]() -> kf::Expected<std::set<std::string>, std::string> {
                if (!referenced) return kf::unexpected(std::string("a note is unreadable"));
                return *referenced;
              }};
        },
        .mediaStorageChanged = [this] { ++mediaChanges; },
        .internalMediaFolder = [this] { return internal; },
        .trash = [this](const fs::path& file) -> kf::Expected<void, kf::FsError> {
          // This one name is refused, which gives a clearing run a failure next to files that do
          // go.
          if (file.filename() == "stuck.png") {
            return kf::unexpected(kf::FsError::posix(EACCES, "trash", file));
          }
          fs::create_directories(trash);
          fs::rename(file, trash / file.filename());
          return {};
        },
        .temporaryFolder = root.path() / "tmp"};
    return std::make_shared<StorageSettingsPanel>(std::move(ports));
  }

  // Spawns the task on the main loop and turns the loop until it ends, for at most 20 seconds.
  // done is set only after the inner task has been awaited, so what a test reads afterwards is the
  // operation's final state.
  void run(kf::Task<void> task) {
    bool done = false;
    kf::spawnMain([&, task = std::move(task)]() mutable -> kf::Task<void> {
      co_await std::move(task);
      done = true;
    });
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return done; }, 20.0));
  }

  fs::path folder(const std::string& name) {
    fs::create_directories(root.path() / name);
    return root.path() / name;
  }
  // Makes `folder` the external media folder in use, as the window would.
  void useExternal(const fs::path& folder) {
    // Sets up by hand the three things that belong together: the media subfolder, the stored
    // configuration and the live media root.
    fs::create_directories(folder / "kestrow-media");
    vault::MediaStorageConfiguration::save(
        defaults, {.bookmarkData = *kf::createBookmark(folder), .resolvedURL = folder});
    media::setExternalMediaRoot(folder);
  }
  // Reads the folder from defaults, not from the panel, so a test can tell what was remembered
  // from what is merely shown.
  [[nodiscard]] std::optional<fs::path> storedFolder() {
    auto configuration = vault::MediaStorageConfiguration::load(defaults);
    if (!configuration) return std::nullopt;
    return configuration->resolvedURL;
  }

  TempFolder root;
  TempFolder settingsFolder;
  kf::Defaults defaults;
  // Built from root, so it has to stay below it: members are initialised in the order they are
  // declared.
  fs::path internal = root.path() / "support" / "kestrow-media";
  fs::path trash = root.path() / "Trash";
  std::optional<fs::path> answer;
  // Empty by default: the references are known and no note names a file, so clearing may take all
  // internal media.
  std::optional<std::set<std::string>> referenced = std::set<std::string>{};
  int mediaChanges = 0;
};

TEST_F(StorageMediaOperationsTest, choosingAFolderStoresItAndCopiesTheInternalMedia) {
  const auto panel = makePanel();
  answer = folder("Empty");
  // The internal folder is empty, so this is the case of 0 files: the folder is still stored and
  // its media subfolder created.
  run(panel->chooseExternalMediaFolder());
  EXPECT_EQ(panel->state().mediaCopyResult,
            "All 0 media files were already in the external folder.");
  EXPECT_TRUE(panel->state().isExternalMediaActive);
  EXPECT_EQ(panel->state().externalMediaPath, answer->string());
  EXPECT_FALSE(panel->state().isCopyingMedia);
  EXPECT_EQ(storedFolder(), answer);
  EXPECT_TRUE(fs::is_directory(*answer / "kestrow-media"));
  EXPECT_EQ(mediaChanges, 1);

  // Media only, a differing name already there stays as it is, the source is untouched.
  for (const char* name : {"a.png", "B.PNG", "song.mp3", "noext", "notes.txt"}) {
    put(internal / name, name);
  }
  answer = folder("Pictures");
  put(*answer / "kestrow-media" / "a.png", "theirs");
  run(panel->chooseExternalMediaFolder());
  // The source is the internal folder, even though Empty is the external folder in use by now.
  // B.PNG is copied and a.png is present by name; the other three are not media and are not
  // counted.
  EXPECT_EQ(panel->state().mediaCopyResult, "Copied 1 media files. 1 already present.");
  EXPECT_EQ(contents(*answer / "kestrow-media" / "a.png"), "theirs");
  EXPECT_EQ(names(*answer / "kestrow-media"), (std::vector<std::string>{"B.PNG", "a.png"}));
  EXPECT_EQ(names(internal),
            (std::vector<std::string>{"B.PNG", "a.png", "noext", "notes.txt", "song.mp3"}));
}

TEST_F(StorageMediaOperationsTest, changingCopiesTheCurrentExternalMedia) {
  const fs::path old = folder("Old");
  useExternal(old);
  const auto panel = makePanel();
  panel->loadStorageState();
  EXPECT_TRUE(panel->state().isExternalMediaActive);
  EXPECT_EQ(panel->state().externalMediaPath, old.string());

  answer = folder("New");
  run(panel->changeExternalMediaFolder());
  // Old holds no media, so there are no counts to give and the text reports only the switch.
  EXPECT_EQ(panel->state().mediaCopyResult, "Switched to new external folder.");
  EXPECT_EQ(media::externalMediaRoot(), answer);
  EXPECT_EQ(storedFolder(), answer);

  put(*answer / "kestrow-media" / "a.png", "a");
  put(*answer / "kestrow-media" / "b.png", "b");
  answer = folder("Newer");
  put(*answer / "kestrow-media" / "a.png", "a");
  put(*answer / "kestrow-media" / "b.png", "other");
  run(panel->changeExternalMediaFolder());
  // The source is now New, the folder in use, with two files. b.png counts as already there
  // although its bytes differ, because presence goes by name.
  EXPECT_EQ(panel->state().mediaCopyResult, "All 2 media files were already in the new folder.");
  EXPECT_EQ(mediaChanges, 2);
}

TEST_F(StorageMediaOperationsTest, aCancelledOrRefusedFolderKeepsTheFolderInUse) {
  const fs::path old = folder("Old");
  useExternal(old);
  const auto stored = defaults.dataForKey(mediaKey);
  const auto panel = makePanel();
  panel->loadStorageState();
  const StorageState before = panel->state();

  // answer is still unset, so the chooser is cancelled. The whole state must be equal to the one
  // before, including the absent result text.
  run(panel->changeExternalMediaFolder());
  EXPECT_EQ(panel->state(), before);

  // Gone is never created, so both operations are given a folder that cannot be opened.
  answer = root.path() / "Gone";
  for (const bool change : {true, false}) {
    run(change ? panel->changeExternalMediaFolder() : panel->chooseExternalMediaFolder());
    EXPECT_EQ(panel->state().mediaCopyResult, "Failed to access folder.");
    // Compares the stored bytes and not just the path, so even a rewritten bookmark for the same
    // folder would show up here.
    EXPECT_EQ(defaults.dataForKey(mediaKey), stored);
    EXPECT_EQ(panel->state().externalMediaPath, old.string());
    EXPECT_FALSE(panel->state().isCopyingMedia);
    EXPECT_EQ(media::externalMediaRoot(), old);
  }
  // Covers the cancelled run and both refused ones: no listener is told of a change that did not
  // happen.
  EXPECT_EQ(mediaChanges, 0);
}

TEST_F(StorageMediaOperationsTest, usingInternalStorageCopiesBackAndForgetsTheFolder) {
  const fs::path external = folder("Pictures");
  useExternal(external);
  const auto panel = makePanel();
  panel->loadStorageState();
  // Armed first, to show that going back to internal storage also takes down a clear confirmation
  // that is still open.
  panel->armClearInternalStorage();

  // No media at all: no outcome text.
  run(panel->useInternalMediaStorage());
  EXPECT_FALSE(panel->state().showClearInternalConfirm);
  EXPECT_EQ(panel->state().mediaCopyResult, std::nullopt);
  EXPECT_FALSE(panel->state().isExternalMediaActive);
  EXPECT_EQ(panel->state().externalMediaPath, "");
  EXPECT_FALSE(defaults.dataForKey(mediaKey));
  EXPECT_EQ(mediaChanges, 1);

  // The previous run forgot the folder, so it has to be put in use again before each further run.
  useExternal(external);
  put(external / "kestrow-media" / "a.png", "a");
  put(internal / "a.png", "a");
  run(panel->useInternalMediaStorage());
  EXPECT_EQ(panel->state().mediaCopyResult, "All media files were already in internal storage.");

  useExternal(external);
  put(external / "kestrow-media" / "b.png", "b");
  run(panel->useInternalMediaStorage());
  // b.png is new and a.png is already internal, hence 1 and 1. The external folder keeps both
  // files, as this is a copy and not a move.
  EXPECT_EQ(panel->state().mediaCopyResult,
            "Copied 1 media files to internal storage. 1 already present.");
  EXPECT_EQ(contents(internal / "b.png"), "b");
  EXPECT_EQ(names(external / "kestrow-media"), (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(StorageMediaOperationsTest, aFailedCopyBackKeepsTheExternalFolder) {
  const fs::path external = folder("Pictures");
  useExternal(external);
  put(external / "kestrow-media" / "a.png", "a");
  put(root.path() / "blocker", "a file where the internal folder's parent should be");
  // Its parent is now a regular file, so neither the folder nor a file in it can be written.
  internal = root.path() / "blocker" / "kestrow-media";
  const auto panel = makePanel();
  panel->loadStorageState();
  run(panel->useInternalMediaStorage());
  // The single file fails, so 0 are synced and 1 failed. One failure is enough to call off the
  // switch: forgetting the folder now would leave notes without a file that exists only there.
  EXPECT_EQ(panel->state().mediaCopyResult,
            "Synced 0 files to internal storage. 1 failed to copy. The external folder stays in "
            "use.");
  EXPECT_TRUE(panel->state().isExternalMediaActive);
  EXPECT_EQ(storedFolder(), external);
}

TEST_F(StorageMediaOperationsTest, clearingReportsWhatWentAndWhatStayed) {
  const auto panel = makePanel();
  put(internal / "readme.txt", "t");
  put(internal / "song.mp3", "s");
  run(panel->clearInternalMediaStorage());
  // Two files are there, but neither is media, so the text speaks of none and both stay.
  EXPECT_EQ(panel->state().mediaCopyResult, "No media files in internal storage.");
  EXPECT_EQ(names(internal), (std::vector<std::string>{"readme.txt", "song.mp3"}));

  for (const char* name : {"a.png", "b.jpg", "c.MP4", "stuck.png"}) put(internal / name, name);
  run(panel->clearInternalMediaStorage());
  // Four media files are tried: three reach the trash and stuck.png is refused. One refusal does
  // not stop the others.
  EXPECT_EQ(panel->state().mediaCopyResult, "Cleared 3 files. 1 failed to delete.");
  EXPECT_EQ(names(trash), (std::vector<std::string>{"a.png", "b.jpg", "c.MP4"}));
  EXPECT_FALSE(panel->state().isCopyingMedia);
  // Clearing does not change which folder is in use, so no storage change is announced.
  EXPECT_EQ(mediaChanges, 0);

  // A file a note uses goes only when the external folder has an equal copy.
  const fs::path external = folder("Pictures");
  useExternal(external);
  referenced = std::set<std::string>{"same.png", "differs.png"};
  // The trash would refuse this file again and add a failure to the next text.
  fs::remove(internal / "stuck.png");
  put(internal / "same.png", "same");
  put(external / "kestrow-media" / "same.png", "same");
  put(internal / "differs.png", "ours");
  put(external / "kestrow-media" / "differs.png", "theirs");
  run(panel->clearInternalMediaStorage());
  // Both files are used by notes. same.png has an equal copy outside and goes; differs.png has
  // only its name in common with the outside file and is kept.
  EXPECT_EQ(panel->state().mediaCopyResult,
            "Cleared 1 media files from internal storage. Kept 1 files that notes may still use.");
  EXPECT_EQ(contents(internal / "differs.png"), "ours");
  EXPECT_EQ(contents(external / "kestrow-media" / "same.png"), "same");
}

TEST_F(StorageMediaOperationsTest, clearingIsRefusedWhenTheExternalFolderIsTheInternalOne) {
  put(internal / "a.png", "a");
  // Media lives in the kestrow-media subfolder of the chosen folder, so choosing the parent of the
  // internal folder makes both the same directory. Clearing would then delete the very files the
  // external setting uses.
  useExternal(internal.parent_path());
  const auto panel = makePanel();
  run(panel->clearInternalMediaStorage());
  EXPECT_EQ(panel->state().mediaCopyResult,
            "Nothing was cleared: the external media folder is the internal storage.");
  EXPECT_EQ(contents(internal / "a.png"), "a");
  EXPECT_FALSE(panel->state().isCopyingMedia);
}

}  // namespace
}  // namespace kestrow::settings::data
