/*
 * Drives a real main window, with its web editor page and rendered pane, over a temporary vault
 * and checks what a user or a menu would see change. Each test builds its window through the
 * fixture, which lends it the settings store and the dismiss stack, so a test can change a setting
 * or press Escape from outside and watch the window respond. Page loading, rendering and mapping
 * finish in later main loop turns, so those results are polled for; effects checked without a wait
 * must happen inside the call that causes them. Commands are looked up from the values published
 * at a widget, the same path the menus take. The tests share one process, so state kept in
 * process-wide objects has to be put back before a test ends.
 */
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <webkit/webkit.h>

#include "app/commands/BottomHoverToolbarModifier.h"
#include "app/commands/SettingsOpenRouter.h"
#include "app/commands/menu/FocusedCommands.h"
#include "app/commands/ui/BottomHoverToolbar.h"
#include "app/commands/ui/FocusedValuePublishing.h"
#include "app/editor/EditorViewModel.h"
#include "app/editor/bridge/ui/EditorBridge.h"
#include "app/editor/pane/EditorFocusCoordinator.h"
#include "app/editor/pane/ui/EditorPaneView.h"
#include "app/export/dispatch/ActionFeedback.h"
#include "app/mediabrowser/ui/MediaBrowserView.h"
#include "app/notelist/browser/NoteBrowserModel.h"
#include "app/notelist/browser/ui/NoteBrowserView.h"
#include "app/rendered/multiplex/ui/MultiplexedRenderedPane.h"
#include "app/rendered/pane/ui/RenderedPaneView.h"
#include "app/rendered/toolbar/ui/VaultRenderedPaneToolbar.h"
#include "app/settings/general/UpdateChecker.h"
#include "app/settings/ui/InlineSettingsView.h"
#include "app/settings/ui/SettingsPanel.h"
#include "app/shell/DismissStack.h"
#include "app/shell/LaunchConfig.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/themes/ThemeManager.h"
#include "app/window/MainWindowController.h"
#include "app/window/gestures/TitleBarDoubleClickMonitor.h"
#include "app/window/gestures/linux/GtkWindowGestures.h"
#include "app/window/ui/MainWindow.h"
#include "app/window/ui/SplitPaneView.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"
#include "tests/app/rendered/pane/ui/ShownTexts.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shell/VaultLifecycleTesting.h"

namespace kestrow::window::ui {
namespace {

using shortcuts::AppAction;

constexpr double pageBudget = 90;  // seconds of real time for a slow, shared machine

// Turns the main loop while it polls, so GTK and WebKit callbacks run during the wait. The result
// tells whether `done` held in time; callers assert on it where later lines depend on the state.
bool waitFor(const std::function<bool()>& done) {
  return kf::turnMainLoopUntil(done, pageBudget, 0.05);
}

// The editor page's text as its own document shows it.
std::optional<std::string> pageText(WebKitWebView* view) {
  // WebKit answers in a later main loop turn, so the callback only fills this in and the wait
  // below picks it up. `done` is kept apart from `value` because a failed evaluation also ends the
  // wait, with no text.
  struct Answer {
    bool done = false;
    std::optional<std::string> value;
  } answer;
  webkit_web_view_evaluate_javascript(
      view,
      "(() => { const c = document.querySelector('.cm-content'); return c ? c.innerText : ''; })()",
      -1, nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Answer*>(data);
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        // The finish call gives null when the script failed. `value` then stays empty and the
        // caller gets nullopt, which differs from the empty string the script returns while the
        // page has no `.cm-content` element.
        if (value != nullptr) {
          char* text = jsc_value_to_string(value);
          out->value = text;
          // The string from `jsc_value_to_string` belongs to the caller. The assignment above has
          // already copied it into the std::string, so it can be freed here, and the reference to
          // the value is dropped next.
          g_free(text);
          g_object_unref(value);
        }
        out->done = true;
      },
      &answer);
  if (!waitFor([&] { return answer.done; })) return std::nullopt;
  return answer.value;
}

// Runs `action` on the window as the menus do, with the focus in the editor page.
void runCommand(MainWindow& window, shortcuts::AppAction action, kf::Defaults& settings) {
  // The values are gathered afresh on each call, since what the window publishes at the editor
  // page changes as panes and modes come and go.
  const auto values = commands::ui::focusedValuesAt(GTK_WIDGET(window.editorBridge().webView()));
  const auto command = commands::focusedCommand(action, values, settings);
  // A missing or disabled command is a fatal failure, but in a helper that only returns from the
  // helper: the calling test carries on with the command not run, and its next expectations may
  // fail as a consequence.
  ASSERT_TRUE(command && command->isEnabled) << shortcuts::rawValue(action);
  command->run();
}

// Whether a label under `widget` shows `text` as part of its own.
// True when a label or drawn item text under `widget` shows `text`.
bool showsLabelWith(Gtk::Widget& widget, const std::string& text) {
  return rendered::test::showsText(widget, text);
}

// Reads the size request set on the window's child, not its allocated size, so the answer does not
// depend on the screen or on layout having run. The window must already have a child.
std::pair<int, int> minimumSize(Gtk::Window& window) {
  int width = 0;
  int height = 0;
  window.get_child()->get_size_request(width, height);
  return {width, height};
}

// A main window over a temporary vault holding one note, with the real editor page.
class MainWindowTest : public ::testing::Test {
 protected:
  // Runs after the fields below are initialised, so the settings and the vault folder already
  // exist. The note is written before any window is made, which lets a test overwrite it or add
  // others first and have the window start with them.
  MainWindowTest() {
    defaults.set(shell::VaultLifecycleCoordinator::searchIndexSchemaVersionKey, int64_t{1});
    shell::testing::writeFile(environment->vaultManager()->vaultURL() / "Plan.kestrow",
                              "Plan\n- first item\nA plain line\n");
  }

