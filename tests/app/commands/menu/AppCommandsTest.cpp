/*
 * Builds the menu bar from the stored shortcuts, the settings and the values the focused window
 * publishes, then checks titles, enabled states, keys and actions. A fixture joins the menu
 * builder to fakes that record calls; a test publishes actions or flags in a scope, builds, finds
 * items by action name and activates them. Titles and enabled states describe the moment of the
 * build, so a test builds again after a change, and the signals gathered in the observations tell
 * when that is due. The last tests cover the pinned-note lookup and the spelling of accelerators
 * and action names.
 */
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/MainWindowOpener.h"
#include "app/commands/SettingsOpenRouter.h"
#include "app/commands/menu/AppCommands.h"
#include "app/commands/menu/FocusedCommands.h"
#include "app/commands/menu/ZoomPaletteActions.h"
#include "app/editor/Note.h"
#include "app/editor/pane/FindBarViewModel.h"
#include "app/notelist/NoteListViewModel.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/shortcuts/ShortcutStore.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shortcuts/FakeKeyLayout.h"

namespace kestrow::commands {
namespace {

using shortcuts::AppAction;
using shortcuts::KeyCombo;
namespace keys = shortcuts::keycode;
namespace mods = shortcuts::modifier;

// Records the standard edit and window commands, so their items can be activated without a toolkit
// or a window. The entries of the Window menu come from `listed`, which a test fills before it
// builds.
class FakeStandardCommands final : public StandardCommands {
 public:
  void edit(Edit command) override { edits.push_back(command); }
  void minimise() override { ++minimised; }
  void zoom() override { ++zoomed; }
  [[nodiscard]] std::vector<ListedWindow> windows() const override { return listed; }
  void present(uint64_t id) override { presented.push_back(id); }

  std::vector<Edit> edits;
  int minimised = 0;
  int zoomed = 0;
  std::vector<ListedWindow> listed;
  std::vector<uint64_t> presented;
};

// The menus over a test store and settings, on a layout that types the letters the defaults
// use (not "c": the inline-code default has no key on it).
class AppCommandsTest : public ::testing::Test {
 protected:
  // The current layout is set from outside the fixture's objects and points at a member, so the
  // destructor has to clear it before that member goes.
  AppCommandsTest() { shortcuts::setCurrentKeyLayout(&layout); }
  ~AppCommandsTest() override {
    shortcuts::setCurrentKeyLayout(nullptr);
    // The router is shared between tests, and a request left pending here would be seen by the
    // next one.
    SettingsOpenRouter::shared().pendingShowSettings.set(false);
  }

  // Starts from empty observations, so `observed` holds only the signals of the latest build. A
  // test that wants to listen to them has to connect before it builds again.
  std::vector<CommandMenu> build(const FocusedValues& values = {}) {
    observed = BuildObservations();
    return commands.build(values, observed);
  }
  // Returns the first item with this action, or null. The walk enters submenus as well, which is
  // how a single slot is found below. The pointer leads into `menus`, so it goes stale as soon as
  // that variable is given a new build.
  static const CommandItem* item(const std::vector<CommandMenu>& menus,
                                 const std::string& detailedAction) {
    const CommandItem* found = nullptr;
    forEachItem(menus, [&](const CommandItem& candidate) {
      if (found == nullptr && candidate.detailedAction == detailedAction) found = &candidate;
    });
    return found;
  }
  // Finds by title an entry such as "Pin to Slot", whose submenu is then examined. The first match
  // wins, and the pointer is bound to `menus` as above.
  static const CommandItem* titled(const std::vector<CommandMenu>& menus,
                                   const std::string& title) {
    const CommandItem* found = nullptr;
    forEachItem(menus, [&](const CommandItem& candidate) {
      if (found == nullptr && candidate.title == title) found = &candidate;
    });
    return found;
  }
  // Each section's titles, "-" between sections.
  static std::vector<std::string> titles(const std::vector<CommandSection>& sections) {
    std::vector<std::string> shown;
    for (const auto& section : sections) {
      // The separator waits until something has been listed, so the result does not begin with "-"
      // even when the first section is empty.
      if (!shown.empty()) shown.emplace_back("-");
      for (const auto& entry : section) shown.push_back(entry.title);
    }
    return shown;
  }
  // Hands back a copy of the text, since the menus built here are gone when the call returns. A
  // missing item and an item without a key both give nullopt.
  std::optional<std::string> acceleratorOf(const std::string& detailedAction) {
    const auto menus = build();
    const CommandItem* found = item(menus, detailedAction);
    if (found == nullptr || !found->keyEquivalent) return std::nullopt;
    return found->keyEquivalent->accelerator;
  }
  static const CommandMenu& menu(const std::vector<CommandMenu>& menus, const std::string& title) {
    for (const auto& candidate : menus) {
      if (candidate.title == title) return candidate;
    }
    // The empty menu is static so that the returned reference stays valid when no title matches. A
    // wrong title therefore shows up as a menu without sections.
    static const CommandMenu none;
    return none;
  }

