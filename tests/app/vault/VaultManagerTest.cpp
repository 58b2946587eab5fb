#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "app/vault/NotePath.h"
#include "app/vault/PinStore.h"
#include "app/vault/VaultManager.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Clock.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "tests/app/vault/FileFaults.h"
#include "tests/app/vault/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using kestrow::vault::joinRelativePath;
using kestrow::vault::NoteFile;
using kestrow::vault::PinState;
using kestrow::vault::SplitPath;
using kestrow::vault::splitRelativePath;
using kestrow::vault::VaultManager;
using kestrow::vault::WriteEchoTracker;
using kestrow::vault::testing::contents;
using kestrow::vault::testing::put;
using kestrow::vault::testing::TempFolder;

std::string u8(kf::TextView text) { return kf::toUtf8(text); }

bool logged(const kf::LogCapture& capture, std::string_view prefix) {
  const auto messages = capture.messages();
  return std::any_of(messages.begin(), messages.end(),
                     [&](const std::string& m) { return m.starts_with(prefix); });
}

// A vault in a fresh folder with a tracker on a clock that stands still.
struct Vault {
  TempFolder folder;
  kf::FakeClock clock{kf::Date{.secondsSinceReference = 1000}};
  std::shared_ptr<WriteEchoTracker> tracker = std::make_shared<WriteEchoTracker>(clock);
  VaultManager manager{folder.path(), tracker};

  [[nodiscard]] fs::path root() const { return folder.path(); }
  void pin(kf::TextView path) {
    ASSERT_TRUE(manager.pinStore().save(
        PinState::pin(path, kf::Date::now(), std::nullopt, manager.pinStore().load())));
  }
  [[nodiscard]] bool pinned(kf::TextView path) const {
    return PinState::isPinned(path, manager.pinStore().load().entries);
  }
};

