/*
 * Runs a whole vault binding against the real inotify watcher while a separate shell process
 * changes the files. Each test writes its starting files, creates a coordinator, attaches fake
 * view models and starts the watcher; after each shell command it settles the loop and moves the
 * fake clock so that the batch is taken in. The results are read from the vault store, the session
 * state, the theme registry and the journal the fakes share. Deletions are held for a grace
 * period, so the tests look both before and after it has passed.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "app/editor/NoteSessionState.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/SharedVaultThemes.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/themes/ThemeRegistry.h"
#include "app/vault/ExternalDeleteDebouncer.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/linux/InotifyEventSource.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shell/VaultLifecycleTesting.h"

// POSIX leaves this declaration to the program. It hands the test's own environment to the child.
extern char** environ;

namespace kestrow::shell {
namespace {

using testing::FakeBoundEditor;
using testing::FakeNoteList;
using testing::FakeSearchIndex;
using testing::Journal;
using testing::ShellFolders;

// Runs `script` in another process (sh) and waits for it.
void runElsewhere(const std::string& script) {
  // With -e the script stops at its first failing command, so a broken step shows in the exit
  // status instead of being passed over.
  const char* argv[] = {"/bin/sh", "-ec", script.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  int status = 0;
  // Waiting here means the file changes are complete before the caller lets the loop look for
  // them.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A failed ASSERT leaves only this helper, not the calling test. A shell ended by a signal
  // counts as a failure too.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script;
}

// A window bound to a fresh vault with the system's file watcher, while another process edits,
// renames and deletes its notes.
TEST(VaultBindingEndToEnd, changesByAnotherProcessReachTheStoresAndTheWindow) {
  kf::FakeMainLoopClock clock;
  ShellFolders folders;
  const auto manager = folders.vault("Vault");
  const auto vault = manager->vaultURL();
  // Longer than 4096 bytes, so the text appended later lies beyond the first 4 KB and leaves the
  // hash of that part as it was.
  testing::writeFile(vault / "Plan.kestrow", std::string(5000, 'p'));
  testing::writeFile(vault / "Work/Idea.kestrow", "idea\n");
  testing::writeFile(vault / "Old.kestrow", "old\n");
  auto environment = AppEnvironment::create(manager, markup::PrefixMapping::defaultMapping());

  Journal journal;
  auto list = std::make_shared<FakeNoteList>(journal);
  auto editor = std::make_shared<FakeBoundEditor>(journal);
  auto index = std::make_shared<FakeSearchIndex>(journal);
  kf::Defaults defaults{"test", folders.root() / "config"};
  defaults.set(VaultLifecycleCoordinator::searchIndexSchemaVersionKey, int64_t{1});
  auto coordinator = VaultLifecycleCoordinator::create(
      environment, nullptr, {.searchIndex = index, .makeEventSource = [] {
                               return std::make_unique<platform::InotifyEventSource>();
                             }});
  // The order matters: settings and launch configuration come before bind(), the view models and
  // session state before attach(), and the watcher last. inotify reports only what happens after a
  // watch is set, so the files written above do not come back as changes.
  coordinator->defaults = &defaults;
  coordinator->launchConfig = LaunchConfig{};
  testing::runToEnd(coordinator->bind());
  coordinator->noteListVM = list;
  coordinator->editorVM = editor;
  coordinator->noteSessionState = editor::NoteSessionState::create(std::nullopt);
  coordinator->attach();
  coordinator->startFileWatcher();
  ASSERT_NE(coordinator->fileWatcher(), nullptr);
  list->selected = u"Plan";
  coordinator->noteSessionState->setEditorScrollOffset(12, "Plan");

  const auto& store = environment->vaultStore();
  // A copy, since the store's own entry is replaced when the rewritten file is read.
  const auto ideaBefore = store.byPath().at(u"Work/Idea");
  // Settling lets the loop take in the watcher's events. The clock then moves in two steps, so
  // that a timer armed during the first can come due in the second; together they are 0.6 seconds,
  // far below the grace period.
  const auto drain = [&] {
    kf::FakeMainLoopClock::settle();
    clock.advance(0.3);
    clock.advance(0.3);
  };
  const std::string at = "cd '" + vault.string() + "' && ";

  // Edits and a move.
  runElsewhere(at +
               "printf more >> Plan.kestrow && printf 'idea, rewritten\\n' > Work/Idea.kestrow && "
               "mv Old.kestrow Work/Older.kestrow");
  drain();
  // Exactly one entry: the edit of the open note raises the flag, and neither the rewrite of Idea
  // nor the move of Old adds a line.
  EXPECT_EQ(journal, Journal{"externallyModified"}) << "the open note is only flagged";
  EXPECT_NE(store.byPath().at(u"Work/Idea").contentHash4kb, ideaBefore.contentHash4kb);
  EXPECT_FALSE(store.byPath().contains(u"Old"));
  EXPECT_TRUE(store.byPath().contains(u"Work/Older"));

  // A save by replacement: the file goes and comes back with the same first 4 KB.
  journal.clear();
  // The note is moved right out of the vault, so the watcher sees it leave without arriving
  // elsewhere. The shell's process id in the name keeps parallel runs apart.
  runElsewhere(at + "mv Plan.kestrow /tmp/kestrow-e2e-$$ && rm /tmp/kestrow-e2e-$$");
  drain();
  // The file is gone from disk, but its entry stays because the deletion is only pending.
  EXPECT_TRUE(store.byPath().contains(u"Plan"));
  // About 11 seconds will have passed when the file returns, still inside the 30 that let a
  // deletion through further down.
  clock.advance(10);
  // The original 5000 bytes again, without the appended text, under a name that only becomes a
  // note through the rename.
  testing::writeFile(vault / "Plan.kestrow.tmp", std::string(5000, 'p'));
  runElsewhere(at + "mv Plan.kestrow.tmp Plan.kestrow");
  drain();
  // The open note's file made again is its new version, as a write in place is.
  EXPECT_EQ(journal, Journal{"externallyModified"});
  journal.clear();

  // A deletion that stays.
  runElsewhere(at + "rm Work/Idea.kestrow");
  drain();
  EXPECT_TRUE(store.byPath().contains(u"Work/Idea")) << "held for the grace window";
  // Passes the grace period. Had the return of Plan not cancelled its pending deletion, this step
  // would remove Plan as well, which the next checks rule out.
  clock.advance(30);
  EXPECT_FALSE(store.byPath().contains(u"Work/Idea"));
  EXPECT_TRUE(store.byPath().contains(u"Plan"));
  EXPECT_EQ(list->selected, kf::Text(u"Plan"));
  // The offset of 12 set at the start has survived the edit, the disappearance and the
  // replacement.
  EXPECT_EQ(coordinator->noteSessionState->editorScrollOffsets.get().at("Plan"), 12);
  EXPECT_EQ(journal, Journal{"deindex Work/Idea"});
}

// A note deleted and a new one made on its freed inode within one batch: the new note is new,
// with none of the old one's bookkeeping.
TEST(VaultBindingEndToEnd, aNewNoteOnAReusedInodeInheritsNothingOfTheDeletedOne) {
  kf::FakeMainLoopClock clock;
  ShellFolders folders;
  const auto manager = folders.vault("Vault");
  const auto vault = manager->vaultURL();
  testing::writeFile(vault / "Old.kestrow", "the old note\n");
  auto environment = AppEnvironment::create(manager, markup::PrefixMapping::defaultMapping());

  Journal journal;
  auto list = std::make_shared<FakeNoteList>(journal);
  auto editor = std::make_shared<FakeBoundEditor>(journal);
  kf::Defaults defaults{"test", folders.root() / "config"};
  defaults.set(VaultLifecycleCoordinator::searchIndexSchemaVersionKey, int64_t{1});
  // No search index is passed here; this test looks only at the store, the debouncer and the
  // session state.
  auto coordinator = VaultLifecycleCoordinator::create(
      environment, nullptr,
      {.makeEventSource = [] { return std::make_unique<platform::InotifyEventSource>(); }});
  coordinator->defaults = &defaults;
  coordinator->launchConfig = LaunchConfig{};
  testing::runToEnd(coordinator->bind());
  coordinator->noteListVM = list;
  coordinator->editorVM = editor;
  coordinator->noteSessionState = editor::NoteSessionState::create(std::nullopt);
  coordinator->attach();
  coordinator->startFileWatcher();
  const auto& store = environment->vaultStore();
  const auto& session = *coordinator->noteSessionState;
  // The mark to watch for: if New were taken for a renamed Old, this offset would move over to it.
  coordinator->noteSessionState->setEditorScrollOffset(12, "Old");

  // The second link keeps the inode while the old name goes; then other bytes in place.
  runElsewhere("cd '" + vault.string() +
               "' && ln Old.kestrow New.kestrow && rm Old.kestrow && "
               "printf 'a different note\\n' > New.kestrow");
  kf::FakeMainLoopClock::settle();
  clock.advance(0.3);
  clock.advance(0.3);
  ASSERT_TRUE(store.byPath().contains(u"New"));
  // Old waits as a deletion of its own while New is already listed, so the shared inode was not
  // read as a move.
  EXPECT_TRUE(coordinator->externalDeleteDebouncer()->isPending("Old"));
  EXPECT_FALSE(session.editorScrollOffsets.get().contains("New"));
  // The check is repeated after the deletion has gone through, because that step must not hand the
  // offset on either.
  clock.advance(30);
  EXPECT_FALSE(store.byPath().contains(u"Old"));
  EXPECT_FALSE(session.editorScrollOffsets.get().contains("New"));
}

// Theme documents in the vault's themes folder: those there at start and one dropped in while
// the window runs join the process's theme list (the picker's source).
TEST(VaultBindingEndToEnd, aThemeDroppedIntoTheVaultsThemesFolderJoinsTheThemeList) {
  kf::FakeMainLoopClock clock;
  ShellFolders folders;
  const auto manager = folders.vault("Vault");
  const auto themesFolder = manager->vaultURL() / ".kestrow" / "themes";
  // A built-in theme's document under another id.
  const auto themeDocument = [](const std::string& id) {
    std::ifstream in(std::filesystem::path(KESTROW_SOURCE_DIR) / "resources/Themes/ayu-dark.json");
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string key = "\"id\": \"ayu-dark\"";
    // The key has to match the resource's text to the letter. If it were not found, find() would
    // return npos and replace() would throw, so a reformatted resource stops the test instead of
    // yielding a theme under its old id.
    text.replace(text.find(key), key.size(), "\"id\": \"" + id + "\"");
    return text;
  };
  // Written before the coordinator exists, so it has to be found by the reading at start and not
  // through a watcher event.
  testing::writeFile(themesFolder / "early.json", themeDocument("vault-early"));
  auto environment = AppEnvironment::create(manager, markup::PrefixMapping::defaultMapping());
  Journal journal;
  auto list = std::make_shared<FakeNoteList>(journal);
  auto editor = std::make_shared<FakeBoundEditor>(journal);
  auto coordinator = VaultLifecycleCoordinator::create(
      environment, nullptr, {.themes = makeSharedVaultThemes(), .makeEventSource = [] {
                               return std::make_unique<platform::InotifyEventSource>();
                             }});
  coordinator->noteListVM = list;
  coordinator->editorVM = editor;
  coordinator->attach();
  coordinator->startFileWatcher();
  const auto listed = [](const char* id) {
    // The registry belongs to the process and not to this test, so the test uses ids of its own
    // and asks only whether they are present, not how many themes there are.
    const auto& themes = themes::ThemeRegistry::shared().themes().get();
    return std::any_of(themes.begin(), themes.end(),
                       [&](const themes::Theme& theme) { return theme.id == kf::toUtf16(id); });
  };
  // Already listed without settling the loop or moving the clock.
  EXPECT_TRUE(listed("vault-early"));
  // The starting point for the check at the end: the second theme can only come from the file
  // dropped in below.
  EXPECT_FALSE(listed("vault-dropped"));

  // The quoted END keeps the shell from expanding dollar signs, backquotes or backslashes, so the
  // JSON arrives unchanged.
  runElsewhere("cat > '" + (themesFolder / "dropped.json").string() + "' <<'END'\n" +
               themeDocument("vault-dropped") + "\nEND");
  kf::FakeMainLoopClock::settle();
  clock.advance(0.3);
  clock.advance(0.3);
  EXPECT_TRUE(listed("vault-dropped"));
  // Taking in the new file must add to the list, not replace what the vault had already supplied.
  EXPECT_TRUE(listed("vault-early"));
}

}  // namespace
}  // namespace kestrow::shell
