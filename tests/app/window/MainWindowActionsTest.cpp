/*
 * Runs the commands of a main window against a temporary vault, with fakes in place of the
 * exporter, the window frame, the editor's line commands and the file picker. A test writes notes,
 * makes a window and its actions, lets the window appear, and then calls an action, sets a value
 * in the shared requests or posts a notification. Results are read from the window's properties,
 * the files on disk, the fakes' logs and the fixture's journal. Work started as a task needs loop
 * turns before it can be checked, while reactions to a request are often checked straight after
 * the set.
 */
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/capture/QuickCaptureService.h"
#include "app/editor/EditorViewModel.h"
#include "app/editor/NoteModel.h"
#include "app/shell/AppEnvironment.h"
#include "app/vault/VaultStore.h"
#include "app/window/CaptureInsertionForwarding.h"
#include "app/window/MainWindowActions.h"
#include "core/document/DocumentNode.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"
#include "tests/app/window/WindowTesting.h"

namespace kestrow::window {
namespace {

using testing::WindowFixture;

// Serves `stored` as the configured destinations and logs what it is asked to export, so a test
// can tell the clipboard route from the destination route and see the order of the calls.
class FakeExporter final : public NoteExporting {
 public:
  std::vector<ExportDestination> destinations() const override { return stored; }
  kf::Task<void> exportToDestinations(ExportedNote note,
                                      std::vector<ExportDestination> chosen) override {
    // Note A sent to the presets blog and site is logged as "export A to blog site".
    std::string line = "export " + kf::toUtf8(note.title) + " to";
    for (const auto& destination : chosen) line += " " + kf::toUtf8(destination.presetId);
    log.push_back(line);
    co_return;
  }
  void copyNoteToClipboard(const ExportedNote& note) override {
    log.push_back("clipboard " + kf::toUtf8(note.title) + ": " + note.markdown);
  }
  std::vector<ExportDestination> stored;
  std::vector<std::string> log;
};

// Keeps each title it is given, so a missing or repeated update shows in the list. The pointer is
// empty until a test places it, which stands for no pointer to report.
class FakeChrome final : public WindowChrome {
 public:
  void setTitle(const kf::Text& title) override { titles.push_back(kf::toUtf8(title)); }
  std::optional<TitleBarPointer> titleBarPointer() const override { return pointer; }
  void activateUnlessBackground() override { ++activations; }
  std::vector<std::string> titles;
  std::optional<TitleBarPointer> pointer;
  int activations = 0;
};

// The commands are logged and leave `mirror` as it is, so a test sets the text the editor seems to
// hold before each step and nothing carries over from the last command.
class FakeLineCommands final : public EditorLineCommands {
 public:
  kf::Text mirrorText() const override { return mirror; }
  void deleteLine(int64_t line) override { log.push_back("delete " + std::to_string(line)); }
  void insertLineBelow(int64_t line, const kf::Text& text) override {
    log.push_back("insert below " + std::to_string(line) + ": " + kf::toUtf8(text));
  }
  void replaceLine(int64_t line, const kf::Text& text) override {
    log.push_back("replace " + std::to_string(line) + ": " + kf::toUtf8(text));
  }
  kf::Text mirror;
  std::vector<std::string> log;
};

// Answers with `chosen`, which is empty until a test sets it, and keeps the requests so that a
// test can also prove that nobody was asked.
class FakePicker final : public FilePicker {
 public:
  kf::Task<std::optional<std::filesystem::path>> chooseFile(FilePickerRequest request) override {
    requests.push_back(std::move(request));
    co_return chosen;
  }
  std::optional<std::filesystem::path> chosen;
  std::vector<FilePickerRequest> requests;
};

class WindowActions : public WindowFixture {
 protected:
  // Notes written oldest first, so the store lists them newest first: the reverse order.
  void writeNotesInOrder(const std::vector<std::string>& newestFirst) {
    // The times are set by hand, ten minutes apart, so the order does not depend on how fast the
    // files are written. For {"A", "B", "C"}, C gets two hours ago, B 1 h 50 min and A 1 h 40 min.
    // Up to twelve notes stay in the past this way.
    auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
      writeNote(*it, *it + " text\n");
      // Has to follow the write, which would give the file the present time again.
      std::filesystem::last_write_time(vaultURL() / (*it + ".kestrow"), stamp);
      stamp += std::chrono::minutes(10);
    }
  }

  // Builds the actions on the fixture's shared fakes. Two windows made in one test therefore
  // report to the same requests, chrome and logs, which is what the tests with two windows rely
  // on.
  std::shared_ptr<MainWindowActions> makeActions(
      const std::shared_ptr<MainWindowController>& window) {
    WindowActionCollaborators collaborators;
    collaborators.requests = requests;
    collaborators.exporter = exporter;
    collaborators.chrome = chrome;
    collaborators.lineCommands = lineCommands;
    collaborators.filePicker = picker;
    collaborators.notifications = &notifications;
    collaborators.quickCapture = capture;
    collaborators.settings = &defaults;
    // Reads the member at each call, so a test moves time forward by adding to `uptime`.
    collaborators.uptime = [this] { return uptime; };
    // Records the path in place of loading the note, so the order of warming can be compared.
    collaborators.prewarmNote = [this](kf::Text path) -> kf::Task<void> {
      prewarmed.push_back(kf::toUtf8(path));
      co_return;
    };
    auto made = MainWindowActions::create(window, std::move(collaborators));
    // Keeps a reference for the length of the test. Several tests drop the returned pointer and
    // still expect the window to react.
    actionSets.push_back(made);
    return made;
  }

  // Paths in the order the list holds them, so comparing the result checks the sorting as well as
  // the contents.
  [[nodiscard]] std::vector<std::string> listed(const MainWindowController& window) const {
    std::vector<std::string> paths;
    for (const auto& note : window.noteListVM().notes())
      paths.push_back(kf::toUtf8(note.vaultPath));
    return paths;
  }

