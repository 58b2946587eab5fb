#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/media/OrphanedMediaCleanup.h"
#include "app/notelist/NoteListViewModel.h"
#include "app/shell/AppEnvironment.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Defaults.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shell/TrashHome.h"
#include "tests/app/shell/VaultLifecycleTesting.h"

namespace kestrow::notelist {
namespace {

namespace fs = std::filesystem;

using shell::testing::TrashHome;

class RecordingSearchIndex final : public shell::NoteSearchIndex {
 public:
  void removeNote(const kf::Text& vaultPath) override { removed.push_back(vaultPath); }
  void indexNote(Entry) override {}
  kf::Task<kf::Expected<void, std::string>> reindexAll(std::vector<Entry>) override {
    co_return kf::Expected<void, std::string>{};
  }
  std::vector<kf::Text> removed;
};

class NoteOperationsTest : public ::testing::Test {
 protected:
  NoteOperationsTest() {
    list.attachDependencies(shell::Dependencies{
        .vaultManager = environment->vaultManager(),
        .vaultStore = &environment->vaultStore(),
        .parsedNoteCache = environment->parsedNoteCache(),
        .noteMetadataStore = &environment->noteMetadataStore(),
        .parseSettings = &environment->parseSettings(),
        .searchIndex = searchIndex,
    });
  }

  [[nodiscard]] fs::path vaultURL() const { return environment->vaultManager()->vaultURL(); }
  [[nodiscard]] fs::path file(const std::string& vaultPath) const {
    return vaultURL() / (vaultPath + ".kestrow");
  }
  [[nodiscard]] fs::path media(const std::string& name) const {
    return vaultURL() / "kestrow-media" / name;
  }
  // Writes note files and lets the store list them, as a vault binding does.
  void writeNotes(const std::vector<std::pair<std::string, std::string>>& notes) {
    for (const auto& [path, text] : notes) shell::testing::writeFile(file(path), text);
    ASSERT_TRUE(environment->vaultStore().load(*environment->vaultManager()));
    kf::FakeMainLoopClock::settle();
  }
  [[nodiscard]] bool listed(const std::u16string& vaultPath) const {
    for (const auto& note : list.notes()) {
      if (note.vaultPath == vaultPath) return true;
    }
    return false;
  }
  [[nodiscard]] size_t noteFileCount() const {
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(vaultURL())) {
      if (entry.path().extension() == ".kestrow") ++count;
    }
    return count;
  }
  void setCleanup(bool on) {
    settings.set(std::string(NoteListViewModel::autoDeleteOrphanedMediaKey), on);
  }