  // The window keeps plain pointers to the fixture's dismiss stack and settings, and the lambda
  // captures the fixture, so the window must be destroyed before the fixture. Holding it in a
  // local of the test body ensures that.
  std::unique_ptr<MainWindow> makeWindow() {
    return std::make_unique<MainWindow>(MainWindow::Options{
        .environment = {},
        .dismissStack = &dismissStack,
        .makeRenderHost = {},
        .makeVaultLifecycle =
            [this] {
              auto coordinator = shell::VaultLifecycleCoordinator::create(environment);
              coordinator->defaults = &defaults;
              // Starts from a default launch configuration and then sets only the vault path, so
              // the window opens the temporary vault.
              coordinator->launchConfig = shell::LaunchConfig{};
              coordinator->launchConfig.vaultPath = environment->vaultManager()->vaultURL();
              return coordinator;
            },
        .settings = &defaults,
    });
  }

  // The order of these fields matters: they are built from top to bottom and destroyed in reverse.
  // The settings file lies under the root of `folders` and the environment comes from it, so
  // `folders` must precede both, and the resources override is in force before and after
  // everything else.
  kf::ScopedFolderOverride resources{kf::Folder::resources, KESTROW_PAGE_RESOURCES};
  shell::testing::ShellFolders folders;
  kf::Defaults defaults{"test", folders.root() / "config"};
  std::shared_ptr<shell::AppEnvironment> environment = folders.environment();
  shell::DismissStack dismissStack;
};

TEST_F(MainWindowTest, opensWithBothPanesAndTheNotesTextAndTogglesTheRenderedSide) {
  auto window = makeWindow();
  window->present();

  // The note is opened into the editor page.
  ASSERT_TRUE(waitFor([&] {
    // The path is an optional and is empty until a note is opened, so the comparison is simply
    // false up to then.
    return window->controller().editorVM()->noteVaultPath.get() == std::optional<kf::Text>(u"Plan");
  }));
  // Each poll asks the page again and waits for its answer, so the main loop is turned inside the
  // outer wait. An empty or missing answer counts as not yet, because the page may still be
  // loading.
  EXPECT_TRUE(waitFor([&] {
    const auto text = pageText(window->editorBridge().webView());
    return text && text->find("first item") != std::string::npos;
  })) << "the page never showed the note's text";
  // ... and rendered in the pane over the window's active rendered note.
  EXPECT_TRUE(waitFor([&] {
    // The pane does not exist until a note has been rendered, so it is tested for null before its
    // side is searched for text.
    return window->renderedPane() != nullptr &&
           showsLabelWith(window->renderedSide(), "A plain line");
  })) << "the rendered pane never showed the note's text";
  ASSERT_NE(window->renderedPane(), nullptr);
  ASSERT_NE(window->multiplexedPane(), nullptr);
  EXPECT_EQ(window->multiplexedPane()->get_parent(), &window->renderedSide());
  EXPECT_TRUE(window->textSide().get_visible());
  EXPECT_TRUE(window->renderedSide().get_visible());
  // The minimum width depends on the panes shown: 600 with both and 300 with one, as checked below
  // after the toggle. The height stays 400.
  EXPECT_EQ(minimumSize(*window), (std::pair{600, 400}));

  // The rendered side goes; the text pane is now the last one and stays.
  runCommand(*window, AppAction::toggleRenderedPane, defaults);
  EXPECT_FALSE(window->renderedSide().get_visible());
  EXPECT_TRUE(window->textSide().get_visible());
  // The choice is also stored, which is how other windows and the next launch can learn of it.
  EXPECT_EQ(defaults.storedBool("showRenderedPane"), false);
  EXPECT_EQ(minimumSize(*window), (std::pair{300, 400}));
  // The command is still enabled here, or `runCommand` would fail, yet running it must change
  // nothing: hiding the last visible pane would leave an empty window.
  runCommand(*window, AppAction::toggleTextPane, defaults);
  EXPECT_TRUE(window->textSide().get_visible());
  runCommand(*window, AppAction::toggleRenderedPane, defaults);
  EXPECT_TRUE(window->renderedSide().get_visible());
  EXPECT_EQ(minimumSize(*window), (std::pair{600, 400}));
  EXPECT_TRUE(showsLabelWith(window->renderedSide(), "A plain line"));

  // The open find bar is closed by Escape, before the modes under it.
  runCommand(*window, AppAction::findInText, defaults);
  ASSERT_FALSE(dismissStack.isEmpty());
  // The back of the list is the topmost entry, the one `dismissTopmost` acts on. After it is
  // dismissed the stack is empty, so the find bar was the only thing registered.
  EXPECT_EQ(dismissStack.entries().back().label, "Editor:findBar");
  EXPECT_TRUE(dismissStack.dismissTopmost());
  EXPECT_TRUE(dismissStack.isEmpty());

  // A setting changed elsewhere (another window) is followed too.
  defaults.set("showTextPane", false);
  // There is no wait here, so the window has to apply the stored value while `set` runs.
  EXPECT_FALSE(window->textSide().get_visible());
  defaults.set("showTextPane", true);
  EXPECT_TRUE(window->textSide().get_visible());
}

TEST_F(MainWindowTest, keyboardScrollingOfTheRenderedPaneReachesTheShownPane) {
  std::string text = "Plan\n";
  for (int line = 1; line <= 200; ++line) text += "Line " + std::to_string(line) + "\n";
  // Replaces the short note from the fixture before the window exists. Two hundred lines are far
  // more than fit in a window 500 high, so there is something to scroll.
  shell::testing::writeFile(environment->vaultManager()->vaultURL() / "Plan.kestrow", text);
  auto window = makeWindow();
  window->set_default_size(900, 500);
  window->present();
  ASSERT_TRUE(waitFor([&] {
    return window->renderedPane() != nullptr && showsLabelWith(window->renderedSide(), "Line 3");
  }));
  auto adjustment = window->renderedPane()->get_vadjustment();
  // Until layout has made the content taller than the page, the adjustment clamps its value to 0
  // and a scroll would leave no trace. Scrolling before this holds would make the test fail for
  // the wrong reason.
  ASSERT_TRUE(waitFor([&] { return adjustment->get_upper() > adjustment->get_page_size(); }));
  EXPECT_EQ(adjustment->get_value(), 0);

  // The editor's scroll-rendered command arrives at the window's render host.
  window->controller().renderHost()->hotkeyScroll(120);
  // Only movement is checked, not the distance, and it is polled for because the scroll need not
  // land within the call.
  EXPECT_TRUE(waitFor([&] { return adjustment->get_value() > 0; })) << "the pane never scrolled";
}

TEST_F(MainWindowTest, theRenderedPaneFollowsTheNoteShown) {
  shell::testing::writeFile(environment->vaultManager()->vaultURL() / "Shop.kestrow",
                            "Shop\nBuy bread\n");
  auto window = makeWindow();
  window->present();
  // A reference to the live property, so every `shown.get()` below reads the note shown at that
  // moment.
  const auto& shown = window->controller().editorVM()->noteVaultPath;
  ASSERT_TRUE(waitFor([&] { return window->renderedPane() != nullptr && shown.get(); }));
  // Either note may be the one opened at launch, so the test takes whichever it finds. If it is
  // Plan, "A plain line" is expected first and "Buy bread" after the move; if it is Shop, the
  // other way round. The path is copied because the property changes later.
  const kf::Text first = *shown.get();
  const char* firstLine = first == u"Plan" ? "A plain line" : "Buy bread";
  const char* otherLine = first == u"Plan" ? "Buy bread" : "A plain line";
  ASSERT_TRUE(waitFor([&] { return showsLabelWith(window->renderedSide(), firstLine); }));
  ASSERT_TRUE(waitFor([&] {
    return window->renderedPane() != nullptr && showsLabelWith(*window->renderedPane(), firstLine);
  }));
  // Kept for comparing addresses later. That is sound only because the first pane stays alive: a
  // freed one could have its address reused by the next.
  const auto* firstPane = window->renderedPane();

  // Whichever way the other note lies in the list.
  for (const AppAction action : {AppAction::previousNote, AppAction::nextNote}) {
    runCommand(*window, action, defaults);
    // At the end of the list one direction leads nowhere. The note then stays the same, the wait
    // uses up its full budget, and the other direction is tried.
    if (waitFor([&] { return shown.get() != std::optional<kf::Text>(first); })) break;
  }
  ASSERT_NE(shown.get(), std::optional<kf::Text>(first));
  EXPECT_TRUE(waitFor([&] {
    return window->renderedPane() != nullptr && window->renderedPane() != firstPane &&
           showsLabelWith(*window->renderedPane(), otherLine);
  })) << "the pane did not follow the other note";
  // The text is looked for in the current pane and not in the whole rendered side, because the
  // first note's view is still mounted there.
  EXPECT_FALSE(showsLabelWith(*window->renderedPane(), firstLine));
  // The first note stays alive in the host, its view mounted behind, transparent.
  ASSERT_NE(firstPane->get_parent(), nullptr);
  EXPECT_EQ(firstPane->get_parent()->get_opacity(), 0);
}

TEST_F(MainWindowTest, aWindowClosedByTheUserGoesWithoutComplaint) {
  auto window = makeWindow();
  window->present();
  ASSERT_TRUE(waitFor([&] {
    return window->renderedPane() != nullptr &&
           showsLabelWith(*window->renderedPane(), "A plain line");
  }));
  // GTK destroys a closed window at once; the application frees the object later.
  window->close();
  (void)kf::turnMainLoopUntil([] { return false; }, 0.5, 0.05);
  // During destruction a critical warning from GLib or GTK now aborts the process instead of only
  // being printed, so a complaint cannot go unnoticed. The call returns the previous mask, which
  // is put back afterwards so that later tests run under the usual rules.
  const GLogLevelFlags fatal = g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL);
  window.reset();
  g_log_set_always_fatal(fatal);
}