  // Turns the loop a fixed number of times with no condition to wait for. That suits checks that
  // something did not happen, where there is no event to end the wait.
  static void turns(int count = 20) {
    for (int i = 0; i < count; ++i) (void)kf::FakeMainLoopClock::turn();
  }

  // Lets the actions go while the fixture is still whole, since the collaborators they were given
  // reach back into it through `this`.
  void TearDown() override { actionSets.clear(); }

  std::shared_ptr<WindowRequests> requests = std::make_shared<WindowRequests>();
  std::shared_ptr<FakeExporter> exporter = std::make_shared<FakeExporter>();
  std::shared_ptr<FakeChrome> chrome = std::make_shared<FakeChrome>();
  std::shared_ptr<FakeLineCommands> lineCommands = std::make_shared<FakeLineCommands>();
  kf::NotificationCenter notifications;
  std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();
  // Counted in nanoseconds: adding 50'000'000 is a step of 50 ms.
  int64_t uptime = 1'000'000'000;
  std::vector<std::string> prewarmed;
  std::vector<std::shared_ptr<MainWindowActions>> actionSets;
};

TEST_F(WindowActions, deletingTheSelectedNoteSelectsTheFirstRemainingNoteNotItsNeighbour) {
  writeNotesInOrder({"A", "B", "C"});
  auto window = makeWindow();
  // Replaces the system Trash with a folder beside the vault, so the test can read what was thrown
  // away and leaves nothing behind in the real one.
  window->noteListVM().trashFile =
      [this](const std::filesystem::path& file) -> kf::Expected<void, kf::FsError> {
    std::filesystem::create_directories(vaultURL().parent_path() / "trash");
    std::filesystem::rename(file, vaultURL().parent_path() / "trash" / file.filename());
    return {};
  };
  auto actions = makeActions(window);
  appear(*window);
  ASSERT_EQ(listed(*window), (std::vector<std::string>{"A", "B", "C"}));

  window->noteListVM().setSelectedVaultPath(u"C");
  settle(*window);
  // Typing the editor still holds goes to the Trash with the note and never comes back.
  window->editorVM()->setText(u"typed just before the delete\n");
  actions->deleteNote();
  settle(*window);
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), kf::Text(u"A")) << "not the neighbour B";
  EXPECT_EQ(listed(*window), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(std::filesystem::exists(vaultURL() / "C.kestrow"));
  EXPECT_EQ(kf::readFile(vaultURL().parent_path() / "trash" / "C.kestrow").value_or("?"),
            "typed just before the delete\n");

  // In the browser the window only asks for the highlighted note's delete: the browser arms
  // it and deletes it on a second request.
  window->isBrowsing.set(true);
  settle(*window);
  window->highlightedVaultPath.set(u"B");
  actions->deleteNote();
  EXPECT_EQ(window->pendingDeleteVaultPath.get(), kf::Text(u"B"));
  EXPECT_EQ(listed(*window), (std::vector<std::string>{"A", "B"}));
  // No browser is here to take up the request, so the test clears it. Otherwise the next check
  // would still find B pending.
  window->pendingDeleteVaultPath.set(std::nullopt);
  window->highlightedVaultPath.set(std::nullopt);
  actions->deleteNote();
  EXPECT_EQ(window->pendingDeleteVaultPath.get(), std::nullopt) << "nothing highlighted";
  window->isBrowsing.set(false);
  settle(*window);

  // The only note left: a new note takes its place, selected.
  actions->deleteNote();
  // That delete removed A, which was still selected after the browser closed, and left B alone.
  // The next one empties the list.
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), kf::Text(u"B"));
  actions->deleteNote();
  const auto created = window->noteListVM().selectedVaultPath();
  ASSERT_TRUE(created.has_value());
  EXPECT_NE(*created, kf::Text(u"B"));
  EXPECT_EQ(listed(*window), (std::vector<std::string>{kf::toUtf8(*created)}));
  // The "?" keeps a file that cannot be read apart from one that exists and is empty.
  EXPECT_EQ(kf::readFile(vaultURL() / (kf::toUtf8(*created) + ".kestrow")).value_or("?"), "");
}

TEST_F(WindowActions, aNoteThatCannotBeTrashedStaysListedAndSelected) {
  writeNotesInOrder({"A", "B"});
  auto window = makeWindow();
  window->noteListVM().trashFile =
      [](const std::filesystem::path& file) -> kf::Expected<void, kf::FsError> {
    // Every attempt to trash fails here, so the list and the selection may change only after the
    // file has really moved.
    return kf::unexpected(kf::FsError::posix(EACCES, "trash", file));
  };
  auto actions = makeActions(window);
  appear(*window);
  window->noteListVM().setSelectedVaultPath(u"B");
  settle(*window);
  actions->deleteNote();
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), kf::Text(u"B"));
  EXPECT_EQ(listed(*window), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(std::filesystem::exists(vaultURL() / "B.kestrow"));
}