  TrashHome trash;
  kf::FakeMainLoopClock loop;
  shell::testing::ShellFolders folders;
  std::shared_ptr<shell::AppEnvironment> environment = folders.environment();
  std::shared_ptr<RecordingSearchIndex> searchIndex = std::make_shared<RecordingSearchIndex>();
  // 2026-12-17 12:00 UTC.
  kf::FakeClock clock{kf::Date{819'201'600}};
  kf::Defaults settings{"test", folders.root() / "config"};
  NoteListViewModel list{clock, &settings, kf::Calendar::gregorian(kf::TimeZone::utc())};
};

TEST_F(NoteOperationsTest, newNotesTakeTheCleanedTitleOrTheDateAndCountUpInParentheses) {
  const std::string day = kf::formatDayStamp(clock.now(), kf::TimeZone::utc());
  // A file the store does not list yet still holds its name.
  shell::testing::writeFile(file("Idea"), "kept\n");
  struct Case {
    std::optional<kf::Text> title;
    std::string expected;
  };
  const Case cases[] = {
      {.title = std::nullopt, .expected = day},
      {.title = kf::Text(u"  \n"), .expected = day + " (2)"},
      {.title = kf::Text(u" Plan "), .expected = "Plan"},
      {.title = kf::Text(u"Plan#"), .expected = "Plan (2)"},
      {.title = kf::Text(u"[[Plan]]"), .expected = "Plan (3)"},
      {.title = kf::Text(u"###"), .expected = day + " (3)"},
      {.title = kf::Text(u"Idea"), .expected = "Idea (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const auto created = list.createNote(c.title);
    EXPECT_EQ(created, kf::toUtf16(c.expected));
    EXPECT_EQ(list.selectedVaultPath(), kf::toUtf16(c.expected));
    EXPECT_EQ(kf::readFile(file(c.expected)), std::string());
    EXPECT_TRUE(environment->vaultStore().byPath().contains(kf::toUtf16(c.expected)));
    EXPECT_TRUE(listed(kf::toUtf16(c.expected))) << "listed at once";
    EXPECT_TRUE(
        environment->vaultManager()->echoTracker()->isEcho(file(c.expected), std::string_view()));
  }
  EXPECT_EQ(kf::readFile(file("Idea")), std::string("kept\n"));
}

TEST_F(NoteOperationsTest, titlesTheFileNamingMapsAlikeNeverShareAFile) {
  writeNotes({{"Plan", "the plan\n"}});
  for (const char16_t* title : {u"Plan:", u"Plan -", u"Plan\u00a0"}) {
    SCOPED_TRACE(kf::toUtf8(title));
    const auto created = list.createNote(kf::Text(title));
    ASSERT_TRUE(created);
    EXPECT_EQ(kf::readFile(file("Plan")), std::string("the plan\n"));
  }
  EXPECT_EQ(noteFileCount(), 4u);
}

// With the vault folder away (a file in its place, renamed away, or an empty folder standing
// in for it that is not the vault yet) nothing is made, the failure is logged and told, and the
// vault folder is never made again around a new note.
TEST_F(NoteOperationsTest, aFailedWriteIsLoggedAndChangesNothing) {
  writeNotes({{"Plan", ""}});
  list.setSelectedVaultPath(u"Plan");
  const fs::path away = vaultURL().string() + ".away";
  struct Case {
    const char* name;
    std::function<void()> breakIt;
    std::function<void()> mendIt;
    // What the vault's path holds meanwhile.
    bool isFile;
    bool isEmptyFolder;
  };
  const Case cases[] = {
      {"a file in its place",
       [&] {
         fs::rename(vaultURL(), away);
         shell::testing::writeFile(vaultURL(), "a file, not a folder");
       },
       [&] {
         fs::remove(vaultURL());
         fs::rename(away, vaultURL());
       },
       true, false},
      {"renamed away", [&] { fs::rename(vaultURL(), away); }, [&] { fs::rename(away, vaultURL()); },
       false, false},
      {"an empty folder in its place",
       [&] {
         fs::rename(vaultURL(), away);
         fs::create_directory(vaultURL());
         environment->vaultManager()->setVaultFolderHeldUnavailable(true);
       },
       [&] {
         environment->vaultManager()->setVaultFolderHeldUnavailable(false);
         fs::remove(vaultURL());
         fs::rename(away, vaultURL());
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.breakIt();
    kf::LogCapture log;
    std::vector<std::optional<kf::FsError>> creationErrors;
    sigc::connection told = list.noteCreationFailed().connect(
        [&](const std::optional<kf::FsError>& error) { creationErrors.push_back(error); });
    EXPECT_EQ(list.createNote(kf::Text(u"Next")), std::nullopt);
    EXPECT_EQ(list.createNote(std::nullopt), std::nullopt);
    EXPECT_EQ(list.createNoteFromLinkTarget(u"Next"), std::nullopt);
    EXPECT_EQ(list.duplicateNote(u"Plan"), std::nullopt);
    // None: the vault folder is away, so no write was tried (the link's note says nothing).
    EXPECT_EQ(creationErrors, std::vector<std::optional<kf::FsError>>(3, std::nullopt));
    EXPECT_EQ(list.selectedVaultPath(), kf::Text(u"Plan"));
    EXPECT_EQ(environment->vaultStore().notes().get().size(), 1u);
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_TRUE(messages[0].starts_with("Failed to create note: "));
    EXPECT_TRUE(messages[1].starts_with("Failed to create note: "));
    EXPECT_TRUE(messages[2].starts_with("Failed to create note from link target: "));
    EXPECT_TRUE(messages[3].starts_with("Failed to write duplicate note "));
    EXPECT_EQ(fs::is_regular_file(vaultURL()), c.isFile);
    EXPECT_EQ(fs::is_directory(vaultURL()), c.isEmptyFolder);
    if (c.isEmptyFolder) {
      EXPECT_TRUE(fs::is_empty(vaultURL()));
    }
    told.disconnect();
    c.mendIt();
  }
  // The folder back: notes are made again.
  EXPECT_EQ(list.createNote(kf::Text(u"Next")), kf::Text(u"Next"));
  EXPECT_EQ(kf::readFile(file("Next")), std::string());

  NoteListViewModel unbound{clock, &settings};
  EXPECT_EQ(unbound.createNote(std::nullopt), std::nullopt);
  EXPECT_EQ(unbound.createNoteFromLinkTarget(u"Plan"), std::nullopt);
  EXPECT_EQ(unbound.duplicateNote(u"Plan"), std::nullopt);
  EXPECT_FALSE(unbound.deleteNote(u"Plan"));
}

TEST_F(NoteOperationsTest, linkTargetsMakeTheirNoteOnceAndNeverTouchAnotherFile) {
  writeNotes({{"Plan", "the plan\n"}});
  const auto created = list.createNoteFromLinkTarget(u" Projects/Plan ");
  EXPECT_EQ(created, kf::Text(u"Projects/Plan"));
  EXPECT_EQ(kf::readFile(file("Projects/Plan")), std::string());
  EXPECT_EQ(list.selectedVaultPath(), kf::Text(u"Projects/Plan"));
  const size_t files = noteFileCount();

  list.setSelectedVaultPath(std::nullopt);
  EXPECT_EQ(list.createNoteFromLinkTarget(u"Projects/Plan"), kf::Text(u"Projects/Plan"));
  EXPECT_EQ(list.selectedVaultPath(), kf::Text(u"Projects/Plan"));
  EXPECT_EQ(list.createNoteFromLinkTarget(u"[Idea#]"), kf::Text(u"Idea"));

  kf::LogCapture log;
  struct Refused {
    const char16_t* target;
    bool logged;
  };
  for (const Refused& c : {Refused{u"  ", false}, Refused{u"###", false}, Refused{u"../Plan", true},
                           Refused{u".hidden/Plan", true}, Refused{u"kestrow-media/Plan", true}}) {
    SCOPED_TRACE(kf::toUtf8(c.target));
    const size_t before = log.messages().size();
    EXPECT_EQ(list.createNoteFromLinkTarget(c.target), std::nullopt);
    EXPECT_EQ(log.messages().size(), before + (c.logged ? 1 : 0));
  }
  EXPECT_EQ(noteFileCount(), files + 1) << "only Idea was written";
  EXPECT_FALSE(fs::exists(vaultURL().parent_path() / "Plan.kestrow"));

  // Titles the file naming maps to Plan's file open Plan; a file no note owns refuses them.
  for (const char16_t* target : {u"Plan:", u"Plan -"}) {
    SCOPED_TRACE(kf::toUtf8(target));
    EXPECT_EQ(list.createNoteFromLinkTarget(target), kf::Text(u"Plan"));
  }
  shell::testing::writeFile(file("Loose"), "loose\n");
  EXPECT_EQ(list.createNoteFromLinkTarget(u"Loose:"), std::nullopt);
  EXPECT_TRUE(log.messages().back().starts_with("Failed to create note from link target: "));
  EXPECT_EQ(kf::readFile(file("Plan")), std::string("the plan\n"));
  EXPECT_EQ(kf::readFile(file("Loose")), std::string("loose\n"));
}

TEST_F(NoteOperationsTest, aCopyTakesTheNextFreeNumberBesideItsSourceAndIsSelected) {
  writeNotes({{"Work/Plan", "the plan\n@ shared.png\n"}, {"Work/Plan (2)", "older copy\n"}});
  const auto copy = list.duplicateNote(u"Work/Plan");
  EXPECT_EQ(copy, kf::Text(u"Work/Plan (3)"));
  EXPECT_EQ(kf::readFile(file("Work/Plan (3)")), std::string("the plan\n@ shared.png\n"));
  EXPECT_EQ(kf::readFile(file("Work/Plan (2)")), std::string("older copy\n"));
  EXPECT_EQ(list.selectedVaultPath(), kf::Text(u"Work/Plan (3)"));
  const auto& ref = environment->vaultStore().byPath().at(u"Work/Plan (3)");
  EXPECT_EQ(ref.relativePath, kf::Text(u"Work"));
  EXPECT_EQ(ref.updatedAt, ref.createdAt);
  EXPECT_TRUE(listed(u"Work/Plan (3)"));

  const size_t files = noteFileCount();
  EXPECT_EQ(list.duplicateNote(u"Work/Not listed"), std::nullopt);
  EXPECT_EQ(noteFileCount(), files);
}

TEST_F(NoteOperationsTest, deletingTrashesTheNoteAndDropsItFromEveryList) {
  if (!trash.isInForce()) GTEST_SKIP() << "the data folder was read before this test";
  writeNotes({{"Plan", "the plan\n"}, {"Other", ""}});
  list.togglePin(u"Plan");
  list.setSelectedVaultPath(u"Plan");

  ASSERT_TRUE(list.deleteNote(u"Other"));
  EXPECT_EQ(list.selectedVaultPath(), kf::Text(u"Plan")) << "another note keeps the selection";
  ASSERT_TRUE(list.deleteNote(u"Plan"));
  EXPECT_EQ(list.selectedVaultPath(), std::nullopt);
  EXPECT_TRUE(list.notes().empty()) << "gone at once, before the store's turn";
  EXPECT_TRUE(environment->vaultStore().notes().get().empty());
  EXPECT_FALSE(fs::exists(file("Plan")));
  EXPECT_EQ(kf::readFile(trash.trashed("Plan.kestrow")), std::string("the plan\n"));
  EXPECT_EQ(searchIndex->removed, (std::vector<kf::Text>{u"Other", u"Plan"}));
  EXPECT_FALSE(vault::PinState::isPinned(u"Plan", list.pinStoreState().entries));
  EXPECT_FALSE(
      vault::PinState::isPinned(u"Plan", environment->vaultManager()->pinStore().load().entries));

  // A note made under the title again starts unpinned.
  ASSERT_TRUE(list.createNote(kf::Text(u"Plan")));
  EXPECT_FALSE(vault::PinState::isPinned(u"Plan", list.pinStoreState().entries));
}

TEST_F(NoteOperationsTest, aNoteThatCannotBeTrashedStaysListedSelectedAndKeepsItsMedia) {
  setCleanup(true);
  shell::testing::writeFile(media("only.png"), "png");
  writeNotes({{"Plan", "@ only.png\n"}});
  list.setSelectedVaultPath(u"Plan");
  list.trashFile = [](const fs::path& path) -> kf::Expected<void, kf::FsError> {
    return kf::unexpected(kf::FsError::posix(EACCES, "trash", path));
  };
  kf::LogCapture log;
  EXPECT_FALSE(list.deleteNote(u"Plan"));
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_TRUE(log.messages()[0].starts_with("Failed to delete note: "));
  EXPECT_EQ(list.selectedVaultPath(), kf::Text(u"Plan"));
  EXPECT_TRUE(listed(u"Plan"));
  EXPECT_TRUE(fs::exists(media("only.png")));
}

// A vault folder renamed away, unmounted or held unavailable hides the note's file; the delete
// fails and says so, and once the folder is back the note is there as it was.
TEST_F(NoteOperationsTest, deletingWhileTheVaultFolderIsAwayFailsAndChangesNothing) {
  writeNotes({{"Plan", "the plan\n"}});
  list.setSelectedVaultPath(u"Plan");
  std::vector<std::pair<kf::Text, std::optional<kf::FsError>>> failures;
  list.noteDeleteFailed().connect(
      [&](const kf::Text& path, const std::optional<kf::FsError>& error) {
        failures.emplace_back(path, error);
      });
  bool trashCalled = false;
  list.trashFile = [&](const fs::path&) -> kf::Expected<void, kf::FsError> {
    trashCalled = true;
    return {};
  };
  const fs::path away = vaultURL().string() + "-away";
  for (const bool renamed : {true, false}) {
    SCOPED_TRACE(renamed ? "renamed away" : "held unavailable");
    failures.clear();
    if (renamed) {
      fs::rename(vaultURL(), away);
    } else {
      environment->vaultManager()->setVaultFolderHeldUnavailable(true);
    }
    kf::LogCapture log;
    EXPECT_FALSE(list.deleteNote(u"Plan"));
    if (renamed) {
      fs::rename(away, vaultURL());
    } else {
      environment->vaultManager()->setVaultFolderHeldUnavailable(false);
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, kf::Text(u"Plan"));
    EXPECT_EQ(failures[0].second, std::nullopt) << "no error: the vault folder is away";
    EXPECT_EQ(list.selectedVaultPath(), kf::Text(u"Plan"));
    EXPECT_TRUE(listed(u"Plan"));
    EXPECT_FALSE(trashCalled);
    EXPECT_EQ(kf::readFile(file("Plan")), std::string("the plan\n"));
  }
}

TEST_F(NoteOperationsTest, orphanedMediaGoToTheTrashOnlyWhileTheCleanupIsOnAndNoNoteUsesThem) {
  if (!trash.isInForce()) GTEST_SKIP() << "the data folder was read before this test";
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "clean-up on" : "clean-up off");
    setCleanup(on);
    for (const char* name : {"only.png", "shared.png", "cover.png", "inline.png"}) {
      shell::testing::writeFile(media(name), name);
    }
    writeNotes(
        {{"Doomed", "@ only.png\n@ shared.png\n@ kestrow-media/cover.png\n+ see @(inline.png)\n"},
         {"User", "@ kestrow-media/shared.png\n"},
         {"Cover", "$ image=cover.png\n"}});
    ASSERT_TRUE(list.deleteNote(u"Doomed"));
    EXPECT_EQ(fs::exists(media("only.png")), !on);
    EXPECT_EQ(fs::exists(trash.trashed("only.png")), on);
    EXPECT_TRUE(fs::exists(media("shared.png"))) << "another note uses it";
    EXPECT_TRUE(fs::exists(media("cover.png"))) << "another note's image metadata names it";
    fs::remove_all(vaultURL().parent_path() / "Trash");
  }
}

TEST_F(NoteOperationsTest, theCleanupDeletesNothingWhileAnyNoteCannotBeRead) {
  setCleanup(true);
  shell::testing::writeFile(media("only.png"), "png");
  writeNotes({{"Doomed", "@ only.png\n"}, {"Broken", std::string("\xff\xfe not text\n")}});
  std::vector<fs::path> trashed;
  list.trashFile = [&](const fs::path& path) -> kf::Expected<void, kf::FsError> {
    trashed.push_back(path);
    fs::remove(path);
    return {};
  };
  kf::LogCapture log;
  ASSERT_TRUE(list.deleteNote(u"Doomed"));
  EXPECT_EQ(trashed, std::vector<fs::path>{file("Doomed")});
  EXPECT_TRUE(fs::exists(media("only.png")));
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_TRUE(log.messages()[0].starts_with("Orphaned media left in place: "));
}

TEST_F(NoteOperationsTest, onlyFilesOfTheVaultsOwnMediaFolderAreEverCandidates) {
  setCleanup(true);
  const fs::path outside = folders.root() / "outside.png";
  shell::testing::writeFile(outside, "png");
  fs::create_directories(media("folder"));
  fs::create_symlink(outside, media("link.png"));
  writeNotes({{"Doomed", "@ ../outside.png\n@ " + outside.string() +
                             "\n@ folder\n@ link.png\n@ https://example.com/a.png\n"}});
  std::vector<fs::path> trashed;
  list.trashFile = [&](const fs::path& path) -> kf::Expected<void, kf::FsError> {
    trashed.push_back(path);
    return {};
  };
  ASSERT_TRUE(list.deleteNote(u"Doomed"));
  EXPECT_EQ(trashed, std::vector<fs::path>{file("Doomed")});
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::is_directory(media("folder")));
}

TEST_F(NoteOperationsTest, aNameAnyOpenVaultStillUsesStays) {
  shell::testing::writeFile(media("both.png"), "png");
  shell::testing::writeFile(media("mine.png"), "png");
  const auto secondManager = folders.vault("Second");
  shell::testing::writeFile(secondManager->vaultURL() / "Uses.kestrow", "@ both.png\n");
  vault::NoteMetadataStore secondMetadata;
  vault::VaultStore secondStore(secondMetadata);
  ASSERT_TRUE(secondStore.load(*secondManager));
  std::vector<fs::path> trashed;
  const media::OrphanedMediaCleanup cleanup{
      .vaultURL = vaultURL(),
      .referencingVaults = {{.vaultStore = &environment->vaultStore(),
                             .vaultManager = environment->vaultManager().get()},
                            {.vaultStore = &secondStore, .vaultManager = secondManager.get()}},
      .trash = [&](const fs::path& path) -> kf::Expected<void, kf::FsError> {
        trashed.push_back(path);
        return {};
      }};
  EXPECT_EQ(
      media::deleteOrphanedMedia({"both.png", " kestrow-media/mine.png", "mine.png"}, cleanup),
      std::vector<fs::path>{fs::canonical(media("mine.png"))});
  EXPECT_EQ(trashed, std::vector<fs::path>{fs::canonical(media("mine.png"))});
}

TEST_F(NoteOperationsTest, mediaNamesComeFromTheCachedParseWhenTheCacheHoldsTheNote) {
  writeNotes({{"Plan", "@ file.png\n+ task {@ embed.png}\n@ file.png\n"}});
  EXPECT_EQ(list.mediaNamesOfNote(u"Plan"),
            (std::vector<std::string>{"file.png", "embed.png", "file.png"}));
  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  auto parsed = engine.syncSynchronous(u"Plan", u"@ cached.png\n", {}, {}, std::nullopt);
  environment->parsedNoteCache()->store(sync::ParsedNote{.document = parsed.document}, u"Plan");
  EXPECT_EQ(list.mediaNamesOfNote(u"Plan"), std::vector<std::string>{"cached.png"});
  EXPECT_TRUE(list.mediaNamesOfNote(u"Missing").empty());
}

}  // namespace
}  // namespace kestrow::notelist
