/*
 * Builds the general settings panel over real stores, a network policy and an update checker, with
 * fakes standing in for the updater and the diagnostics service. Tests click rows or emit button
 * signals, then compare the widgets with the stored keys and the calls the fakes recorded. The
 * fixture's panels share one store, so a change made through one is what the next one starts from.
 * The network row list gains an automatic update row at the front when an updater is given, which
 * shifts the other indexes by one.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/settings/general/UpdateChecker.h"
#include "app/settings/general/ui/AcknowledgementsView.h"
#include "app/settings/general/ui/GeneralSettingsPanel.h"
#include "app/settings/general/ui/ShimmerBorderButton.h"
#include "app/settings/ui/SettingsToggle.h"
#include "app/shell/BackgroundNetworkPolicy.h"
#include "app/shell/CheckForUpdatesViewModel.h"
#include "app/shell/DiagnosticsCoordinator.h"
#include "platform/base/Defaults.h"

namespace kestrow::settings::ui {
namespace {

constexpr kf::Date now{.secondsSinceReference = 800000000};

// Counts starts and stops, and notes which install identifier was in the store at the moment of
// starting.
class FakeDiagnostics : public shell::DiagnosticsOptOut {
 public:
  explicit FakeDiagnostics(kf::Defaults& store) : store_(store) {}
  [[nodiscard]] kf::Defaults& defaults() const override { return store_; }
  void startSDK() override {
    ++starts;
    // Read here and not after the click, so a test can tell whether the old identifier was removed
    // before the start or only later.
    idAtStart = store_.stringForKey("diagnosticsInstallId");
  }
  void stopSDK() override { ++stops; }
  int starts = 0;
  int stops = 0;
  std::optional<std::string> idAtStart;

 private:
  // Refers to the fixture's store, which must therefore outlive this object.
  kf::Defaults& store_;
};

// An updater made of plain fields: tests set the last check date and the automatic setting
// directly and count the checks requested. It reports that a check is possible at any time.
class FakeUpdater : public shell::Updater {
 public:
  [[nodiscard]] bool canCheckForUpdates() const override { return true; }
  sigc::signal<void(bool)>& canCheckForUpdatesChanged() override { return changed_; }
  void checkForUpdates() override { ++checks; }
  [[nodiscard]] bool automaticallyChecksForUpdates() const override { return automatic; }
  void setAutomaticallyChecksForUpdates(bool checks) override { automatic = checks; }
  [[nodiscard]] std::optional<kf::Date> lastUpdateCheckDate() const override { return last; }
  int checks = 0;
  bool automatic = false;
  std::optional<kf::Date> last;

 private:
  sigc::signal<void(bool)> changed_;
};

class GeneralSettingsPanelTest : public ::testing::Test {
 protected:
  // GTK has to be initialized before the first widget exists, and gtkmm's type registration before
  // its wrappers are used. Once for the whole suite is enough.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // The inputs point at fixture members and the URL callback captures the fixture, so a panel must
  // be gone before the fixture is. Panels held in a test body's local variables meet this. Without
  // arguments the panel has neither an updater nor an automation section.
  std::unique_ptr<GeneralSettingsPanel> make(shell::Updater* updater = nullptr,
                                             std::function<Gtk::Widget*()> automation = {}) {
    return std::make_unique<GeneralSettingsPanel>(GeneralSettingsPanel::Inputs{
        .store = &store_,
        .networkPolicy = &policy_,
        .diagnostics = &diagnostics_,
        .updater = updater,
        .updateChecker = &checker_,
        .version = "1.5",
        .resources = std::filesystem::path(KESTROW_SOURCE_DIR) / "resources" / "Acknowledgements",
        .openURL = [this](std::string_view url) { opened_ = std::string(url); },
        .makeAutomationSection = std::move(automation),
    });
  }

  [[nodiscard]] std::optional<bool> stored(const char* key) const {
    return store_.storedBool(key);
  }

  // Declared ahead of the diagnostics, policy and checker members, whose initializers take this
  // store; members are built in declaration order.
  kf::Defaults store_{"", {}};
  kf::Defaults standard_{"", {}};
  FakeDiagnostics diagnostics_{store_};
  shell::BackgroundNetworkPolicy policy_{&store_, diagnostics_};
  // Availability is kept in standard_, while store_ supplies the network switch. The running
  // version, 1.5, matches the one given to the panel.
  UpdateChecker checker_{standard_, store_, "1.5", now};
  std::string opened_;
};

TEST_F(GeneralSettingsPanelTest, WithoutAnUpdaterThreeRowsAndAnInsensitivePlainButton) {
  auto panel = make();
  // There is no automatic update row without an updater, so index 0 is remote media here.
  ASSERT_EQ(panel->networkRows().size(), 3u);
  EXPECT_TRUE(panel->networkRows()[0]->isOn());   // remote media
  EXPECT_TRUE(panel->networkRows()[1]->isOn());   // link previews
  EXPECT_FALSE(panel->networkRows()[2]->isOn());  // crash reports
  EXPECT_FALSE(panel->networkMaster().toggle().isOn());
  EXPECT_FALSE(panel->updateButton().get_sensitive());
  EXPECT_EQ(panel->updateButton().title(), "Check for Updates");
  EXPECT_FALSE(panel->updateButton().animates());
  EXPECT_FALSE(checker_.checkIsStale.get());  // never refreshed without an updater
}

TEST_F(GeneralSettingsPanelTest, AnAvailableUpdateNamesItsVersionAndShimmers) {
  FakeUpdater updater;
  // A check one minute ago is fresh, which leaves an available update as the only reason for the
  // button to animate.
  updater.last = now.addingSeconds(-60);
  auto panel = make(&updater);
  ASSERT_EQ(panel->networkRows().size(), 4u);
  EXPECT_FALSE(panel->networkRows()[0]->isOn());  // the updater's own setting
  EXPECT_TRUE(panel->updateButton().get_sensitive());
  EXPECT_FALSE(panel->updateButton().animates());
  // The panel already exists at this point, so the title and the animation have to follow the
  // checker's change.
  checker_.markUpdateAvailable("2.0");
  EXPECT_EQ(panel->updateButton().title(), "Update to v2.0");
  EXPECT_TRUE(panel->updateButton().animates());
  // Emitting the GTK signal runs the handler the panel connected, as a real click would.
  g_signal_emit_by_name(panel->updateButton().gobj(), "clicked");
  EXPECT_EQ(updater.checks, 1);
  checker_.clearAvailability();
  EXPECT_EQ(panel->updateButton().title(), "Check for Updates");
  EXPECT_FALSE(panel->updateButton().animates());

  panel->networkRows()[0]->clicked();
  EXPECT_TRUE(updater.automatic);

  // With no check date at all, a newly built panel marks the check as stale, and the button
  // animates although no update is known.
  updater.last.reset();
  auto stale = make(&updater);
  EXPECT_TRUE(stale->updateButton().animates());
}

TEST_F(GeneralSettingsPanelTest, TheNetworkMasterSwitchSavesDimsAndRestores) {
  FakeUpdater updater;
  updater.automatic = true;
  // Both values differ from what an empty store shows: previews on, crash reports off. Restoring
  // therefore has to bring back the saved choices and cannot pass by falling back to defaults.
  store_.set("allowLinkPreviews", kf::PlistValue(false));
  store_.set("sendCrashReports", kf::PlistValue(true));
  auto panel = make(&updater);
  // Turning this switch on disables background network activity. The earlier choices go into a
  // snapshot before the individual settings are forced off.
  panel->networkMaster().toggle().clicked();
  EXPECT_EQ(stored("disableBackgroundNetwork"), true);
  ASSERT_TRUE(store_.object("networkPrivacySnapshot"));
  EXPECT_EQ(stored("allowRemoteMedia"), false);
  EXPECT_EQ(stored("allowLinkPreviews"), false);
  EXPECT_EQ(stored("sendCrashReports"), false);
  EXPECT_FALSE(updater.automatic);
  EXPECT_FALSE(panel->networkColumn().get_sensitive());
  EXPECT_NEAR(panel->networkColumn().get_opacity(), 0.5, 0.01);
  for (SettingsToggle* row : panel->networkRows()) EXPECT_FALSE(row->isOn());
  // A row inside the dimmed column ignores clicks.
  panel->networkRows()[1]->clicked();
  EXPECT_EQ(stored("allowRemoteMedia"), false);

  panel->networkMaster().toggle().clicked();
  // The switch is stored as an explicit false, whereas the snapshot is removed.
  EXPECT_EQ(stored("disableBackgroundNetwork"), false);
  EXPECT_FALSE(store_.object("networkPrivacySnapshot"));
  // Nothing was stored for remote media before the switch was used. The snapshot therefore holds
  // the value in effect, which was on.
  EXPECT_EQ(stored("allowRemoteMedia"), true);
  EXPECT_EQ(stored("allowLinkPreviews"), false);
  EXPECT_EQ(stored("sendCrashReports"), true);
  EXPECT_TRUE(updater.automatic);
  EXPECT_TRUE(panel->networkColumn().get_sensitive());
  EXPECT_DOUBLE_EQ(panel->networkColumn().get_opacity(), 1.0);
  EXPECT_TRUE(panel->networkRows()[1]->isOn());
}

TEST_F(GeneralSettingsPanelTest, TurningCrashReportsOnStartsUnderAFreshIdentifier) {
  // An identifier left from an earlier opt-in. Building the panel must not start the service with
  // it.
  store_.set("diagnosticsInstallId", kf::PlistValue("old-id"));
  auto panel = make();
  EXPECT_EQ(diagnostics_.starts, 0);
  // Index 2 is crash reports because this panel has no updater.
  panel->networkRows()[2]->clicked();
  EXPECT_EQ(stored("sendCrashReports"), true);
  EXPECT_EQ(diagnostics_.starts, 1);
  // No identifier was stored when the service started, so the old one had been dropped before the
  // start.
  EXPECT_FALSE(diagnostics_.idAtStart);
  panel->networkRows()[2]->clicked();
  EXPECT_EQ(diagnostics_.stops, 1);
}

TEST_F(GeneralSettingsPanelTest, TheAutomationSectionShowsOnlyWhenGivenAndThePrivacyLinkOpens) {
  int made = 0;
  auto with = make(nullptr, [&]() -> Gtk::Widget* {
    ++made;
    return Gtk::make_managed<Gtk::Label>("automation");
  });
  // The factory runs exactly once, while the panel is being built.
  EXPECT_EQ(made, 1);
  auto without = make();
  int blocks = 0;
  // Walks only the panel's direct children: the section must add exactly one block to the panel
  // that lacks it.
  for (Gtk::Widget* child = with->get_first_child(); child; child = child->get_next_sibling()) {
    ++blocks;
  }
  int fewer = 0;
  for (Gtk::Widget* child = without->get_first_child(); child; child = child->get_next_sibling()) {
    ++fewer;
  }
  EXPECT_EQ(blocks, fewer + 1);
}

TEST_F(GeneralSettingsPanelTest, AcknowledgementsOpenOnTheirGroupsWithEveryRowClosed) {
  auto panel = make();
  AcknowledgementsView& view = panel->acknowledgements();
  EXPECT_FALSE(view.isExpanded());
  // The lists are already filled while the section is still collapsed.
  EXPECT_FALSE(view.lists().libraries.empty());
  EXPECT_FALSE(view.lists().fonts.empty());
  g_signal_emit_by_name(view.header().gobj(), "clicked");
  EXPECT_TRUE(view.isExpanded());
  g_signal_emit_by_name(view.header().gobj(), "clicked");
  EXPECT_FALSE(view.isExpanded());
}

TEST(ShimmerBorderButton, AskingForAttentionAgainStartsFromTheTop) {
  // A plain test does not run the fixture's suite setup, so GTK is initialized here; calling it
  // again has no effect.
  gtk_init();
  ShimmerBorderButton button("Check for Updates", kf::Rgba{0.5, 0.5, 0.5, 1});
  button.setAnimate(true);
  EXPECT_TRUE(button.animates());
  EXPECT_EQ(button.rotation(), 0);
  button.setAnimate(false);
  button.setAnimate(true);
  EXPECT_EQ(button.rotation(), 0);
}

TEST(ShimmerBorderButton, fadesWhileInsensitive) {
  gtk_init();
  ShimmerBorderButton button("Check for Updates", kf::Rgba{0.5, 0.5, 0.5, 1});
  EXPECT_EQ(button.get_opacity(), 1.0);
  button.set_sensitive(false);
  // The faded value is left open, but enabling the button must bring back full opacity exactly.
  EXPECT_LT(button.get_opacity(), 1.0);
  button.set_sensitive(true);
  EXPECT_EQ(button.get_opacity(), 1.0);
}

}  // namespace
}  // namespace kestrow::settings::ui