  shortcuts::testing::FakeKeyLayout layout{{{keys::b, "b"},
                                            {0x22, "i"},
                                            {0x28, "k"},
                                            {0x04, "h"},
                                            {0x25, "l"},
                                            {0x1C, "8"},
                                            {0x1A, "7"},
                                            {0x2F, "period"},
                                            {keys::v, "v"},
                                            {0x03, "f"},
                                            {0x05, "g"},
                                            {keys::z, "z"},
                                            {0x2B, "comma"},
                                            {0x2D, "n"},
                                            {0x11, "t"}}};
  // Members are constructed in the order they are declared: the store is built from these
  // settings, so they have to stand before it.
  kf::Defaults settings{"", "/nonexistent"};
  shortcuts::ShortcutStore store{settings};
  FakeStandardCommands standard;
  MainWindowOpener opener;
  int mainWindowRequests = 0;
  std::vector<std::optional<CoordinatedFocusMarker>> markers;
  // The builder gets pointers to members and callbacks that hold `this`, so it must not outlive
  // the fixture. The showMainWindow callback counts the request and answers true, as if a window
  // had come forward.
  AppCommands commands{
      {.store = &store,
       .settings = &settings,
       .router = &SettingsOpenRouter::shared(),
       .opener = &opener,
       .openMainWindow = [] {},
       .showMainWindow =
           [this] {
             ++mainWindowRequests;
             return true;
           },
       .standard = &standard,
       .syncFocusMarker =
           [this](std::optional<CoordinatedFocusMarker> marker) { markers.push_back(marker); },
       .updateCommand = std::nullopt}};
  BuildObservations observed;
};

TEST_F(AppCommandsTest, theBarHoldsTheApplicationMenuThenFileEditViewFormatNoteCaptureWindowHelp) {
  const auto menus = build();
  std::vector<std::string> titles;
  for (const auto& built : menus) titles.push_back(built.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Kestrow", "File", "Edit", "View", "Format", "Note",
                                              "Capture", "Window", "Help"}));
  // Each build hands the opener an opening action and the focus coordinator the marker.
  EXPECT_TRUE(opener.hasOpen());
  // With nothing focused the marker is passed on as nullopt instead of being left out, so the
  // receiver also hears that there is none. One build makes exactly one call.
  EXPECT_EQ(markers, std::vector<std::optional<CoordinatedFocusMarker>>{std::nullopt});
  auto window = std::make_shared<FocusedValueScope>();
  const CoordinatedFocusMarker marker{
      .destination = editor::EditorFocusCoordinator::Destination::settings, .generation = 4};
  window->publish<CoordinatedFocusDestinationKey>(marker);
  (void)build(FocusedValues({window}));
  EXPECT_EQ(markers.back(), marker);

  // The update command opens the application menu when the program has an updater.
  AppCommands withUpdates{
      {.updateCommand = AppCommands::ExternalItem{.title = "Check for Updates\u2026",
                                                  .detailedAction = "app.check-for-updates"}}};
  // The signals of this build are not examined, but build needs a place to put them.
  BuildObservations ignored;
  const auto updated = withUpdates.build({}, ignored);
  EXPECT_EQ(updated.front().sections.front().front().detailedAction, "app.check-for-updates");
  // The update item forms a section of its own in front, so the number of sections grows by one.
  EXPECT_EQ(updated.front().sections.size(), menus.front().sections.size() + 1);
}

TEST_F(AppCommandsTest, formatItemsFollowTheFocusedEditorAndTheUsersBindings) {
  const auto unfocused = build();
  const CommandMenu& format = menu(unfocused, "Format");
  std::vector<std::string> titles;
  for (const auto& section : format.sections) {
    for (const auto& entry : section) {
      titles.push_back(entry.title);
      EXPECT_FALSE(entry.isEnabled) << entry.title;
      // The command is dereferenced on the next step, so the test has to stop if an item lacks
      // one.
      ASSERT_TRUE(entry.command);
      EXPECT_TRUE(shortcuts::isFormatCommand(*entry.command));
    }
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Bold", "Italic", "Inline Code", "Note Link",
                                              "Heading", "Task", "Completion", "Bulleted List",
                                              "Numbered List", "Quotation", "Highlight"}));
  EXPECT_EQ(format.sections.size(), 4u);

  // With an editor focused the items reach it, each with its own command.
  auto editor = std::make_shared<FocusedValueScope>();
  // The editor publishes a single action that takes the command. The items share it, and what each
  // one passes tells them apart.
  std::vector<AppAction> applied;
  editor->publish<FormatEditorCommandKey>([&](AppAction action) { applied.push_back(action); });
  const auto focused = build(FocusedValues({editor}));
  for (const char* name : {"app.toggle-bold", "app.toggle-highlight"}) {
    const CommandItem* entry = item(focused, name);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEnabled);
    entry->activate();
  }
  EXPECT_EQ(applied, (std::vector{AppAction::toggleBold, AppAction::toggleHighlight}));

  struct Case {
    const char* name;
    AppAction action;
    // An outer optional that holds an empty inner one is the user's explicit choice of no key,
    // which differs from leaving the default in place.
    std::optional<std::optional<KeyCombo>> binding;  // none: the default
    std::optional<std::string> accelerator;
    // A key with Control is matched before the focused widget sees it. A key with Shift alone is
    // matched after, because it would otherwise take a typed capital away from a text field.
    ShortcutMatching matching = ShortcutMatching::beforeFocus;
  };
  const Case cases[] = {
      {.name = "Bold's default", .action = AppAction::toggleBold, .accelerator = "<Control>b"},
      {.name = "Highlight has no default", .action = AppAction::toggleHighlight},
      {.name = "an explicit none",
       .action = AppAction::toggleBold,
       .binding = std::optional<KeyCombo>()},
      {.name = "Task rebound",
       .action = AppAction::toggleTask,
       .binding = KeyCombo{.keyCode = 0x11, .modifiers = mods::command | mods::shift},
       .accelerator = "<Shift><Control>t"},
      {.name = "Shift alone stays Shift alone, matched after the focus",
       .action = AppAction::toggleHeading,
       .binding = KeyCombo{.keyCode = 0x04, .modifiers = mods::shift},
       .accelerator = "<Shift>h",
       .matching = ShortcutMatching::afterFocus},
      {.name = "a key the layout cannot name", .action = AppAction::toggleInlineCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bindings stay in the store from one case to the next, so each case starts again from the
    // defaults.
    store.resetAllBindings();
    // The dereference removes only the outer optional: an explicit none reaches the store as an
    // empty binding.
    if (c.binding) store.setBinding(*c.binding, c.action);
    const auto menus = build(FocusedValues({editor}));
    const CommandItem* entry = item(menus, "app." + commandActionName(c.action));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEnabled) << "an item without a key still works from the menu";
    // Three different causes lead here: a command without a default, a binding the user cleared,
    // and a key the layout has no name for. The item stays enabled in each, and the continue
    // avoids reading the empty shortcut.
    if (!c.accelerator) {
      EXPECT_FALSE(entry->keyEquivalent);
      continue;
    }
    ASSERT_TRUE(entry->keyEquivalent);
    EXPECT_EQ(entry->keyEquivalent->accelerator, *c.accelerator);
    EXPECT_EQ(entry->keyEquivalent->matching, c.matching);
  }
  // Removing the entry brings the default back; Task's old key is gone from it.
  store.setBinding(KeyCombo{.keyCode = 0x11, .modifiers = mods::command}, AppAction::toggleTask);
  EXPECT_EQ(acceleratorOf("app.toggle-task"), "<Control>t");
  store.resetAllBindings();
  // Task goes back to its default, so the key set just above was an override and did not replace
  // the default itself.
  EXPECT_EQ(acceleratorOf("app.toggle-task"), "<Control>l");
  EXPECT_EQ(acceleratorOf("app.toggle-bold"), "<Control>b");
}

