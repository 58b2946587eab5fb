/*
 * Runs the window's menu, palette and toolbar commands against a window over vault files on disk
 * and checks what reaches the editor, the render hosts, the settings and the files. Fakes stand in
 * for the clipboard, copier, importer, scanner and daily notes, and they record calls or return
 * prepared answers. Calls into the page are read from the fixture's shared journal as text
 * entries. Several commands finish in tasks on the main loop, so a test has to turn the loop or
 * settle the window before it checks a result, and clear the journal before a step whose entries
 * it wants to see alone.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/EditorViewModel.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/vault/VaultConfiguration.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/window/MainWindowActions.h"
#include "app/window/WindowCommands.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/window/WindowTesting.h"

namespace kestrow::window {
namespace {

using testing::WindowFixture;

class FakeClipboard final : public PlainTextClipboard {
 public:
  void setText(const kf::Text& text) override { contents = text; }
  // The count goes up when the read starts, before the hook and the wait, so a test that sees the
  // new count knows the read is under way, not that it has answered. The contents are taken last,
  // so a change made by the hook or during the wait is what the caller gets.
  kf::Task<std::optional<kf::Text>> readText() override {
    ++reads;
    if (whileReading) {
      whileReading();
      // The answer comes a while later, after the window has acted on what happened.
      co_await kf::sleepFor(0.2);
    }
    co_return contents;
  }
  std::optional<kf::Text> contents;
  std::function<void()> whileReading;
  int reads = 0;
};

// Both forms go into one list to keep their order. The "notes " prefix tells them apart: note B
// gives "B: markup of B" when copied and "notes B" when exported.
class FakeCopier final : public RenderedNoteCopying {
 public:
  void copyNote(const ExportedNote& note) override {
    copied.push_back(kf::toUtf8(note.title) + ": " + note.markdown);
  }
  void exportToAppleNotes(const ExportedNote& note) override {
    copied.push_back("notes " + kf::toUtf8(note.title));
  }
  std::vector<std::string> copied;
};

// Gives three outcomes: an error when failure is set, an empty optional when nothing was imported,
// or the vault path of the imported note.
class FakeImporter final : public NoteImporting {
 public:
  kf::Task<kf::Expected<std::optional<kf::Text>, std::string>> importNote() override {
    // A failure wins over a result, so a test can set both and show that the path is ignored when
    // the import fails.
    if (failure) co_return kf::unexpected(*failure);
    co_return result;
  }
  std::optional<kf::Text> result;
  std::optional<std::string> failure;
};

class FakeDailyNotes final : public DailyNoteOpening {
 public:
  kf::Expected<void, std::string> openDailyNote() override {
    // Counted before the failure check, so failed attempts are included.
    ++opened;
    if (failure) return kf::unexpected(*failure);
    return {};
  }
  std::optional<std::string> failure;
  int opened = 0;
};

class FakeScanner final : public MediaBrowserScanning {
 public:
  kf::Task<void> scan(shell::Dependencies deps, markup::PrefixMapping mapping) override {
    // Records which vault the dependencies pointed at when the scan ran, which is how a test can
    // tell that the window passed its current ones.
    scans.push_back(deps.vaultManager->vaultURL());
    mappings.push_back(mapping);
    co_return;
  }
  std::vector<std::filesystem::path> scans;
  std::vector<markup::PrefixMapping> mappings;
};

// Sets up a window with its actions wired to the fakes. The fakes are shared pointers, so a test
// can change their answers and read their records after the actions have taken them.
class MainWindowCommandActions : public WindowFixture {
 protected:
  // Notes written oldest first, so the store lists them in the given order.
  void writeNotesInOrder(const std::vector<std::string>& newestFirst) {
    // Walks the list backwards and dates the files ten minutes apart. For A, B, C that makes C two
    // hours old, B 1 h 50 min and A 1 h 40 min, so A is the newest. Up to twelve notes keep their
    // dates in the past, behind anything a test writes afterwards.
    auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
      writeNote(*it, *it + " text\n");
      // Has to follow the write, which would otherwise leave the current time on the file and lose
      // the order.
      std::filesystem::last_write_time(vaultURL() / (*it + ".kestrow"), stamp);
      stamp += std::chrono::minutes(10);
    }
  }

  // A shown window over notes A, B, C with A selected and open.
  std::shared_ptr<MainWindowController> shownWindow() {
    writeNotesInOrder({"A", "B", "C"});
    auto window = makeWindow();
    WindowActionCollaborators collaborators;
    // Settings and notifications are handed over by address, so these fixture members have to
    // outlive the actions. The other collaborators are shared.
    collaborators.settings = &defaults;
    collaborators.notifications = &notifications;
    collaborators.clipboard = clipboard;
    collaborators.renderedCopier = copier;
    collaborators.importer = importer;
    collaborators.mediaScanner = scanner;
    collaborators.dailyNotes = dailyNotes;
    actions = MainWindowActions::create(window, std::move(collaborators));
    appear(*window);
    window->noteListVM().setSelectedVaultPath(u"A");
    // Opening A leaves entries of its own in the journal. Settling first and clearing afterwards
    // lets a test compare the whole journal with just the calls it caused.
    settle(*window);
    journal.clear();
    return window;
  }

  // Ways the editor is shown or not: the text pane, the note browser and the media browser.
  struct EditorShownCase {
    const char* name;
    bool textPane;
    bool browsing;
    bool mediaBrowsing;
    bool shown;
  };
  // Flags left out of an entry are false, so the first case alone expects the editor to be shown.
  // Each of the other three differs from it by one condition, which shows that any one of them is
  // enough to hide the editor.
  static constexpr EditorShownCase editorShownCases[] = {
      {.name = "shown", .textPane = true, .shown = true},
      {.name = "text pane hidden", .textPane = false},
      {.name = "browsing", .textPane = true, .browsing = true},
      {.name = "media browser", .textPane = true, .mediaBrowsing = true}};

  // Sets all three conditions every time, so nothing carries over from the case before.
  void showEditorAs(MainWindowController& window, const EditorShownCase& c) {
    defaults.set("showTextPane", kf::PlistValue(c.textPane));
    window.isBrowsing.set(c.browsing);
    window.isMediaBrowsing.set(c.mediaBrowsing);
  }

  // Returns a filtered copy in journal order. Render entries are left out, and the journal itself
  // stays as it was until a test clears it.
  [[nodiscard]] std::vector<std::string> editorCalls() const {
    std::vector<std::string> calls;
    std::copy_if(journal.begin(), journal.end(), std::back_inserter(calls),
                 [](const std::string& entry) { return entry.starts_with("editor: "); });
    return calls;
  }

  // The condition is never true, so this turns the loop for the full 0.05 seconds and the result
  // says nothing. That is shorter than the fake clipboard's 0.2 second wait, so a test using that
  // hook needs a longer turn.
  static void runTasks() {
    (void)kf::turnMainLoopUntil([] { return false; }, 0.05);
  }

  // Lets go of the actions while the settings and notifications they point to still exist.
  void TearDown() override { actions.reset(); }

  kf::NotificationCenter notifications;
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeCopier> copier = std::make_shared<FakeCopier>();
  std::shared_ptr<FakeImporter> importer = std::make_shared<FakeImporter>();
  std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>();
  std::shared_ptr<FakeDailyNotes> dailyNotes = std::make_shared<FakeDailyNotes>();
  std::shared_ptr<MainWindowActions> actions;
};

TEST_F(MainWindowCommandActions, pinActionsActOnTheSelectedNoteAndSlotsNameThePinnedNotes) {
  auto window = shownWindow();
  actions->pinNote();
  window->noteListVM().setSelectedVaultPath(u"C");
  settle(*window);
  // Slots are counted from 1 when pinning and from 0 when reading or selecting. A was pinned
  // first, and putting C into slot 1 moves it down, so index 0 gives C and index 1 gives A.
  actions->pinNoteToSlot(1);
  EXPECT_EQ(actions->pinnedNoteTitle(0), std::optional<kf::Text>(u"C"));
  EXPECT_EQ(actions->pinnedNoteTitle(1), std::optional<kf::Text>(u"A"));
  EXPECT_EQ(actions->pinnedNoteTitle(2), std::nullopt);
  EXPECT_EQ(actions->pinnedNoteTitle(-1), std::nullopt);

  actions->selectPinnedNote(1);
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), std::optional<kf::Text>(u"A"));
  // Two notes are pinned, so index 2 names none and the selection stays on A.
  actions->selectPinnedNote(2);
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), std::optional<kf::Text>(u"A"));

  // The palette's jump entries read the same slots.
  const PaletteEntry jump = pinnedNotePaletteEntry(
      shortcuts::AppAction::jumpToPinnedNote1,
      [&](int64_t slot) { actions->selectPinnedNote(slot); },
      [&](int64_t slot) { return actions->pinnedNoteTitle(slot); });
  // The entry for the first jump action reads index 0, which is C. The selection is on A at this
  // point, so the handler's effect can be seen.
  EXPECT_TRUE(jump.isEnabled());
  jump.handler();
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), std::optional<kf::Text>(u"C"));

  EXPECT_EQ(jump.titleOverride(), std::optional<kf::Text>(u"Jump to Pinned: C"));

  // Unpinning the selected note (C) leaves A alone in the slots.
  actions->pinNote();
  EXPECT_EQ(actions->pinnedNoteTitle(0), std::optional<kf::Text>(u"A"));
  EXPECT_EQ(actions->pinnedNoteTitle(1), std::nullopt);

  // A pinned note without a title is named as untitled notes are.
  auto& store = window->vaultLifecycle()->environment()->vaultStore();
  // This is a copy, so clearing its title changes nothing in the store until the upsert.
  vault::NoteRef untitled = store.byPath().at(u"B");
  untitled.title.clear();
  store.upsert(untitled);
  settle(*window);
  window->noteListVM().pinToSlot(u"B", 1);
  EXPECT_EQ(actions->pinnedNoteTitle(0), std::optional<kf::Text>(u"Untitled"));
  // The entry was built while C held the slot. It now names the untitled note because the title is
  // looked up on each call, not kept from when the entry was made.
  EXPECT_EQ(jump.titleOverride(), std::optional<kf::Text>(u"Jump to Pinned: Untitled"));
}

TEST_F(MainWindowCommandActions, paletteEditorCommandsRunInThePageOnlyWhileANoteIsEditable) {
  const auto commands = editorCommandActions();
  // The size and both ends are fixed here, so adding or removing a command, or moving the first or
  // last one, has to be matched in this test.
  ASSERT_EQ(commands.size(), 38u);
  EXPECT_EQ(commands.front(), shortcuts::AppAction::insertLineBelow);
  EXPECT_EQ(commands.back(), shortcuts::AppAction::scrollRenderedDown);

  auto window = shownWindow();
  // One entry serves all the cases, which shows that isEnabled reads the window's state at the
  // time of the call. It has no title override, unlike the pinned-note entries.
  const PaletteEntry entry = actions->makeEditorCommandEntry(shortcuts::AppAction::toggleBold);
  EXPECT_FALSE(entry.titleOverride);
  for (const EditorShownCase& c : editorShownCases) {
    SCOPED_TRACE(c.name);
    showEditorAs(*window, c);
    EXPECT_EQ(entry.isEnabled(), c.shown);
  }
  // The loop ended with the media browser up, where isEnabled is false, and the command still
  // reaches the page. The handler does not repeat the check, so its caller has to ask isEnabled
  // first.
  entry.handler();
  EXPECT_EQ(editorCalls(), (std::vector<std::string>{"editor: command toggleBold"}));

  // The new-note entry is the create-note request: two uses before its task runs, one note.
  const PaletteEntry newNote = actions->makeNewNoteEntry();
  EXPECT_TRUE(newNote.isEnabled());
  const size_t before = window->noteListVM().notes().size();
  // Both calls come before the loop turns, so the second finds the first request still pending and
  // the count rises by one, not two.
  newNote.handler();
  newNote.handler();
  runTasks();
  EXPECT_EQ(window->noteListVM().notes().size(), before + 1);
}

TEST_F(MainWindowCommandActions, pasteAsTableWritesTheDetectedOrTheDefaultFormatIntoTheSameNote) {
  auto window = shownWindow();
  struct Case {
    const char* name;
    std::optional<kf::Text> clipboard;
    std::optional<std::string> defaultFormat;
    // The exact editor calls expected; an empty list means that nothing may be pasted.
    std::vector<std::string> pasted;
  };
  // Commas in "a,b\n1,2" are detected as csv, which wins over the stored markdown default. Text
  // with pipes counts as having no delimiter: without a stored default each row gets a "& "
  // prefix, and with markdown the rows are rewritten with outer pipes inside a && block. The last
  // three cases differ in what the clipboard holds but all give no rows.
  const std::vector<Case> cases = {
      {.name = "csv detected",
       .clipboard = u"a,b\n1,2",
       .defaultFormat = "markdown",
       .pasted = {"editor: paste &&csv\na,b\n1,2\n&&"}},
      {.name = "no delimiter: the default format",
       .clipboard = u"a | b\n1 | 2",
       .defaultFormat = std::nullopt,
       .pasted = {"editor: paste & a | b\n& 1 | 2"}},
      {.name = "no delimiter: the stored default format",
       .clipboard = u"a | b\n1 | 2",
       .defaultFormat = "markdown",
       .pasted = {"editor: paste &&markdown\n| a | b |\n| 1 | 2 |\n&&"}},
      {.name = "blank text has no rows", .clipboard = u"\n \n", .pasted = {}},
      {.name = "empty clipboard", .clipboard = u"", .pasted = {}},
      {.name = "no text", .clipboard = std::nullopt, .pasted = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    clipboard->contents = c.clipboard;
    if (c.defaultFormat) {
      defaults.set("defaultTableFormat", kf::PlistValue(*c.defaultFormat));
    } else {
      // Removing the key matters because the first case stores markdown, which would otherwise
      // decide the format of the second.
      defaults.remove("defaultTableFormat");
    }
    actions->pasteAsTable();
    runTasks();
    EXPECT_EQ(editorCalls(), c.pasted);
  }

  // The clipboard answers after the editor moved to another note: nothing is pasted.
  journal.clear();
  clipboard->contents = u"a,b\n1,2";
  // Moves the selection while the read is waiting, so the answer arrives for a note that is no
  // longer open.
  clipboard->whileReading = [&] { window->noteListVM().setSelectedVaultPath(u"B"); };
  actions->pasteAsTable();
  // Each of the six cases read the clipboard once, so the seventh read is this one. The count
  // rises before the 0.2 second wait, so the loop is turned for another 0.4 seconds to let the
  // answer arrive and be dropped.
  ASSERT_TRUE(kf::turnMainLoopUntil(
      [&] { return clipboard->reads == static_cast<int>(cases.size()) + 1; }, 5.0));
  (void)kf::turnMainLoopUntil([] { return false; }, 0.4);
  // Checks that the editor really moved to B. Without that, an empty list of calls would not show
  // why nothing was pasted.
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), std::optional<kf::Text>(u"B"));
  EXPECT_TRUE(editorCalls().empty());
}

TEST_F(MainWindowCommandActions, thePasteCommandsWriteNothingWhileTheEditorIsNotShown) {
  auto window = shownWindow();
  clipboard->contents = u"a,b\n1,2";
  for (const EditorShownCase& c : editorShownCases) {
    SCOPED_TRACE(c.name);
    showEditorAs(*window, c);
    // Cleared after the editor's state has changed, so the calls compared below come from the two
    // paste commands.
    journal.clear();
    EXPECT_EQ(actions->isEditorShown(), c.shown);
    actions->pasteAsTable();
    actions->pasteAndMatchStyle();
    runTasks();
    // The plain text paste is expected first although it is requested second: the table paste
    // waits for the clipboard in a task, while the other goes to the page directly.
    const std::vector<std::string> pasted =
        c.shown ? std::vector<std::string>{"editor: paste plain text",
                                           "editor: paste &&csv\na,b\n1,2\n&&"}
                : std::vector<std::string>{};
    EXPECT_EQ(editorCalls(), pasted);
  }
}

TEST_F(MainWindowCommandActions, copyPasteAndRenameGoThroughTheWindowsOwnServices) {
  auto window = shownWindow();
  // The file still holds "A text\n", so finding the second line on the clipboard shows that the
  // copy takes the editor's current text.
  window->editorVM()->setText(u"A text\nmore");
  actions->copySource();
  EXPECT_EQ(clipboard->contents, std::optional<kf::Text>(u"A text\nmore"));

  // The rendered copy is of the note the active instance shows, under its own title.
  renderHosts.back()->active = kf::Text(u"B");
  actions->copyRendered();
  EXPECT_EQ(copier->copied, (std::vector<std::string>{"B: markup of B"}));
  // With no active instance there is no markup to copy, so the list keeps its single entry.
  renderHosts.back()->active.reset();
  actions->copyRendered();
  EXPECT_EQ(copier->copied.size(), 1u);

  // The pane's copy button takes the notes application's form only when the format names it.
  renderHosts.back()->active = kf::Text(u"B");
  // The format has not been stored yet, so this press gives the ordinary copy. The next one, after
  // the setting changes, gives the export, so the format is read at each press.
  actions->copyRenderedFromToolbar();
  defaults.set("copyFormat", "appleNotes");
  actions->copyRenderedFromToolbar();
  EXPECT_EQ(copier->copied,
            (std::vector<std::string>{"B: markup of B", "B: markup of B", "notes B"}));
  renderHosts.back()->active.reset();

  actions->pasteAndMatchStyle();
  actions->renameNote();
  // The journal has not been cleared since the window was shown, so this also shows that the
  // copies above made no editor calls.
  EXPECT_EQ(editorCalls(),
            (std::vector<std::string>{"editor: paste plain text", "editor: focus title"}));
  // In the browser, renaming starts the inline rename instead.
  window->isBrowsing.set(true);
  settle(*window);
  journal.clear();
  actions->renameNote();
  EXPECT_TRUE(editorCalls().empty());
  EXPECT_EQ(window->pendingRenameVaultPath.get(), std::optional<kf::Text>(u"A"));
}

TEST_F(MainWindowCommandActions, theActiveRenderedNoteIsAskedOnlyWhileThereIsOne) {
  auto window = shownWindow();
  auto& host = *renderHosts.back();

  // Set by hand because the commands go by the host's active note, not by the selection in the
  // list.
  host.active = kf::Text(u"A");
  actions->collapseAllSections();
  actions->expandAllSections();
  actions->restartTimers();
  actions->mediaStorageChanged();
  EXPECT_EQ(journal, (std::vector<std::string>{"render: collapse all", "render: expand all",
                                               "render: restart timers", "render: refresh media"}));

  journal.clear();
  // Without an active note, both notifications must leave the page alone. The link refresh is then
  // repeated with A active, to show that the silence came from the missing note.
  host.active.reset();
  actions->mediaStorageChanged();
  actions->vaultGenerationChanged();
  EXPECT_TRUE(journal.empty());
  host.active = kf::Text(u"A");
  actions->vaultGenerationChanged();
  EXPECT_EQ(journal, (std::vector<std::string>{"render: reresolve links"}));

  // The command flips the stored setting, so two calls bring it back to false.
  actions->pinWindowOnTop();
  EXPECT_TRUE(defaults.boolForKey("windowPinnedOnTop"));
  actions->pinWindowOnTop();
  EXPECT_FALSE(defaults.boolForKey("windowPinnedOnTop"));
}

TEST_F(MainWindowCommandActions, closingTheSettingsResyncsTheEditor) {
  auto window = shownWindow();
  int resyncs = 0;
  auto connection = window->editorVM()->resyncRan.connect([&] { ++resyncs; });
  // The resyncs of opening the note are over.
  (void)kf::turnMainLoopUntil([] { return false; }, 0.3);
  resyncs = 0;
  actions->showSettings();
  settle(*window);
  actions->closeSettings();
  settle(*window);
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return resyncs > 0; }, 5.0));
  // The slot writes to a local counter that is destroyed before the window, so it is disconnected
  // while the counter still exists.
  connection.disconnect();
}

TEST_F(MainWindowCommandActions, importingSelectsTheNoteAndTheBrowsersOpenFileAlsoLeavesIt) {
  auto window = shownWindow();
  window->isBrowsing.set(true);
  settle(*window);

  importer->result.reset();
  actions->importNote();
  runTasks();
  EXPECT_TRUE(window->isBrowsing.get()) << "nothing imported, nothing changes";

  // The menu's and the palette's import select the note; the browser and its search stay.
  window->noteListVM().setSearchQuery(u"a");
  importer->result = kf::Text(u"C");
  actions->importNote();
  runTasks();
  settle(*window);
  EXPECT_TRUE(window->isBrowsing.get());
  EXPECT_EQ(window->noteListVM().searchQuery.get(), kf::Text(u"a"));
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), std::optional<kf::Text>(u"C"));

  // The browser's Open File opens the note as a choice in the browser does.
  importer->result = kf::Text(u"B");
  actions->importAndOpenNote();
  runTasks();
  settle(*window);
  EXPECT_FALSE(window->isBrowsing.get());
  EXPECT_EQ(window->noteListVM().searchQuery.get(), kf::Text());
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), std::optional<kf::Text>(u"B"));

  // A failed import says why and changes nothing else, for either command.
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "browser's Open File" : "Import Note");
    window->isBrowsing.set(true);
    settle(*window);
    // Closes the notice left by the round before, so the text checked below was set by this
    // round's command.
    window->editorVM()->closeNotice();
    importer->failure = "“latin1.txt” could not be imported: the file is not UTF-8 text";
    importer->result = kf::Text(u"C");
    open ? actions->importAndOpenNote() : actions->importNote();
    runTasks();
    settle(*window);
    EXPECT_EQ(
        window->editorVM()->notice.get(),
        std::optional<kf::Text>(u"“latin1.txt” could not be imported: the file is not UTF-8 text"));
    EXPECT_TRUE(window->isBrowsing.get());
    EXPECT_EQ(window->noteListVM().selectedVaultPath(), std::optional<kf::Text>(u"B"));
    importer->failure.reset();
  }

  const kf::TaskHandle scan =
      kf::spawnMain([&]() -> kf::Task<void> { co_await actions->scanMediaForBrowser(); });
  runTasks();
  // One scan, made with the vault the window has open.
  EXPECT_EQ(scanner->scans, (std::vector<std::filesystem::path>{vaultURL()}));
}

TEST_F(MainWindowCommandActions, aReferenceWindowOpensOnceAndTodaysNoteFailuresAreOnlyLogged) {
  std::vector<std::string> opened;
  std::function<void()> whileOpening;
  // Records the scene and its token, with "-" for a missing token. It is installed before the
  // window is made.
  windowEnvironment.openWindow = [&](const std::string& scene,
                                     const std::optional<std::string>& token) {
    opened.push_back(scene + " " + token.value_or("-"));
    // The hook is taken out before it runs, so it fires once even if the nested request were to
    // reach this point again.
    if (auto again = std::exchange(whileOpening, nullptr)) again();
  };
  auto window = shownWindow();
  // The set is reached through a function and not through the window, so paths left by earlier
  // tests are dropped first.
  openingReferenceWindows().clear();
  // A second request while the first is on its way asks for nothing.
  whileOpening = [&] { actions->openReferenceWindow(); };
  actions->openReferenceWindow();
  // The nested request finds A's path already in the set and returns without reaching the scene,
  // which leaves one entry.
  EXPECT_EQ(opened, (std::vector<std::string>{"reference A"}));
  // The path leaves the set when the request ends: every later request reaches the scene,
  // which presents the open window or makes a new one.
  EXPECT_TRUE(openingReferenceWindows().empty());
  actions->openReferenceWindow();
  actions->openReferenceWindow();
  // One from the first request and two from the later ones, as neither found its path still in the
  // set.
  EXPECT_EQ(opened.size(), 3u);
  EXPECT_TRUE(openingReferenceWindows().empty());

  kf::LogCapture log;
  actions->openTodaysNote();
  dailyNotes->failure = "the vault is read-only";
  actions->openTodaysNote();
  EXPECT_EQ(dailyNotes->opened, 2);
  // The successful call logs nothing, so the single entry belongs to the failure. The reason is
  // replaced by <private> in the captured message.
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].category, "ContentView");
  EXPECT_EQ(log.entries()[0].message, "Failed to open today's note: <private>");
}

TEST_F(MainWindowCommandActions, aChangedVaultIsBoundAndWiredIntoTheWindow) {
  auto window = shownWindow();
  const auto other = folders.root() / "Other vault";
  std::filesystem::create_directories(other);
  shell::testing::writeFile(other / "Elsewhere.kestrow", "elsewhere\n");
  // The path is captured by value because the window's coordinator keeps this function. It has to
  // be in place before vaultChanged, so that the switch finds the new vault.
  window->vaultLifecycle()->vaultConfigProvider = [other] {
    return vault::VaultConfiguration{.resolvedURL = other};
  };
  actions->vaultChanged();
  ASSERT_TRUE(kf::turnMainLoopUntil(
      [&] {
        // The dependencies can be empty, so they are checked before the vault manager is read.
        const auto& deps = window->noteListVM().deps();
        return deps && deps->vaultManager->vaultURL() == other;
      },
      10.0));
  EXPECT_TRUE(environment->vaultStore().byPath().contains(u"Elsewhere"));
}

TEST_F(MainWindowCommandActions, aChangedVaultOpensItsNoteUpdatedLastEvenWithAnOlderOnePinned) {
  auto window = shownWindow();
  const auto other = folders.root() / "Other vault";
  std::filesystem::create_directories(other / ".kestrow");
  shell::testing::writeFile(other / "Pinned.kestrow", "pinned\n");
  shell::testing::writeFile(other / "Recent.kestrow", "recent\n");
  // Only the pinned note is dated back, so Recent keeps the time it was written and is the newer
  // by an hour.
  std::filesystem::last_write_time(
      other / "Pinned.kestrow",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  // The pin puts Pinned at the front of the list. That separates the first note listed from the
  // one updated last, and the window has to open the latter.
  shell::testing::writeFile(
      other / ".kestrow" / "pins.json",
      R"({"version": 1, "entries": {"Pinned": {"pinnedAt": "2026-01-01T00:00:00Z", "order": 1}},)"
      R"( "tombstones": {}})");
  window->vaultLifecycle()->vaultConfigProvider = [other] {
    return vault::VaultConfiguration{.resolvedURL = other};
  };
  actions->vaultChanged();
  ASSERT_TRUE(kf::turnMainLoopUntil(
      [&] { return window->editorVM()->noteVaultPath.get() == std::optional<kf::Text>(u"Recent"); },
      10.0));
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), std::optional<kf::Text>(u"Recent"));
  EXPECT_EQ(window->noteListVM().notes().front().vaultPath, kf::Text(u"Pinned"))
      << "the list shows the pinned note first";
}

// Each step switches to another vault while the editor holds typing not yet written. What was
// typed goes to the note of the vault being left; the chosen note of the new vault is then read
// from its file (also when the new vault has a note at the open note's path) into the editor
// and the pane, and the next keystroke is written into that file.
TEST_F(MainWindowCommandActions, aVaultChangeOpensTheChosenNoteFromTheNewVault) {
  struct Step {
    const char* name;
    // The new vault's notes and texts, the most recently changed first.
    std::vector<std::pair<std::string, std::string>> notes;
    std::string opened;
  };
  const Step steps[] = {
      {.name = "a note at the open note's path",
       .notes = {{"A", "their A\n"}, {"D", "their D\n"}},
       .opened = "A"},
      {.name = "the open note's path under a newer note",
       .notes = {{"Z", "zed\n"}, {"A", "another A\n"}},
       .opened = "Z"},
      {.name = "no note at the open note's path",
       .notes = {{"Elsewhere", "elsewhere\n"}},
       .opened = "Elsewhere"},
  };
  auto window = shownWindow();
  const auto fileOf = [](const std::filesystem::path& vault, const std::string& path) {
    // A missing file gives a text that none of the notes has, so it fails the comparison instead
    // of passing for an empty note.
    return kf::readFile(vault / (path + ".kestrow")).value_or("<missing>");
  };
  std::filesystem::path oldVault = vaultURL();
  std::string openPath = "A";
  int index = 0;
  // Each step leaves from the vault and note the previous one ended on. The first goes from A in
  // the fixture's vault to A in Vault 1, the second from there to Z in Vault 2, the third from Z
  // to Elsewhere.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const auto vault = folders.root() / ("Vault " + std::to_string(++index));
    auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    // Dates run from the last entry to the first. In the first step D is an hour old and A fifty
    // minutes, so A is the newest.
    for (auto it = step.notes.rbegin(); it != step.notes.rend(); ++it) {
      const auto file = vault / (it->first + ".kestrow");
      shell::testing::writeFile(file, it->second);
      std::filesystem::last_write_time(file, stamp);
      stamp += std::chrono::minutes(10);
    }
    window->vaultLifecycle()->vaultConfigProvider = [vault] {
      return vault::VaultConfiguration{.resolvedURL = vault};
    };
    // The text names the vault being left, so a save that landed in another vault would show up in
    // the file comparison.
    const std::string typed = "typed in " + oldVault.filename().string() + "\n";
    window->editorVM()->setText(kf::toUtf16(typed));
    journal.clear();

    actions->vaultChanged();
    ASSERT_TRUE(kf::turnMainLoopUntil(
        [&] {
          const auto& deps = window->noteListVM().deps();
          return deps && deps->vaultManager->vaultURL() == vault;
        },
        10.0));
    settle(*window);
    EXPECT_EQ(fileOf(oldVault, openPath), typed) << "the typing went to the vault it was made in";
    // The result is used without a check for the end, so a step's opened note has to be among its
    // notes.
    const auto expectedText = std::find_if(step.notes.begin(), step.notes.end(), [&](auto& note) {
                                return note.first == step.opened;
                              })->second;
    EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::toUtf16(step.opened));
    EXPECT_EQ(window->editorVM()->text.get(), kf::toUtf16(expectedText));
    EXPECT_EQ(window->currentNote->vaultPath, kf::toUtf16(step.opened));
    // Exactly one activation is expected: none would leave the pane on the old note, and a second
    // would mean that the note was rendered twice.
    EXPECT_EQ(
        std::count(journal.begin(), journal.end(), "render: activate " + step.opened + " top"), 1)
        << ::testing::PrintToString(journal);

    window->editorVM()->setText(kf::toUtf16(expectedText + "x"));
    window->editorVM()->flushPendingChanges();
    // Checks the other notes too. In the first step A becomes "their A\nx" while D keeps "their
    // D\n".
    for (const auto& [path, text] : step.notes) {
      EXPECT_EQ(fileOf(vault, path), path == step.opened ? text + "x" : text) << path;
    }
    EXPECT_EQ(fileOf(oldVault, openPath), typed) << "the old vault is left alone";
    oldVault = vault;
    openPath = step.opened;
  }
}

// The new vault's note at the open note's path does not read as text (bytes that are not
// UTF-8). The editor must not keep the old vault's note there, where its next save would land
// on that file: the window goes on with the new vault's next note it can read, or a new note,
// and tells the user why the chosen one did not open.
TEST_F(MainWindowCommandActions, aVaultChangeWhoseChosenNoteIsUnreadableOpensAnotherAndTellsWhy) {
  struct Step {
    const char* name;
    // The new vault's other notes, oldest first; the unreadable one at the open note's path is
    // the newest.
    std::vector<std::pair<std::string, std::string>> readable;
    std::string opened;
  };
  const Step steps[] = {
      {.name = "a readable note after it", .readable = {{"D", "their D\n"}}, .opened = "D"},
      {.name = "no other note", .readable = {}, .opened = kf::formatDayStamp(kf::Date::now())},
  };
  // The length is given in full: two bytes that cannot occur in UTF-8, then twelve characters
  // including the line end.
  const std::string unreadable("\xff\xfe their note\n", 14);
  auto window = shownWindow();
  std::string openPath = "A";
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const auto vault = folders.root() / ("Unreadable " + std::to_string(++index));
    const auto fileOf = [&](const std::string& path) { return vault / (path + ".kestrow"); };
    auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& [path, text] : step.readable) {
      shell::testing::writeFile(fileOf(path), text);
      std::filesystem::last_write_time(fileOf(path), stamp);
      stamp += std::chrono::minutes(10);
    }
    // Written with the latest stamp, so the vault change picks it first. In the second step the
    // open note is D, so the unreadable file is D's.
    shell::testing::writeFile(fileOf(openPath), unreadable);
    std::filesystem::last_write_time(fileOf(openPath), stamp);
    window->vaultLifecycle()->vaultConfigProvider = [vault] {
      return vault::VaultConfiguration{.resolvedURL = vault};
    };
    // A notice from the previous step would otherwise still be there when this step's is compared.
    window->editorVM()->closeNotice();
    window->editorVM()->setText(u"typed in the old vault\n");

    actions->vaultChanged();
    ASSERT_TRUE(kf::turnMainLoopUntil(
        [&] {
          const auto& deps = window->noteListVM().deps();
          return deps && deps->vaultManager->vaultURL() == vault;
        },
        10.0));
    settle(*window);
    EXPECT_EQ(window->noteListVM().selectedVaultPath(), kf::toUtf16(step.opened));
    EXPECT_EQ(window->editorVM()->noteVaultPath.get(), kf::toUtf16(step.opened));
    EXPECT_EQ(window->currentNote->vaultPath, kf::toUtf16(step.opened));
    // The notice names the note that failed to open, not the one opened in its place.
    EXPECT_EQ(window->editorVM()->notice.get(),
              u"The note “" + kf::toUtf16(openPath) +
                  u"” could not be opened: its file could not be read as text.");

    window->editorVM()->setText(window->editorVM()->text.get() + u"x");
    window->editorVM()->flushPendingChanges();
    // Typing and saving after the switch must leave the unreadable file as it was, byte for byte.
    EXPECT_EQ(kf::readFile(fileOf(openPath)).value_or("<missing>"), unreadable);
    // Checks just the end of the text, because in the second step the opened note is a new one and
    // the table gives no text for it.
    EXPECT_TRUE(kf::readFile(fileOf(step.opened)).value_or("").ends_with("x"));
    openPath = step.opened;
  }
}

}  // namespace
}  // namespace kestrow::window