TEST(NotePath, joinsAndSplitsVaultPaths) {
  struct Case {
    std::optional<kf::Text> folder;
    kf::Text name;
    kf::Text joined;
  };
  const Case cases[] = {
      {.folder = std::nullopt, .name = u"e\u0301t\u00e9", .joined = u"\u00e9t\u00e9"},
      {.folder = u" Work ", .name = u"A", .joined = u" Work /A"},
      {.folder = u"  ", .name = u"Ideas", .joined = u"  /Ideas"},
      {.folder = u"", .name = u"Ideas", .joined = u"Ideas"},
      {.folder = u"Work\n", .name = u"A", .joined = u"Work\n/A"},
      {.folder = u"Caf\u0065\u0301", .name = u"A", .joined = u"Caf\u00e9/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.joined));
    EXPECT_EQ(joinRelativePath(c.folder, c.name), c.joined);
  }

  struct Split {
    kf::Text path;
    SplitPath split;
  };
  const Split splits[] = {
      {.path = u"Ideas", .split = {.folder = std::nullopt, .name = u"Ideas"}},
      {.path = u"Work/Projects/Ideas", .split = {.folder = u"Work/Projects", .name = u"Ideas"}},
      {.path = u"/Ideas", .split = {.folder = std::nullopt, .name = u"Ideas"}},
      {.path = u"Work/", .split = {.folder = u"Work", .name = u""}},
      {.path = u"A/e\u0301", .split = {.folder = u"A", .name = u"\u00e9"}},
  };
  for (const Split& s : splits) {
    SCOPED_TRACE(u8(s.path));
    EXPECT_EQ(splitRelativePath(s.path), s.split);
  }
}

TEST(VaultManager, fileNameMakesASafeStemOfATitle) {
  struct Case {
    kf::Text title;
    kf::Text stem;
  };
  const Case cases[] = {
      {.title = u"Plan: Q3/Q4", .stem = u"Plan- Q3-Q4"},
      {.title = u"[[Link]] #tag", .stem = u"Link tag"},
      {.title = u"a//b", .stem = u"a-b"},
      {.title = u"a\\b", .stem = u"a-b"},
      {.title = u"  ...hidden  ", .stem = u"hidden"},
      {.title = u"---", .stem = u"Untitled"},
      {.title = u"###", .stem = u"Untitled"},
      {.title = u"...", .stem = u"Untitled"},
      {.title = u"", .stem = u"Untitled"},
      {.title = u"e\u0301", .stem = u"\u00e9"},
      {.title = u"a\tb\u200bc\nd", .stem = u"a-b-c-d"},  // tab, a format character, a break
      {.title = u"- a -- b -", .stem = u"a - b"},
      {.title = u"#\u0301x", .stem = u"#\u0301x"},  // "#" with a mark is another character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.title));
    EXPECT_EQ(u8(VaultManager::fileName(c.title)), u8(c.stem));
  }
}

TEST(VaultManager, fileNameCutsLongTitlesAtWholeCharactersWithin255Bytes) {
  const kf::Text accents(300, u'\u00e9');
  EXPECT_EQ(VaultManager::fileName(accents), kf::Text(127, u'\u00e9'));
  EXPECT_EQ(u8(VaultManager::fileName(kf::Text(300, u'x'))).size(), 255u);
  // Decomposed input is composed before counting: 127 characters, not 85 of three bytes.
  kf::Text decomposed;
  for (int i = 0; i < 300; ++i) decomposed += u"e\u0301";
  EXPECT_EQ(VaultManager::fileName(decomposed), kf::Text(127, u'\u00e9'));
  // A flag is two scalars of four bytes each: never split.
  kf::Text flags;
  for (int i = 0; i < 40; ++i) flags += u"\U0001F1E9\U0001F1EA";
  EXPECT_EQ(u8(VaultManager::fileName(flags)).size(), 31u * 8u);
}

TEST(VaultManager, normalizedFolderAcceptsOnlyVisibleFoldersOutsideTheMediaFolder) {
  struct Case {
    std::optional<kf::Text> folder;
    std::optional<kf::Text> result;
  };
  const Case cases[] = {
      {.folder = u"/Projects//2024/", .result = u"Projects/2024"},
      {.folder = u".hidden/x", .result = std::nullopt},
      {.folder = u"a/../b", .result = std::nullopt},
      {.folder = u"a/.b", .result = std::nullopt},
      {.folder = u"kestrow-media/x", .result = std::nullopt},
      {.folder = u"a/kestrow-media", .result = u"a/kestrow-media"},
      {.folder = u"", .result = std::nullopt},
      {.folder = u"///", .result = std::nullopt},
      {.folder = std::nullopt, .result = std::nullopt},
      {.folder = u" a ", .result = u" a "},
      {.folder = u"Projects/2024", .result = u"Projects/2024"},
      {.folder = u"a//b", .result = u"a/b"},
      {.folder = u"kestrow-media", .result = std::nullopt},
      {.folder = u"kestrow-medi/x", .result = u"kestrow-medi/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder ? u8(*c.folder) : "absent");
    EXPECT_EQ(VaultManager::normalizedFolder(c.folder), c.result);
  }
}

TEST(VaultManager, fileURLPlacesTheNoteAndReachesAnEquivalentExistingName) {
  Vault vault;
  EXPECT_EQ(vault.manager.fileURL(u"Plan", u"../x"), vault.root() / "Plan.kestrow");
  EXPECT_EQ(vault.manager.fileURL(u"Plan", u"Projects/2024"),
            vault.root() / "Projects" / "2024" / "Plan.kestrow");
  EXPECT_EQ(vault.manager.fileURL(u"Plan: Q3", std::nullopt), vault.root() / "Plan- Q3.kestrow");

  // A folder and a file named in decomposed form by another tool are found, not doubled.
  const fs::path decomposedFolder = vault.root() / "Cafe\xcc\x81";
  const fs::path decomposedNote = decomposedFolder / "Re\xcc\x81sume\xcc\x81.kestrow";
  put(decomposedNote, "text");
  EXPECT_EQ(vault.manager.fileURL(u"R\u00e9sum\u00e9", u"Caf\u00e9"), decomposedNote);
  // Names on disk compare as bytes otherwise: 'Plan' and 'plan' are two notes.
  put(vault.root() / "plan.kestrow", "lower");
  EXPECT_EQ(vault.manager.fileURL(u"Plan", std::nullopt), vault.root() / "Plan.kestrow");

  // A file made outside whose name the title rule would change is the note of that title;
  // without such a file the cleaned name stands. A title never reaches outside its folder.
  put(vault.root() / ".hidden.kestrow", "hidden");
  put(vault.root() / "Work" / ".ideas.kestrow", "ideas");
  put(vault.root() / "Plan: Q4.kestrow", "colon");
  put(vault.root() / "x" / "y.kestrow", "below");
  const struct {
    const char16_t* title;
    std::optional<kf::Text> folder;
    fs::path expected;
  } cases[] = {
      {u".hidden", std::nullopt, vault.root() / ".hidden.kestrow"},
      {u".ideas", u"Work", vault.root() / "Work" / ".ideas.kestrow"},
      {u"Plan: Q4", std::nullopt, vault.root() / "Plan: Q4.kestrow"},
      {u".absent", std::nullopt, vault.root() / "absent.kestrow"},
      {u".ideas", std::nullopt, vault.root() / "ideas.kestrow"},
      {u"x/y", std::nullopt, vault.root() / "x-y.kestrow"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(vault.manager.fileURL(each.title, each.folder), each.expected) << u8(each.title);
  }
}

// Whatever a file outside the program is called, the note the listing makes of it reaches that
// file again by its vault path, as opening and saving do: the title rule never sends the note to
// another file, and existing files keep their names.
TEST(VaultManager, everyListedFileIsReachedAgainThroughItsVaultPath) {
  Vault vault;
  const char* names[] = {"-x.kestrow",       ".-x.kestrow",   "--x.kestrow",      "x-.kestrow",
                         " x.kestrow",       "x .kestrow",    "a--b.kestrow",     "a|b.kestrow",
                         "[x].kestrow",      "#tag.kestrow",  "a:b.kestrow",      "a\\b.kestrow",
                         "-.kestrow",        "..x.kestrow",   "..kestrow",        "...kestrow",
                         "a\tb.kestrow",     "a\nb.kestrow",  "\xc2\xad.kestrow", "Work/-y.kestrow",
                         "Work/.-y.kestrow", "Work/..kestrow"};
  for (const char* name : names) put(vault.root() / name, name);
  // The cleaned names some of them would map to, so that a wrong mapping finds a file.
  for (const char* decoy : {"x.kestrow", "Untitled.kestrow", "Work/y.kestrow"}) {
    put(vault.root() / decoy, "decoy");
  }

  auto listed = vault.manager.listNoteFiles();
  ASSERT_TRUE(listed);
  for (const NoteFile& file : *listed) {
    SCOPED_TRACE(file.url.string());
    const SplitPath split = splitRelativePath(
        joinRelativePath(VaultManager::normalizedFolder(file.relativePath), file.title));
    EXPECT_EQ(vault.manager.fileURL(split.name, split.folder), file.url);
  }
}

TEST(VaultManager, listingSkipsHiddenAndMediaFoldersAndOtherExtensions) {
  Vault vault;
  const fs::path root = vault.root();
  for (const char* listed : {"Root.kestrow", "A/B/Deep.kestrow", "A/.notes.kestrow",
                             "Cafe\xcc\x81/Note.kestrow", "a/kestrow-media-x/Kept.kestrow"}) {
    put(root / listed, "x");
  }
  for (const char* skipped :
       {".kestrow/Inside.kestrow", ".git/Inside.kestrow", "A/.hidden/Inside.kestrow",
        "kestrow-media/Inside.kestrow", "a/kestrow-media/Inside.kestrow", "Note.KESTROW", "Note.md",
        "A/.kestrow", "folder.kestrow/Inside.md"}) {
    put(root / skipped, "x");
  }
  // A folder link is not followed (its notes would be listed twice); a file link is a file.
  fs::create_directory_symlink(root / "A", root / "LinkToA");
  fs::create_symlink("Root.kestrow", root / "Linked.kestrow");
  // Only regular files are notes: a named pipe (whose open would wait for a writer), a link to
  // one and a link to nothing are passed over.
  ASSERT_EQ(::mkfifo((root / "Pipe.kestrow").c_str(), 0600), 0);
  fs::create_symlink("Pipe.kestrow", root / "ToPipe.kestrow");
  fs::create_symlink("Missing.kestrow", root / "Dangling.kestrow");

  auto listed = vault.manager.listNoteFiles();
  ASSERT_TRUE(listed);
  auto& files = *listed;
  std::sort(files.begin(), files.end(),
            [](const NoteFile& a, const NoteFile& b) { return a.url < b.url; });
  std::vector<std::string> found;
  for (const NoteFile& file : files) {
    found.push_back((file.relativePath ? u8(*file.relativePath) + "|" : "|") + u8(file.title));
    EXPECT_TRUE(fs::exists(file.url)) << file.url;
  }
  const std::vector<std::string> expected = {"A|.notes", "A/B|Deep", "Caf\u00e9|Note",
                                             "|Linked",  "|Root",    "a/kestrow-media-x|Kept"};
  std::vector<std::string> expectedSorted = expected;
  std::sort(found.begin(), found.end());
  std::sort(expectedSorted.begin(), expectedSorted.end());
  EXPECT_EQ(found, expectedSorted);
  // The url keeps the name's bytes as found; the folder text is composed.
  EXPECT_EQ(std::count_if(
                files.begin(), files.end(),
                [&](const NoteFile& f) { return f.url == root / "Cafe\xcc\x81" / "Note.kestrow"; }),
            1);

  // A vault folder that is not there, or is no folder, is a failure, never an empty vault.
  put(root / "plain.txt", "x");
  for (const fs::path& unreachable : {root / "missing", root / "plain.txt"}) {
    const auto failed = VaultManager(unreachable, vault.tracker).listNoteFiles();
    ASSERT_FALSE(failed) << unreachable;
    EXPECT_EQ(failed.error().domain, kf::FsErrorDomain::posix);
  }
  // A folder below the vault that cannot be entered is passed over (unless run as root).
  put(root / "Locked" / "Inside.kestrow", "x");
  fs::permissions(root / "Locked", fs::perms::none);
  const auto partial = vault.manager.listNoteFiles();
  fs::permissions(root / "Locked", fs::perms::owner_all);
  ASSERT_TRUE(partial);
}

TEST(VaultManager, renameMovesTheFileRecordsBothPathsAndMovesThePin) {
  Vault vault;
  put(vault.root() / "Work" / "Plan.kestrow", "plan");
  vault.pin(u"Work/Plan");

  ASSERT_TRUE(vault.manager.renameNote(u"Plan", u"Plan 2", u"Work"));
  EXPECT_FALSE(fs::exists(vault.root() / "Work" / "Plan.kestrow"));
  EXPECT_EQ(contents(vault.root() / "Work" / "Plan 2.kestrow"), "plan");
  EXPECT_TRUE(vault.tracker->hasRecentPathEvent(vault.root() / "Work" / "Plan.kestrow"));
  EXPECT_TRUE(vault.tracker->hasRecentPathEvent(vault.root() / "Work" / "Plan 2.kestrow"));
  EXPECT_FALSE(vault.pinned(u"Work/Plan"));
  EXPECT_TRUE(vault.pinned(u"Work/Plan 2"));

  // The pin follows the titles given, not the stems: 'Plan: 3' lives in 'Plan- 3.kestrow'.
  ASSERT_TRUE(vault.manager.renameNote(u"Plan 2", u"Plan: 3", u"Work"));
  EXPECT_TRUE(fs::exists(vault.root() / "Work" / "Plan- 3.kestrow"));
  EXPECT_TRUE(vault.pinned(u"Work/Plan: 3"));
}

TEST(VaultManager, moveCreatesTheFolderAndMovesThePin) {
  Vault vault;
  put(vault.root() / "Plan.kestrow", "plan");
  vault.pin(u"Plan");
  ASSERT_TRUE(vault.manager.moveNote(u"Plan", std::nullopt, u"Archive/2024"));
  EXPECT_EQ(contents(vault.root() / "Archive" / "2024" / "Plan.kestrow"), "plan");
  EXPECT_FALSE(fs::exists(vault.root() / "Plan.kestrow"));
  EXPECT_TRUE(vault.tracker->hasRecentPathEvent(vault.root() / "Plan.kestrow"));
  EXPECT_TRUE(vault.pinned(u"Archive/2024/Plan"));
  EXPECT_FALSE(vault.pinned(u"Plan"));
}

TEST(VaultManager, renamesAndMovesThatChangeNoFileDoNothing) {
  Vault vault;
  put(vault.root() / "Plan.kestrow", "plan");
  vault.pin(u"Plan");
  const std::string pinsBefore = contents(vault.manager.pinStore().url());

  // 'Plan#' gives the stem 'Plan': the same file.
  ASSERT_TRUE(vault.manager.renameNote(u"Plan", u"Plan#", std::nullopt));
  // A file that is already gone: success, nothing changes.
  ASSERT_TRUE(vault.manager.renameNote(u"Gone", u"Other", std::nullopt));
  ASSERT_TRUE(vault.manager.moveNote(u"Gone", std::nullopt, u"Work"));
  // A rejected folder is the vault root: moving there from the root is no move.
  ASSERT_TRUE(vault.manager.moveNote(u"Plan", std::nullopt, u".hidden"));

  EXPECT_EQ(kestrow::vault::testing::names(vault.root()),
            (std::vector<std::string>{".kestrow", "Plan.kestrow"}));
  EXPECT_EQ(contents(vault.manager.pinStore().url()), pinsBefore);
  EXPECT_FALSE(vault.tracker->hasRecentPathEvent(vault.root() / "Plan.kestrow"));
  EXPECT_FALSE(vault.tracker->hasRecentPathEvent(vault.root() / "Other.kestrow"));
}

TEST(VaultManager, renameOrMoveOntoAnotherNotesFileFailsAndChangesNothing) {
  struct Case {
    const char* name;
    // The note's file and the other note's file that holds the target name.
    const char* source;
    const char* taken;
    std::function<kf::Expected<void, kf::FsError>(VaultManager&)> act;
    kf::Text oldPath;
    kf::Text newPath;
  };
  const Case cases[] = {
      {.name = "rename onto another note's name in a folder",
       .source = "Work/Plan.kestrow",
       .taken = "Work/Other.kestrow",
       .act = [](VaultManager& m) { return m.renameNote(u"Plan", u"Other", u"Work"); },
       .oldPath = u"Work/Plan",
       .newPath = u"Work/Other"},
      {.name = "rename onto a title that differs only in ':' against '-'",
       .source = "Plan.kestrow",
       .taken = "Q3- x.kestrow",
       .act = [](VaultManager& m) { return m.renameNote(u"Plan", u"Q3: x", {}); },
       .oldPath = u"Plan",
       .newPath = u"Q3: x"},
      {.name = "move onto a decomposed name",
       .source = "\xc3\xa9.kestrow",
       .taken = "Work/e\xcc\x81.kestrow",
       .act = [](VaultManager& m) { return m.moveNote(u"\u00e9", {}, u"Work"); },
       .oldPath = u"\u00e9",
       .newPath = u"Work/\u00e9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vault vault;
    put(vault.root() / c.source, "mine");
    put(vault.root() / c.taken, "theirs");
    vault.pin(c.oldPath);

    const auto result = c.act(vault.manager);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, EEXIST);
    EXPECT_EQ(contents(vault.root() / c.source), "mine");
    EXPECT_EQ(contents(vault.root() / c.taken), "theirs");
    EXPECT_TRUE(vault.pinned(c.oldPath));
    EXPECT_FALSE(vault.pinned(c.newPath));
    EXPECT_FALSE(vault.tracker->hasRecentPathEvent(vault.root() / c.source));
    EXPECT_FALSE(vault.tracker->hasRecentPathEvent(vault.root() / c.taken));
  }
}

TEST(VaultManager, aFailedPinSaveDoesNotUndoTheRename) {
  Vault vault;
  put(vault.root() / "Plan.kestrow", "plan");
  vault.pin(u"Plan");
  const std::string pinsBefore = contents(vault.manager.pinStore().url());
  kestrow::vault::testing::ScopedFileFault fault(kestrow::vault::testing::FileStep::temporaryOpen);
  kf::LogCapture capture;
  ASSERT_TRUE(vault.manager.renameNote(u"Plan", u"Next", std::nullopt));
  EXPECT_TRUE(fs::exists(vault.root() / "Next.kestrow"));
  EXPECT_TRUE(logged(capture, "Failed to migrate pin "));
  EXPECT_EQ(contents(vault.manager.pinStore().url()), pinsBefore);
}

TEST(VaultManager, trashMovesTheFileToTheTrashAndRecordsAPathEvent) {
  TempFolder home;
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  if (fs::path(g_get_user_data_dir()) != home.path()) {
    GTEST_SKIP() << "the data folder was read before this test";
  }
  kf::FakeClock clock;
  auto tracker = std::make_shared<WriteEchoTracker>(clock);
  VaultManager manager(home.path() / "Vault", tracker);
  const fs::path note = home.path() / "Vault" / "Work" / "Re\xcc\x81sume\xcc\x81.kestrow";
  put(note, "bye");
  // The last save, still on its way, goes to the trash with the note instead of bringing it back.
  (void)kf::CoordinatedFileIO::writeInBackground("last save", note);

  ASSERT_TRUE(manager.trashNote(u"Work/R\u00e9sum\u00e9"));
  EXPECT_FALSE(fs::exists(note));
  EXPECT_EQ(contents(home.path() / "Trash" / "files" / note.filename()), "last save");
  EXPECT_TRUE(tracker->hasRecentPathEvent(note));
  // Already gone: no error.
  EXPECT_TRUE(manager.trashNote(u"Work/R\u00e9sum\u00e9"));

  // With the vault folder away the file is out of reach, not gone: an error, and nothing moves.
  const fs::path kept = home.path() / "Vault" / "Kept.kestrow";
  put(kept, "kept");
  manager.setVaultFolderHeldUnavailable(true);
  const auto held = manager.trashNote(u"Kept");
  manager.setVaultFolderHeldUnavailable(false);
  ASSERT_FALSE(held);
  EXPECT_TRUE(held.error().isNotFound());
  EXPECT_EQ(contents(kept), "kept");
  fs::rename(home.path() / "Vault", home.path() / "Away");
  EXPECT_FALSE(manager.trashNote(u"Kept"));
  EXPECT_EQ(contents(home.path() / "Away" / "Kept.kestrow"), "kept");
}

TEST(VaultManager, ensureFoldersAndTheDefaultVault) {
  TempFolder support;
  kf::ScopedFolderOverride override(kf::Folder::applicationSupport, support.path() / "Kestrow");
  auto manager = VaultManager::makeDefault();
  ASSERT_TRUE(manager);
  EXPECT_EQ((*manager)->vaultURL(), support.path() / "Kestrow" / "Vault");
  for (const char* folder : {".kestrow", "kestrow-media", ".kestrow/themes"}) {
    EXPECT_TRUE(fs::is_directory((*manager)->vaultURL() / folder)) << folder;
  }
  EXPECT_TRUE((*manager)->ensureFolders());

  // A file where a folder belongs: the error is returned, there is no other folder.
  put(support.path() / "Blocked" / "Kestrow", "a file");
  kf::ScopedFolderOverride blocked(kf::Folder::applicationSupport,
                                   support.path() / "Blocked" / "Kestrow");
  EXPECT_FALSE(VaultManager::makeDefault());
}

TEST(VaultManager, stateFilesRoundTripAndRecordTheirWrites) {
  Vault vault;
  EXPECT_EQ(vault.manager.loadSettings(), kestrow::vault::VaultSettings::defaults());
  auto settings = kestrow::vault::VaultSettings::defaults();
  settings.tutorialSeeded = true;
  ASSERT_TRUE(vault.manager.saveSettings(settings));
  EXPECT_EQ(vault.manager.loadSettings(), settings);
  const fs::path settingsFile = vault.root() / ".kestrow" / "settings.json";
  EXPECT_TRUE(vault.tracker->isEcho(settingsFile, std::string_view(contents(settingsFile))));

  put(settingsFile, "[]");
  kf::LogCapture capture;
  EXPECT_EQ(vault.manager.loadSettings(), kestrow::vault::VaultSettings::defaults());
  EXPECT_TRUE(logged(capture, "Failed to decode vault settings: "));

  EXPECT_EQ(vault.manager.loadSmartFolders(), kestrow::vault::SmartFolderStore::empty());
}

}  // namespace