TEST_F(MainWindowTest, theProcesssTitleStripMonitorServesTheWindowWhileItLives) {
  auto window = makeWindow();
  TitleBarDoubleClickMonitor& monitor = platform::applicationTitleBarDoubleClickMonitor();
  // The window's identity for the monitor is the address of its GtkWindow turned into a number. It
  // is only compared, so it can still be passed in after the window is gone.
  const auto id = static_cast<TitleBarWindowID>(reinterpret_cast<uintptr_t>(window->gobj()));
  const TitleBarPress press{.window = id, .x = 5, .y = 10, .contentWidth = 100, .clickCount = 2};
  // The press claims the double click and the release delivers the action. Neither needs the
  // window to have been presented, so registration takes place while it is being built.
  EXPECT_TRUE(monitor.handlePress(press));
  EXPECT_EQ(monitor.handleRelease(id), DoubleClickAction::zoom);
  window.reset();
  // The same press is refused once the window is destroyed, which shows that its entry was
  // withdrawn along with it.
  EXPECT_FALSE(monitor.handlePress(press));
}

TEST_F(MainWindowTest, theWindowOffersTheMenusWhatItCanDoNow) {
  auto window = makeWindow();
  // What is compared is whether a command is enabled. It must exist in either case, so a menu can
  // show it greyed out instead of losing it.
  struct Case {
    AppAction action;
    bool enabled;
  };
  // Before the page host and a rendered note exist: no formatting, find, paste or export yet.
  const Case cases[] = {
      {.action = AppAction::newNote, .enabled = true},
      {.action = AppAction::previousNote, .enabled = true},
      {.action = AppAction::zoomInEditor, .enabled = true},
      {.action = AppAction::pinNote, .enabled = true},
      {.action = AppAction::copySource, .enabled = true},
      {.action = AppAction::collapseAllSections, .enabled = true},
      {.action = AppAction::expandAllSections, .enabled = true},
      {.action = AppAction::restartTimers, .enabled = true},
      {.action = AppAction::copyRendered, .enabled = true},
      {.action = AppAction::showSettings, .enabled = true},
      {.action = AppAction::browseNotes, .enabled = true},
      {.action = AppAction::toggleAppearanceControls, .enabled = true},
      {.action = AppAction::toggleBold, .enabled = false},
      {.action = AppAction::findInText, .enabled = false},
      {.action = AppAction::pasteAsTable, .enabled = false},
      {.action = AppAction::exportNote, .enabled = false},
      {.action = AppAction::browseMedia, .enabled = true},
  };
  // Taken before `present`, so these are the values of a window that has been built but never
  // shown.
  const auto values = window->windowValues();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(shortcuts::rawValue(c.action)));
    const auto command = commands::focusedCommand(c.action, values, defaults);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->isEnabled, c.enabled);
  }
  commands::focusedCommand(AppAction::zoomIn, values, defaults)->run();
  commands::focusedCommand(AppAction::zoomIn, values, defaults)->run();
  // The size is read back from the settings, so this checks what the two zoom steps stored and
  // that the second built on the first.
  EXPECT_EQ(defaults.storedDouble("renderedFontSize"), 17.0);

  // With the page host built, the editor page takes the formatting and the pane the find bar.
  window->present();
  // The page host is built some time after `present`, and until then these two values are empty.
  // They are collected again on each poll because the earlier set would not show the change.
  ASSERT_TRUE(waitFor([&] {
    const auto editorValues =
        commands::ui::focusedValuesAt(GTK_WIDGET(window->editorBridge().webView()));
    return editorValues.formatEditorCommand() && editorValues.findBarVM();
  }));
  // Closing the window withdraws what it published.
  const auto kept = commands::ui::focusedValuesAt(GTK_WIDGET(window->editorBridge().webView()));
  // `kept` outlives the window on purpose. A menu can hold such values a little longer than the
  // window lives, and must then find them empty instead of reaching into a destroyed window.
  window.reset();
  EXPECT_FALSE(kept.createNote());
  EXPECT_FALSE(kept.formatEditorCommand());
}