TEST_F(WindowActions, highlightsSendAtMostOneSignalPer80msAndTheLoopWarmsTheNearestNotesFirst) {
  writeNotesInOrder({"A", "B", "C", "D", "E"});
  auto window = makeWindow();
  auto actions = makeActions(window);
  appear(*window);
  window->noteListVM().setSelectedVaultPath(u"A");
  settle(*window);
  window->isBrowsing.set(true);
  settle(*window);
  // Entering the browser starts the loop. Without it the signals would be counted but nothing
  // would be warmed.
  ASSERT_TRUE(window->prewarmState.task);
  EXPECT_EQ(window->highlightedVaultPath.get(), kf::Text(u"A"));
  turns();
  // The highlight set on entry is the first note: next, then after-next.
  EXPECT_EQ(prewarmed, (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(actions->prewarmSignalsSent(), 1);

  // Two changes 50 ms apart: one signal, the second change's neighbours.
  prewarmed.clear();
  // A full second puts the next change well past the 80 ms limit, so B's signal goes out at once
  // and the one for D is the one held back.
  uptime += 1'000'000'000;
  window->highlightedVaultPath.set(u"B");
  // Runs the waiting handler without turning the loop. The loop thus gets no chance to warm B's
  // neighbours between the two changes.
  window->changeHandlers().runPending();
  uptime += 50'000'000;
  window->highlightedVaultPath.set(u"D");
  window->changeHandlers().runPending();
  EXPECT_EQ(actions->prewarmSignalsSent(), 2);
  turns();
  // D's neighbours in A to E are C before it, E after it and then B two before; nothing stands two
  // after it. None of B's own targets were warmed in between, as A is missing.
  EXPECT_EQ(prewarmed, (std::vector<std::string>{"C", "E", "B"}));

  // Leaving the browser stops the loop and forgets the throttle.
  window->isBrowsing.set(false);
  settle(*window);
  EXPECT_FALSE(window->prewarmState.task);
  EXPECT_FALSE(window->prewarmState.lastSignalAt.has_value());
  EXPECT_TRUE(window->prewarmState.target.empty());
}

// The neighbours come from the browser's rows when it has them (no search of the list per
// highlight), from the list when its rows are behind.
TEST_F(WindowActions, prewarmTakesTheNeighboursFromTheBrowsersRows) {
  writeNotesInOrder({"A", "B", "C", "D", "E"});
  auto window = makeWindow();
  auto actions = makeActions(window);
  appear(*window);
  window->noteListVM().setSelectedVaultPath(u"A");
  settle(*window);
  // The rows differ from the list on purpose. Counting from A at the end of E, C, A gives C and
  // then E, while the list A to E would give B and C, so the result tells which source was used.
  std::optional<std::vector<kf::Text>> rows = std::vector<kf::Text>{u"E", u"C", u"A"};
  int reads = 0;
  window->prewarmState.shownVaultPaths = [&] {
    ++reads;
    return rows;
  };
  window->isBrowsing.set(true);
  settle(*window);
  turns();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(prewarmed, (std::vector<std::string>{"C", "E"}));

  // A move of the highlight reads the rows: the list's notes are neither searched nor grouped.
  const int64_t passes = window->noteListVM().listPasses();
  uptime += 1'000'000'000;
  window->highlightedVaultPath.set(u"A");
  window->changeHandlers().runPending();
  turns();
  EXPECT_EQ(window->noteListVM().listPasses(), passes);

  prewarmed.clear();
  // An empty optional means that the browser has no rows to offer yet. The targets for C then come
  // from the list: B, D, A, E.
  rows.reset();
  uptime += 1'000'000'000;
  window->highlightedVaultPath.set(u"C");
  window->changeHandlers().runPending();
  turns();
  EXPECT_EQ(prewarmed, (std::vector<std::string>{"B", "D", "A", "E"}));
}

TEST_F(WindowActions, prewarmTargetsAreTheNearestShownNeighbours) {
  const std::vector<kf::Text> shown{u"a", u"b", u"c", u"d", u"e"};
  struct Case {
    const char16_t* path;
    std::vector<kf::Text> expected;
  };
  // The row before comes first, then the row after, then the rows two away in the same order.
  // Places beyond either end are skipped: "b" gives a and c, has nothing two before it, and ends
  // with d. A path that is not among the rows has no targets.
  const Case cases[] = {
      {.path = u"a", .expected = {u"b", u"c"}},
      {.path = u"c", .expected = {u"b", u"d", u"a", u"e"}},
      {.path = u"e", .expected = {u"d", u"c"}},
      {.path = u"b", .expected = {u"a", u"c", u"d"}},
      {.path = u"hidden by the search", .expected = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.path));
    EXPECT_EQ(prewarmTargets(shown, c.path), c.expected);
  }
}

TEST_F(WindowActions, theBrowserRevealsHiddenPanesAndLeavingReloadsTheSelectedNote) {
  writeNotesInOrder({"A", "B"});
  // Stored before the window is made, so the window starts with the rendered pane hidden and has
  // something to reveal.
  defaults.set("showRenderedPane", false);
  auto window = makeWindow();
  std::vector<std::string> driver;
  // Takes the place of the code that moves the panes and notes each change, so a pane shown twice
  // or never hidden again would show up in the list. The third argument is ignored.
  window->paneVisibility.driver = [&](PaneSide side, bool visible, bool) {
    driver.push_back(std::string(side == PaneSide::text ? "text" : "rendered") +
                     (visible ? " shown" : " hidden"));
  };
  auto actions = makeActions(window);
  appear(*window);
  window->noteListVM().setSelectedVaultPath(u"B");
  settle(*window);
  window->editorVM()->setText(u"B typed\n");

  window->isBrowsing.set(true);
  settle(*window);
  EXPECT_EQ(readNote("B"), "B typed\n") << "entering the browser writes the open note";
  EXPECT_EQ(driver, (std::vector<std::string>{"rendered shown"}));
  EXPECT_TRUE(window->renderedPaneWasHidden);

  // Meanwhile the file changes outside; leaving reloads it.
  writeNote("B", "B from outside\n");
  // Emptied after the browser was entered, so the count below covers only what leaving it sends to
  // the renderer: exactly one activation of B.
  journal.clear();
  window->isBrowsing.set(false);
  settle(*window);
  EXPECT_EQ(window->editorVM()->text.get(), u"B from outside\n");
  EXPECT_EQ(driver, (std::vector<std::string>{"rendered shown", "rendered hidden"}));
  EXPECT_FALSE(window->renderedPaneWasHidden);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "render: activate B none"), 1);

  // The cheat sheet reveals the rendered pane the same way.
  driver.clear();
  actions->showCheatSheet();
  settle(*window);
  // The second call closes the sheet, which puts the pane back as it was, hidden.
  actions->showCheatSheet();
  settle(*window);
  EXPECT_EQ(driver, (std::vector<std::string>{"rendered shown", "rendered hidden"}));
}

