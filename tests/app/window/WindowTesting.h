/*
 * Lets tests run a real window controller and observe what it asks of its surroundings. The
 * render, page and capture fakes write short lines such as "render: reload" into one shared
 * Journal, which keeps the order of calls across them, while the automation fake just stores what
 * it is given. makeWindow() hands the fakes over through WindowCollaborators, appear() shows the
 * window and turns the main loop until it is ready, and settle() does the same after later
 * changes.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/NoteSessionState.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultSettings.h"
#include "app/window/MainWindowController.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shell/VaultLifecycleTesting.h"

namespace kestrow::window::testing {

using Journal = std::vector<std::string>;

inline std::string describe(const std::optional<ScrollRestore>& restore) {
  if (!restore) return "none";
  if (std::holds_alternative<ScrollTop>(*restore)) return "top";
  const auto& anchor = std::get<ScrollAnchor>(*restore);
  return "anchor " + std::to_string(anchor.lineNumber) + "+" +
         std::to_string(static_cast<int>(anchor.offsetWithinAnchor));
}

// Records what the window asks of its rendered pane.
class FakeWindowRenderHost final : public WindowRenderHost {
 public:
  FakeWindowRenderHost(Journal& journal, int64_t capacity)
      : capacity(capacity), journal_(journal) {}

  // Stays empty even while a note is active, so code that walks the live instances finds none
  // here.
  std::vector<std::shared_ptr<editor::NoteRenderInstance>> aliveInstances() const override {
    return {};
  }
  std::shared_ptr<editor::NoteRenderInstance> activeRenderInstance() const override {
    // Made anew on each call with a copy of the current path, so pointers from two calls do not
    // compare equal, and a later rename does not reach an instance already handed out.
    return active ? std::make_shared<Instance>(*active) : nullptr;
  }
  std::optional<kf::Text> activeVaultPath() const override { return active; }
  void setVaultSettings(const vault::VaultSettings&) override { log("vault settings"); }
  void reloadActiveFromVault() override { log("reload"); }
  // The line is logged when the coroutine's body runs, which then finishes without suspending.
  kf::Task<void> reloadActiveFromVaultNow() override {
    log("reload now");
    co_return;
  }
  void reloadActiveFromParsedNote() override { log("reload parsed"); }
  void mediaChanged(const std::filesystem::path&) override {}
  void dropInactiveInstances() override { log("drop inactive"); }
  void activateRenderInstance(const kf::Text& vaultPath, const shell::Dependencies&,
                              const std::optional<ScrollRestore>& restore) override {
    // From here on activeVaultPath(), activeRenderInstance() and renderedMarkdown() answer for
    // this path.
    active = vaultPath;
    log("activate " + kf::toUtf8(vaultPath) + " " + describe(restore));
  }
  void setSessionState(std::weak_ptr<editor::NoteSessionState>) override { log("session state"); }
  void setNoteModel(std::weak_ptr<editor::NoteModel>) override { log("note model"); }
  void seedScrollRestore(const ScrollRestore& restore) override {
    log("seed " + describe(restore));
  }
  void captureScrollPositionNow() override { log("capture scroll"); }
  std::shared_ptr<const document::DocumentNode> activeDocument() const override { return document; }
  // The conversion cuts towards zero, so a delta of 12.9 is logged as 12.
  void hotkeyScroll(double delta) override { log("scroll " + std::to_string(int(delta))); }
  void beginHoldScroll(int64_t direction) override { log("hold " + std::to_string(direction)); }
  void endHoldScroll() override { log("release"); }
  // Names the active note in its result, so a test can tell which note the text was taken from.
  std::optional<std::string> renderedMarkdown() const override {
    return active ? std::optional("markup of " + kf::toUtf8(*active)) : std::nullopt;
  }
  std::optional<std::string> renderedHTML() const override { return std::nullopt; }
  void setActiveSectionsCollapsed(bool collapsed) override {
    log(collapsed ? "collapse all" : "expand all");
  }
  void restartActiveTimers(editor::NoteSessionState&) override { log("restart timers"); }
  void reresolveActiveNoteLinks() override { log("reresolve links"); }
  // Silent without an active note, whereas the other logging methods here write their line
  // regardless.
  void refreshActiveMedia() override {
    if (active) log("refresh media");
  }
  // Follows the rename only if the renamed note is the active one; an unset active equals no path.
  // Nothing is logged.
  void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) override {
    if (active == oldPath) active = newPath;
  }

  // Public so that a test can set or read the active note without going through the window.
  std::optional<kf::Text> active;
  std::shared_ptr<const document::DocumentNode> document;
  // What the window asked for when it had this host made; the fake keeps it for a test to read and
  // acts on it nowhere.
  int64_t capacity;

 private:
  // Carries a path and nothing else: edits are dropped, the hashes stay 0 and rebuild() reports
  // false.
  class Instance final : public editor::NoteRenderInstance {
   public:
    explicit Instance(kf::Text path) : path_(std::move(path)) {}
    std::optional<kf::Text> vaultPath() const override { return path_; }
    void applyEditEvents(const std::set<int64_t>&) override {}
    void setLastSyncCursorLine(int64_t) override {}
    void appendPendingExternalEvents(const std::vector<sync::NoteRenderEditEvent>&) override {}
    int64_t lastItemsHash() const override { return 0; }
    int64_t lastPrefHash() const override { return 0; }
    int64_t currentPrefHash() const override { return 0; }
    bool rebuild(const editor::NoteRenderRebuild&) override { return false; }
    void bumpRebuildGeneration() override {}

   private:
    kf::Text path_;
  };
  // Can be const because journal_ is a reference, and the host's constness does not extend to the
  // vector behind it. The prefix tells these lines from the "editor: " and "capture: " ones.
  void log(std::string line) const { journal_.push_back("render: " + std::move(line)); }
  Journal& journal_;
};

// Records the page host's scrolls and mappings; attaches nothing to the editor.
class FakeEditorHost final : public WindowEditorHost {
 public:
  explicit FakeEditorHost(Journal& journal) : journal_(journal) {}
  std::shared_ptr<editor::EditorPageHost> pageHost() override { return nullptr; }
  void scrollEditorTo(int64_t line) override {
    journal_.push_back("editor: scroll to " + std::to_string(line));
  }
  // Kept in a list of its own, so a change of mapping does not show up in journal comparisons.
  void replacePrefixMapping(const markup::PrefixMapping& mapping) override {
    mappings.push_back(mapping);
  }
  void focusTitle() override { journal_.push_back("editor: focus title"); }
  void pasteText(const kf::Text& text) override {
    journal_.push_back("editor: paste " + kf::toUtf8(text));
  }
  void invokeConfigurableCommand(const std::string& commandID) override {
    journal_.push_back("editor: command " + commandID);
  }
  void pastePlainText() override { journal_.push_back("editor: paste plain text"); }
  std::vector<markup::PrefixMapping> mappings;

 private:
  Journal& journal_;
};

class FakeCapture final : public CaptureEditorTracking {
 public:
  explicit FakeCapture(Journal& journal) : journal_(journal) {}
  // Keeps the raw value, where FakeEditorHost keeps the whole mapping.
  void setPrefixMapping(const markup::PrefixMapping& mapping) override {
    mappings.push_back(mapping.rawValue());
  }
  void setCurrentNoteTitle(const kf::Text& title) override {
    journal_.push_back("capture: title " + kf::toUtf8(title));
  }
  // Journals the path alone; the second argument is ignored.
  void editorDidOpenNote(const kf::Text& path, const kf::Text&) override {
    journal_.push_back("capture: open " + kf::toUtf8(path));
  }
  void editorDidCloseNote(const std::optional<kf::Text>& path) override {
    journal_.push_back("capture: close " + (path ? kf::toUtf8(*path) : std::string("none")));
  }

  // The raw values of the mappings given, in order.
  std::vector<kf::Text> mappings;

 private:
  Journal& journal_;
};

// Stores the hooks the window registers, so that a test can call them as the automation service
// would, and gives out the pending paths a test has set. It has no part in the journal.
class FakeAutomation final : public AutomationWindowHooks {
 public:
  void setRenderingDelegate(std::weak_ptr<URLActionBridge> bridge) override {
    delegate = std::move(bridge);
  }
  void setOpenMainWindow(std::function<void()> open) override { openMain = std::move(open); }
  void setOpenPreviewWindow(std::function<void(const std::string&)> open) override {
    openPreview = std::move(open);
  }
  void setNoteSessionState(std::weak_ptr<editor::NoteSessionState>) override {}
  std::optional<kf::Text> takePendingNewWindowVaultPath() override {
    // Hands the path out once: the exchange clears it, so the next caller gets nullopt and does
    // not act on the same request again.
    return std::exchange(pendingNewWindow, std::nullopt);
  }
  std::optional<kf::Text> takePendingSelectVaultPath() override {
    return std::exchange(pendingSelect, std::nullopt);
  }
  // Weak, so the fake does not keep the bridge alive.
  std::weak_ptr<URLActionBridge> delegate;
  std::function<void()> openMain;
  std::function<void(const std::string&)> openPreview;
  std::optional<kf::Text> pendingNewWindow;
  std::optional<kf::Text> pendingSelect;
};

// A window over a temporary vault with the real container, binding, note list and editor;
// the rendered pane, page host, capture and automation services are fakes.
class WindowFixture : public ::testing::Test {
 protected:
  WindowFixture() {
    // Stored before a window exists, because the coordinator made for it later is given these same
    // defaults.
    defaults.set(shell::VaultLifecycleCoordinator::searchIndexSchemaVersionKey, int64_t{1});
  }
  ~WindowFixture() override {
    // What the editors still owe the vault is saved now, as at quit, which also stops their
    // debounced writes: a write left waiting on the real clock would outlive its test and end
    // under a later test's fake clock, which never runs it.
    std::vector<std::weak_ptr<editor::EditorViewModel>> editors;
    for (const auto& window : windows) {
      if (!window->editorVM()) continue;
      window->editorVM()->flushPendingChanges();
      // Held weakly, or this list would itself keep the editors alive and the wait below would run
      // to its limit.
      editors.push_back(window->editorVM());
    }
    // Cleared by hand and not left to the member destructors, so that the loop can still turn
    // while the settings and the environment exist.
    windows.clear();
    // Lets the tasks of released models see that their owners are gone. A resync still running
    // on a worker keeps its editor until it ends, and then reads this fixture's settings: the
    // loop turns until every editor has gone.
    (void)kf::turnMainLoopUntil(
        [&] { return std::ranges::all_of(editors, [](const auto& e) { return e.expired(); }); },
        10.0);
    (void)kf::turnMainLoopUntil([] { return false; }, 0.05);
  }

  // The factories capture this and run when the controller calls them, so the fixture has to
  // outlive its windows. The hosts they make are also kept in renderHosts and editorHosts, in
  // order of creation, for a test to inspect.
  std::shared_ptr<MainWindowController> makeWindow() {
    WindowCollaborators collaborators;
    collaborators.makeRenderHost = [this](int64_t capacity) {
      auto host = std::make_shared<FakeWindowRenderHost>(journal, capacity);
      renderHosts.push_back(host);
      return host;
    };
    collaborators.makeVaultLifecycle = [this] {
      auto coordinator = shell::VaultLifecycleCoordinator::create(environment);
      // Set before the coordinator is handed over, so that it works with the fixture's settings
      // and is launched on the fixture's vault.
      coordinator->defaults = &defaults;
      coordinator->launchConfig = shell::LaunchConfig{};
      coordinator->launchConfig.vaultPath = environment->vaultManager()->vaultURL();
      return coordinator;
    };
    collaborators.makeEditorHost = [this](const markup::PrefixMapping&, EditorHostProviders given) {
      // Holds the providers of the latest editor host; making another one overwrites them.
      providers = std::move(given);
      auto host = std::make_shared<FakeEditorHost>(journal);
      editorHosts.push_back(host);
      return host;
    };
    // The session state, capture and automation are the same objects for each window of the
    // fixture, so two windows share them and write into one journal.
    collaborators.noteSessionState = sessionState;
    collaborators.quickCapture = capture;
    collaborators.automation = automation;
    collaborators.settings = &defaults;
    // windowEnvironment is read here, so a test has to set it beforehand; it keeps its value for
    // the next window.
    auto window = MainWindowController::create(windowEnvironment, std::move(collaborators));
    windows.push_back(window);
    return window;
  }

  // Takes the path without its extension: "a/b" is written to a/b.kestrow under the vault folder.
  void writeNote(const std::string& vaultPath, const std::string& text) const {
    shell::testing::writeFile(vaultURL() / (vaultPath + ".kestrow"), text);
  }
  // An unreadable file yields a marker text in place of an error, so a failed comparison shows
  // that the note was not there.
  [[nodiscard]] std::string readNote(const std::string& vaultPath) const {
    return kf::readFile(vaultURL() / (vaultPath + ".kestrow")).value_or("<missing>");
  }
  [[nodiscard]] std::filesystem::path vaultURL() const {
    return environment->vaultManager()->vaultURL();
  }
  // Shows the window and waits until it has bound its vault and opened its first note.
  void appear(MainWindowController& window) {
    window.contentDidAppear();
    // Both conditions count, since the path can be set while handlers for that change are still
    // queued. A timeout is a fatal failure that leaves this helper alone; the calling test goes on
    // unless it checks for it.
    ASSERT_TRUE(kf::turnMainLoopUntil(
        [&] {
          return window.editorVM()->noteVaultPath.get().has_value() &&
                 !window.changeHandlers().hasPending();
        },
        20.0));
  }
  // Runs the change handlers the last changes asked for.
  void settle(MainWindowController& window) {
    // Waits for change handlers alone, not for saves or other delayed work. As in appear(), a
    // timeout does not end the calling test.
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return !window.changeHandlers().hasPending(); }, 20.0));
  }

  // The order of the fields is part of the setup: defaults and environment come from folders, and
  // the fakes hold references to journal, so each follows what it depends on.
  shell::testing::ShellFolders folders;
  kf::Defaults defaults{"test", folders.root() / "config"};
  std::shared_ptr<shell::AppEnvironment> environment = folders.environment();
  std::shared_ptr<editor::NoteSessionState> sessionState =
      editor::NoteSessionState::create(std::nullopt);
  Journal journal;
  std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>(journal);
  std::shared_ptr<FakeAutomation> automation = std::make_shared<FakeAutomation>();
  std::vector<std::shared_ptr<FakeWindowRenderHost>> renderHosts;
  std::vector<std::shared_ptr<FakeEditorHost>> editorHosts;
  EditorHostProviders providers;
  // What the next window made is given.
  WindowEnvironment windowEnvironment;
  std::vector<std::shared_ptr<MainWindowController>> windows;
};

}  // namespace kestrow::window::testing