TEST_F(MainWindowTest, theSettingsTakeThePanesPlaceAndThePaneCarriesItsToolbar) {
  auto window = makeWindow();
  window->present();
  ASSERT_NE(window->paneToolbar(), nullptr);
  EXPECT_EQ(window->settingsView(), nullptr);
  // Collects the window's values on each run and uses the command without testing it, so this
  // suits only actions the window always offers, such as the two used here.
  const auto run = [&](AppAction action) {
    commands::focusedCommand(action, window->windowValues(), defaults)->run();
  };
  run(AppAction::showSettings);
  ASSERT_TRUE(waitFor([&] { return window->settingsView() != nullptr; }));
  EXPECT_TRUE(window->controller().isShowingSettings.get());
  // The split is hidden, not removed, so the panes are still there when the settings close.
  EXPECT_FALSE(window->split().get_visible());
  // The appearance popover stays shut while the settings show.
  run(AppAction::toggleAppearanceControls);
  EXPECT_FALSE(window->controller().isShowingAppearanceControls.get());
  // The same action closes the settings again.
  run(AppAction::showSettings);
  ASSERT_TRUE(waitFor([&] { return window->settingsView() == nullptr; }));
  EXPECT_TRUE(window->split().get_visible());
  run(AppAction::toggleAppearanceControls);
  EXPECT_TRUE(window->controller().isShowingAppearanceControls.get());
  EXPECT_TRUE(waitFor([&] { return window->paneToolbar()->isAppearanceOpen(); }));
  run(AppAction::toggleAppearanceControls);
  EXPECT_FALSE(window->controller().isShowingAppearanceControls.get());

  // The menus' request for a main window's settings: this window shows them and clears it.
  auto& pending = commands::SettingsOpenRouter::shared().pendingShowSettings;
  // This request lives in a process-wide router. The window that takes it must reset it, or the
  // next window to look would open its settings too; the last check covers that.
  pending.set(true);
  ASSERT_TRUE(waitFor([&] { return window->settingsView() != nullptr; }));
  EXPECT_FALSE(pending.get());
}