TEST_F(WindowActions, exportDestinationsMatchAWholeNameWithoutRegardToCase) {
  const std::vector<ExportDestination> stored{
      {.presetId = u"obsidian-daily", .displayName = u"Daily Journal"},
      {.presetId = u"blog", .displayName = u"Blog Drafts"},
      {.presetId = u"daily journal", .displayName = u"Other"},
  };
  struct Case {
    std::optional<kf::Text> name;
    std::vector<size_t> expected;
  };
  // A name is compared with the preset id as well as the display name: "DAILY journal" picks entry
  // 0 by its display name and entry 2 by its id, and "Blog" picks entry 1 by its id. "Daily" is
  // just part of a name and picks nothing. No name, or an empty one, picks everything. The
  // expected indices are in stored order.
  const Case cases[] = {
      {.name = std::nullopt, .expected = {0, 1, 2}},     {.name = u"", .expected = {0, 1, 2}},
      {.name = u"DAILY journal", .expected = {0, 2}},    {.name = u"Blog", .expected = {1}},
      {.name = u"blog drafts", .expected = {1}},         {.name = u"Daily", .expected = {}},
      {.name = u"blog drafts and more", .expected = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? kf::toUtf8(*c.name) : "none");
    std::vector<ExportDestination> expected;
    for (const size_t index : c.expected) expected.push_back(stored[index]);
    EXPECT_EQ(matchingExportDestinations(stored, c.name), expected);
  }
  EXPECT_TRUE(matchingExportDestinations({}, std::nullopt).empty());
}

TEST_F(WindowActions, automationExportsTheRenderedNoteOrFailsForAnUnknownName) {
  writeNotesInOrder({"A", "B"});
  auto window = makeWindow();
  auto actions = makeActions(window);
  appear(*window);
  const auto& handler = window->urlActionBridge()->exportCurrentNoteHandler;
  ASSERT_TRUE(handler);

  // Nothing configured: a name cannot match; no name goes to the clipboard.
  const auto failed = handler(kf::Text(u"Blog"));
  ASSERT_FALSE(failed);
  // The error carries the name as it was asked for, so the caller can report it.
  EXPECT_EQ(failed.error().name, kf::Text(u"Blog"));
  EXPECT_TRUE(handler(std::nullopt));
  // The handler answers at once whether the export can go ahead. The export itself is a task, so
  // the log is read after some turns.
  turns();
  // Asks the render host which note is active, as the test has not selected one itself.
  const std::string active = kf::toUtf8(*renderHosts.at(0)->active);
  EXPECT_EQ(exporter->log,
            (std::vector<std::string>{"clipboard " + active + ": markup of " + active}));

  // The note exported is the one rendered, not the one in the editor.
  exporter->log.clear();
  // Set after the actions were made, so the destinations have to be asked for at each export and
  // not remembered from the start.
  exporter->stored = {{.presetId = u"blog", .displayName = u"Blog Drafts"},
                      {.presetId = u"site", .displayName = u"Site"}};
  window->isBrowsing.set(true);
  settle(*window);
  // The test works with whichever note was rendered first and highlights the other one. The
  // browser renders the highlighted note, and that is the one the exports below must name.
  const kf::Text other = active == "A" ? kf::Text(u"B") : kf::Text(u"A");
  window->highlightedVaultPath.set(other);
  settle(*window);
  EXPECT_TRUE(handler(kf::Text(u"BLOG DRAFTS")));
  // A beginning of "Blog Drafts" is no match. The call is refused and leaves no line, so three
  // calls make two entries in the log.
  EXPECT_FALSE(handler(kf::Text(u"Blo")));
  EXPECT_TRUE(handler(std::nullopt));
  turns();
  EXPECT_EQ(exporter->log,
            (std::vector<std::string>{"export " + kf::toUtf8(other) + " to blog",
                                      "export " + kf::toUtf8(other) + " to blog site"}));
}