TEST_F(AppCommandsTest, undoAndRedoKeepTheirKeysAndTheStandardItemsWorkWithoutAWindow) {
  // Whatever the bindings: another command on command-Z does not move Undo.
  store.setBinding(KeyCombo{.keyCode = keys::z, .modifiers = mods::command}, AppAction::newNote);
  const auto menus = build();
  struct Case {
    const char* action;
    const char* accelerator;
    StandardCommands::Edit edit;
  };
  // Copy and Select All show "c" and "a" although the test layout has a key for neither, so these
  // accelerators do not come from a lookup in the layout or from the store.
  const Case cases[] = {
      {.action = "app.undo", .accelerator = "<Control>z", .edit = StandardCommands::Edit::undo},
      {.action = "app.redo",
       .accelerator = "<Shift><Control>z",
       .edit = StandardCommands::Edit::redo},
      {.action = "app.copy", .accelerator = "<Control>c", .edit = StandardCommands::Edit::copy},
      {.action = "app.select-all",
       .accelerator = "<Control>a",
       .edit = StandardCommands::Edit::selectAll},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const CommandItem* entry = item(menus, c.action);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEnabled);
    ASSERT_TRUE(entry->keyEquivalent);
    EXPECT_EQ(entry->keyEquivalent->accelerator, c.accelerator);
    // The focused widget handles these keys itself: they are only shown.
    EXPECT_EQ(entry->keyEquivalent->matching, ShortcutMatching::shownOnly);
    entry->activate();
    EXPECT_EQ(standard.edits.back(), c.edit);
  }
  // New Note shows the user's binding even though Undo shows the same key: neither item gives way
  // to the other in the menu.
  EXPECT_EQ(item(menus, "app.new-note")->keyEquivalent->accelerator, "<Control>z");

  // The window menu: minimise and zoom, the pin, the main window, then one entry per window.
  standard.listed = {{.id = 3, .title = "Plan"}, {.id = 9, .title = ""}};
  const auto listed = build();
  const CommandMenu& window = menu(listed, "Window");
  // The fourth section is indexed below, so the test has to stop here if it is absent.
  ASSERT_EQ(window.sections.size(), 4u);
  EXPECT_EQ(window.sections[3].size(), 2u);
  // A window with an empty title is listed under the application's name, so its entry is not
  // blank.
  EXPECT_EQ(window.sections[3][1].title, "Kestrow");
  // The window's id follows "::" in the action, so the entry for window 9 can be found without
  // relying on its title or place.
  item(listed, "app.present-window::9")->activate();
  item(listed, "app.minimise")->activate();
  EXPECT_EQ(standard.presented, std::vector<uint64_t>{9});
  EXPECT_EQ(standard.minimised, 1);
}

TEST_F(AppCommandsTest, findFollowsTheBrowserFirstAndItsStepsNeedAMatch) {
  auto pane = std::make_shared<FocusedValueScope>();
  auto findBar = std::make_shared<editor::FindBarViewModel>();
  pane->publish<FindBarVMKey>(findBar);
  int visibilityChanges = 0;
  findBar->isVisible.changed().connect([&] { ++visibilityChanges; });
  int nextCalls = 0;
  findBar->onFindNext = [&] { ++nextCalls; };

  // No match yet: the steps are off, and the build watches the count.
  auto menus = build(FocusedValues({pane}));
  // Finding needs only a find bar, while each step also needs at least one match.
  EXPECT_TRUE(item(menus, "app.find-in-text")->isEnabled);
  EXPECT_FALSE(item(menus, "app.find-next")->isEnabled);
  EXPECT_FALSE(item(menus, "app.find-previous")->isEnabled);
  // Connecting to each signal the build observed shows that the match count is among them. If it
  // were not, the steps would stay off until something else caused a build.
  bool rebuildAsked = false;
  std::vector<sigc::connection> connections;
  for (auto* signal : observed.signals()) {
    connections.push_back(signal->connect([&] { rebuildAsked = true; }));
  }
  findBar->updateMatches(1, 0);
  EXPECT_TRUE(rebuildAsked) << "the first match asks for a build";
  // The lambda refers to a local, and the next build replaces `observed`, so the connections are
  // cut before either changes.
  for (auto& connection : connections) connection.disconnect();
  // The items already built keep their old enabled state; only a new build turns the steps on.
  menus = build(FocusedValues({pane}));
  EXPECT_TRUE(item(menus, "app.find-next")->isEnabled);
  item(menus, "app.find-next")->activate();
  EXPECT_EQ(nextCalls, 1);

  // "Find…" shows the bar; once more while it shows, it notifies nobody.
  item(menus, "app.find-in-text")->activate();
  item(menus, "app.find-in-text")->activate();
  EXPECT_TRUE(findBar->isVisible.get());
  EXPECT_EQ(visibilityChanges, 1);

  // With the focus in the browser, "Find…" toggles its search even over an editor pane.
  auto browser = std::make_shared<FocusedValueScope>();
  int toggles = 0;
  browser->publish<BrowserFindToggleKey>([&] { ++toggles; });
  // The pane still offers its find bar on this path. The browser's toggle is preferred, and the
  // count of visibility changes staying at 1 proves that the bar is left alone.
  menus = build(FocusedValues({browser, pane}));
  item(menus, "app.find-in-text")->activate();
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(visibilityChanges, 1);
  // The browser's toggle alone keeps "Find…" on, but it offers no matches to step through.
  menus = build(FocusedValues({browser}));
  EXPECT_TRUE(item(menus, "app.find-in-text")->isEnabled);
  EXPECT_FALSE(item(menus, "app.find-next")->isEnabled);

  // Without a window every value item is off.
  menus = build();
  for (const char* name : {"app.find-in-text", "app.find-next", "app.paste-as-table",
                           "app.paste-and-match-style", "app.toggle-bold", "app.new-note"}) {
    EXPECT_FALSE(item(menus, name)->isEnabled) << name;
  }
}