TEST_F(MainWindowTest, theShownSettingsFollowTheirSourcesAndLeavingForgetsTheExportErrors) {
  using settings::BadgeColour;
  using settings::SettingsTab;
  using Destination = editor::EditorFocusCoordinator::Destination;
  exporting::ActionFeedback& feedback = exporting::ActionFeedback::shared();
  // The checker is a local that is lent to the whole process, so it is installed before the window
  // is built and withdrawn after the window is gone.
  settings::UpdateChecker checker(defaults, defaults, "1", kf::Date::now());
  settings::UpdateChecker::setShared(&checker);
  auto window = makeWindow();
  window->present();
  const auto run = [&] {
    commands::focusedCommand(AppAction::showSettings, window->windowValues(), defaults)->run();
  };
  run();
  ASSERT_TRUE(waitFor([&] { return window->settingsView() != nullptr; }));
  // Refers into the current settings view and is valid only until the settings close. The later
  // checks therefore go through `settingsView()` again.
  settings::ui::SettingsPanel& shell = window->settingsView()->shell();
  EXPECT_EQ(shell.selectedTab(), SettingsTab::general);
  // The window's focus requests now go to the settings.
  EXPECT_EQ(window->controller().focusCoordinator->destination(), Destination::settings);

  checker.updateAvailable.set(true);
  EXPECT_EQ(shell.shownBadge(SettingsTab::general), BadgeColour::tint);
  // Moves away from the General tab first, so the jump to Export can only come from the new
  // errors. The badge turns red at the same time.
  shell.select(SettingsTab::appearance);
  feedback.setExportErrors({{kf::Uuid::random(), u"The folder is gone."}});
  EXPECT_EQ(shell.selectedTab(), SettingsTab::exporting);
  EXPECT_EQ(shell.shownBadge(SettingsTab::exporting), BadgeColour::red);

  defaults.set("windowOpacity", kf::PlistValue(0.5));
  EXPECT_EQ(window->settingsView()->backgroundAlpha(), 0.5);

  run();
  ASSERT_TRUE(waitFor([&] { return window->settingsView() == nullptr; }));
  // Closing the settings clears the errors in the shared feedback object, which also leaves it
  // empty for the tests that follow.
  EXPECT_TRUE(feedback.exportErrors().empty());
  EXPECT_EQ(window->controller().focusCoordinator->destination(), Destination::editor);
  // Without new errors the settings open where they were asked to, without the Export badge.
  run();
  ASSERT_TRUE(waitFor([&] { return window->settingsView() != nullptr; }));
  EXPECT_EQ(window->settingsView()->shell().selectedTab(), SettingsTab::general);
  EXPECT_EQ(window->settingsView()->shell().shownBadge(SettingsTab::exporting), std::nullopt);
  // The window goes first and the shared pointer is cleared next, so nothing is left pointing at
  // `checker` when it leaves scope.
  window.reset();
  settings::UpdateChecker::setShared(nullptr);
}

TEST_F(MainWindowTest, printAndSaveAsPDFFollowTheActiveRenderedNoteAndFailuresShowBelow) {
  auto window = makeWindow();
  // Before a note is rendered there is nothing to print.
  EXPECT_FALSE(window->windowValues().printNote());
  EXPECT_FALSE(window->windowValues().savePDF());
  window->present();
  ASSERT_TRUE(waitFor([&] {
    return window->renderedPane() != nullptr &&
           showsLabelWith(*window->renderedPane(), "A plain line");
  }));
  // The print and PDF values follow the rendered note and may arrive a little after its text, so
  // they are polled for separately.
  EXPECT_TRUE(waitFor(
      [&] { return window->windowValues().printNote() && window->windowValues().savePDF(); }));
  // The window's save error shows on its error line until it clears.
  EXPECT_FALSE(showsLabelWith(*window, "PDF export failed"));
  // An empty optional means no error. The line follows the property within `set`, so neither
  // change needs a wait.
  window->controller().saveErrorMessage.set(kf::Text(u"PDF export failed"));
  EXPECT_TRUE(showsLabelWith(*window, "PDF export failed"));
  window->controller().saveErrorMessage.set(std::nullopt);
  EXPECT_FALSE(showsLabelWith(*window, "PDF export failed"));
}