TEST_F(WindowActions, aCaptureGoesOnALineOfItsOwn) {
  struct Case {
    const char16_t* text;
    const char16_t* expected;
  };
  // A line break is added only when the text is not empty and does not already end in one. "L"
  // becomes "L\nC" and "L\n" gives the same, while the blank line in "L\n\n" is kept. Nothing is
  // added after the capture.
  const Case cases[] = {
      {.text = u"L", .expected = u"L\nC"},
      {.text = u"L\n", .expected = u"L\nC"},
      {.text = u"", .expected = u"C"},
      {.text = u"L\n\n", .expected = u"L\n\nC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(textWithCapture(c.text, u"C"), kf::Text(c.expected));
  }
}

TEST_F(WindowActions, onlyTheWindowShowingTheCapturesNoteTakesIt) {
  writeNotesInOrder({"A", "B"});
  auto first = makeWindow();
  auto second = makeWindow();
  makeActions(first);
  makeActions(second);
  appear(*first);
  appear(*second);
  first->noteListVM().setSelectedVaultPath(u"A");
  second->noteListVM().setSelectedVaultPath(u"B");
  settle(*first);
  settle(*second);

  // Both windows see the request inside this call, with no loop turn needed. The one showing B
  // inserts the text and clears the request, and the first window's text must stay as it was.
  requests->pendingInsertion.set(PendingInsertion{.text = u"C", .targetVaultPath = u"B"});
  EXPECT_FALSE(requests->pendingInsertion.get().has_value());
  EXPECT_EQ(first->editorVM()->text.get(), u"A text\n");
  EXPECT_EQ(second->editorVM()->text.get(), u"B text\nC");

  // A capture for a note no window shows stays waiting.
  requests->pendingInsertion.set(PendingInsertion{.text = u"D", .targetVaultPath = u"Z"});
  EXPECT_TRUE(requests->pendingInsertion.get().has_value());
  EXPECT_EQ(second->editorVM()->text.get(), u"B text\nC");
}

TEST_F(WindowActions, aCaptureReachesTheWindowShowingItsNoteElseItsFile) {
  writeNotesInOrder({"A", "B", "Q"});
  auto first = makeWindow();
  auto second = makeWindow();
  makeActions(first);
  makeActions(second);
  appear(*first);
  appear(*second);
  first->noteListVM().setSelectedVaultPath(u"A");
  second->noteListVM().setSelectedVaultPath(u"B");
  settle(*first);
  settle(*second);
  const auto service = environment->quickCaptureService();
  // Links the capture service to the requests the windows watch. The connection is cut at the end
  // of the test, so the service, which belongs to the environment, no longer forwards to them.
  sigc::connection forwarding = forwardCaptureInsertions(requests, service);

  service->setCaptureBarTargetVaultPath(u"B");
  EXPECT_EQ(service->captureTextFromBar(u"C"), capture::CaptureOutcome::insertedInEditor);
  EXPECT_EQ(second->editorVM()->text.get(), u"B text\nC");
  EXPECT_EQ(first->editorVM()->text.get(), u"A text\n");
  // Neither side may keep the capture once it has been inserted, or it could be inserted a second
  // time.
  EXPECT_FALSE(service->pendingInsertion.get() || requests->pendingInsertion.get());

  // The service believes Q is open, but no window shows it: the file takes the capture.
  service->editorDidOpenNote(u"Q", u"Q");
  // With no target set for the capture bar, the capture goes to the note the service was told is
  // open, here Q.
  service->setCaptureBarTargetVaultPath(std::nullopt);
  EXPECT_EQ(service->captureTextFromBar(u"D"), capture::CaptureOutcome::appendedToFile);
  EXPECT_FALSE(service->pendingInsertion.get() || requests->pendingInsertion.get());
  // The file follows the same rule as the editor: "Q text\n" already ends its line, so D is added
  // without another break.
  EXPECT_EQ(readNote("Q"), "Q text\nD");
  forwarding.disconnect();
}

TEST_F(WindowActions, paneTogglesNeverHideTheLastPaneAndZoomHasItsDefaults) {
  auto window = makeWindow();
  auto actions = makeActions(window);
  struct Case {
    const char* title;
    bool rendered;
    bool text;
    bool toggleText;  // else the rendered pane
    bool renderedAfter;
    bool textAfter;
  };
  // After the title come the panes shown before, the pane toggled, and the panes shown after. A
  // hidden pane is always brought back; a shown one is hidden only while the other is also shown,
  // so at least one pane is left in every row.
  const Case cases[] = {
      {"both: hide rendered", true, true, false, false, true},
      {"both: hide text", true, true, true, true, false},
      {"only text: text stays", false, true, true, false, true},
      {"only text: rendered comes back", false, true, false, true, true},
      {"only rendered: rendered stays", true, false, false, true, false},
      {"neither: text shown", false, false, true, false, true},
      {"neither: rendered shown", false, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Both settings are written before each toggle, so no row depends on the one before. The rows
    // with neither pane shown need this, as the toggles themselves never lead there.
    defaults.set("showRenderedPane", c.rendered);
    defaults.set("showTextPane", c.text);
    if (c.toggleText) {
      actions->toggleTextPane();
    } else {
      actions->toggleRenderedPane();
    }
    EXPECT_EQ(window->showRenderedPane(), c.renderedAfter);
    EXPECT_EQ(window->showTextPane(), c.textAfter);
  }
}

TEST_F(WindowActions, previousAndNextStopAtTheEndsOfTheList) {
  writeNotesInOrder({"A", "B", "C"});
  auto window = makeWindow();
  auto actions = makeActions(window);
  appear(*window);
  auto& list = window->noteListVM();
  // C is the oldest note and stands last. Previous moves down the list towards older notes, next
  // moves up towards newer ones.
  list.setSelectedVaultPath(u"C");
  actions->selectPreviousNote();
  EXPECT_EQ(list.selectedVaultPath(), kf::Text(u"C")) << "no wrap-around at the last note";
  actions->selectNextNote();
  EXPECT_EQ(list.selectedVaultPath(), kf::Text(u"B"));
  actions->selectNextNote();
  // From B the first step reaches A and the second has nowhere to go.
  actions->selectNextNote();
  EXPECT_EQ(list.selectedVaultPath(), kf::Text(u"A")) << "no wrap-around at the first note";
  actions->selectPreviousNote();
  EXPECT_EQ(list.selectedVaultPath(), kf::Text(u"B"));
}

TEST_F(WindowActions, settingsOpenedFromTheBrowserGoBackToItAndErrorsOpenThemOnce) {
  writeNotesInOrder({"A"});
  auto window = makeWindow();
  auto actions = makeActions(window);
  appear(*window);
  window->isBrowsing.set(true);
  settle(*window);

  // The count goes from none to one, which opens the settings inside this call. The browser is
  // closed for them and remembered, so that it can come back.
  requests->exportErrorCount.set(1);
  EXPECT_TRUE(window->isShowingSettings.get());
  EXPECT_FALSE(window->isBrowsing.get());
  EXPECT_TRUE(window->wasBrowsingBeforeSettings);
  EXPECT_EQ(chrome->activations, 1) << "the window comes to the front with them";
  settle(*window);

  // More errors while the settings show change nothing; a tab request only names the tab.
  requests->exportErrorCount.set(2);
  EXPECT_EQ(chrome->activations, 1);
  // The settings are already open and the browser is closed by now. Working out anew whether it
  // was open would give false, and closing the settings would no longer lead back to it, so the
  // remembered value has to stay.
  actions->openSettings(SettingsTab::storage);
  EXPECT_EQ(window->pendingSettingsTab, std::optional<SettingsTab>(SettingsTab::storage));
  EXPECT_TRUE(window->wasBrowsingBeforeSettings);

  // Cleared so that the single reload counted below is the one caused by closing the settings.
  journal.clear();
  actions->closeSettings();
  settle(*window);
  EXPECT_FALSE(window->isShowingSettings.get());
  EXPECT_TRUE(window->isBrowsing.get()) << "the browser comes back";
  EXPECT_FALSE(window->pendingSettingsTab.has_value());
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "render: reload"), 1);

  // Errors going away and coming back with the settings closed open them again.
  requests->exportErrorCount.set(0);
  // The count goes from 2 to 0 to 1 with no loop turn between, so each change has to be seen as it
  // is made. A reaction on a later turn would see 2 become 1 and miss that the errors had gone
  // away.
  requests->exportErrorCount.set(1);
  EXPECT_TRUE(window->isShowingSettings.get());
  EXPECT_EQ(chrome->activations, 2);
  actions->closeSettings();
  settle(*window);

  // A request to show the settings is consumed; it brings nothing to the front of its own.
  requests->pendingShowSettings.set(true);
  EXPECT_FALSE(requests->pendingShowSettings.get());
  EXPECT_TRUE(window->isShowingSettings.get());
  EXPECT_EQ(chrome->activations, 2);
}