TEST_F(AppCommandsTest, settingsTogglesTheFocusedWindowsOrAsksAMainWindowToShowThem) {
  auto window = std::make_shared<FocusedValueScope>();
  bool shown = false;
  window->publish<ShowSettingsKey>(
      {.get = [&] { return shown; }, .set = [&](bool value) { shown = value; }});
  auto menus = build(FocusedValues({window}));
  const CommandItem* settingsItem = item(menus, "app.show-settings");
  ASSERT_NE(settingsItem, nullptr);
  EXPECT_EQ(settingsItem->title, "Settings\u2026");
  EXPECT_EQ(settingsItem->keyEquivalent->accelerator, "<Control>comma");
  settingsItem->activate();
  EXPECT_TRUE(shown);
  // The note switcher and palette stay off over the settings.
  window->publish<ShowNoteSwitcherKey>({.get = [] { return false; }, .set = [](bool) {}});
  window->publish<ShowCommandPaletteKey>({.get = [] { return false; }, .set = [](bool) {}});
  // The binding's getter now answers true. The switcher and palette are published as well, so what
  // turns them off in this build is the open settings and not a missing value.
  menus = build(FocusedValues({window}));
  EXPECT_FALSE(item(menus, "app.show-note-switcher")->isEnabled);
  EXPECT_FALSE(item(menus, "app.show-command-palette")->isEnabled);
  // The same item closes what it opened: the action reads the flag when it runs and writes the
  // opposite.
  item(menus, "app.show-settings")->activate();
  EXPECT_FALSE(shown);
  menus = build(FocusedValues({window}));
  EXPECT_TRUE(item(menus, "app.show-note-switcher")->isEnabled);
  EXPECT_TRUE(item(menus, "app.show-command-palette")->isEnabled);
  // The focused window handled both toggles itself, so no main window was asked for.
  EXPECT_EQ(mainWindowRequests, 0);

  // No window publishes it: the request goes to the router and a main window is brought up.
  menus = build();
  ASSERT_TRUE(item(menus, "app.show-settings")->isEnabled);
  item(menus, "app.show-settings")->activate();
  EXPECT_TRUE(SettingsOpenRouter::shared().pendingShowSettings.get());
  EXPECT_EQ(mainWindowRequests, 1);
}