TEST_F(MainWindowTest, modesRegisterForEscapeAndTheRenderedSlotTakesAPane) {
  auto window = makeWindow();
  MainWindowController& controller = window->controller();
  controller.isBrowsing.set(true);
  // The window has not been presented yet: a mode registers for Escape as soon as its property
  // turns true, and dismissing the entry sets the property back to false.
  ASSERT_EQ(dismissStack.entries().size(), 1u);
  EXPECT_EQ(dismissStack.entries().back().label, "Browse");
  EXPECT_TRUE(dismissStack.dismissTopmost());
  EXPECT_FALSE(controller.isBrowsing.get());
  EXPECT_TRUE(dismissStack.isEmpty());

  Gtk::Label pane("rendered");
  window->setRenderedPaneWidget(pane);
  EXPECT_EQ(pane.get_parent(), &window->renderedSide());
  // The label is a local declared after the window, so it is destroyed first. Clearing the slot
  // takes it out of the rendered side before that.
  window->clearRenderedPaneWidget();
  EXPECT_EQ(pane.get_parent(), nullptr);

  // Opacity is the background's alpha: only a value below 1 makes the window translucent.
  window->present();
  ASSERT_TRUE(waitFor([&] { return window->get_realized(); }));
  EXPECT_FALSE(window->isTranslucent());
  // A value just below 1 is used to show that the test is a strict one: 0.999 is translucent and
  // 1.0 is not.
  defaults.set("windowOpacity", 0.999);
  EXPECT_TRUE(window->isTranslucent());
  defaults.set("windowOpacity", 1.0);
  EXPECT_FALSE(window->isTranslucent());

  // A theme switch while translucent takes the new theme's window colour at the same alpha.
  defaults.set("windowOpacity", 0.5);
  const WindowBackground light = window->background();
  themes::ThemeManager& themes = themes::ThemeManager::shared();
  // The theme manager is shared by the whole process, so both of its settings are remembered here
  // and put back at the end of the test.
  const bool wasFollowing = themes.followSystem();
  const kf::Text wasSelected = themes.selectedThemeId();
  themes.setFollowSystem(false);
  themes.setSelectedThemeId(kf::Text(themes::ThemeManager::systemDarkId));
  EXPECT_TRUE(waitFor([&] { return window->background().colour != light.colour; }));
  EXPECT_TRUE(window->isTranslucent());
  // Only the colour channels may change with the theme. The alpha comes from the opacity setting,
  // which is still 0.5.
  EXPECT_EQ(window->background().colour.alpha, light.colour.alpha);
  themes.setSelectedThemeId(wasSelected);
  themes.setFollowSystem(wasFollowing);
  // Comparing the whole background, not just the colour, shows that the switch left nothing
  // behind.
  EXPECT_TRUE(waitFor([&] { return window->background() == light; }));
}

TEST_F(MainWindowTest, theBrowserTakesTheFocusRequestsAndLeavesTheArrowsToOverlays) {
  using Destination = editor::EditorFocusCoordinator::Destination;
  auto window = makeWindow();
  window->present();
  // The list is filled after the window is shown. Without its one note the browser would have
  // nothing for the Down key to move to.
  ASSERT_TRUE(waitFor([&] { return window->controller().noteListVM().notes().size() == 1; }));
  const auto& coordinator = window->controller().focusCoordinator;
  window->controller().isBrowsing.set(true);
  EXPECT_EQ(coordinator->destination(), Destination::browseNotes);
  notelist::browser::NoteBrowserModel* browser = window->noteBrowserModel();
  ASSERT_NE(browser, nullptr);
  const notelist::browser::BrowserKeyEvent down{.keyval = GDK_KEY_Down};
  const auto values = window->windowValues();
  for (const auto overlay : {AppAction::showCommandPalette, AppAction::showNoteSwitcher}) {
    SCOPED_TRACE(std::string(shortcuts::rawValue(overlay)));
    // The command is a toggle: this run opens the overlay and the one at the end of the loop
    // closes it, so the second overlay is tested alone.
    commands::focusedCommand(overlay, values, defaults)->run();
    ASSERT_TRUE(overlay == AppAction::showCommandPalette ? values.showCommandPalette()->get()
                                                         : values.showNoteSwitcher()->get());
    // False means the browser left the key unhandled, so the open overlay can use the arrow for
    // its own list.
    EXPECT_FALSE(browser->handleKeyDown(down));
    commands::focusedCommand(overlay, values, defaults)->run();
  }
  EXPECT_TRUE(browser->handleKeyDown(down)) << "with both closed the browser takes it";
  window->controller().isBrowsing.set(false);
  EXPECT_EQ(coordinator->destination(), Destination::editor);
}

TEST_F(MainWindowTest, toolbarsCarryOverWhenTheUserMovesBetweenEditorAndBrowser) {
  auto window = makeWindow();
  window->present();
  ASSERT_TRUE(waitFor([&] {
    return window->editorPane() != nullptr && window->controller().noteListVM().notes().size() == 1;
  }));
  // From here on the test moves time itself with `clock.advance`, so the waits that need real time
  // come before it.
  kf::FakeMainLoopClock clock;
  MainWindowController& controller = window->controller();
  // Emits the signal directly, so a button can be clicked without a pointer event and whether or
  // not its toolbar is revealed.
  const auto click = [](GtkWidget* button) { g_signal_emit_by_name(button, "clicked"); };
  const auto editorToolbarShown = [&] { return window->editorPane()->hoverToolbar().isShown(); };
  const auto browserToolbarShown = [&] {
    return window->noteBrowser()->toolbar().get_reveal_child();
  };

  // The editor toolbar's "Browse Notes": the browser starts with its toolbar shown.
  click(window->editorPane()->toolbarButtons().at(1));
  ASSERT_TRUE(controller.isBrowsing.get());
  EXPECT_TRUE(browserToolbarShown());
  // Its "Close Browser": the editor's toolbar shows for its first display.
  click(GTK_WIDGET(window->noteBrowser()->toolbarButtons().at(1)->gobj()));
  ASSERT_FALSE(controller.isBrowsing.get());
  EXPECT_TRUE(editorToolbarShown());
  // Moves the clock by exactly the length of the first display, after which the toolbar must have
  // hidden itself again.
  clock.advance(commands::BottomHoverToolbarModifier::initialDisplay);
  EXPECT_FALSE(editorToolbarShown());

  // Opened and left otherwise (the menu's Browse Notes, Escape), nothing carries over.
  controller.browseNotes();
  // The mode change is the same as after the button click, but here the toolbar stays hidden:
  // carrying over depends on how the browser was opened, not on its being open.
  EXPECT_FALSE(browserToolbarShown());
  controller.cancelBrowse();
  EXPECT_FALSE(editorToolbarShown());

  // A note chosen in the browser.
  controller.browseNotes();
  // `openHighlighted` acts on the path held by the controller, so it has to be set first. A
  // successful open also leaves the browser.
  controller.highlightedVaultPath.set(kf::Text(u"Plan"));
  ASSERT_TRUE(window->noteBrowserModel()->openHighlighted());
  ASSERT_FALSE(controller.isBrowsing.get());
  EXPECT_TRUE(editorToolbarShown());
}