// "Settings" asked for while no main window existed: the new window shows them once its vault
// is bound, and the request is cleared, so that a later one is seen again.
TEST_F(WindowActions, aSettingsRequestMadeBeforeTheWindowOpensThemOnceBound) {
  writeNotesInOrder({"A"});
  // Set before anything watches it, so no change will be reported to the window. Its actions have
  // to look at the value themselves once the vault is bound.
  requests->pendingShowSettings.set(true);
  auto window = makeWindow();
  auto actions = makeActions(window);
  EXPECT_FALSE(window->isShowingSettings.get()) << "not before the vault is bound";
  appear(*window);
  EXPECT_TRUE(window->isShowingSettings.get());
  EXPECT_FALSE(requests->pendingShowSettings.get());

  actions->closeSettings();
  settle(*window);
  requests->pendingShowSettings.set(true);
  EXPECT_TRUE(window->isShowingSettings.get()) << "a later request is not lost";
  EXPECT_FALSE(requests->pendingShowSettings.get());
}

TEST_F(WindowActions, requestsForABrowseQueryOrALinkTargetAreConsumedOnce) {
  writeNotesInOrder({"A", "Existing"});
  auto window = makeWindow();
  makeActions(window);
  appear(*window);

  // The window reacts within this call: the request is already cleared and the search open on the
  // next lines, before anything is settled.
  requests->pendingBrowseQuery.set(kf::Text(u"exi"));
  EXPECT_FALSE(requests->pendingBrowseQuery.get().has_value());
  EXPECT_TRUE(window->isBrowsing.get());
  EXPECT_TRUE(window->noteListVM().isSearching.get());
  EXPECT_EQ(window->noteListVM().searchQuery.get(), u"exi");
  settle(*window);

  // The target differs from the note's name in case and still finds it, so no second note is made.
  // Opening the note also leaves the browser.
  requests->pendingCreate.set(CreateRequest{.target = u"existing"});
  EXPECT_FALSE(requests->pendingCreate.get().has_value());
  EXPECT_FALSE(window->isBrowsing.get());
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), kf::Text(u"Existing"))
      << "a link to a listed note opens it";
  // No listed note has this name, so a note is created under it and selected.
  requests->pendingCreate.set(CreateRequest{.target = u"New Topic"});
  EXPECT_EQ(window->noteListVM().selectedVaultPath(), kf::Text(u"New Topic"));
  EXPECT_TRUE(std::filesystem::exists(vaultURL() / "New Topic.kestrow"));

  // An empty query opens the browser without searching.
  requests->pendingBrowseQuery.set(kf::Text());
  EXPECT_TRUE(window->isBrowsing.get());
  EXPECT_FALSE(window->noteListVM().isSearching.get());
}

TEST_F(WindowActions, newNoteRequestsBeforeTheTaskRunsMakeOneNote) {
  auto window = makeWindow();
  auto actions = makeActions(window);
  appear(*window);
  // Counted from the window, because the test writes no notes and does not assume what an empty
  // vault starts with.
  const auto before = listed(*window).size();
  actions->requestNewNote();
  // Each request only raises the same flag. The first task to run makes the note and lowers it,
  // which leaves nothing for a second one.
  actions->requestNewNote();
  turns();
  EXPECT_EQ(listed(*window).size(), before + 1);
  EXPECT_FALSE(window->noteListVM().pendingNewNote.get());
}

TEST_F(WindowActions, newNoteIsARequestOutsideTheBrowserAndOpensAtOnceFromIt) {
  writeNotesInOrder({"A"});
  auto window = makeWindow();
  auto actions = makeActions(window);
  appear(*window);
  notelist::NoteListViewModel& list = window->noteListVM();

  // Twice before the task runs: one note.
  actions->newNote();
  actions->newNote();
  // Outside the browser the note is only asked for: the flag is up and the list still holds A
  // alone until the loop turns.
  EXPECT_TRUE(list.pendingNewNote.get());
  EXPECT_EQ(listed(*window).size(), 1U);
  turns();
  settle(*window);
  EXPECT_EQ(listed(*window).size(), 2U);
  EXPECT_FALSE(list.pendingNewNote.get());
  const auto first = list.selectedVaultPath();
  ASSERT_TRUE(first.has_value());
  EXPECT_NE(*first, kf::Text(u"A"));

  // From the browser, searching: the note is made at once and opened as if picked there.
  window->isBrowsing.set(true);
  settle(*window);
  // A running search is set up to show that it ends too. If it stayed, the list would go on being
  // filtered after the new note opened.
  list.isSearching.set(true);
  list.setSearchQuery(u"A");
  actions->newNote();
  EXPECT_FALSE(list.pendingNewNote.get()) << "no request is left for the browser to serve";
  EXPECT_EQ(listed(*window).size(), 3U);
  EXPECT_FALSE(window->isBrowsing.get());
  EXPECT_FALSE(list.isSearching.get());
  EXPECT_EQ(list.searchQuery.get(), kf::Text());
  const auto made = list.selectedVaultPath();
  ASSERT_TRUE(made.has_value());
  EXPECT_NE(*made, *first);
  settle(*window);
  // The selection alone is not enough; after settling, the editor must hold the new note as well.
  EXPECT_EQ(window->editorVM()->noteVaultPath.get(), made);
  turns();
  EXPECT_EQ(listed(*window).size(), 3U) << "no second note on a later turn";

  // A request the browser took up leaves its task nothing to do.
  actions->requestNewNote();
  // Lowering the flag by hand plays the part of the browser. The task from the request is still to
  // run, finds the flag down and makes nothing.
  list.pendingNewNote.set(false);
  turns();
  settle(*window);
  EXPECT_EQ(listed(*window).size(), 3U);
}