TEST_F(AppCommandsTest, zoomItemsStepTheirOwnFontSizeBetweenEightAndThirtyTwo) {
  struct Case {
    double from;
    double in;
    double out;
  };
  // Zooming in adds one point and stops at 32; zooming out takes one away and stops at 8. Each
  // direction has only its own limit: from 40, in gives 32 but out gives 39. Half points are kept
  // until a limit is met, so 31.5 goes out to 30.5 but in to 32.
  const Case cases[] = {
      {.from = 31.5, .in = 32, .out = 30.5}, {.from = 32, .in = 32, .out = 31},
      {.from = 8.5, .in = 9.5, .out = 8},    {.from = 9, .in = 10, .out = 8},
      {.from = 40, .in = 32, .out = 39},     {.from = 8, .in = 9, .out = 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(zoomedInFontSize(c.from), c.in);
    EXPECT_EQ(zoomedOutFontSize(c.from), c.out);
  }
  // The pair reads the defaults 15 and 16 while nothing is stored, each size on its own key.
  ZoomPaletteActions zoom(settings);
  EXPECT_EQ(zoom.renderedFontSize(), 15);
  EXPECT_EQ(zoom.editorFontSize(), 16);
  zoom.setEditorFontSize(18);
  EXPECT_EQ(zoom.editorFontSize(), 18);
  EXPECT_EQ(zoom.renderedFontSize(), 15);
  // The size stored above is removed, so the menu items below start from the default 16 again.
  settings.remove("editorFontSize");

  // Always on, each on its own setting, from the defaults 15 and 16.
  const auto menus = build();
  ASSERT_TRUE(item(menus, "app.zoom-in")->isEnabled);
  item(menus, "app.zoom-in")->activate();
  item(menus, "app.zoom-out-editor")->activate();
  // One step in from the default 15 gives 16, and one step out from the editor's default 16 gives
  // 15. Each item writes its own key and leaves the other alone.
  EXPECT_EQ(settings.storedDouble("renderedFontSize"), 16.0);
  EXPECT_EQ(settings.storedDouble("editorFontSize"), 15.0);
}

// The rendered pane draws a stored size beyond 8…32 at the end it passes, and the default for
// what is not a number: the menu steps from the size drawn, so every step shows. The editor
// draws any size it holds and steps from it.
TEST_F(AppCommandsTest, zoomItemsStepFromTheSizeTheRenderedPaneDraws) {
  struct Case {
    const char* key;
    kf::PlistValue stored;
    double in;
    double out;
  };
  // A rendered size of 40 is drawn at 32, so stepping out gives 31; the editor steps from 40
  // itself and gives 39. A stored 4 is drawn at 8, so in gives 9 and out stays at 8. Text that is
  // not a number counts as the default 15 and gives 16 or 14.
  const Case cases[] = {
      {"renderedFontSize", kf::PlistValue(40.0), 32, 31},
      {"renderedFontSize", kf::PlistValue(33.0), 32, 31},
      {"renderedFontSize", kf::PlistValue(4.0), 9, 8},
      {"renderedFontSize", kf::PlistValue(20.0), 21, 19},
      {"renderedFontSize", kf::PlistValue(std::string("big")), 16, 14},
      {"editorFontSize", kf::PlistValue(40.0), 32, 39},
  };
  // One build serves all the cases, because a zoom action reads the stored size when it is
  // activated and not when the menu is built.
  const auto menus = build();
  for (const Case& c : cases) {
    const std::string zoom = std::string(c.key) == "editorFontSize" ? "-editor" : "";
    // The loop variable is a reference into the array, so the difference of the two addresses is
    // the row number.
    SCOPED_TRACE(testing::Message() << c.key << ", row " << (&c - cases));
    settings.set(c.key, c.stored);
    item(menus, "app.zoom-in" + zoom)->activate();
    EXPECT_EQ(settings.storedDouble(c.key), c.in);
    // The step in has overwritten the stored size, so it is put back before the step out is tried.
    settings.set(c.key, c.stored);
    item(menus, "app.zoom-out" + zoom)->activate();
    EXPECT_EQ(settings.storedDouble(c.key), c.out);
  }
}

// A flag a test window publishes, with the count of its writes.
struct TestFlag {
  bool value = false;
  int writes = 0;
  // The closures hold `this`, so the flag object has to stay in place for as long as a scope
  // publishes them. Each call of the setter counts as a write, even one that repeats the value.
  FocusedFlag flag() {
    return {.get = [this] { return value; },
            .set =
                [this](bool next) {
                  value = next;
                  ++writes;
                }};
  }
};

TEST_F(AppCommandsTest, fileItemsStandInTheirGroupsAndActOnTheFocusedWindow) {
  auto window = std::make_shared<FocusedValueScope>();
  std::vector<std::string> calls;
  // The name is captured by value because the argument is gone by the time the action runs;
  // `calls` is captured by reference, so the actions share one record.
  const auto record = [&](std::string name) { return [&calls, name] { calls.push_back(name); }; };
  window->publish<CreateNoteKey>(record("new"));
  window->publish<OpenTodaysNoteKey>(record("today"));
  window->publish<ImportNoteKey>(record("import"));
  window->publish<ExportNoteKey>(record("export"));
  window->publish<SavePDFKey>(record("pdf"));
  window->publish<PrintNoteKey>(record("print"));
  window->publish<OpenVaultSettingsKey>(record("vault"));
  TestFlag browsing;
  TestFlag switcher;
  TestFlag settingsShown;
  window->publish<BrowseNotesKey>(browsing.flag());
  window->publish<ShowNoteSwitcherKey>(switcher.flag());
  window->publish<ShowSettingsKey>(settingsShown.flag());

  auto menus = build(FocusedValues({window}));
  const CommandMenu& file = menu(menus, "File");
  EXPECT_EQ(
      titles(file.sections),
      (std::vector<std::string>{"New Note", "Open Today's Note", "Browse Notes", "Open Note\u2026",
                                "-", "Import Note\u2026", "-", "Export", "Save as PDF\u2026",
                                "Print\u2026", "-", "Vault Settings\u2026"}));
  // Importing also needs the window's environment.
  EXPECT_FALSE(item(menus, "app.import-note")->isEnabled);
  // Import is left out of this list: its action is published, but the item is still off at this
  // point.
  for (const char* name : {"app.new-note", "app.open-todays-note", "app.export-note",
                           "app.save-pdf", "app.print-note", "app.vault-settings"}) {
    const CommandItem* entry = item(menus, name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_TRUE(entry->isEnabled) << name;
    entry->activate();
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"new", "today", "export", "pdf", "print", "vault"}));
  // "Vault Settings…" has no command, so no binding ever gives it a key.
  EXPECT_FALSE(item(menus, "app.vault-settings")->command);
  EXPECT_FALSE(item(menus, "app.vault-settings")->keyEquivalent);

  shell::testing::ShellFolders folders;
  // Menus already built do not notice a value published later, so the next build is the one that
  // turns Import on.
  window->publish<EnvironmentFocusedKey>(folders.environment());
  menus = build(FocusedValues({window}));
  ASSERT_TRUE(item(menus, "app.import-note")->isEnabled);
  item(menus, "app.import-note")->activate();
  EXPECT_EQ(calls.back(), "import");

  // The same item opens and closes the browser; over the settings the switcher is off and the
  // browser is not.
  item(menus, "app.browse-notes")->activate();
  // Both activations use the same build. The action reads the flag as it runs, so it writes true
  // and then false; had it kept the state from the build, it would write true twice.
  item(menus, "app.browse-notes")->activate();
  EXPECT_EQ(browsing.writes, 2);
  EXPECT_FALSE(browsing.value);
  // The value is set directly, without the setter, so nothing tells the menus about it. The next
  // build reads it through the getter.
  settingsShown.value = true;
  menus = build(FocusedValues({window}));
  EXPECT_FALSE(item(menus, "app.show-note-switcher")->isEnabled);
  EXPECT_TRUE(item(menus, "app.browse-notes")->isEnabled);

  // A binding cleared by the user leaves New Note without a key but working.
  store.setBinding(std::nullopt, AppAction::newNote);
  menus = build(FocusedValues({window}));
  EXPECT_FALSE(item(menus, "app.new-note")->keyEquivalent);
  EXPECT_TRUE(item(menus, "app.new-note")->isEnabled);

  // Without a window every File item is off.
  menus = build();
  forEachItem(menu(menus, "File").sections,
              [](const CommandItem& entry) { EXPECT_FALSE(entry.isEnabled) << entry.title; });
}

// A note list of a test vault with `count` pinned notes, "Note 1" first.
struct PinnedNotes {
  // Creates and pins the given titles first, then the numbered notes, in that order. The members
  // below are already constructed when this body runs, so the list, its vault and its settings can
  // be used here.
  explicit PinnedNotes(int count, std::vector<std::u16string> titles = {}) {
    list->attachDependencies(shell::Dependencies{.vaultManager = environment->vaultManager(),
                                                 .vaultStore = &environment->vaultStore()});
    for (int index = 1; index <= count; ++index) {
      titles.push_back(u"Note " + kf::toUtf16(std::to_string(index)));
    }
    for (const auto& title : titles) {
      EXPECT_TRUE(list->createNote(kf::Text(title)));
      // Work queued by the creation runs here, so it is done before the note's pin is toggled.
      kf::FakeMainLoopClock::settle();
      list->togglePin(kf::Text(title));
    }
    kf::FakeMainLoopClock::settle();
  }
  // Declared first, so the fake loop is in place before the environment and the list are built and
  // is destroyed after them.
  kf::FakeMainLoopClock loop;
  shell::testing::ShellFolders folders;
  std::shared_ptr<shell::AppEnvironment> environment = folders.environment();
  // The settings live under the test's own folder, so the pins of one test do not reach another.
  kf::Defaults settings{"test", folders.root() / "config"};
  std::shared_ptr<notelist::NoteListViewModel> list =
      std::make_shared<notelist::NoteListViewModel>(kf::systemClock(), &settings);
};

