/*
 * Exercises the path from media files on disk to the list a media browser shows, and back through
 * deletion. A scan turns folders into items, loadMedia joins those items with the references found
 * in notes and hands the result to the view model, and the model then sorts, filters, selects and
 * deletes. The fixture supplies a vault in test folders, a substitute trash and a fake main loop
 * clock. Order matters in the tests: files and notes are written first, the vault store is loaded
 * next, and only then does a media load see the references.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/media/MediaFiles.h"
#include "app/media/OrphanedMediaCleanup.h"
#include "app/mediabrowser/MediaBrowserViewModel.h"
#include "app/mediabrowser/MediaLibraryScan.h"
#include "app/shell/AppEnvironment.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"
#include "tests/app/media/MediaTesting.h"
#include "tests/app/media/ThumbnailTesting.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shell/TrashHome.h"

namespace kestrow::mediabrowser {
namespace {

namespace fs = std::filesystem;

using shell::testing::TrashHome;

// Keeps the order of the input, so a comparison with a literal list also checks sorting.
std::vector<std::string> scannedIds(const std::vector<MediaFileItem>& items) {
  std::vector<std::string> result;
  for (const auto& item : items) result.push_back(item.id);
  return result;
}

// Returns a pointer into the given vector, valid only while that vector lives unchanged, or null
// when the id is not listed.
const MediaFileItem* itemWithId(const std::vector<MediaFileItem>& items, const std::string& id) {
  for (const auto& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

// Members are built in declaration order, so the trash, the clock and the folders exist before the
// environment that is made from the folders, and they are destroyed after it.
class MediaLibraryTest : public ::testing::Test {
 protected:
  // The external root is set through a free function and not held by the fixture, so it would
  // otherwise carry over into the next test of the process.
  ~MediaLibraryTest() override { media::setExternalMediaRoot(std::nullopt); }

  [[nodiscard]] fs::path vaultURL() const { return environment->vaultManager()->vaultURL(); }
  [[nodiscard]] fs::path vaultMedia() const { return vaultURL() / "kestrow-media"; }
  static fs::path write(const fs::path& path, const std::string& bytes = "bytes") {
    fs::create_directories(path.parent_path());
    // The stream is a temporary: it closes at the end of this statement, so the bytes are in the
    // file before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Takes note paths without their extension, relative to the vault, and loads the store
  // afterwards so that a following load() can find the references. Calling it again adds notes to
  // those already on disk. The ASSERT inside requires the void return type.
  void writeNotes(const std::vector<std::pair<std::string, std::string>>& notes) {
    for (const auto& [path, text] : notes) write(vaultURL() / (path + ".kestrow"), text);
    ASSERT_TRUE(environment->vaultStore().load(*environment->vaultManager()));
    kf::FakeMainLoopClock::settle();
  }
  // Runs the loadMedia coroutine to its end on the main context. The iteration may block, so the
  // loop sleeps until a source is ready instead of spinning.
  void load() {
    const kf::TaskHandle handle = kf::spawnMain(
        loadMedia(model, environment->vaultStore(), environment->parsedNoteCache(),
                  environment->vaultManager(), markup::PrefixMapping::defaultMapping()));
    while (!handle.isFinished()) g_main_context_iteration(nullptr, TRUE);
  }
  // Describes the fixture's single vault with raw pointers, which hold only as long as the
  // environment does.
  [[nodiscard]] std::vector<media::MediaReferenceVault> openVaults() {
    return {{.vaultStore = &environment->vaultStore(),
             .parsedNoteCache = environment->parsedNoteCache().get(),
             .vaultManager = environment->vaultManager().get()}};
  }

  TrashHome trash;
  kf::FakeMainLoopClock loop;
  shell::testing::ShellFolders folders;
  std::shared_ptr<shell::AppEnvironment> environment = folders.environment();
  std::shared_ptr<MediaBrowserViewModel> model = std::make_shared<MediaBrowserViewModel>();
};

TEST_F(MediaLibraryTest, scanListsMediaFilesOnceEarlierFoldersWinningAndSkipsTheRest) {
  const fs::path external = folders.root() / "External";
  media::setExternalMediaRoot(external);
  const fs::path externalCat = write(external / "kestrow-media" / "cat.png");
  write(vaultMedia() / "cat.png");
  write(vaultMedia() / "Photo.PNG");
  write(vaultMedia() / "trip" / "cat.png");
  write(vaultMedia() / "notes.txt");
  write(vaultMedia() / "song.mp3");
  write(vaultMedia() / ".x.png");
  write(vaultMedia() / ".staging" / "y.png");
  write(vaultMedia() / "clip.MOV");
  write(vaultMedia() / std::string("bad\xff.png"));
  fs::create_directories(vaultMedia() / "folder.png");
  fs::create_symlink(externalCat, vaultMedia() / "link.png");
  write(media::appMediaDirectory() / "app.gif");

  const auto items = scanMediaFiles(mediaScanFolders(vaultURL()));
  // Sorted as a copy, because items must keep the scan order for the front() checks below. The
  // expected list is in byte order, which puts the capital P before the lower-case names.
  auto listed = scannedIds(items);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"Photo.PNG", "app.gif", "cat.png", "clip.MOV",
                                              "trip/cat.png"}));
  // The external root is scanned ahead of the vault, so its cat.png comes first and is the copy
  // that survives.
  EXPECT_EQ(items.front().id, "cat.png");
  EXPECT_EQ(items.front().url, externalCat);
  const MediaFileItem* nested = itemWithId(items, "trip/cat.png");
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->filename, "cat.png");
  // The default content "bytes" is five bytes long.
  EXPECT_EQ(nested->fileSize, 5);
  EXPECT_GT(nested->modifiedDate.secondsSinceReference, distantPast.secondsSinceReference);
  const MediaFileItem* clip = itemWithId(items, "clip.MOV");
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(clip->isVideo);
  // The clip holds no real video, yet it is listed with the ratio 16 / 9.
  EXPECT_DOUBLE_EQ(clip->aspectRatio, 1.7777777777777777);
  // Unreadable as an image.
  EXPECT_DOUBLE_EQ(itemWithId(items, "Photo.PNG")->aspectRatio, 1.0);
  // A folder that does not exist and a path that is a regular file both give an empty result, not
  // an error.
  EXPECT_TRUE(scanMediaFiles({folders.root() / "missing", vaultMedia() / "notes.txt"}).empty());
}

// The plain picture gives 400 / 300 = 1.333. The JPEG has the same stored size, but its EXIF
// orientation turns it on its side, so the ratio is 300 / 400 = 0.75.
TEST_F(MediaLibraryTest, scanReadsPictureRatiosFromTheirHeaders) {
  write(vaultMedia() / "wide.png", media::testing::imageBytes(400, 300));
  write(vaultMedia() / "turned.jpg",
        media::testing::jpegWithExif(media::testing::savedImage(400, 300, "jpeg"), 6));
  const auto items = scanMediaFiles({vaultMedia()});
  EXPECT_DOUBLE_EQ(itemWithId(items, "wide.png")->aspectRatio, 1.3333333333333333);
  EXPECT_DOUBLE_EQ(itemWithId(items, "turned.jpg")->aspectRatio, 0.75);
}

// A reference counts with or without the kestrow-media/ prefix. Parent paths, absolute paths, home
// paths and web addresses do not match a library file even when the last part of the name does,
// which is why lone.png ends up with no notes.
TEST_F(MediaLibraryTest, loadMergesEveryNotesReferencesInNoteOrderAndRepairsTheSelection) {
  write(vaultMedia() / "trip" / "cat.png");
  write(vaultMedia() / "dog.png");
  write(vaultMedia() / "lone.png");
  writeNotes({{"Alpha", "@ kestrow-media/trip/cat.png\n@ dog.png\n+ task {@ dog.png}\n"},
              {"Beta", "@ trip/cat.png\n@ ../dog.png\n@ /tmp/lone.png\n@ missing.png\n"},
              {"Gamma", "@ https://example.com/lone.png\n@ ~/lone.png\n"}});
  // Selects an id that is not in the library, so the load has to replace it with the first listed
  // item.
  model->setSelectedItemId("gone.png");
  model->setSortMode(std::nullopt);
  load();
  ASSERT_EQ(model->allItems().size(), 3U);
  const auto notesOf = [&](const std::string& id) {
    std::vector<std::u16string> titles;
    for (const auto& note : itemWithId(model->allItems(), id)->referencingNotes) {
      titles.push_back(note.noteTitle);
    }
    return titles;
  };
  // Ordered as the store lists its notes.
  std::vector<std::u16string> order;
  // The expected order is read from the store, so the test does not depend on how the store sorts.
  // Gamma is left out because none of its references match.
  for (const auto& note : environment->vaultStore().notes().get()) {
    if (note.title != u"Gamma") order.push_back(note.title);
  }
  EXPECT_EQ(notesOf("trip/cat.png"), order);
  // Alpha names dog.png twice, once on a line of its own and once inside a task, and both are
  // kept. Beta's ../dog.png adds nothing.
  EXPECT_EQ(notesOf("dog.png"), (std::vector<std::u16string>{u"Alpha", u"Alpha"}));
  EXPECT_TRUE(notesOf("lone.png").empty());
  // By file name: trip/cat.png is cat.png.
  EXPECT_EQ(scannedIds(model->items()),
            (std::vector<std::string>{"trip/cat.png", "dog.png", "lone.png"}));
  EXPECT_EQ(model->selectedItemId(), "trip/cat.png");

  // An empty library clears the selection.
  fs::remove_all(vaultMedia());
  load();
  EXPECT_TRUE(model->allItems().empty());
  EXPECT_EQ(model->selectedItemId(), std::nullopt);
}

// beginLoad hands out a token and finishLoad accepts a result only if its token is still current.
// The older load finishes last here, and its list must not replace the newer one.
TEST_F(MediaLibraryTest, anOverriddenLoadDropsItsResult) {
  MediaBrowserViewModel plain;
  const uint64_t older = plain.beginLoad();
  const uint64_t newer = plain.beginLoad();
  EXPECT_TRUE(plain.finishLoad(newer, {MediaFileItem{.id = "new.png"}}));
  EXPECT_FALSE(plain.finishLoad(older, {MediaFileItem{.id = "old.png"}}));
  EXPECT_EQ(scannedIds(plain.allItems()), std::vector<std::string>{"new.png"});
  // A deletion since a load began makes that load stale: it never brings the file back.
  plain.setDeletionServices({.trash = [](const fs::path&) { return kf::Expected<void, kf::FsError>{}; }});
  // The substitute trash reports success without moving anything, so an item with no file behind
  // it can be deleted while this load is pending.
  const uint64_t during = plain.beginLoad();
  ASSERT_TRUE(plain.deleteItem(plain.allItems().front()));
  EXPECT_FALSE(plain.finishLoad(during, {MediaFileItem{.id = "new.png"}}));
  EXPECT_TRUE(plain.allItems().empty());
}

TEST_F(MediaLibraryTest, deletingMovesFilesToTheTrashAndRepairsTheSelection) {
  // Stops the test before it deletes anything if the substitute trash is not active.
  ASSERT_TRUE(trash.isInForce());
  write(vaultMedia() / "a.png");
  write(vaultMedia() / "b.png");
  write(vaultMedia() / "c.png");
  writeNotes({{"Uses", "@ b.png\n"}});
  model->setSortMode(std::nullopt);
  load();
  model->setSelectedItemId("b.png");
  ASSERT_TRUE(model->deleteItem(*itemWithId(model->allItems(), "b.png")));
  EXPECT_TRUE(fs::exists(trash.trashed("b.png")));
  EXPECT_FALSE(fs::exists(vaultMedia() / "b.png"));
  EXPECT_EQ(scannedIds(model->allItems()), (std::vector<std::string>{"a.png", "c.png"}));
  // The selected b.png is gone, so the selection moves to an item that is still listed.
  EXPECT_EQ(model->selectedItemId(), "a.png");
  // Already gone: nothing changes.
  MediaFileItem ghost{.id = "ghost.png", .url = vaultMedia() / "ghost.png"};
  EXPECT_FALSE(model->deleteItem(ghost));
  EXPECT_EQ(model->allItems().size(), 2U);
  // The note keeps its reference.
  EXPECT_TRUE(fs::exists(vaultURL() / "Uses.kestrow"));
}

// Deleting orphans works on the whole library, not on the filtered list. The search shows only
// beach.png, yet forest.png goes too, which gives 2. The file that the trash refuses is not
// counted and stays listed.
TEST_F(MediaLibraryTest, deletingAllOrphansTakesHiddenOnesAndLeavesUnremovableOnesListed) {
  write(vaultMedia() / "beach.png");
  write(vaultMedia() / "forest.png");
  write(vaultMedia() / "stuck.png");
  write(vaultMedia() / "used.png");
  writeNotes({{"Uses", "@ used.png\n"}});
  load();
  // Fails for one file name and passes the others to the real move, so success and failure occur
  // in the same run.
  model->setDeletionServices({.trash = [](const fs::path& file) -> kf::Expected<void, kf::FsError> {
                                if (file.filename() == "stuck.png") {
                                  return kf::unexpected(kf::FsError::posix(EACCES, "trash", file));
                                }
                                return kf::moveToTrash(file);
                              },
                              .referencingVaults = [this] { return openVaults(); }});
  model->setSearchQuery("beach");
  model->setIsSearching(true);
  model->refreshItems();
  EXPECT_EQ(model->deleteOrphanedFiles(), 2);
  EXPECT_TRUE(fs::exists(trash.trashed("beach.png")));
  EXPECT_TRUE(fs::exists(trash.trashed("forest.png")));
  EXPECT_EQ(scannedIds(model->allItems()), (std::vector<std::string>{"stuck.png", "used.png"}));

  // Only used files and a stuck one: nothing to do, and the list is not written.
  fs::remove(vaultMedia() / "stuck.png");
  load();
  int notices = 0;
  // Connected after the load, so notices caused by the load itself are not counted.
  model->allItemsChanged().connect([&] { ++notices; });
  EXPECT_EQ(model->deleteOrphanedFiles(), 0);
  EXPECT_EQ(notices, 0);
}

// The references held by the model may be out of date or cover one vault only, so deletion gathers
// them again from the vaults that the service lists. One unreadable note stops the whole deletion,
// since the files it uses cannot be known.
TEST_F(MediaLibraryTest, deletingAllOrphansReadsEveryOpenVaultAgainAndRefusesWhenANoteIsUnreadable) {
  write(vaultMedia() / "cover.png");
  write(vaultMedia() / "elsewhere.png");
  write(vaultMedia() / "late.png");
  write(vaultMedia() / "free.png");
  writeNotes({{"Cover", "$ image=cover.png\n"}});
  // The second vault uses a file that lies in the first vault's media folder. The load below reads
  // only the first vault, so elsewhere.png looks orphaned until the deletion consults both.
  const auto secondManager = folders.vault("Second");
  write(secondManager->vaultURL() / "Uses.kestrow", "@ elsewhere.png\n");
  vault::NoteMetadataStore secondMetadata;
  vault::VaultStore secondStore(secondMetadata);
  ASSERT_TRUE(secondStore.load(*secondManager));
  load();
  // Used since the load.
  writeNotes({{"Later", "@ late.png\n"}});
  std::vector<media::MediaReferenceVault> vaults = openVaults();
  // Leaves out the parsed note cache, so a vault without one must be accepted as well.
  vaults.push_back({.vaultStore = &secondStore, .vaultManager = secondManager.get()});
  // No trash function is given here, yet free.png is found in the trash at the end: the model has
  // a default for it.
  model->setDeletionServices({.referencingVaults = [&] { return vaults; }});

  // A note that cannot be read (not UTF-8 here): nothing goes, the fresh references show.
  const fs::path later = vaultURL() / "Later.kestrow";
  write(later, "@ late.png\n\xff\xfe\n");
  EXPECT_EQ(model->deleteOrphanedFiles(), 0);
  for (const char* name : {"cover.png", "elsewhere.png", "late.png", "free.png"}) {
    EXPECT_TRUE(fs::exists(vaultMedia() / name)) << name;
  }
  // Although nothing was deleted, the model has taken over the new references: elsewhere.png is
  // now known to be used through the second vault.
  EXPECT_FALSE(itemWithId(model->allItems(), "elsewhere.png")->isOrphaned());
  EXPECT_FALSE(itemWithId(model->allItems(), "cover.png")->isOrphaned());
  EXPECT_TRUE(itemWithId(model->allItems(), "free.png")->isOrphaned());
  write(later, "@ late.png\n");

  // With the note readable again, free.png is the only one of the four files without a reference.
  EXPECT_EQ(model->deleteOrphanedFiles(), 1);
  EXPECT_TRUE(fs::exists(trash.trashed("free.png")));
  EXPECT_EQ(scannedIds(model->allItems()),
            (std::vector<std::string>{"cover.png", "elsewhere.png", "late.png"}));
}

}  // namespace
}  // namespace kestrow::mediabrowser
