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
  AppCommandsTest() { shortcuts::setCurrentKeyLayout(&layout); }
  ~AppCommandsTest() override {
    shortcuts::setCurrentKeyLayout(nullptr);
    SettingsOpenRouter::shared().pendingShowSettings.set(false);
  }

  std::vector<CommandMenu> build(const FocusedValues& values = {}) {
    observed = BuildObservations();
    return commands.build(values, observed);
  }
  static const CommandItem* item(const std::vector<CommandMenu>& menus,
                                 const std::string& detailedAction) {
    for (const auto& menu : menus) {
      for (const auto& section : menu.sections) {
        for (const auto& candidate : section) {
          if (candidate.detailedAction == detailedAction) return &candidate;
        }
      }
    }
    return nullptr;
  }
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
  kf::Defaults settings{"", "/nonexistent"};
  shortcuts::ShortcutStore store{settings};
  FakeStandardCommands standard;
  MainWindowOpener opener;
  int mainWindowRequests = 0;
  std::vector<std::optional<CoordinatedFocusMarker>> markers;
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

TEST_F(AppCommandsTest, theBarHoldsTheApplicationMenuThenFileEditViewFormatNoteCaptureAndWindow) {
  const auto menus = build();
  std::vector<std::string> titles;
  for (const auto& built : menus) titles.push_back(built.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Kestrow", "File", "Edit", "View", "Format", "Note",
                                              "Capture", "Window"}));
  // Each build hands the opener an opening action and the focus coordinator the marker.
  EXPECT_TRUE(opener.hasOpen());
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
  BuildObservations ignored;
  const auto updated = withUpdates.build({}, ignored);
  EXPECT_EQ(updated.front().sections.front().front().detailedAction, "app.check-for-updates");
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
    std::optional<std::optional<KeyCombo>> binding;  // none: the default
    std::optional<std::string> accelerator;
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
    store.resetAllBindings();
    if (c.binding) store.setBinding(*c.binding, c.action);
    const auto menus = build(FocusedValues({editor}));
    const CommandItem* entry = item(menus, "app." + commandActionName(c.action));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEnabled) << "an item without a key still works from the menu";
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
  EXPECT_EQ(item(menus, "app.new-note")->keyEquivalent->accelerator, "<Control>z");

  // The window menu: minimise, zoom, then one entry per window.
  standard.listed = {{.id = 3, .title = "Plan"}, {.id = 9, .title = ""}};
  const auto listed = build();
  const CommandMenu& window = menu(listed, "Window");
  ASSERT_EQ(window.sections.size(), 2u);
  EXPECT_EQ(window.sections[1].size(), 2u);
  EXPECT_EQ(window.sections[1][1].title, "Kestrow");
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
  EXPECT_TRUE(item(menus, "app.find-in-text")->isEnabled);
  EXPECT_FALSE(item(menus, "app.find-next")->isEnabled);
  EXPECT_FALSE(item(menus, "app.find-previous")->isEnabled);
  bool rebuildAsked = false;
  std::vector<sigc::connection> connections;
  for (auto* signal : observed.signals()) {
    connections.push_back(signal->connect([&] { rebuildAsked = true; }));
  }
  findBar->updateMatches(1, 0);
  EXPECT_TRUE(rebuildAsked) << "the first match asks for a build";
  for (auto& connection : connections) connection.disconnect();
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
  menus = build(FocusedValues({browser, pane}));
  item(menus, "app.find-in-text")->activate();
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(visibilityChanges, 1);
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
  menus = build(FocusedValues({window}));
  EXPECT_FALSE(item(menus, "app.show-note-switcher")->isEnabled);
  EXPECT_FALSE(item(menus, "app.show-command-palette")->isEnabled);
  item(menus, "app.show-settings")->activate();
  EXPECT_FALSE(shown);
  menus = build(FocusedValues({window}));
  EXPECT_TRUE(item(menus, "app.show-note-switcher")->isEnabled);
  EXPECT_TRUE(item(menus, "app.show-command-palette")->isEnabled);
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
  // Always on, each on its own setting, from the defaults 15 and 16.
  const auto menus = build();
  ASSERT_TRUE(item(menus, "app.zoom-in")->isEnabled);
  item(menus, "app.zoom-in")->activate();
  item(menus, "app.zoom-out-editor")->activate();
  EXPECT_EQ(settings.storedDouble("renderedFontSize"), 16.0);
  EXPECT_EQ(settings.storedDouble("editorFontSize"), 15.0);
}

TEST(FocusedCommands, theOpenNoteCountsAsPinnedOnlyWhenTheFocusedListPinsIt) {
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
  const FocusedValues values({window});
  EXPECT_FALSE(isSelectedNotePinned(values)) << "no open note";
  window->publish<SelectedNoteKey>(editor::Note{.title = u"Plan", .vaultPath = u"Plan"});
  EXPECT_FALSE(isSelectedNotePinned(values)) << "no note list";
  window->publish<NoteListVMKey>(list);
  BuildObservations observed;
  EXPECT_FALSE(isSelectedNotePinned(values, &observed));
  ASSERT_EQ(observed.signals().size(), 1u);
  list->togglePin(u"Plan");
  EXPECT_TRUE(isSelectedNotePinned(values));
  // Another window's note, not pinned there.
  auto other = std::make_shared<FocusedValueScope>();
  other->publish<SelectedNoteKey>(editor::Note{.title = u"Shop", .vaultPath = u"Shop"});
  other->publish<NoteListVMKey>(list);
  EXPECT_FALSE(isSelectedNotePinned(FocusedValues({other})));
}

TEST(MenuShortcuts, acceleratorsAndActionNamesFollowTheDesktopsSpelling) {
  struct AcceleratorCase {
    KeyCombo combo;
    std::optional<std::string> expected;
  };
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
  const shortcuts::testing::FakeKeyLayout layout{{{keys::z, "z"}}};
  for (const auto& c : accelerators) {
    SCOPED_TRACE(c.expected.value_or("none"));
    EXPECT_EQ(gtkAccelerator(c.combo, layout), c.expected);
  }
  EXPECT_EQ(shortcut(KeyCombo{.keyCode = keys::z}, layout),
            (ItemShortcut{.accelerator = "z", .matching = ShortcutMatching::afterFocus}));
  EXPECT_EQ(shortcut(std::nullopt, layout), std::nullopt);

  const std::map<AppAction, std::string> names = {
      {AppAction::toggleRenderedPane, "toggle-rendered-pane"},
      {AppAction::savePDF, "save-pdf"},
      {AppAction::jumpToPinnedNote3, "jump-to-pinned-note3"},
      {AppAction::findInText, "find-in-text"}};
  for (const auto& [action, name] : names) EXPECT_EQ(commandActionName(action), name);
  EXPECT_EQ(escapedMenuLabel("my_note__x"), "my__note____x");
}

}  // namespace
}  // namespace kestrow::commands