TEST_F(AppCommandsTest, noteMenuTitlesThePinAndOffersTheSlotsAndThePinnedNotes) {
  PinnedNotes pinned(3);
  auto window = std::make_shared<FocusedValueScope>();
  window->publish<PinNoteKey>([] {});
  window->publish<NoteListVMKey>(pinned.list);
  window->publish<SelectedNoteKey>(editor::Note{.title = u"Note 2", .vaultPath = u"Note 2"});
  std::vector<int64_t> selected;
  window->publish<SelectPinnedNoteKey>([&](int64_t position) { selected.push_back(position); });

  // The published note, "Note 2", is pinned in the published list, so the pin item is titled
  // "Unpin Note".
  auto menus = build(FocusedValues({window}));
  const CommandMenu& note = menu(menus, "Note");
  EXPECT_EQ(
      titles(note.sections),
      (std::vector<std::string>{"Unpin Note", "Pin to Slot", "Rename Note\u2026", "Duplicate Note",
                                "Delete Note\u2026", "Squash Note", "Open in Reference Window", "-",
                                "Previous Note", "Next Note", "Jump to Pinned", "Go Back", "-",
                                "Copy Source", "Copy Rendered"}));
  EXPECT_TRUE(item(menus, "app.pin-note")->isEnabled);
  // Without a slot action the nine slots are off; never a tenth.
  const CommandItem* slots = titled(menus, "Pin to Slot");
  ASSERT_NE(slots, nullptr);
  // The submenu is indexed from here on, so both sizes are asserted.
  ASSERT_EQ(slots->submenu.size(), 1u);
  ASSERT_EQ(slots->submenu[0].size(), 9u);
  EXPECT_EQ(slots->submenu[0].front().title, "Pin to Slot 1");
  EXPECT_EQ(slots->submenu[0].back().title, "Pin to Slot 9");
  for (const auto& entry : slots->submenu[0]) EXPECT_FALSE(entry.isEnabled) << entry.title;
  std::vector<int64_t> pinnedTo;
  // Publishing the action turns the slots on at the next build. The number after "::" is the slot
  // the action receives, so the seventh entry passes 7.
  window->publish<PinNoteToSlotKey>([&](int64_t slot) { pinnedTo.push_back(slot); });
  menus = build(FocusedValues({window}));
  item(menus, "app.pin-note-to-slot::7")->activate();
  EXPECT_EQ(pinnedTo, std::vector<int64_t>{7});

  // Three pinned notes: bound to the first three jump commands, then the reorder item.
  const CommandItem* jump = titled(menus, "Jump to Pinned");
  ASSERT_NE(jump, nullptr);
  EXPECT_EQ(titles(jump->submenu), (std::vector<std::string>{"Note 1", "Note 2", "Note 3", "-",
                                                             "Reorder Pinned Notes\u2026"}));
  const AppAction expected[] = {AppAction::jumpToPinnedNote1, AppAction::jumpToPinnedNote2,
                                AppAction::jumpToPinnedNote3};
  for (size_t index = 0; index < 3; ++index) {
    EXPECT_EQ(jump->submenu[0][index].command, expected[index]);
    EXPECT_TRUE(jump->submenu[0][index].isEnabled);
  }
  // Positions count from 0 while titles and commands count from 1: the second entry, "Note 2" with
  // jumpToPinnedNote2, passes 1.
  jump->submenu[0][1].activate();
  EXPECT_EQ(selected, std::vector<int64_t>{1});
  EXPECT_FALSE(jump->submenu[1][0].isEnabled) << "no way to the shortcuts settings";

  // The note unpinned: the rebuilt menu reads "Pin Note", and the build watched the pins.
  bool rebuildAsked = false;
  std::vector<sigc::connection> connections;
  for (auto* signal : observed.signals()) {
    connections.push_back(signal->connect([&] { rebuildAsked = true; }));
  }
  // Only the list changes here, not the values the window publishes, so the request for a rebuild
  // has to come through a signal the build took from the list.
  pinned.list->togglePin(u"Note 2");
  EXPECT_TRUE(rebuildAsked);
  for (auto& connection : connections) connection.disconnect();
  menus = build(FocusedValues({window}));
  EXPECT_EQ(item(menus, "app.pin-note")->title, "Pin Note");

  // Without a window: "Pin Note", every entry off (Go Back is the window's own), the list empty.
  menus = build();
  EXPECT_EQ(item(menus, "app.pin-note")->title, "Pin Note");
  forEachItem(menu(menus, "Note").sections, [](const CommandItem& entry) {
    if (!entry.detailedAction.starts_with("win.")) {
      EXPECT_FALSE(entry.isEnabled) << entry.title;
    }
  });
  // The submenu is not left empty without a list: it holds one placeholder, and the reorder item
  // goes too.
  EXPECT_EQ(titles(titled(menus, "Jump to Pinned")->submenu),
            std::vector<std::string>{"No Pinned Notes"});
}

