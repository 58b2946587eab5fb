/*
 * Exercises a window controller against real note files in a vault folder and checks what it does
 * to its editor, note list, page host, automation and capture service. A typical test writes
 * notes, calls makeWindow, then appear, which binds the vault and opens the first note, so files
 * and saved state have to be in place before that. Actions then go through the controller, its
 * view models or the shared environment, and settle lets queued work finish before the checks.
 * Results are read from the view models, from the files on disk and from the journal, a shared
 * list of lines whose order shows the order of calls. The second fixture builds on the same base
 * and begins its tests with a parsed note already open.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/Squash.h"
#include "app/editor/assist/SharedEditorState.h"
#include "app/rename/NoteRenameService.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/shell/AppEnvironment.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultStore.h"
#include "app/window/MainWindowController.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Log.h"
#include "tests/app/window/WindowTesting.h"

namespace kestrow::window {
namespace {

using testing::WindowFixture;

// Compares whole lines, so "render: activate A top" is not counted when asked for "render:
// activate A". Tests that want a prefix use std::count_if with starts_with instead.
int64_t count(const testing::Journal& journal, const std::string& line) {
  return std::count(journal.begin(), journal.end(), line);
}

class MainWindow : public WindowFixture {};

TEST_F(MainWindow, aNewWindowStartsWithItsDefaultsAndAHostOfFourNotes) {
  // The window is not made to appear here, so what follows is the state before a vault is bound:
  // defaults are in place, but the bridge has no handlers.
  auto window = makeWindow();
  EXPECT_EQ(renderHosts.at(0)->capacity, 4);
  EXPECT_TRUE(window->showRenderedPane());
  EXPECT_TRUE(window->showTextPane());
  EXPECT_EQ(window->windowOpacity(), 1.0);
  EXPECT_EQ(window->minimumSize(), (WindowMinimumSize{600, 400}));
  const auto& bridge = *window->urlActionBridge();
  // The handlers are joined with "or", so a single one that is set too early fails the check.
  EXPECT_FALSE(bridge.currentVaultPathHandler || bridge.exportCurrentNoteHandler ||
               bridge.renderedMarkdownHandler || bridge.renderedHTMLHandler ||
               bridge.flushNoteHandler || bridge.shownNoteDeletedHandler)
      << "no handler answers before the vault is bound";
  // The delegate is held weakly. It can be locked once the window has appeared, as the bridge test
  // further down shows.
  EXPECT_TRUE(automation->delegate.expired());

  // The minimum width follows what is on screen while the height stays at 400: 600 with both
  // panes, 300 with the text pane hidden, and 480 once the settings are shown, even though the
  // text pane is still hidden.
  defaults.set("showTextPane", false);
  EXPECT_EQ(window->minimumSize(), (WindowMinimumSize{300, 400}));
  window->isShowingSettings.set(true);
  EXPECT_EQ(window->minimumSize(), (WindowMinimumSize{480, 400}));
}

TEST_F(MainWindow, theEditorReadsTheWindowsSettingsAndDisabledPrefixes) {
  rendered::RenderSettings renderSettings(defaults);
  windowEnvironment.renderSettings = &renderSettings;
  auto window = makeWindow();
  const auto& editor = *window->editorVM();
  // The editor holds its settings source weakly, so the locked pointer is kept for the reads
  // below.
  const auto source = editor.renderSettings.lock();
  ASSERT_TRUE(source);
  ASSERT_TRUE(editor.localeSettings);
  ASSERT_TRUE(editor.disabledPrefixes);
  EXPECT_TRUE(editor.disabledPrefixes().isEmpty());

  // Both read the settings store as it is now, not as it was when the window was made.
  renderSettings.smartTypography.set(false);
  // The value is checked after being set to false and again after true. Whatever the default is,
  // one of the two would fail if the editor had kept a copy from when the window was made.
  EXPECT_FALSE(source->smartTypography());
  renderSettings.smartTypography.set(true);
  EXPECT_TRUE(source->smartTypography());
  // The list is stored as one string holding a JSON array, not as a list value.
  defaults.set("disabledPrefixes", std::string(R"(["task"])"));
  // Checked before the comparison below, which would also hold if both sides were empty.
  EXPECT_FALSE(editor.disabledPrefixes().isEmpty());
  EXPECT_EQ(editor.disabledPrefixes(), editor::assist::loadDisabledPrefixes(defaults));
}

TEST_F(MainWindow, theFirstNoteIsThePendingOneElseTheNewestElseANewNote) {
  // One vault layout and the note expected to open in it. The order of notes matters, because the
  // loop gives each later entry a newer file time; unreadable and pinned name entries that are
  // also in notes.
  struct Case {
    const char* title;
    std::vector<std::string> notes;  // oldest first
    std::optional<std::string> pendingNewWindow;
    std::string expected;
    // Notes whose files are not UTF-8: the window never opens an editor over no file for them.
    std::vector<std::string> unreadable = {};
    // Notes pinned in the vault's pin store (the note list shows them first).
    std::vector<std::string> pinned = {};
  };
  // A note the window makes itself is expected to be named with today's stamp. The loop also uses
  // this value to tell such a note from the files it wrote.
  const std::string today = kf::formatDayStamp(kf::Date::now());
  // The order being tested is: the pending path, then the newest readable file, then a new note.
  // In "newest unreadable" the files are 120, 110 and 100 minutes old; New is tried first and
  // cannot be read, so Mid opens. Being pinned moves a note up the list but does not make it the
  // first to open.
  const Case cases[] = {
      {.title = "empty vault", .notes = {}, .pendingNewWindow = {}, .expected = today},
      {.title = "newest", .notes = {"Old", "New"}, .pendingNewWindow = {}, .expected = "New"},
      {.title = "pending wins",
       .notes = {"Old", "New"},
       .pendingNewWindow = "Old",
       .expected = "Old"},
      {.title = "a file whose name begins with a dot",
       .notes = {"Old", ".hidden"},
       .pendingNewWindow = {},
       .expected = ".hidden"},
      {.title = "newest unreadable",
       .notes = {"Old", "Mid", "New"},
       .pendingNewWindow = {},
       .expected = "Mid",
       .unreadable = {"New"}},
      {.title = "a pinned note older than the newest",
       .notes = {"Old", "New"},
       .pendingNewWindow = {},
       .expected = "New",
       .pinned = {"Old"}},
      {.title = "every note unreadable",
       .notes = {"New"},
       .pendingNewWindow = {},
       .expected = today,
       .unreadable = {"New"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Starts each case from an empty vault, so that a note left by the case before cannot be the
    // newest one.
    std::filesystem::remove_all(vaultURL());
    (void)environment->vaultManager()->ensureFolders();
    // File times are set by hand, ten minutes apart from two hours ago, because files written in
    // quick succession may get the same time and then no note would be the newest.
    auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    // Seven bytes: two that cannot occur in UTF-8, a space and "text". The same string is compared
    // later to show that the file was left as it was.
    const std::string badBytes("\xff\xfe text", 7);
    for (const auto& note : c.notes) {
      const bool bad = std::ranges::find(c.unreadable, note) != c.unreadable.end();
      writeNote(note, bad ? badBytes : note + " text\n");
      std::filesystem::last_write_time(vaultURL() / (note + ".kestrow"), stamp);
      stamp += std::chrono::minutes(10);
    }
    if (!c.pinned.empty()) {
      // Builds the members of the "entries" object by hand. For the one pinned note here it gives
      // "Old": {"pinnedAt": ..., "order": 1}; a comma goes before each further entry and the order
      // counts from 1.
      std::string entries;
      for (size_t i = 0; i < c.pinned.size(); ++i) {
        entries +=
            (i == 0 ? "\"" : ", \"") + c.pinned[i] +
            "\": {\"pinnedAt\": \"2026-01-01T00:00:00Z\", \"order\": " + std::to_string(i + 1) +
            "}";
      }
      std::filesystem::create_directories(vaultURL() / ".kestrow");
      std::ofstream(vaultURL() / ".kestrow" / "pins.json")
          << R"({"version": 1, "entries": {)" << entries << R"(}, "tombstones": {}})";
    }
    // Has to be set before the window appears, since that is when the first note is chosen and the
    // pending path is taken.
    if (c.pendingNewWindow) automation->pendingNewWindow = kf::toUtf16(*c.pendingNewWindow);
    auto window = makeWindow();
    appear(*window);
    // Shows that the pin really took effect. If the pin file had not been read, New would open
    // anyway and the case would pass without testing pins.
    if (!c.pinned.empty()) {
      ASSERT_EQ(window->noteListVM().pinnedNotesForSlots().size(), c.pinned.size())
          << "the pin store was read";
      EXPECT_EQ(window->noteListVM().notes().front().vaultPath, kf::toUtf16(c.pinned.front()))
          << "the list shows its pinned notes first";
    }
    EXPECT_EQ(window->noteListVM().selectedVaultPath(), kf::toUtf16(c.expected));
    EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::toUtf16(c.expected));
    EXPECT_FALSE(automation->pendingNewWindow.has_value()) << "the pending path is used up";
    EXPECT_TRUE(std::filesystem::exists(vaultURL() / (c.expected + ".kestrow")));
    // A note made by the window has no seeded text to compare, so the body is checked just for the
    // notes written above.
    if (c.expected != today) {
      EXPECT_EQ(window->editorVM()->text.get(), kf::toUtf16(c.expected + " text\n"));
    }
    // The notice is about the note that was passed over, not the one now open: with New
    // unreadable, the editor stands on Mid, or on today's note, while the notice names New.
    for (const auto& note : c.unreadable) {
      EXPECT_EQ(readNote(note), badBytes) << "an unreadable file is never written";
      EXPECT_EQ(window->editorVM()->notice.get(),
                kf::toUtf16("The note \u201c" + note +
                            "\u201d could not be opened: its file could not be read as text."));
    }
    // Drops the fixture's hold on the window before the next case deletes the vault folder; the
    // local pointer goes at the end of this pass.
    windows.clear();
  }
}

TEST_F(MainWindow, contentShownAgainDoesNotBindTheVaultASecondTime) {
  writeNote("A", "alpha\n");
  auto window = makeWindow();
  appear(*window);
  EXPECT_TRUE(window->vaultLifecycle()->hasLoaded);
  // This line stands for one binding of the vault, so its count tells whether a second binding
  // took place.
  EXPECT_EQ(count(journal, "render: session state"), 1);

  // A note written meanwhile would be listed by a second binding.
  writeNote("Later", "x\n");
  // Hides and shows the content as a view would. The condition of the wait that follows is never
  // true, so the main loop runs for the full 0.2 seconds and a second binding would have time to
  // show itself.
  window->contentDidDisappear();
  window->contentDidAppear();
  (void)kf::turnMainLoopUntil([] { return false; }, 0.2);
  EXPECT_EQ(count(journal, "render: session state"), 1);
  EXPECT_EQ(count(journal, "render: vault settings"), 1);
  // The file exists on disk but the store does not know it, which shows that the folder was not
  // listed again.
  EXPECT_FALSE(environment->vaultStore().byPath().contains(u"Later"));
  EXPECT_EQ(editorHosts.size(), 1u);
}

TEST_F(MainWindow, openingANoteRestoresItsSavedPositionsOrTheTop) {
  writeNote("A", "alpha\n");
  writeNote("B", "one\ntwo\nthree\n");
  // Positions are saved for B alone, so B stands for a note with a saved place and A for one
  // without.
  sessionState->setEditorScrollOffset(42, "B");
  sessionState->setRenderedScrollPosition({.lineNumber = 2, .offsetWithinAnchor = 7}, "B");
  auto window = makeWindow();
  appear(*window);
  // The two files are written right after each other, so either may count as the newest. The test
  // takes whichever opened and switches to the other; the expectations below cover both
  // directions.
  const auto first = *window->editorVM()->noteVaultPath.get();
  const auto other = first == u"A" ? kf::Text(u"B") : kf::Text(u"A");

  window->selectNote(other);
  settle(*window);
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), other);
  EXPECT_EQ(window->editorVM()->text.get(), other == u"B" ? u"one\ntwo\nthree\n" : u"alpha\n");
  EXPECT_EQ(window->currentNote->vaultPath, other);
  const auto expected = other == u"B" ? std::string("render: activate B anchor 2+7")
                                      : std::string("render: activate A top");
  EXPECT_EQ(count(journal, expected), 1) << ::testing::PrintToString(journal);
  EXPECT_EQ(window->editorVM()->scrollOffsetY.get(), other == u"B" ? 42.0 : 0.0);
  EXPECT_EQ(count(journal, "capture: open " + kf::toUtf8(other)), 1);
}

TEST_F(MainWindow, selectingTheNoteAlreadyInTheEditorWritesAndReloadsNothing) {
  writeNote("A", "alpha\n");
  auto window = makeWindow();
  appear(*window);
  ASSERT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"A"));
  // Unsaved typing makes both mistakes visible: a save would change the file, and a reload would
  // put "alpha" back in the editor.
  window->editorVM()->setText(u"typed but not saved\n");
  // Opening the window has already activated the note, so the count before the call is kept and
  // compared instead of expecting zero.
  const auto activations = std::count_if(journal.begin(), journal.end(), [](const auto& line) {
    return line.starts_with("render: activate");
  });

  // A rename re-asserts the selection of the open note.
  window->selectionDidChange(kf::Text(u"Elsewhere"), kf::Text(u"A"));
  EXPECT_EQ(readNote("A"), "alpha\n");
  EXPECT_EQ(window->editorVM()->text.get(), u"typed but not saved\n");
  EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                          [](const auto& line) { return line.starts_with("render: activate"); }),
            activations);
  EXPECT_EQ(count(journal, "render: capture scroll"), 0);
  EXPECT_EQ(window->currentNote->title, u"A");
  EXPECT_EQ(window->currentNote->vaultPath, u"A");
  // The selection is not ignored altogether: the capture service is still told the title, and that
  // is the last thing that happens.
  EXPECT_EQ(journal.back(), "capture: title A");
}

TEST_F(MainWindow, retitlingTheOpenNoteRenamesItAndTheSelectionAndLinksFollow) {
  writeNote("A", "alpha\n");
  writeNote("Other", "see [[A]]\n");
  // A is the newest note, the one the window opens.
  const auto file = vaultURL() / "Other.kestrow";
  std::filesystem::last_write_time(file,
                                   std::filesystem::last_write_time(file) - std::chrono::hours(1));
  auto window = makeWindow();
  appear(*window);
  ASSERT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"A"));

  // Changing the title renames the file on later turns of the main loop, so the test waits for the
  // editor's path to become B before it reads the files.
  window->editorVM()->setNoteTitle(u"B");
  ASSERT_TRUE(kf::turnMainLoopUntil(
      [&] { return window->editorVM()->noteVaultPath.get() == kf::Text(u"B"); }, 20.0));
  settle(*window);
  EXPECT_EQ(readNote("B"), "alpha\n");
  // readNote gives this text for a file that is not there, so the old file was moved and not
  // copied.
  EXPECT_EQ(readNote("A"), "<missing>");
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), kf::Text(u"B"));
  EXPECT_EQ(window->renderHost()->activeVaultPath(), kf::Text(u"B"));

  // The quit flush runs the link rewrite that waits for its quiet period.
  environment->noteRenameService()->flushPendingPropagation();
  EXPECT_EQ(readNote("Other"), "see [[B]]\n");
}

TEST_F(MainWindow, aNoteThatCannotBeLoadedLeavesEditorAndSelectionOnTheShownNote) {
  struct Case {
    const char* title;
    const char* path;
    bool writeBadBytes;
  };
  const Case cases[] = {
      {.title = "not listed", .path = "Ghost", .writeBadBytes = false},
      {.title = "not UTF-8", .path = "Broken", .writeBadBytes = true},
  };
  writeNote("A", "alpha\n");
  auto window = makeWindow();
  appear(*window);
  // Both cases run in the same window. Each therefore types its text and closes the notice again,
  // so that a notice from the case before is not taken for its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    if (c.writeBadBytes) {
      writeNote(c.path, std::string("\xff\xfe text", 7));
      // Puts the broken note in the store, so that the failure comes from reading its file.
      // "Ghost" is left out of the store and has no file, which is why that case expects no
      // notice.
      vault::NoteRef ref{.vaultPath = kf::toUtf16(c.path), .title = kf::toUtf16(c.path)};
      environment->vaultStore().upsert(ref);
    }
    window->editorVM()->setText(u"edited\n");
    window->editorVM()->closeNotice();
    // Capturing starts just before the selection changes, so the first entry belongs to this
    // attempt.
    kf::LogCapture log;
    // Changes the selection in the list itself rather than through selectNote. The window reacts
    // to the change, fails to load the note and has to put the selection back on A.
    window->noteListVM().setSelectedVaultPath(kf::toUtf16(c.path));
    settle(*window);
    EXPECT_EQ(window->noteListVM().selectedVaultPath(), kf::Text(u"A"));
    EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"A"));
    EXPECT_EQ(window->editorVM()->text.get(), u"edited\n");
    EXPECT_EQ(readNote("A"), "edited\n") << "the note being left was saved first";
    EXPECT_EQ(window->currentNote->vaultPath, u"A");
    const auto entries = log.entries();
    ASSERT_FALSE(entries.empty());
    // The log hides the note's name behind a placeholder, while the notice shown to the user gives
    // it in full.
    EXPECT_EQ(entries.front().message, "Failed to load note '<private>' from vault");
    EXPECT_EQ(entries.front().category, "ContentView");
    EXPECT_EQ(entries.front().level, kf::LogLevel::error);
    if (c.writeBadBytes) {
      EXPECT_EQ(readNote(c.path), std::string("\xff\xfe text", 7))
          << "the unreadable file is never replaced";
      EXPECT_EQ(window->editorVM()->notice.get(),
                kf::Text(u"The note “Broken” could not be opened: its file could not be read as "
                         u"text."));
    } else {
      EXPECT_EQ(window->editorVM()->notice.get(), std::nullopt) << "no file to speak of";
    }
  }
}

// Opening another note while the open note's text cannot be written keeps the editor, its text
// and the selection on that note, with the notice saying why; once the file can be written the
// next choice saves it and opens the other note.
TEST_F(MainWindow, anOpenNoteWhoseTextCouldNotBeSavedIsNotLeft) {
  writeNote("A", "alpha\n");
  writeNote("B", "beta\n");
  auto window = makeWindow();
  appear(*window);
  const kf::Text first = *window->editorVM()->noteVaultPath.get();
  const kf::Text other = first == u"A" ? kf::Text(u"B") : kf::Text(u"A");
  // A folder where the note's file is: no write can replace it, even as root.
  const auto file = vaultURL() / (kf::toUtf8(first) + ".kestrow");
  // The file has to go first, since a folder cannot be created where a file of that name exists.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  // With something inside, the folder cannot be removed as an empty one to make room for the note.
  std::ofstream(file / "inside") << "x";

  window->editorVM()->setText(u"typed, not savable\n");
  window->selectNote(other);
  settle(*window);
  // The save is tried before the switch. As it fails, editor, selection and text stay together on
  // the first note, and the text remains marked as unsaved instead of being dropped.
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), first);
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), first);
  EXPECT_EQ(window->editorVM()->text.get(), u"typed, not savable\n");
  EXPECT_TRUE(window->editorVM()->hasUnsavedBody());
  ASSERT_TRUE(window->editorVM()->notice.get());
  EXPECT_TRUE(kf::toUtf8(*window->editorVM()->notice.get()).find("could not be saved") !=
              std::string::npos);

  std::filesystem::remove_all(file);
  // The selection was put back on the first note, so choosing the other one is a change again and
  // makes another attempt to save.
  window->selectNote(other);
  settle(*window);
  EXPECT_EQ(readNote(kf::toUtf8(first)), "typed, not savable\n");
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), other);
  EXPECT_EQ(window->editorVM()->notice.get(), std::nullopt);
}

TEST_F(MainWindow, aNewNoteThatCannotBeMadeIsToldAndTheOpenNoteStays) {
  writeNote("A", "alpha\n");
  auto window = makeWindow();
  appear(*window);
  ASSERT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"A"));
  // A file where the vault folder was: no note file can be made in it, even as root.
  std::filesystem::remove_all(vaultURL());
  // The stream is a temporary: the file is written and closed by the end of this statement, before
  // the window tries to make a note.
  std::ofstream(vaultURL()) << "a file, not a folder";
  window->createNote();
  settle(*window);
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"A"));
  EXPECT_EQ(window->editorVM()->notice.get(),
            kf::Text(u"A new note could not be made: the vault folder is unavailable. “A” stays "
                     u"open, and what you type goes into it."));
  // The editor still has A behind it, so typing stays allowed. The next test covers the case where
  // no note is left and editing is turned off.
  EXPECT_TRUE(window->editorVM()->isEditable.get());
  std::filesystem::remove(vaultURL());
}

// The open note gone from the list while the vault folder is away (a delete is refused then, but
// the list may lose a note another way), no other note readable and no new one possible: the
// editor stands over no file, so it takes no typing and says why, until a note opens again.
TEST_F(MainWindow, anEditorLeftWithNoNoteTakesNoTypingUntilOneOpens) {
  // In the first round A is the sole note. In the second B is listed as well, but its file is away
  // with the folder, so the window has to try it and still end up with no note.
  const std::vector<std::string> others[] = {{}, {"B"}};
  for (const auto& other : others) {
    SCOPED_TRACE(other.size());
    std::filesystem::remove_all(vaultURL());
    (void)environment->vaultManager()->ensureFolders();
    writeNote("A", "alpha\n");
    for (const auto& name : other) {
      writeNote(name, name + "\n");
      // Makes B an hour older, so that A is the note that opens.
      std::filesystem::last_write_time(
          vaultURL() / (name + ".kestrow"),
          std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
    auto window = makeWindow();
    appear(*window);
    ASSERT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"A"));
    // The folder is renamed, not deleted, so that it can come back with its files later in the
    // test.
    const std::filesystem::path away = vaultURL().string() + ".away";
    std::filesystem::rename(vaultURL(), away);
    EXPECT_FALSE(window->noteListVM().deleteNote(u"A"));
    EXPECT_EQ(window->editorVM()->notice.get(),
              kf::Text(u"The note “A” could not be deleted: the vault folder is unavailable. It "
                       u"stays as it was."));
    EXPECT_TRUE(window->editorVM()->isEditable.get());
    // Takes A out of the store by hand, since the delete was refused. With the selection cleared
    // as well, selectFirstNoteOrCreate has to look for another note and then try to make one; both
    // fail while the folder is away.
    environment->vaultStore().remove(u"A");
    window->noteListVM().setSelectedVaultPath(std::nullopt);
    window->noteListVM().selectFirstNoteOrCreate();
    settle(*window);
    EXPECT_FALSE(window->editorVM()->isEditable.get());
    EXPECT_EQ(window->editorVM()->notice.get(),
              kf::Text(u"A new note could not be made: the vault folder is unavailable. No note "
                       u"is open, so the editor takes no typing until one is."));
    // The failed attempt must not create the folder again. An empty one in its place would look
    // like a vault without notes, and a new folder with files in it would block the rename below.
    EXPECT_FALSE(std::filesystem::exists(vaultURL()));

    // Back: a new note opens and takes typing.
    std::filesystem::rename(away, vaultURL());
    window->createNote();
    settle(*window);
    ASSERT_TRUE(window->editorVM()->noteVaultPath.get());
    // A's file is back on disk, yet createNote has to open a new note and not fall back to that
    // one.
    EXPECT_NE(window->editorVM()->noteVaultPath.get(), kf::Text(u"A"));
    EXPECT_TRUE(window->editorVM()->isEditable.get());
    windows.clear();
  }
}

TEST_F(MainWindow, selectingNothingSavesTheNoteAndKeepsItInTheEditor) {
  writeNote("A", "alpha\n");
  auto window = makeWindow();
  appear(*window);
  window->editorVM()->setText(u"changed\n");
  // No note is selected, which differs from choosing another one: A is saved and its scroll
  // position captured, the capture service is told that it closed, but the editor keeps showing
  // it.
  window->noteListVM().setSelectedVaultPath(std::nullopt);
  settle(*window);
  EXPECT_EQ(readNote("A"), "changed\n");
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"A"));
  EXPECT_EQ(journal.back(), "capture: close A");
  EXPECT_EQ(count(journal, "render: capture scroll"), 1);
}

TEST_F(MainWindow, theQuitFlushAndClosingWriteEveryWindowsNote) {
  writeNote("A", "alpha\n");
  writeNote("B", "beta\n");
  auto first = makeWindow();
  appear(*first);
  auto second = makeWindow();
  appear(*second);
  const auto firstPath = kf::toUtf8(*first->editorVM()->noteVaultPath.get());
  // Moves the second window to the other note, so that each window has a file of its own to save
  // and neither result can hide the other.
  second->selectNote(firstPath == "A" ? u"B" : u"A");
  settle(*second);
  const auto secondPath = kf::toUtf8(*second->editorVM()->noteVaultPath.get());
  ASSERT_NE(firstPath, secondPath);

  first->editorVM()->setText(u"first window\n");
  second->editorVM()->setText(u"second window\n");
  // The flush is a coroutine on the main loop, so the test turns the loop until the flag is set,
  // which happens after the awaited flush has returned.
  bool flushed = false;
  kf::spawnMain([&]() -> kf::Task<void> {
    co_await environment->flushAllPersistence();
    flushed = true;
  });
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return flushed; }, 10.0));
  EXPECT_EQ(readNote(firstPath), "first window\n") << "not only the window wired last";
  EXPECT_EQ(readNote(secondPath), "second window\n");

  second->editorVM()->setText(u"closing\n");
  // There is no settle between closing and reading the file, so the note has to be written before
  // windowWillClose returns.
  second->windowWillClose();
  EXPECT_EQ(readNote(secondPath), "closing\n");
}

TEST_F(MainWindow, flushingWithoutANoteInTheEditorDoesNothing) {
  // The window has not appeared, so its editor has no note; the flush must leave no line in the
  // journal.
  auto window = makeWindow();
  window->flushOpenNoteState();
  EXPECT_TRUE(journal.empty());
}

TEST_F(MainWindow, titleMetricsAreCachedPerFontAndWrittenOncePerValue) {
  auto window = makeWindow();
  // Counts store changes under the metric keys. Reporting 12.5 twice must raise it once, so an
  // equal value is not written again.
  int writes = 0;
  defaults.changed.connect([&](const std::string& key) {
    if (key.starts_with("editorTitleCapTop.")) ++writes;
  });
  window->titleMetricsChanged(12.5);
  // The key is made of the font family, "@" and the size as a whole number. No family has been set
  // yet, so nothing stands before the "@".
  EXPECT_EQ(defaults.storedDouble("editorTitleCapTop.@16"), 12.5);
  EXPECT_EQ(window->editorVM()->editorTitleCapTopPx.get(), 12.5);
  window->titleMetricsChanged(12.5);
  EXPECT_EQ(writes, 1);

  struct Case {
    double size;
    const char* key;
  };
  // The size in the key is rounded to the nearest whole number, with halves going up: 15.5 gives
  // 16 and 15.49 gives 15.
  const Case cases[] = {{15.5, "editorTitleCapTop.Mono@16"}, {15.49, "editorTitleCapTop.Mono@15"}};
  defaults.set("editorFontFamily", std::string("Mono"));
  // Raised before each report, to 21 and then 22, so a value stored for one case cannot satisfy
  // the other.
  double value = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    defaults.set("editorFontSize", c.size);
    window->titleMetricsChanged(++value);
    EXPECT_EQ(defaults.storedDouble(c.key), value);
  }
}

TEST_F(MainWindow, theHostsProvidersReadTheWindowAndForwardThePagesReports) {
  writeNote("A", "alpha\n");
  writeNote("B", "beta\n");
  auto window = makeWindow();
  appear(*window);
  ASSERT_TRUE(providers.noteTitles);
  std::vector<std::string> titles;
  for (const auto& candidate : providers.noteTitles())
    titles.push_back(kf::toUtf8(candidate.title));
  // The expected titles are read from the store rather than written out, because the test is about
  // the two having the same order, whatever that order is.
  std::vector<std::string> stored;
  for (const auto& note : environment->vaultStore().notes().get()) {
    stored.push_back(kf::toUtf8(note.title));
  }
  EXPECT_EQ(titles, stored) << "in the store's order";
  EXPECT_EQ(providers.vaultURL(), vaultURL());
  EXPECT_TRUE(providers.isEditable());
  EXPECT_TRUE(providers.smartTypography());

  providers.onScrollRendered(3);
  // A hold reports its start and its end through the same callback. The start reaches the page
  // host with its line, the end as a release without one, as the last three journal lines show.
  providers.onScrollRenderedHold(1, "start");
  providers.onScrollRenderedHold(1, "end");
  EXPECT_EQ(std::vector<std::string>(journal.end() - 3, journal.end()),
            (std::vector<std::string>{"render: scroll 3", "render: hold 1", "render: release"}));

  providers.onNoteTitleChanged(u"Renamed");
  EXPECT_EQ(window->editorVM()->noteTitle.get(), u"Renamed");
  // Cancelling goes back to the title the note was loaded with; the text sent along with the
  // action is not used.
  providers.onNoteTitleEditAction(editor::NoteTitleEditActionPayload::Action::cancel, u"ignored");
  EXPECT_EQ(window->editorVM()->noteTitle.get(), window->editorVM()->loadedTitle.get());

  // Once the window is gone every provider falls back and the metrics are still stored.
  auto kinds = providers.enabledKinds();
  // The fixture's list and the local pointer both keep the controller alive, so both must let go
  // before the providers can be tested without a window.
  windows.clear();
  window.reset();
  // Without a window there are no settings to narrow the choice, so the fallback is the full set
  // of trigger kinds.
  EXPECT_EQ(providers.enabledKinds().size(), autocomplete::triggerKindCount);
  EXPECT_TRUE(providers.fuzzyTargetSnapshot().items.empty());
  providers.onTitleMetricsChanged(9);
  EXPECT_EQ(defaults.storedDouble("editorTitleCapTop.@16"), 9);
  // Has no result to check: the call just has to return although its window no longer exists.
  providers.onScrollRendered(1);
}

TEST_F(MainWindow, headingSuggestionsComeFromTheLinkedNote) {
  // The prefix is taken from the default mapping, so the notes written here are read as headings
  // whatever character the mapping uses.
  const auto heading =
      kf::toUtf8(markup::PrefixMapping::defaultMapping().prefixForType(markup::ItemType::heading));
  writeNote("A", "alpha\n");
  writeNote("Plan", heading + " Goals\ntext\n" + heading + " Risks\n");
  auto window = makeWindow();
  appear(*window);
  auto ask = [&](std::string target) {
    // The two optionals say different things. The outer one is set when the answer has arrived,
    // the inner one when there was a note to answer for: "Plan" gives a list, "Nowhere" gives an
    // answer that is empty.
    std::optional<std::optional<std::vector<kf::Text>>> answer;
    kf::spawnMain([&, target]() -> kf::Task<void> {
      answer = co_await providers.headingsForTarget(kf::toUtf16(target));
    });
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return answer.has_value(); }, 20.0));
    // A timeout also ends up as an empty result here, the same as for an unknown note; the check
    // on the wait above is what tells them apart.
    return answer.value_or(std::nullopt);
  };
  EXPECT_EQ(ask("Plan"), (std::optional(std::vector<kf::Text>{u"Goals", u"Risks"})));
  EXPECT_EQ(ask("Nowhere"), std::nullopt);
}

TEST_F(MainWindow, aLinkToAHeadingOfAnotherNoteOpensItAtTheHeadingOnceParsed) {
  const auto heading =
      kf::toUtf8(markup::PrefixMapping::defaultMapping().prefixForType(markup::ItemType::heading));
  writeNote("A", "alpha\n");
  writeNote("Plan", "intro\n" + heading + " Risks\nnone\n");
  // An hour older than A, so that A opens first and Plan is reached through the link.
  std::filesystem::last_write_time(
      vaultURL() / "Plan.kestrow",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  auto window = makeWindow();
  appear(*window);
  ASSERT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"A"))
      << "the newest note opened first";

  environment->inAppNavigator().pendingOpen.set(
      shell::InAppNoteNavigator::OpenRequest{.vaultPath = u"Plan", .fragment = u"risks"});
  // The request is used up by this call itself, before the main loop turns. Going to the heading
  // comes later, when the note has been parsed.
  window->handlePendingOpenRequest();
  EXPECT_FALSE(environment->inAppNavigator().pendingOpen.get().has_value());
  ASSERT_TRUE(
      kf::turnMainLoopUntil([&] { return count(journal, "editor: scroll to 2") == 1; }, 20.0));
  EXPECT_EQ(count(journal, "render: activate Plan top"), 1)
      << "the note opened at its saved position first";
  EXPECT_EQ(count(journal, "render: seed anchor 1+0"), 1);
  EXPECT_FALSE(window->pendingFragmentNavigation.has_value());
}

TEST_F(MainWindow, anAutomationRequestForTheSelectedNoteReadsItAgain) {
  writeNote("A", "alpha\n");
  auto window = makeWindow();
  appear(*window);
  // Changes the file behind the open editor. Selecting a note that is already open normally
  // reloads nothing, but a request from automation has to bring in the new text.
  writeNote("A", "changed by automation\n");
  automation->pendingSelect = u"A";
  window->handlePendingAutomationSelection();
  EXPECT_EQ(window->editorVM()->text.get(), u"changed by automation\n");
  // The position is seeded first and the page activated after it with none of its own, so the note
  // starts at the top. The two lines are checked from the end of the journal backwards.
  EXPECT_EQ(journal.back(), "render: activate A none");
  EXPECT_EQ(journal.at(journal.size() - 2), "render: seed top");
  EXPECT_FALSE(automation->pendingSelect.has_value());
}

TEST_F(MainWindow, aNoteAutomationDeletedLeavesTheWindowAndItsTypingIsNeverWrittenBack) {
  writeNote("A", "alpha\n");
  writeNote("Plan", "plan\n");
  std::filesystem::last_write_time(
      vaultURL() / "Plan.kestrow",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  auto window = makeWindow();
  appear(*window);
  ASSERT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"A"));
  // Locks the bridge once and uses it as automation would, calling flushNote and shownNoteDeleted
  // directly.
  const auto bridge = automation->delegate.lock();
  ASSERT_TRUE(bridge);

  // Another note's deletion leaves the window on its note.
  bridge->shownNoteDeleted(u"Elsewhere");
  settle(*window);
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), std::optional<kf::Text>(u"A"));

  // Automation flushes the editor's typing into the file, sends the file to the Trash and
  // forgets the note, then tells the window.
  window->editorVM()->setText(u"typed before the delete\n");
  bridge->flushNote(u"Elsewhere");
  EXPECT_EQ(readNote("A"), "alpha\n") << "another note's flush leaves this one";
  bridge->flushNote(u"A");
  EXPECT_EQ(readNote("A"), "typed before the delete\n");
  // The order matters: file and store entry are gone before the window is told, so A can no longer
  // be picked when the window looks for another note, and Plan opens.
  std::filesystem::remove(vaultURL() / "A.kestrow");
  environment->vaultStore().remove(u"A");
  bridge->shownNoteDeleted(u"A");
  settle(*window);
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), std::optional<kf::Text>(u"Plan"));
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"Plan"));
  EXPECT_EQ(window->editorVM()->text.get(), u"plan\n");
  // Leaving a note normally saves it. For a deleted note that would bring its file back, so the
  // missing file shows that the save was skipped.
  EXPECT_EQ(readNote("A"), "<missing>");

  // Types and saves once more after the deletion, to show that the editor now writes to Plan's
  // file and that A does not come back with a later save.
  window->editorVM()->setText(u"plan, typed after\n");
  window->noteListVM().setSelectedVaultPath(std::nullopt);
  settle(*window);
  EXPECT_EQ(readNote("Plan"), "plan, typed after\n");
  EXPECT_EQ(readNote("A"), "<missing>");
  EXPECT_FALSE(environment->vaultStore().byPath().contains(u"A"));
}

TEST_F(MainWindow, aSelectionAskedForBeforeTheVaultIsBoundWaitsForTheBinding) {
  writeNote("A", "alpha\n");
  writeNote("Plan", "plan\n");
  // Plan is the older note and would not open by itself, so its being selected at the end shows
  // that the waiting request was used.
  std::filesystem::last_write_time(
      vaultURL() / "Plan.kestrow",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  auto window = makeWindow();
  automation->pendingSelect = u"Plan";
  window->handlePendingAutomationSelection();
  // Without a bound vault the request must stay where it is; taking it here would lose it before
  // the notes are known.
  EXPECT_EQ(automation->pendingSelect, std::optional<kf::Text>(u"Plan"));
  appear(*window);
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), std::optional<kf::Text>(u"Plan"));
  EXPECT_FALSE(automation->pendingSelect.has_value());
}

TEST_F(MainWindow, theMediaBrowserShowsAHiddenRenderedPaneAndPutsItBack) {
  writeNote("A", "abc");
  auto window = makeWindow();
  appear(*window);
  std::vector<std::string> driven;
  // Stands in for the code that moves the panes and records each call, so the test can tell a pane
  // that was driven from one that was left alone.
  window->paneVisibility.driver = [&](PaneSide side, bool visible, bool) {
    driven.push_back(std::string(side == PaneSide::rendered ? "rendered" : "text") +
                     (visible ? " shown" : " hidden"));
  };
  // Sets up what opening the media browser has to deal with: a hidden rendered pane, a running
  // search, the note browser and the cheat sheet. The last three must be closed, the pane shown.
  defaults.set("showRenderedPane", false);
  window->noteListVM().isSearching.set(true);
  window->isBrowsing.set(true);
  window->isShowingCheatSheet.set(true);
  window->editorVM()->setCursorLine(5);

  window->swapToMedia();
  EXPECT_TRUE(window->isMediaBrowsing.get());
  EXPECT_FALSE(window->isBrowsing.get());
  EXPECT_FALSE(window->noteListVM().isSearching.get());
  EXPECT_FALSE(window->isShowingCheatSheet.get());
  // The cursor line is kept when the browser opens, because the chosen file is inserted into the
  // text afterwards.
  EXPECT_EQ(window->mediaBrowseCursorLine, 5);
  window->swapToMedia();
  EXPECT_EQ(driven, std::vector<std::string>{"rendered shown"}) << "a second open changes nothing";

  window->insertMedia(u"cat.png");
  const auto prefix =
      markup::PrefixMapping::defaultMapping().prefixForType(markup::ItemType::media);
  EXPECT_EQ(window->editorVM()->text.get(), u"abc\n\n" + prefix + u" cat.png");
  EXPECT_FALSE(window->isMediaBrowsing.get());
  EXPECT_EQ(driven, (std::vector<std::string>{"rendered shown", "rendered hidden"}));
  EXPECT_FALSE(window->mediaPaneWasHidden);

  // Now the pane is visible before the browser opens, so there is nothing to show or put back, and
  // the two calls recorded so far remain the total.
  defaults.set("showRenderedPane", true);
  window->swapToMedia();
  window->swapToNotes();
  EXPECT_TRUE(window->isBrowsing.get());
  EXPECT_EQ(driven.size(), 2u) << "a pane that was shown is left alone";
}

TEST_F(MainWindow, browsingAndSelectingFollowTheModeRules) {
  writeNote("A", "alpha\n");
  auto window = makeWindow();
  appear(*window);
  window->browseNotes();
  // A search started while browsing must survive a second browseNotes. Selecting a note, by
  // contrast, leaves browsing, ends the search and empties its query.
  window->noteListVM().isSearching.set(true);
  window->noteListVM().searchQuery.set(u"al");
  window->browseNotes();
  EXPECT_TRUE(window->noteListVM().isSearching.get()) << "browsing again changes nothing";

  window->selectNote(u"A");
  EXPECT_FALSE(window->isBrowsing.get());
  EXPECT_FALSE(window->noteListVM().isSearching.get());
  EXPECT_EQ(window->noteListVM().searchQuery.get(), u"");

  window->isShowingSettings.set(true);
  window->settingsToolbarVisible = true;
  window->settingsDidAppear();
  EXPECT_FALSE(window->settingsToolbarVisible);

  window->splitPaneDidAppear();
  EXPECT_EQ(journal.back(), "render: reload");
}

TEST_F(MainWindow, environmentChangesReachTheEditorTheHostAndTheCaptureService) {
  writeNote("A", "alpha\n");
  auto window = makeWindow();
  appear(*window);
  auto& host = *editorHosts.at(0);
  const std::set<autocomplete::TriggerKind> kinds{autocomplete::TriggerKind::wikiLink};
  int kindNotices = 0;
  // Counts notices, not values: setting the same kinds again would leave the value right but could
  // still wake the listeners.
  window->editorVM()->autocompleteEnabledKinds.changed().connect([&] { ++kindNotices; });

  auto raw = kf::toUtf8(markup::PrefixMapping::defaultMapping().rawValue());
  const auto mediaPrefix =
      kf::toUtf8(markup::PrefixMapping::defaultMapping().prefixForType(markup::ItemType::media));
  const std::string mediaKey = "\"media\":\"" + mediaPrefix + "\"";
  // Swaps the media prefix in the mapping's JSON text. If the key were not there, find would
  // return npos and replace would throw, so the test cannot go on with an unchanged mapping.
  raw.replace(raw.find(mediaKey), mediaKey.size(), "\"media\":\"%\"");
  const auto mapping = *markup::PrefixMapping::fromRawValue(kf::toUtf16(raw));

  // Called twice within one turn with the same inputs. Nothing reaches the host until the loop
  // runs, and then the two calls arrive as one: a single mapping and a single notice.
  window->setEnvironmentInputs(mapping, kinds);
  window->setEnvironmentInputs(mapping, kinds);
  EXPECT_TRUE(host.mappings.empty()) << "handled on a later turn";
  settle(*window);
  ASSERT_EQ(host.mappings.size(), 1u);
  EXPECT_EQ(host.mappings[0].rawValue(), mapping.rawValue());
  EXPECT_EQ(window->editorVM()->prefixMapping.get().rawValue(), mapping.rawValue());
  EXPECT_EQ(window->editorVM()->autocompleteEnabledKinds.get(), kinds);
  EXPECT_EQ(kindNotices, 1);
  EXPECT_EQ(editorHosts.size(), 1u) << "the host is not rebuilt";

  window->environmentSnapshotChanged({.prefixMapping = mapping, .kinds = kinds});
  EXPECT_EQ(kindNotices, 1) << "the same kinds again notify nobody";
}

// The Markup settings write the mapping to the settings store; the window's editor, its page
// host and the capture service follow it, with the kinds the window has.
TEST_F(MainWindow, aStoredPrefixMappingReachesTheEditorTheHostAndTheCaptureService) {
  writeNote("A", "alpha\n");
  auto window = makeWindow();
  appear(*window);
  auto& host = *editorHosts.at(0);
  const auto kinds = window->editorVM()->autocompleteEnabledKinds.get();
  markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  ASSERT_TRUE(mapping.setPrefixForType(u"'", markup::ItemType::bullet));
  // The capture service may have been given mappings while the window was opening, so the test
  // counts from here.
  const size_t capturesBefore = capture->mappings.size();

  // Written and settled first, to show that the window reacts to the mapping's own key and not to
  // each change in the settings store.
  defaults.set("unrelatedKey", true);
  settle(*window);
  EXPECT_TRUE(host.mappings.empty()) << "another key changes nothing";

  defaults.set(std::string(markup::prefixMappingKey),
               kf::PlistValue(kf::toUtf8(mapping.rawValue())));
  settle(*window);
  ASSERT_EQ(host.mappings.size(), 1u);
  EXPECT_EQ(host.mappings[0].rawValue(), mapping.rawValue());
  EXPECT_EQ(window->editorVM()->prefixMapping.get().rawValue(), mapping.rawValue());
  // The sync engine holds a mapping of its own, checked separately from the one the editor
  // exposes.
  EXPECT_EQ(window->editorVM()->syncEngine().prefixMapping().rawValue(), mapping.rawValue());
  EXPECT_EQ(window->editorVM()->autocompleteEnabledKinds.get(), kinds);
  ASSERT_EQ(capture->mappings.size(), capturesBefore + 1);
  EXPECT_EQ(capture->mappings.back(), mapping.rawValue());
  EXPECT_EQ(window->environment().prefixMapping.rawValue(), mapping.rawValue())
      << "a media line the window inserts takes the new prefixes";
}

TEST_F(MainWindow, theURLActionBridgeAnswersWhileTheWindowLives) {
  writeNote("A", "alpha\n");
  auto window = makeWindow();
  appear(*window);
  {
    // The locked pointer lives in this inner block alone. Held any longer, it would keep the
    // bridge alive and the expiry check at the end would fail.
    const auto bridge = automation->delegate.lock();
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge, window->urlActionBridge());
    EXPECT_EQ(bridge->currentVaultPathHandler(), kf::Text(u"A"));
    EXPECT_EQ(bridge->renderedMarkdownHandler(), "markup of A");
    EXPECT_EQ(bridge->renderedHTMLHandler(), "");
  }
  windows.clear();
  window.reset();
  EXPECT_TRUE(automation->delegate.expired()) << "a closed window answers nothing";
}

}  // namespace
}  // namespace kestrow::window

namespace kestrow::window {
namespace {

// Tests of links between notes. They start from a note that is already parsed, so a heading can be
// found at once instead of after a wait; follow hands the window a request as a clicked link
// would.
class MainWindowLinks : public testing::WindowFixture {
 protected:
  // Opens "Plan" (newest) and waits until its synced parse is in the vault's cache.
  std::shared_ptr<MainWindowController> openPlan() {
    const auto heading = kf::toUtf8(
        markup::PrefixMapping::defaultMapping().prefixForType(markup::ItemType::heading));
    writeNote("A", "alpha\n");
    std::filesystem::last_write_time(
        vaultURL() / "A.kestrow",
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    writeNote("Plan", "intro\n" + heading + " Risks\nnone\n");
    auto window = makeWindow();
    appear(*window);
    // Uses EXPECT rather than ASSERT, here and below, because ASSERT returns without a value and
    // cannot be used in a function that returns the window.
    EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"Plan"));
    const auto& cache = environment->parsedNoteCache();
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return cache->freshNote(u"Plan") != nullptr; }, 20.0));
    return window;
  }
  void follow(MainWindowController& window, const char16_t* path,
              std::optional<kf::Text> fragment) {
    environment->inAppNavigator().pendingOpen.set(shell::InAppNoteNavigator::OpenRequest{
        .vaultPath = kf::Text(path), .fragment = std::move(fragment)});
    // Calls the handler directly, so the request is taken before settle runs whatever else is
    // waiting.
    window.handlePendingOpenRequest();
    settle(window);
  }
};

TEST_F(MainWindowLinks, aLinkToAParsedNoteOpensBothPanesAtTheHeadingAtOnce) {
  auto window = openPlan();
  // Leaves Plan for A so that the link has another note to open; Plan's parse is already in the
  // cache.
  window->selectNote(u"A");
  settle(*window);
  journal.clear();
  // Spaces around the fragment and its case are ignored, so this finds the heading "Risks".
  follow(*window, u"Plan", kf::Text(u"  RISKS "));
  // The whole sequence is compared. The position of the note being left is captured first, and
  // Plan is activated once, directly at the heading; an unparsed note opens at its saved position
  // and moves afterwards.
  EXPECT_EQ(journal, (testing::Journal{"render: capture scroll", "editor: scroll to 2",
                                       "render: activate Plan anchor 1+0", "capture: open Plan"}));
}

TEST_F(MainWindowLinks, aLinkIntoTheOpenNoteOnlyScrollsAndWithoutAHeadingDoesNothing) {
  auto window = openPlan();
  // Gives the page host the parsed document of the note it shows, so that the heading can be
  // looked up there.
  renderHosts.at(0)->document = environment->parsedNoteCache()->freshNote(u"Plan")->document;
  journal.clear();
  follow(*window, u"Plan", kf::Text(u"Risks"));
  // There is no scroll capture, activation or capture line, so the note is not opened again and
  // both panes just move.
  EXPECT_EQ(journal, (testing::Journal{"render: seed anchor 1+0", "editor: scroll to 2"}));
  journal.clear();
  follow(*window, u"Plan", std::nullopt);
  follow(*window, u"Plan", kf::Text(u"No such heading"));
  EXPECT_TRUE(journal.empty());
}

TEST_F(MainWindowLinks, theWindowFollowsTheNavigatorAndGoesBackToTheNoteALinkLeft) {
  writeNote("Trip", "day one\n");
  writeNote("Projects/Budget", "numbers\n");
  auto window = openPlan();
  EXPECT_FALSE(window->canGoBack.get());
  auto& navigator = environment->inAppNavigator();

  // Set by the link handler alone: the window observes the navigator.
  navigator.pendingOpen.set(shell::InAppNoteNavigator::OpenRequest{.vaultPath = u"Trip"});
  settle(*window);
  EXPECT_FALSE(navigator.pendingOpen.get().has_value()) << "the window took the request";
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"Trip"));
  EXPECT_TRUE(window->canGoBack.get());

  // A link names a note in a folder by its title.
  navigator.pendingOpen.set(shell::InAppNoteNavigator::OpenRequest{.vaultPath = u"budget"});
  // The request says "budget" and the note is "Projects/Budget": the folder may be left out and
  // case does not matter.
  settle(*window);
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"Projects/Budget"));

  // The notes were visited in the order Plan, Trip, Projects/Budget, so the first step back lands
  // on Trip. Plan is then deleted, so the second step finds nothing to go to: Trip stays open and
  // canGoBack turns false.
  window->goBack();
  settle(*window);
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"Trip"));
  // A note deleted since is passed over.
  ASSERT_TRUE(window->noteListVM().deleteNote(u"Plan"));
  window->goBack();
  settle(*window);
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"Trip"));
  EXPECT_FALSE(window->canGoBack.get());
}

TEST_F(MainWindowLinks, theShownNotesLinksAreResolvedAgainOnlyWhenTheNotesNamesMayHaveChanged) {
  auto window = openPlan();
  vault::VaultStore& store = environment->vaultStore();
  // Copies a listed note's entry, makes it 60 seconds newer and gives it a title. Just the store
  // is changed through it; the files stay as they are.
  const auto later = [&](const kf::Text& path, kf::TextView title) {
    vault::NoteRef ref = store.byPath().at(path);
    ref.updatedAt.secondsSinceReference += 60;
    ref.title = kf::Text(title);
    return ref;
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    bool reresolved;
  };
  // What counts is whether a link could now lead elsewhere. A newer time under the same title
  // cannot change that, while a new title or a new path can.
  const Case cases[] = {
      {.name = "the shown note saved again, as at each keystroke",
       .change = [&] { store.upsert(later(u"Plan", u"Plan")); },
       .reresolved = false},
      {.name = "another note under a new title",
       .change = [&] { store.upsert(later(u"A", u"Alpha")); },
       .reresolved = true},
      {.name = "a note that was not there",
       .change =
           [&] {
             vault::NoteRef ref = later(u"A", u"Fresh");
             ref.vaultPath = u"Fresh";
             store.upsert(ref);
           },
       .reresolved = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Work left from the previous case is finished before the journal is cleared, so it is not
    // counted here. There is no settle after the change, so the links have to be resolved again
    // during the upsert itself.
    settle(*window);
    journal.clear();
    c.change();
    EXPECT_EQ(count(journal, "render: reresolve links"), c.reresolved ? 1 : 0);
  }
}

TEST_F(MainWindowLinks, aCreateRequestMakesExactlyOneNoteAndNeverReplacesAFile) {
  auto window = openPlan();
  auto& navigator = environment->inAppNavigator();
  // Lists the note files at the top level of the vault, without their extension. A directory is
  // read in no fixed order, so the names are sorted before they are compared.
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(vaultURL())) {
      if (entry.path().extension() == ".kestrow") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  journal.clear();
  navigator.pendingCreate.set(shell::InAppNoteNavigator::CreateRequest{.target = u"Ideas"});
  settle(*window);
  EXPECT_FALSE(navigator.pendingCreate.get().has_value());
  EXPECT_EQ(files(), (std::vector<std::string>{"A", "Ideas", "Plan"}));
  EXPECT_EQ(readNote("Ideas"), "");
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"Ideas"));
  EXPECT_GE(count(journal, "render: reresolve links"), 1)
      << "the shown note's links follow the new note";

  // The same target again, in other letters, opens the note made before.
  window->goBack();
  settle(*window);
  navigator.pendingCreate.set(shell::InAppNoteNavigator::CreateRequest{.target = u"IDEAS"});
  settle(*window);
  EXPECT_EQ(files(), (std::vector<std::string>{"A", "Ideas", "Plan"}));
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"Ideas"));

  // A file the vault has not listed yet is kept: no note is made over it.
  shell::testing::writeFile(vaultURL() / "Late.kestrow", "written elsewhere\n");
  navigator.pendingCreate.set(shell::InAppNoteNavigator::CreateRequest{.target = u"Late"});
  settle(*window);
  EXPECT_EQ(readNote("Late"), "written elsewhere\n");
  EXPECT_EQ(files(), (std::vector<std::string>{"A", "Ideas", "Late", "Plan"}));
  // The request for Late opens nothing: the editor stays on the note it had.
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::Text(u"Ideas"));
}

}  // namespace
}  // namespace kestrow::window