TEST_F(WindowActions, duplicatingCopiesTheLatestTextAndStartsItsRenameInTheBrowser) {
  writeNotesInOrder({"A"});
  auto window = makeWindow();
  auto actions = makeActions(window);
  appear(*window);
  // Still only in the editor when the copy is asked for. Both files must end up with it, so the
  // open note is written before it is copied.
  window->editorVM()->setText(u"A typed\n");
  actions->duplicateNote();
  turns();
  settle(*window);
  EXPECT_EQ(readNote("A (2)"), "A typed\n");
  EXPECT_EQ(readNote("A"), "A typed\n");
  // The copy is highlighted and marked for renaming in the browser, so its name can be typed at
  // once in place of "A (2)".
  EXPECT_TRUE(window->isBrowsing.get());
  EXPECT_EQ(window->highlightedVaultPath.get(), kf::Text(u"A (2)"));
  EXPECT_EQ(window->pendingRenameVaultPath.get(), kf::Text(u"A (2)"));
}

TEST_F(WindowActions, theWindowIsTitledAfterItsNote) {
  auto window = makeWindow();
  makeActions(window);
  window->editorVM()->setNoteTitleWithoutSaving(u"Plans");
  window->editorVM()->setNoteTitleWithoutSaving(u"");
  // An empty title falls back to the application's name. The comparison is exact, so it also shows
  // that making the window and its actions set no title of their own.
  EXPECT_EQ(chrome->titles, (std::vector<std::string>{"Plans", "Kestrow"}));
}