TEST_F(AppCommandsTest, jumpToPinnedListsTheFirstNinePinsUnderTheirTitles) {
  struct Case {
    const char* name;
    int count;
    std::vector<std::u16string> extra;
    size_t listed;
  };
  // The list stops at nine entries, so twelve pins show only the first nine. Without any pins the
  // placeholder stands alone.
  const Case cases[] = {
      {.name = "none", .count = 0, .extra = {}, .listed = 0},
      {.name = "twelve", .count = 12, .extra = {}, .listed = 9},
      {.name = "a title with an underscore", .count = 0, .extra = {u"a_b"}, .listed = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PinnedNotes pinned(c.count, c.extra);
    auto window = std::make_shared<FocusedValueScope>();
    window->publish<NoteListVMKey>(pinned.list);
    window->publish<SelectPinnedNoteKey>([](int64_t) {});
    // This action is what turns the reorder item on, as checked at the end of each case that has
    // pins.
    window->publish<OpenSettingsToShortcutsKey>([] {});
    const auto menus = build(FocusedValues({window}));
    const CommandItem* jump = titled(menus, "Jump to Pinned");
    ASSERT_NE(jump, nullptr);
    if (c.listed == 0) {
      EXPECT_EQ(titles(jump->submenu), std::vector<std::string>{"No Pinned Notes"});
      EXPECT_FALSE(jump->submenu[0][0].activate) << "the placeholder does nothing";
      continue;
    }
    // The pinned notes form one section and the reorder item a second.
    ASSERT_EQ(jump->submenu.size(), 2u);
    ASSERT_EQ(jump->submenu[0].size(), c.listed);
    // The title is kept as written: "a_b" is still "a_b" here, with no underscore doubled.
    EXPECT_EQ(jump->submenu[0].front().title,
              c.extra.empty() ? "Note 1" : kf::toUtf8(kf::Text(c.extra.front())));
    // The last note carries the command for its position: with nine listed that is index 8, with
    // one listed index 0.
    EXPECT_EQ(jump->submenu[0].back().command, AppCommands::pinnedNoteActions.at(c.listed - 1));
    EXPECT_TRUE(jump->submenu[1][0].isEnabled);
  }
}

TEST_F(AppCommandsTest, viewAndWindowItemsFollowTheSettingsAndTheFocusedWindow) {
  // Nothing focused: only the zooms and the main window's item are on.
  auto menus = build();
  const CommandMenu& view = menu(menus, "View");
  EXPECT_EQ(titles(view.sections),
            (std::vector<std::string>{"Hide Rendered Pane", "Hide Text Pane", "-",
                                      "Collapse All Sections", "Expand All Sections",
                                      "Restart Timers", "-", "Command Palette\u2026", "Cheat Sheet",
                                      "Media Browser", "-", "Appearance Controls", "Zoom In",
                                      "Zoom Out", "Zoom In Editor", "Zoom Out Editor"}));
  // The zooms work on the settings and need no window. The other items need something a focused
  // window publishes, so with none they are listed but off.
  forEachItem(view.sections, [](const CommandItem& entry) {
    EXPECT_EQ(entry.isEnabled, entry.title.starts_with("Zoom")) << entry.title;
  });
  EXPECT_FALSE(item(menus, "app.pin-window-on-top")->isEnabled);
  const CommandItem* mainWindow = item(menus, "app.show-main-window");
  ASSERT_NE(mainWindow, nullptr);
  EXPECT_EQ(mainWindow->title, "Kestrow");
  ASSERT_TRUE(mainWindow->isEnabled);
  mainWindow->activate();
  EXPECT_EQ(mainWindowRequests, 1);

  // The titles follow the settings alone.
  settings.set("showTextPane", kf::PlistValue(false));
  settings.set("windowPinnedOnTop", kf::PlistValue(true));
  // Nothing is focused in this build either, so the new titles can come only from the settings.
  // The rendered pane has no stored value and still reads "Hide", so it counts as shown.
  menus = build();
  EXPECT_EQ(item(menus, "app.toggle-text-pane")->title, "Show Text Pane");
  EXPECT_EQ(item(menus, "app.toggle-rendered-pane")->title, "Hide Rendered Pane");
  EXPECT_EQ(item(menus, "app.pin-window-on-top")->title, "Unpin Window");

  // A window's actions reach it.
  auto window = std::make_shared<FocusedValueScope>();
  std::vector<std::string> calls;
  const auto record = [&](std::string name) { return [&calls, name] { calls.push_back(name); }; };
  window->publish<CollapseAllSectionsKey>(record("collapse"));
  window->publish<RestartTimersKey>(record("timers"));
  window->publish<PinWindowOnTopKey>(record("pin"));
  window->publish<ShowCheatSheetKey>(record("sheet"));
  menus = build(FocusedValues({window}));
  for (const char* name : {"app.collapse-all-sections", "app.restart-timers",
                           "app.pin-window-on-top", "app.show-cheat-sheet"}) {
    ASSERT_TRUE(item(menus, name)->isEnabled) << name;
    item(menus, name)->activate();
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"collapse", "timers", "pin", "sheet"}));
  // Each item depends on its own key: the window published the collapse action but not the expand
  // action.
  EXPECT_FALSE(item(menus, "app.expand-all-sections")->isEnabled);

  // A zoom from a stored 15.5 keeps the half point.
  settings.set("renderedFontSize", kf::PlistValue(15.5));
  // These menus were built before the size was stored. The action reads 15.5 as it runs and adds
  // one point without rounding.
  item(menus, "app.zoom-in")->activate();
  EXPECT_EQ(settings.storedDouble("renderedFontSize"), 16.5);
}

TEST_F(AppCommandsTest, helpOffersTheCheatSheetTheTutorialAndTheWebSite) {
  std::vector<std::string> opened;
  // A builder of its own, because the fixture's has no web address. It gets only the store, the
  // settings and the two web parts, so the build also has to work without an opener, a router or
  // the standard commands.
  AppCommands withSite{
      {.store = &store,
       .settings = &settings,
       .websiteAddress = "https://kestrow.app/",
       .openWebAddress = [&](const std::string& address) { opened.push_back(address); }}};
  store.setBinding(KeyCombo{.keyCode = 0x11, .modifiers = mods::command},
                   AppAction::showCheatSheet);
  BuildObservations ignored;
  auto menus = withSite.build({}, ignored);
  const CommandMenu& help = menu(menus, "Help");
  EXPECT_EQ(titles(help.sections),
            (std::vector<std::string>{"Kestrow Cheat Sheet", "Restore Tutorial Note", "-",
                                      "Visit kestrow.app"}));
  EXPECT_FALSE(item(menus, "app.help-cheat-sheet")->isEnabled);
  EXPECT_FALSE(item(menus, "app.restore-tutorial-note")->isEnabled);
  // The cheat sheet's key is the View item's only.
  EXPECT_FALSE(item(menus, "app.help-cheat-sheet")->keyEquivalent);
  // The new binding appears on the View item alone, although the Help item runs the same action;
  // the key belongs to one place in the menus.
  EXPECT_EQ(item(menus, "app.show-cheat-sheet")->keyEquivalent->accelerator, "<Control>t");
  ASSERT_TRUE(item(menus, "app.visit-website")->isEnabled);
  item(menus, "app.visit-website")->activate();
  EXPECT_EQ(opened, std::vector<std::string>{"https://kestrow.app/"});
  // The capture items work without a window.
  EXPECT_TRUE(item(menus, "app.text-capture")->isEnabled);
  EXPECT_TRUE(item(menus, "app.clipboard-capture")->isEnabled);

  auto window = std::make_shared<FocusedValueScope>();
  int shown = 0;
  window->publish<ShowCheatSheetKey>([&] { ++shown; });
  menus = withSite.build(FocusedValues({window}), ignored);
  // Once a window publishes the cheat sheet's action, the Help item is enabled and runs that same
  // action.
  item(menus, "app.help-cheat-sheet")->activate();
  EXPECT_EQ(shown, 1);

  // Only a web address with a host gives the item.
  const std::pair<const char*, std::optional<std::string>> addresses[] = {
      {"https://kestrow.app/", "kestrow.app"},
      {"http://www.kestrow.app/start", "www.kestrow.app"},
      {"", std::nullopt},
      {"kestrow.app", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"https://kestrow app/", std::nullopt},
  };
  for (const auto& [address, host] : addresses) EXPECT_EQ(websiteHost(address), host) << address;
  // The menus returned by build live until the end of this statement, long enough for the size to
  // be read through the reference.
  EXPECT_EQ(menu(build(), "Help").sections.size(), 1u) << "no site configured, no item";
}

