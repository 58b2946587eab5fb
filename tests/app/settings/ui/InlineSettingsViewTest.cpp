/*
 * Opens the settings view over a Defaults store in a temporary file, with two fixed font families
 * and a fake notification permission. show() builds a view on the shared store_, fonts_ and
 * permission_; tests that need badges, panel makers or a theme signal fill in the Inputs
 * themselves. The view is given plain pointers to these members, so it has to be gone before the
 * fixture is. It is not placed in a window: the tests emit clicks, report pointer and key events
 * directly, and move a fake clock for the delays.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <sigc++/signal.h>
#include <unistd.h>

#include "app/settings/ui/AppearanceSettingsPanel.h"
#include "app/settings/ui/InlineSettingsView.h"
#include "app/settings/ui/PickerMenuButton.h"
#include "app/settings/ui/SettingsPanel.h"
#include "app/settings/ui/SettingsToggle.h"
#include "app/settings/ui/ThemedSettingsWidget.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::settings::ui {
namespace {

// The desktop as a test sets it: refusing notifications or not, answering at once.
class FakePermission final : public NotificationPermission {
 public:
  // Refusal is the starting state, so a test has to clear it to see notifications allowed.
  bool denied = true;
  int checks = 0;
  void checkDenied(std::function<void(bool)> answer) override {
    ++checks;
    // The answer comes inside the call, so a panel's reaction can be read right after the click
    // that caused it.
    answer(denied);
  }
  [[nodiscard]] std::optional<std::vector<std::string>> settingsCommand() const override {
    return std::nullopt;
  }
  bool openSettings() override { return false; }
};

class InlineSettingsViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // Without a tab the view opens on General. The toolbar starts hidden, and a request to close
  // just counts in closes_: the view stays until the caller drops it.
  std::unique_ptr<InlineSettingsView> show(std::optional<SettingsTab> tab = std::nullopt) {
    return std::make_unique<InlineSettingsView>(
        InlineSettingsView::Inputs{.panel = {.store = &store_,
                                             .fonts = &fonts_,
                                             .theme = themes::Theme::fallback(),
                                             .initialTab = tab,
                                             .notifications = &permission_},
                                   .initialToolbarVisible = false,
                                   .closeSettings = [this] { ++closes_; }});
  }

  // The process id in the name keeps test runs going at the same time from sharing a file.
  kf::Defaults store_{"test", std::filesystem::temp_directory_path() /
                                  ("kestrow-settings-ui-" + std::to_string(::getpid()))};
  // A fixed set in place of the machine's fonts, so which families count as installed is the same
  // everywhere.
  FontCatalog fonts_{[] { return std::set<std::string>{"Fira Code", "Literata"}; }};
  FakePermission permission_;
  int closes_ = 0;
};

TEST_F(InlineSettingsViewTest, opensOnGeneralOverTheStoredOpacityAndTheGearCloses) {
  auto view = show();
  EXPECT_EQ(view->shell().selectedTab(), SettingsTab::general);
  EXPECT_EQ(view->shell().appearancePanel(), nullptr);
  EXPECT_NE(view->shell().tabButton(SettingsTab::appearance), nullptr);
  EXPECT_NE(view->shell().tabButton(SettingsTab::general), nullptr);
  EXPECT_EQ(show(SettingsTab::appearance)->shell().selectedTab(), SettingsTab::appearance);
  EXPECT_EQ(view->backgroundAlpha(), 1.0);
  EXPECT_FALSE(view->isToolbarShown());
  // A screen reader hears the gear as its button's words only.
  Gtk::Widget* gear = view->closeButton().get_child();
  ASSERT_NE(gear, nullptr);
  // This GTK test call returns null when the state matches, otherwise a newly allocated string
  // with the actual value. The string is therefore printed on a failure alone, and g_free()
  // accepts null.
  char* shown = gtk_test_accessible_check_state(GTK_ACCESSIBLE(gear->gobj()),
                                                GTK_ACCESSIBLE_STATE_HIDDEN, TRUE);
  EXPECT_EQ(shown, nullptr) << shown;
  g_free(shown);
  g_signal_emit_by_name(view->closeButton().gobj(), "clicked");
  EXPECT_EQ(closes_, 1);

  // Set after the first view was built: the new view picks up the stored opacity as it opens.
  store_.set("windowOpacity", kf::PlistValue(0.5));
  EXPECT_EQ(show()->backgroundAlpha(), 0.5);
}

TEST_F(InlineSettingsViewTest, aNoticeAtTheTopSaysWhileTheSettingsCannotBeSaved) {
  const std::filesystem::path file = store_.filePath();
  // remove_all() deletes a file or a whole directory and does not mind a missing path, so the same
  // call starts the test, unblocks the save and cleans up.
  std::filesystem::remove_all(file);
  auto view = show(SettingsTab::appearance);
  EXPECT_FALSE(view->saveNotice().get_visible());
  std::filesystem::create_directories(file);  // the save's rename onto it fails
  store_.set("showLineNumbers", kf::PlistValue(true));
  EXPECT_FALSE(store_.synchronize());
  // No main loop runs between the save and this check, so the notice has to follow the outcome of
  // synchronize() at once.
  EXPECT_TRUE(view->saveNotice().get_visible());
  EXPECT_TRUE(view->saveNotice().get_text().raw().starts_with("Settings could not be saved: "))
      << view->saveNotice().get_text().raw();
  // A view opened meanwhile shows it from the start; a save that works takes it away.
  EXPECT_TRUE(show()->saveNotice().get_visible());
  std::filesystem::remove_all(file);
  EXPECT_TRUE(store_.synchronize());
  EXPECT_FALSE(view->saveNotice().get_visible());
  std::filesystem::remove_all(file);
}

TEST_F(InlineSettingsViewTest, theGearShowsAfterARestInTheBottomZoneAndGoesAfterTheLeave) {
  kf::FakeMainLoopClock clock;
  auto view = show();
  commands::BottomHoverToolbarModifier& hover = view->hoverToolbar().modifier();
  // Passing through the zone shows nothing.
  hover.zoneReported(true);
  // 0.2 seconds is too short a rest. The further second after the leave shows that the pending
  // reveal was cancelled, not merely delayed.
  clock.advance(0.2);
  hover.zoneReported(false);
  clock.advance(1);
  EXPECT_FALSE(view->isToolbarShown());
  // Resting there shows the gear; leaving through any edge hides it a moment later.
  hover.zoneReported(true);
  // The reveal comes somewhere above 0.2 and by 0.31 seconds; after the leave the gear is still
  // there at 0.1 and gone at 0.21.
  clock.advance(0.31);
  EXPECT_TRUE(view->isToolbarShown());
  hover.zoneReported(false);
  clock.advance(0.1);
  EXPECT_TRUE(view->isToolbarShown());
  clock.advance(0.11);
  EXPECT_FALSE(view->isToolbarShown());
}

TEST_F(InlineSettingsViewTest, tabHoldsTheGearShownUntilThePointerMoves) {
  kf::FakeMainLoopClock clock;
  auto view = show();
  // The pointer at rest over the settings, then keys that are not Tab: nothing shows.
  view->pointerMoved(100, 100);
  // keyPressed() returns false even for the keys it reacts to, so they are passed on. Tab with
  // Control held does not count as Tab.
  EXPECT_FALSE(view->keyPressed(GDK_KEY_Down, Gdk::ModifierType{}));
  EXPECT_FALSE(view->keyPressed(GDK_KEY_Tab, Gdk::ModifierType::CONTROL_MASK));
  EXPECT_FALSE(view->isToolbarShown());
  // Tab or Shift+Tab: the gear shows at once and stays, the key going on to move the focus.
  for (const guint key : {GDK_KEY_Tab, GDK_KEY_ISO_Left_Tab}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(view->keyPressed(key, Gdk::ModifierType{}));
    EXPECT_TRUE(view->isToolbarShown());
    // 5 seconds is far longer than the hide delay, so a gear still shown is being held.
    clock.advance(5);
    // The toolkit repeating the resting pointer's place is no move.
    view->pointerMoved(100, 100);
    clock.advance(5);
    EXPECT_TRUE(view->isToolbarShown());
    // A real move hands the toolbar back to the pointer: away from the bottom, it goes.
    view->pointerMoved(120, 100);
    view->hoverToolbar().modifier().zoneReported(false);
    clock.advance(0.3);
    EXPECT_FALSE(view->isToolbarShown());
    // Puts the pointer back at 100, 100, so that the second pass again starts from a resting place
    // which the repeated report matches.
    view->pointerMoved(100, 100);
  }
}

TEST_F(InlineSettingsViewTest, badgesFollowTheirStatesAndAppearingExportErrorsSelectExport) {
  using enum SettingsTab;
  InlineSettingsView view(
      InlineSettingsView::Inputs{.panel = {.store = &store_,
                                           .fonts = &fonts_,
                                           .initialTab = appearance,
                                           .notifications = &permission_,
                                           .badges = {.updateAvailable = true}}});
  SettingsPanel& shell = view.shell();
  // Reads three tabs in a fixed order: General, Shortcuts, Export. An empty optional stands for no
  // badge.
  const auto badges = [&] {
    return std::vector<std::optional<BadgeColour>>{
        shell.shownBadge(general), shell.shownBadge(shortcuts), shell.shownBadge(exporting)};
  };
  using Shown = std::vector<std::optional<BadgeColour>>;
  EXPECT_EQ(badges(), (Shown{BadgeColour::tint, std::nullopt, std::nullopt}));
  EXPECT_EQ(shell.shownBadge(appearance), std::nullopt);

  // setBadges() replaces the whole state: the update badge goes because its flag is left out here.
  shell.setBadges({.shortcutsClearedByUpgrade = true});
  EXPECT_EQ(badges(), (Shown{std::nullopt, BadgeColour::tint, std::nullopt}));
  EXPECT_EQ(shell.selectedTab(), appearance);

  // Errors appearing take the user to them; their going away leaves the tab where it is.
  shell.setBadges({.exportFailed = true});
  EXPECT_EQ(badges(), (Shown{std::nullopt, std::nullopt, BadgeColour::red}));
  EXPECT_EQ(shell.selectedTab(), exporting);
  // The failure is still set in the next call, so it is not newly appearing and the chosen tab
  // stays. It takes a call without it, then one with it, to select Export again.
  shell.select(markup);
  shell.setBadges({.updateAvailable = true, .exportFailed = true});
  EXPECT_EQ(shell.selectedTab(), markup);
  shell.setBadges({});
  EXPECT_EQ(badges(), (Shown{std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(shell.selectedTab(), markup);
  shell.setBadges({.exportFailed = true});
  EXPECT_EQ(shell.selectedTab(), exporting);
}

TEST_F(InlineSettingsViewTest, leavingClearsTheExportFeedbackOnceAndTheBackgroundFollowsOpacity) {
  int clears = 0;
  auto view = std::make_unique<InlineSettingsView>(
      InlineSettingsView::Inputs{.panel = {.store = &store_,
                                           .fonts = &fonts_,
                                           .notifications = &permission_,
                                           .clearExportFeedback = [&] { ++clears; }}});
  // Switching tabs does not count as leaving; the feedback is cleared when the view is destroyed.
  view->shell().select(SettingsTab::appearance);
  view->shell().select(SettingsTab::general);
  EXPECT_EQ(clears, 0);
  store_.set("windowOpacity", kf::PlistValue(0.5));
  // applyBackground() brings an open view in line with the store: 0.5 while the key is set, 1.0
  // once it is removed.
  view->applyBackground();
  EXPECT_EQ(view->backgroundAlpha(), 0.5);
  store_.remove("windowOpacity");
  view->applyBackground();
  EXPECT_EQ(view->backgroundAlpha(), 1.0);
  view.reset();
  EXPECT_EQ(clears, 1);
}

TEST_F(InlineSettingsViewTest, recordedExportErrorsOpenTheExportTab) {
  int made = 0;
  InlineSettingsView view(
      InlineSettingsView::Inputs{.panel = {.store = &store_,
                                           .fonts = &fonts_,
                                           .initialTab = SettingsTab::markup,
                                           .notifications = &permission_,
                                           .makeExportPanel = [&]() -> Gtk::Widget* {
                                             ++made;
                                             return Gtk::make_managed<Gtk::Label>("export");
                                           },
                                           .badges = {.exportFailed = true}}});
  // exportFailed set at opening wins over the initialTab of markup. The panel is made once for
  // that, and made again, not reused, when the tab is left and selected once more.
  EXPECT_EQ(view.shell().selectedTab(), SettingsTab::exporting);
  EXPECT_EQ(made, 1);
  view.shell().select(SettingsTab::appearance);
  view.shell().select(SettingsTab::exporting);
  EXPECT_EQ(made, 2);
}

TEST_F(InlineSettingsViewTest, theAppearanceTabShowsTheStoreAndWritesNothingUntilAControlMoves) {
  int writes = 0;
  // Counts the store's change signals, to show that giving the controls their first values is not
  // mistaken for the user moving them.
  store_.changed.connect([&](const std::string&) { ++writes; });
  auto view = show(SettingsTab::appearance);
  AppearanceSettingsPanel& panel = *view->shell().appearancePanel();
  EXPECT_EQ(panel.slider("editorFontSize").value->get_text(), "16 pt");
  EXPECT_EQ(panel.slider("renderedFontSize").value->get_text(), "15 pt");
  EXPECT_EQ(panel.slider("renderedContentMaxWidth").value->get_text(), "Full");
  // "Full" sits at the slider's top end, 1200, and is stored as 0, as the moves below show: 480 is
  // stored as 480, but 1200 as 0.
  EXPECT_EQ(panel.slider("renderedContentMaxWidth").scale->get_value(), 1200);
  EXPECT_EQ(panel.slider("windowOpacity").value->get_text(), "100%");
  EXPECT_EQ(panel.picker("editorFontFamily").get_label(), "System Monospaced");
  EXPECT_EQ(panel.picker("renderedFontFamily").get_label(), "System Font");
  EXPECT_EQ(panel.picker("editorPaperStyle").get_label(), "None");
  EXPECT_EQ(panel.picker("cursorPaddingMode").get_label(), "Slight");
  EXPECT_EQ(panel.picker("renderedSurfaceStyle").get_label(), "Flat");
  EXPECT_TRUE(panel.toggle("useContentSpecificFonts").isOn());
  EXPECT_FALSE(panel.toggle("timerNotifications").isOn());
  EXPECT_EQ(writes, 0);

  Gtk::Scale& width = *panel.slider("renderedContentMaxWidth").scale;
  width.set_value(480);
  EXPECT_EQ(store_.storedDouble("renderedContentMaxWidth"), 480.0);
  EXPECT_EQ(panel.slider("renderedContentMaxWidth").value->get_text(), "480 pt");
  width.set_value(1200);
  EXPECT_EQ(store_.storedDouble("renderedContentMaxWidth"), 0.0);
  EXPECT_EQ(panel.slider("renderedContentMaxWidth").value->get_text(), "Full");
  panel.picker("cursorPaddingMode").choose("typewriter");
  EXPECT_EQ(store_.stringForKey("cursorPaddingMode"), "typewriter");
  panel.toggle("fullPaneTimerUI").clicked();
  EXPECT_EQ(store_.storedBool("fullPaneTimerUI"), true);
}

TEST_F(InlineSettingsViewTest, oddStoredValuesShowThroughTheClampsAndStayStored) {
  // Several of these lie outside what the sliders offer: 300 meets a slider that begins at 480,
  // 0.2 one that begins at 0.5, and 2 one that begins at 8.
  store_.set("renderedContentMaxWidth", kf::PlistValue(300.0));
  store_.set("renderedFontSize", kf::PlistValue(15.9));
  store_.set("cursorPaddingMode", kf::PlistValue(""));
  store_.set("windowOpacity", kf::PlistValue(0.2));
  store_.set("editorFontSize", kf::PlistValue(2.0));
  auto view = show(SettingsTab::appearance);
  // Lets deferred work run first, so a write that a clamped slider might cause late would show in
  // the checks on the store.
  rendered::test::settle();
  AppearanceSettingsPanel& panel = *view->shell().appearancePanel();
  // Each slider stops at its end (what is drawn); each label tells the value stored.
  EXPECT_EQ(panel.slider("renderedContentMaxWidth").scale->get_value(), 480);
  EXPECT_EQ(panel.slider("renderedContentMaxWidth").value->get_text(), "300 pt");
  // The label drops the fraction: 15.9 reads as 15, where rounding would give 16.
  EXPECT_EQ(panel.slider("renderedFontSize").value->get_text(), "15 pt");
  EXPECT_EQ(panel.slider("windowOpacity").scale->get_value(), 0.5);
  EXPECT_EQ(panel.slider("windowOpacity").value->get_text(), "20%");
  EXPECT_EQ(panel.slider("editorFontSize").scale->get_value(), 8);
  EXPECT_EQ(panel.slider("editorFontSize").value->get_text(), "2 pt");
  EXPECT_EQ(panel.picker("cursorPaddingMode").get_label(), "Slight");
  EXPECT_EQ(store_.stringForKey("cursorPaddingMode"), "");
  EXPECT_EQ(store_.storedDouble("windowOpacity"), 0.2);
}

TEST_F(InlineSettingsViewTest, aFamilyNoLongerInstalledFallsBackToTheSystemFontAndIsSaved) {
  struct Case {
    const char* name;
    std::string editor, rendered;
    std::string editorAfter, renderedAfter;
    const char* editorLabel;
    const char* renderedLabel;
  };
  const Case cases[] = {
      {.name = "both gone",
       .editor = "Gone Mono",
       .rendered = "Gone Serif",
       .editorAfter = "",
       .renderedAfter = "",
       .editorLabel = "System Monospaced",
       .renderedLabel = "System Font"},
      // Literata is offered only in the rendered pane's serif group.
      {.name = "installed",
       .editor = "Fira Code",
       .rendered = "Literata",
       .editorAfter = "Fira Code",
       .renderedAfter = "Literata",
       .editorLabel = "Fira Code",
       .renderedLabel = "Literata"},
      {.name = "serif only for the editor",
       .editor = "Literata",
       .rendered = "",
       .editorAfter = "",
       .renderedAfter = "",
       .editorLabel = "System Monospaced",
       .renderedLabel = "System Font"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both keys are set in each case, so nothing carries over from the one before in the shared
    // store.
    store_.set("editorFontFamily", kf::PlistValue(c.editor));
    store_.set("renderedFontFamily", kf::PlistValue(c.rendered));
    // Opening the panel is what checks the families and writes the fallback; no control is
    // touched.
    auto view = show(SettingsTab::appearance);
    AppearanceSettingsPanel& panel = *view->shell().appearancePanel();
    EXPECT_EQ(store_.stringForKey("editorFontFamily"), c.editorAfter);
    EXPECT_EQ(store_.stringForKey("renderedFontFamily"), c.renderedAfter);
    EXPECT_EQ(panel.picker("editorFontFamily").get_label(), c.editorLabel);
    EXPECT_EQ(panel.picker("renderedFontFamily").get_label(), c.renderedLabel);
  }
}

TEST_F(InlineSettingsViewTest, theNotificationsOffRowShowsWhileTheyAreOnAndRefused) {
  auto view = show(SettingsTab::appearance);
  AppearanceSettingsPanel& panel = *view->shell().appearancePanel();
  // The permission is refused here too, but the timer notifications are off, so there is nothing
  // to tell.
  EXPECT_FALSE(panel.showsNotificationsOff());
  panel.toggle("timerNotifications").clicked();
  EXPECT_TRUE(panel.showsNotificationsOff());
  panel.toggle("timerNotifications").clicked();
  EXPECT_FALSE(panel.showsNotificationsOff());

  permission_.denied = false;
  panel.toggle("timerNotifications").clicked();
  EXPECT_FALSE(panel.showsNotificationsOff());
  // The count covers opening the panel and the three clicks together.
  EXPECT_EQ(permission_.checks, 4);
}

// A widget that draws with its own copy of the theme: it keeps the ids of the themes handed to
// it, and its own number among the panels built.
class ThemeRecorder : public Gtk::Box, public ThemedSettingsWidget {
 public:
  explicit ThemeRecorder(int generation) : generation(generation) {}
  // Keeps one id for each call, so a repeated or a missing handover shows up in the list.
  void setTheme(themes::Theme theme) override { received.push_back(theme.id); }
  const int generation;
  std::vector<kf::Text> received;
};

TEST_F(InlineSettingsViewTest, aThemeChangeReachesEveryThemedWidgetOfTheShownPanelOnce) {
  // The signal carries no theme; the view fetches it through currentTheme, so a test changes
  // current first and then emits.
  sigc::signal<void()> themeChanged;
  themes::Theme current = themes::Theme::fallback();
  current.id = u"test-dark";
  current.isDark = true;
  // Each panel built: one recorder nested two boxes down, one inside a menu button's popover.
  std::vector<std::pair<ThemeRecorder*, ThemeRecorder*>> built;
  auto view = std::make_unique<InlineSettingsView>(InlineSettingsView::Inputs{
      .panel = {.store = &store_,
                .fonts = &fonts_,
                .initialTab = SettingsTab::markup,
                .notifications = &permission_,
                .makeMarkupPanel = [&]() -> Gtk::Widget* {
                  // Taken before the pair is added, so the first panel is 0 and the next is 1.
                  const int generation = static_cast<int>(built.size());
                  auto* panel = Gtk::make_managed<Gtk::Box>();
                  auto* inner = Gtk::make_managed<Gtk::Box>();
                  auto* nested = Gtk::make_managed<ThemeRecorder>(generation);
                  inner->append(*nested);
                  panel->append(*inner);
                  auto* menu = Gtk::make_managed<Gtk::MenuButton>();
                  auto* popover = Gtk::make_managed<Gtk::Popover>();
                  auto* popped = Gtk::make_managed<ThemeRecorder>(generation);
                  popover->set_child(*popped);
                  // The popover hangs on the menu button instead of being appended to a box, so
                  // reaching its recorder takes more than going through the boxes.
                  menu->set_popover(*popover);
                  panel->append(*menu);
                  // These raw pointers do not own the widgets, which go with their panel. That is
                  // why built[0] is not touched after the tab changes.
                  built.emplace_back(nested, popped);
                  return panel;
                }},
      .closeSettings = [] {},
      .themeChanged = &themeChanged,
      .currentTheme = [&] { return current; },
  });
  ASSERT_EQ(built.size(), 1U);
  EXPECT_TRUE(built[0].first->received.empty());

  themeChanged.emit();
  // Comparing with a list of one id proves exactly one handover for each recorder.
  for (ThemeRecorder* recorder : {built[0].first, built[0].second}) {
    EXPECT_EQ(recorder->received, std::vector<kf::Text>{u"test-dark"});
  }

  // A panel shown again is built afresh and is handed only later changes.
  view->shell().select(SettingsTab::general);
  view->shell().select(SettingsTab::markup);
  ASSERT_EQ(built.size(), 2U);
  EXPECT_EQ(built[1].first->generation, 1);
  // The new recorders must end up with this id alone: the earlier change to test-dark is not
  // replayed to them.
  current.id = u"test-light";
  themeChanged.emit();
  for (ThemeRecorder* recorder : {built[1].first, built[1].second}) {
    EXPECT_EQ(recorder->received, std::vector<kf::Text>{u"test-light"});
  }

  // A closed view hears nothing more (a stale slot would touch freed widgets).
  view.reset();
  themeChanged.emit();
}

}  // namespace
}  // namespace kestrow::settings::ui