TEST_F(WindowActions, theTitleBarHoverZoneIsTheTopLeftCornerOfTheKeyWindowsContent) {
  // The height is measured from the bottom: y = 590 in a window 600 high is 10 below the top edge.
  // Each case below changes one field of this pointer, so a different answer comes from that field
  // alone.
  const TitleBarPointer inside{.isKeyWindow = true,
                               .hasContentView = true,
                               .x = 20,
                               .y = 590,
                               .contentX = 0,
                               .contentY = 0,
                               .contentWidth = 800,
                               .contentHeight = 600,
                               .windowHeight = 600};
  struct Case {
    const char* title;
    TitleBarPointer pointer;
    bool expected;
  };
  auto with = [&](auto change) {
    TitleBarPointer pointer = inside;
    change(pointer);
    return pointer;
  };
  // With a zone 100 wide and 38 high, the lower edge is at 600 - 38 = 562. That value is already
  // outside and 562.5 is inside; in the same way x = 100 is outside. A coordinate that is not a
  // number compares false with everything and must end up outside.
  const Case cases[] = {
      {"corner", inside, true},
      {"too low", with([](auto& p) { p.y = 562; }), false},
      {"just inside the height", with([](auto& p) { p.y = 562.5; }), true},
      {"too far right", with([](auto& p) { p.x = 100; }), false},
      {"not key", with([](auto& p) { p.isKeyWindow = false; }), false},
      {"no content view", with([](auto& p) { p.hasContentView = false; }), false},
      {"over the border, outside the content", with([](auto& p) { p.x = -1; }), false},
      {"not a number", with([](auto& p) { p.y = std::nan(""); }), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(isInTitleBarHoverZone(c.pointer, 100, 38), c.expected);
  }
}

TEST_F(WindowActions, restingInTheCornerRevealsTheTitleBarAfterADelayAndLeavingHidesIt) {
  // Time in this test moves through advance(), so the delay can be checked to a fraction of a
  // second without waiting.
  kf::FakeMainLoopClock clock;
  auto window = makeWindow();
  auto actions = makeActions(window);
  const TitleBarPointer corner{.isKeyWindow = true,
                               .hasContentView = true,
                               .x = 10,
                               .y = 590,
                               .contentWidth = 800,
                               .contentHeight = 600,
                               .windowHeight = 600};
  // In and out within the delay: never shown.
  chrome->pointer = corner;
  actions->updateTitleBarHover();
  clock.advance(0.2);
  chrome->pointer.reset();
  actions->updateTitleBarHover();
  // Well past the delay of 0.3 s, so a reveal that was not cancelled when the pointer left would
  // show up here.
  clock.advance(0.5);
  EXPECT_FALSE(window->isTitleBarHovering.get());

  // Resting: shown after 0.3 s, polls meanwhile start nothing new; leaving hides at once.
  chrome->pointer = corner;
  actions->updateTitleBarHover();
  clock.advance(0.1);
  actions->updateTitleBarHover();
  // 0.25 s after the pointer came to rest, so the bar is still hidden. The step below reaches 0.35
  // s. Had the poll at 0.1 s started the delay again, it would end at 0.4 s and the bar would
  // still be hidden then.
  clock.advance(0.15);
  EXPECT_FALSE(window->isTitleBarHovering.get());
  clock.advance(0.1);
  EXPECT_TRUE(window->isTitleBarHovering.get());
  chrome->pointer.reset();
  actions->updateTitleBarHover();
  EXPECT_FALSE(window->isTitleBarHovering.get());
}

TEST_F(WindowActions, taskTogglesActOnTheItemsWhereverTheyStandNowAndOnlyInTheirNotesWindow) {
  // The prefixes are taken from the mapping, so the note's text and the expected commands do not
  // depend on which characters it uses.
  const auto mapping = markup::PrefixMapping::defaultMapping();
  const std::string task = kf::toUtf8(mapping.prefixForType(markup::ItemType::task));
  const std::string completion = kf::toUtf8(mapping.prefixForType(markup::ItemType::completion));
  const std::string text =
      "intro\n" + task + " buy milk\n" + completion + " buy milk\n" + task + " call\n";
  writeNotesInOrder({"A"});
  // Replaces the placeholder text that the helper wrote with the lines this test needs.
  writeNote("A", text);
  auto window = makeWindow();
  makeActions(window);
  appear(*window);
  // The document is built after the window appears, and the item ids read below exist only once it
  // is there.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return window->noteModel()->document != nullptr; }, 20));
  // Zero stands for not found. The checks after the search stop the test in that case, because
  // toggles with a wrong id would do nothing and the cases that expect no command would pass for
  // the wrong reason.
  uint64_t callID = 0;
  uint64_t completionID = 0;
  window->noteModel()->document->forEachItem([&](document::ItemNode& item) {
    if (item.type() == markup::ItemType::task && item.lineNumber() == 3) callID = item.id().raw;
    if (item.type() == markup::ItemType::completion) completionID = item.id().raw;
  });
  ASSERT_NE(callID, 0u);
  ASSERT_NE(completionID, 0u);

  auto toggle = [&](const std::string& path, bool completed, const std::string& taskText,
                    std::optional<int64_t> nodeID) {
    kf::PlistDictionary info{{"vaultPath", path},
                             {"taskLine", int64_t{3}},
                             {"taskText", taskText},
                             {"isCompleted", completed}};
    if (completed) info.insert_or_assign("completedByLine", int64_t{2});
    // The id travels under a different key for each direction: the completion's when a task is
    // reopened, the task's when it is completed.
    if (nodeID) info.insert_or_assign(completed ? "completionNodeID" : "taskNodeID", *nodeID);
    notifications.post("kestrowToggleTaskCompletion", info);
  };
  struct Case {
    const char* title;
    std::string mirror;
    std::string path;
    bool completed;
    std::string taskText;
    bool withID;
    std::vector<std::string> expected;
  };
  const std::string typedAbove = "new first line\n" + text;
  const Case cases[] = {
      {"complete", text, "A", false, "  call\t", true, {"insert below 4: " + completion + " call"}},
      {"un-complete", text, "A", true, "buy milk", true, {"delete 3"}},
      {"another note's task", text, "B", false, "call", true, {}},
      {"blank task text", text, "A", false, " \t ", true, {}},
      {"no item id", text, "A", false, "call", false, {}},
      {"lines moved since the sync", typedAbove, "A", false, "call", true, {}},
      {"un-complete after the lines moved", typedAbove, "A", true, "buy milk", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    lineCommands->log.clear();
    lineCommands->mirror = kf::toUtf16(c.mirror);
    toggle(c.path, c.completed, c.taskText,
           c.withID ? std::optional<int64_t>(c.completed ? completionID : callID) : std::nullopt);
    EXPECT_EQ(lineCommands->log, c.expected);
  }
}

TEST_F(WindowActions, aBrokenMediaLineIsReplacedByTheImportedFileInItsNotesWindowOnly) {
  const auto mapping = markup::PrefixMapping::defaultMapping();
  const std::string media = kf::toUtf8(mapping.prefixForType(markup::ItemType::media));
  const std::string text = "intro\n" + media + " gone.png\n";
  writeNotesInOrder({"A"});
  writeNote("A", text);
  auto window = makeWindow();
  makeActions(window);
  appear(*window);
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return window->noteModel()->document != nullptr; }, 20));
  uint64_t mediaID = 0;
  window->noteModel()->document->forEachItem([&](document::ItemNode& item) {
    if (item.type() == markup::ItemType::media) mediaID = item.id().raw;
  });
  ASSERT_NE(mediaID, 0u);
  // Lies outside the vault, so the chosen file has to be imported before the note can refer to it.
  const auto outside = vaultURL().parent_path() / "outside";
  std::filesystem::create_directories(outside);
  shell::testing::writeFile(outside / "Photo.PNG", "not really a picture");
  shell::testing::writeFile(outside / "notes.txt", "text");

  struct Case {
    const char* title;
    std::string notePath;
    std::string chosen;
    std::string mirror;
    bool expectReplaced;
  };
  const Case cases[] = {
      {"capital extension", "A", "Photo.PNG", text, true},
      {"not media", "A", "notes.txt", text, false},
      {"another note's line", "B", "Photo.PNG", text, false},
      {"line moved while choosing", "A", "Photo.PNG", "typed\n" + text, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    lineCommands->log.clear();
    picker->requests.clear();
    lineCommands->mirror = kf::toUtf16(c.mirror);
    picker->chosen = outside / c.chosen;
    // The line counts from 1 here: the media item stands second, after "intro". The id is passed
    // along as a signed number.
    notifications.post("kestrowImportBrokenMedia", {{"vaultPath", c.notePath},
                                                    {"line", int64_t{2}},
                                                    {"indentLevel", int64_t{2}},
                                                    {"sourcePath", "/pictures/gone.png"},
                                                    {"nodeID", static_cast<int64_t>(mediaID)}});
    // The request, the choice and the import run as a task, so the results are read after the loop
    // has turned.
    turns();
    if (c.notePath != "A") {
      EXPECT_TRUE(picker->requests.empty()) << "only the note's own window asks";
      continue;
    }
    ASSERT_EQ(picker->requests.size(), 1u);
    // The picker opens in the folder where the missing file used to be, taken from its source
    // path.
    EXPECT_EQ(picker->requests[0].startFolder, std::filesystem::path("/pictures"));
    EXPECT_EQ(picker->requests[0].prompt, u"Import");
    // The user was asked in these cases too. The choice is turned down afterwards, so the note's
    // line stays untouched.
    if (!c.expectReplaced) {
      EXPECT_TRUE(lineCommands->log.empty());
      continue;
    }
    ASSERT_EQ(lineCommands->log.size(), 1u);
    // Of the five spaces after the colon, one belongs to the log's format and four are the indent:
    // two for each of the two levels.
    const std::string prefix = "replace 2:     " + media + " ";
    EXPECT_EQ(lineCommands->log[0].substr(0, prefix.size()), prefix) << lineCommands->log[0];
    const std::string stored = lineCommands->log[0].substr(prefix.size());
    // The name given to the imported file is left open. What counts is that the capital extension
    // of "Photo.PNG" was accepted and comes out in lower case.
    EXPECT_TRUE(stored.ends_with(".png")) << stored;
  }
}

}  // namespace
}  // namespace kestrow::window