TEST(FocusedCommands, theOpenNoteCountsAsPinnedOnlyWhenTheFocusedListPinsIt) {
  // Stands before the environment and the list, so the fake loop is there when they are built and
  // outlives them.
  kf::FakeMainLoopClock loop;
  shell::testing::ShellFolders folders;
  const auto environment = folders.environment();
  kf::Defaults settings{"test", folders.root() / "config"};
  auto list = std::make_shared<notelist::NoteListViewModel>(kf::systemClock(), &settings);
  list->attachDependencies(shell::Dependencies{.vaultManager = environment->vaultManager(),
                                               .vaultStore = &environment->vaultStore()});
  ASSERT_TRUE(list->createNote(kf::Text(u"Plan")));
  kf::FakeMainLoopClock::settle();

  auto window = std::make_shared<FocusedValueScope>();
  // The same reader is used for each step below: what is published later in the scope is seen at
  // the next call, without a new reader.
  const FocusedValues values({window});
  EXPECT_FALSE(isSelectedNotePinned(values)) << "no open note";
  window->publish<SelectedNoteKey>(editor::Note{.title = u"Plan", .vaultPath = u"Plan"});
  EXPECT_FALSE(isSelectedNotePinned(values)) << "no note list";
  window->publish<NoteListVMKey>(list);
  BuildObservations observed;
  // The list has no pin yet, but its signal is recorded all the same. If it were recorded only for
  // a pinned note, the first pin would not ask for a rebuild.
  EXPECT_FALSE(isSelectedNotePinned(values, &observed));
  ASSERT_EQ(observed.signals().size(), 1u);
  list->togglePin(u"Plan");
  EXPECT_TRUE(isSelectedNotePinned(values));
  // Another window's note, not pinned there.
  auto other = std::make_shared<FocusedValueScope>();
  other->publish<SelectedNoteKey>(editor::Note{.title = u"Shop", .vaultPath = u"Shop"});
  other->publish<NoteListVMKey>(list);
  // Both windows publish the same list, so the answer depends on the note: "Plan" is pinned in it
  // and "Shop" is not.
  EXPECT_FALSE(isSelectedNotePinned(FocusedValues({other})));
}

TEST(MenuShortcuts, acceleratorsAndActionNamesFollowTheDesktopsSpelling) {
  struct AcceleratorCase {
    KeyCombo combo;
    std::optional<std::string> expected;
  };
  // Command is written as Control, option as Alt and control as Super. Shift comes before Control
  // and Alt before Super, whatever the order of the bits in the combo.
  const AcceleratorCase accelerators[] = {
      {.combo = {.keyCode = keys::z, .modifiers = mods::command}, .expected = "<Control>z"},
      {.combo = {.keyCode = keys::z, .modifiers = mods::command | mods::shift},
       .expected = "<Shift><Control>z"},
      {.combo = {.keyCode = keys::z, .modifiers = mods::option | mods::control},
       .expected = "<Alt><Super>z"},
      // Bits other than the four modifiers are ignored.
      {.combo = {.keyCode = keys::z, .modifiers = mods::command | 0x80000},
       .expected = "<Control>z"},
      {.combo = {.keyCode = keys::upArrow, .modifiers = mods::command}, .expected = "<Control>Up"},
      // No key at the position on this layout: no accelerator at all.
      {.combo = {.keyCode = keys::c, .modifiers = mods::command}, .expected = std::nullopt},
  };
  // Only the Z key has a name on this layout. The up arrow still gives "Up", so it does not depend
  // on the layout, while the C key gives nothing at all.
  const shortcuts::testing::FakeKeyLayout layout{{{keys::z, "z"}}};
  for (const auto& c : accelerators) {
    SCOPED_TRACE(c.expected.value_or("none"));
    EXPECT_EQ(gtkAccelerator(c.combo, layout), c.expected);
  }
  // A key without modifiers is also what a user types in a text field, so it is matched after the
  // focus.
  EXPECT_EQ(shortcut(KeyCombo{.keyCode = keys::z}, layout),
            (ItemShortcut{.accelerator = "z", .matching = ShortcutMatching::afterFocus}));
  EXPECT_EQ(shortcut(std::nullopt, layout), std::nullopt);

  // A capital starts a new word, a run of capitals counts as one word, and a digit starts none:
  // savePDF becomes save-pdf and jumpToPinnedNote3 ends in note3. The menu tests look their items
  // up by these names.
  const std::map<AppAction, std::string> names = {
      {AppAction::toggleRenderedPane, "toggle-rendered-pane"},
      {AppAction::savePDF, "save-pdf"},
      {AppAction::jumpToPinnedNote3, "jump-to-pinned-note3"},
      {AppAction::findInText, "find-in-text"}};
  for (const auto& [action, name] : names) EXPECT_EQ(commandActionName(action), name);
  // Each underscore is doubled, so one becomes two and two become four. In a GTK menu label a
  // single underscore would mark the next letter as a mnemonic and vanish from the title.
  EXPECT_EQ(escapedMenuLabel("my_note__x"), "my__note____x");
}

}  // namespace
}  // namespace kestrow::commands