TEST_F(MainWindowTest, theEditorToolbarFollowsThePanesThePinAndTheCheatSheetChangedElsewhere) {
  auto window = makeWindow();
  window->present();
  ASSERT_TRUE(waitFor([&] { return window->editorPane() != nullptr; }));
  MainWindowController& controller = window->controller();
  // The cases run in order and each starts from the state the last one left. The pane is hidden by
  // a command and shown again through the stored setting, and the pin goes on and off the same two
  // ways.
  struct Case {
    const char* title;
    std::function<void()> change;
    // The index counts from 0 in the order given here, so 4 is the pin, 5 the cheat sheet and 6
    // the rendered pane. A button added in the middle shifts the numbers used in the cases.
    size_t button;  // settings, browse, find, new note, pin, cheat sheet, rendered pane
    const char* tooltip;
    bool active;
  };
  const Case cases[] = {
      {.title = "the rendered pane hidden from the menus",
       .change = [&] { runCommand(*window, AppAction::toggleRenderedPane, defaults); },
       .button = 6,
       .tooltip = "Show Rendered Pane",
       .active = false},
      {.title = "shown again by another window",
       .change = [&] { defaults.set("showRenderedPane", true); },
       .button = 6,
       .tooltip = "Hide Rendered Pane",
       .active = true},
      {.title = "pinned from the menus",
       .change = [&] { runCommand(*window, AppAction::pinWindowOnTop, defaults); },
       .button = 4,
       .tooltip = "Unpin Window",
       .active = true},
      {.title = "unpinned by another window",
       .change = [&] { defaults.set("windowPinnedOnTop", false); },
       .button = 4,
       .tooltip = "Pin on Top",
       .active = false},
      {.title = "the cheat sheet shown",
       .change = [&] { controller.isShowingCheatSheet.set(true); },
       .button = 5,
       .tooltip = "Cheat Sheet",
       .active = true},
      {.title = "the cheat sheet closed",
       .change = [&] { controller.isShowingCheatSheet.set(false); },
       .button = 5,
       .tooltip = "Cheat Sheet",
       .active = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    c.change();
    GtkWidget* button = window->editorPane()->toolbarButtons().at(c.button);
    // Checked straight after the change, so the button must be updated within it. The cheat sheet
    // keeps one tooltip in both states; there only the CSS class below tells them apart.
    EXPECT_STREQ(gtk_widget_get_tooltip_text(button), c.tooltip);
    EXPECT_EQ(gtk_widget_has_css_class(button, "kestrow-active"), c.active);
  }
}

TEST_F(MainWindowTest, findSearchesTheNotesOnlyWithTheFocusInTheBrowser) {
  auto window = makeWindow();
  window->present();
  ASSERT_TRUE(waitFor([&] {
    return window->editorPane() != nullptr && window->renderedPane() != nullptr &&
           window->controller().noteListVM().notes().size() == 1;
  }));
  MainWindowController& controller = window->controller();
  controller.isBrowsing.set(true);
  // The browser has to be mapped before it can stand in for the focused pane, and that happens in
  // a later main loop turn.
  ASSERT_TRUE(waitFor([&] { return window->noteBrowser()->get_mapped(); }));
  notelist::NoteListViewModel& list = controller.noteListVM();
  struct Case {
    const char* title;
    // The widget whose published values are looked up. The keyboard focus itself is never moved,
    // so the result does not depend on the window being active.
    GtkWidget* focus;
    bool enabled;
    bool searches;
  };
  const Case cases[] = {
      {.title = "the focus in the browser",
       .focus = GTK_WIDGET(window->noteBrowser()->gobj()),
       .enabled = true,
       .searches = true},
      {.title = "the focus in the rendered pane beside it",
       .focus = GTK_WIDGET(window->renderedSide().gobj()),
       .enabled = false,
       .searches = false},
      {.title = "no focus in a pane",
       .focus = GTK_WIDGET(window->gobj()),
       .enabled = false,
       .searches = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const auto command = commands::focusedCommand(AppAction::findInText,
                                                  commands::ui::focusedValuesAt(c.focus), defaults);
    // Outside the browser the command still exists but is disabled, so Find does not quietly
    // search the notes from another pane.
    ASSERT_TRUE(command);
    EXPECT_EQ(command->isEnabled, c.enabled);
    if (command->isEnabled) command->run();
    EXPECT_EQ(list.isSearching.get(), c.searches);
    // Ends the search before the next case; otherwise the cases that expect no search would still
    // see this one.
    list.clearSearch();
  }
  // The browser gone, the editor pane's find is Find again.
  controller.cancelBrowse();
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(window->editorPane()->widget()); }));
  const auto values = commands::ui::focusedValuesAt(GTK_WIDGET(window->editorBridge().webView()));
  // Leaving the browser withdraws its search from the values, and the editor pane's find bar is
  // offered in its place.
  EXPECT_FALSE(values.browserFindToggle());
  EXPECT_TRUE(values.findBarVM());
}

TEST_F(MainWindowTest, theMediaBrowserTakesTheTextSideAndTheNoteBrowserOpensIt) {
  // Never presented: the modes and their views work on a window that has only been built.
  auto window = makeWindow();
  MainWindowController& controller = window->controller();
  controller.isBrowsing.set(true);
  ASSERT_NE(window->noteBrowser(), nullptr);
  ASSERT_TRUE(window->noteBrowser()->mediaButton().get_sensitive());
  g_signal_emit_by_name(window->noteBrowser()->mediaButton().gobj(), "clicked");
  EXPECT_TRUE(controller.isMediaBrowsing.get());
  EXPECT_FALSE(controller.isBrowsing.get());
  ASSERT_NE(window->mediaBrowser(), nullptr);
  EXPECT_TRUE(window->mediaBrowser()->get_visible());
  EXPECT_EQ(window->mediaBrowser()->get_parent(), &window->textSide());
  EXPECT_FALSE(window->noteBrowser()->get_visible());

  // Escape leaves it; the note browser's own swap goes through notes.
  EXPECT_EQ(dismissStack.entries().back().label, "MediaBrowse");
  EXPECT_TRUE(dismissStack.dismissTopmost());
  EXPECT_FALSE(controller.isMediaBrowsing.get());
  // The media browser is dropped when its mode ends, while the note browser is kept and only
  // hidden. Callers must therefore expect null here whenever the mode is off.
  EXPECT_EQ(window->mediaBrowser(), nullptr);
  controller.swapToMedia();
  controller.swapToNotes();
  EXPECT_EQ(window->mediaBrowser(), nullptr);
  EXPECT_TRUE(controller.isBrowsing.get());
  EXPECT_TRUE(window->noteBrowser()->get_visible());
}

TEST_F(MainWindowTest, theWindowControlsShowAfterThePointerRestsInTheCorner) {
  auto window = makeWindow();
  window->present();
  // Wait until layout has given the content a width, since the test picks widgets by position and
  // moves the pointer as far as x = 150.
  ASSERT_TRUE(waitFor([&] { return window->get_child()->get_width() > 200; }));
  MainWindowController& controller = window->controller();
  kf::FakeMainLoopClock clock;

  // Hidden, they take no clicks: the menu bar's first title lies under them.
  const auto controlsTakePointerAt = [&](double x, double y) {
    // `pick` returns the innermost widget at the point, which may be a single button, so anything
    // inside the controls counts as a hit as well.
    Gtk::Widget* picked = window->pick(x, y);
    Gtk::Widget& controls = window->windowControls();
    return picked != nullptr && (picked == &controls || picked->is_ancestor(controls));
  };
  EXPECT_FALSE(controlsTakePointerAt(20, 12));

  // In and out again within the delay: never shown.
  window->pointerMoved(10, 10);
  // At 0.2 s the 0.3 s delay is still running. Leaving must cancel it: the whole second that
  // follows would otherwise bring the controls up with the pointer elsewhere.
  clock.advance(0.2);
  window->pointerMoved(150, 10);
  clock.advance(1);
  EXPECT_FALSE(window->windowControls().isShown());

  // Resting there: shown after 0.3 s, and moving within the corner keeps them.
  window->pointerMoved(10, 10);
  clock.advance(0.29);
  EXPECT_FALSE(controller.isTitleBarHovering.get());
  // A move inside the corner must not restart the delay. 0.29 + 0.02 = 0.31 s since entering is
  // past 0.3 s, whereas a restarted delay would have counted only 0.02 s.
  window->pointerMoved(20, 12);
  clock.advance(0.02);
  EXPECT_TRUE(controller.isTitleBarHovering.get());
  EXPECT_TRUE(window->windowControls().isShown());

  // Leaving the corner, or the window, hides them at once.
  window->pointerMoved(10, 60);
  EXPECT_FALSE(window->windowControls().isShown());
  EXPECT_FALSE(controller.isTitleBarHovering.get());
  // The content's top-left pixel, where a pointer thrown into the screen's corner rests, is in.
  window->pointerMoved(0, 0);
  // Advancing by exactly 0.3 s is enough, so the delay ends at that moment and not after it.
  clock.advance(0.3);
  EXPECT_TRUE(window->windowControls().isShown());
  window->pointerLeft();
  EXPECT_FALSE(window->windowControls().isShown());
}

}  // namespace
}  // namespace kestrow::window::ui

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // GTK must be initialised before any widget is made. `gtk_init` ends the program when it cannot
  // open a display, so these tests need one, if only a virtual one.
  gtk_init();
  // The C++ wrappers of GTK's types (no Gtk::Application here to do it).
  Gtk::init_gtkmm_internals();
  // Records this thread as the main one before any test runs, as the windows and their main loop
  // all live on it.
  kf::markMainThread();
  return RUN_ALL_TESTS();
}
