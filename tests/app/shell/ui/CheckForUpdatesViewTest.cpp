/*
 * Drives the menu action through a fake updater and checks that the action's enabled state follows
 * the updater's signal alone, with activation reaching the updater once it is enabled.
 */
#include <memory>

#include <giomm/init.h>
#include <giomm/simpleactiongroup.h>
#include <gtest/gtest.h>
#include <sigc++/signal.h>

#include "app/shell/CheckForUpdatesViewModel.h"
#include "app/shell/ui/CheckForUpdatesView.h"

namespace kestrow::shell::ui {
namespace {

// The state and the signal are separate, so a test has to set canCheck and then emit changed with
// the same value.
struct FakeUpdater final : Updater {
  bool canCheckForUpdates() const override { return canCheck; }
  sigc::signal<void(bool)>& canCheckForUpdatesChanged() override { return changed; }
  void checkForUpdates() override { ++checks; }
  bool canCheck = false;
  sigc::signal<void(bool)> changed;
  int checks = 0;
};

TEST(CheckForUpdatesView, TheItemIsEnabledWhenTheUpdaterCanCheckWithNoOtherEvent) {
  Gio::init();
  auto actions = Gio::SimpleActionGroup::create();
  auto updater = std::make_shared<FakeUpdater>();
  CheckForUpdatesView view(*actions, std::make_shared<CheckForUpdatesViewModel>(updater));
  ASSERT_TRUE(actions->has_action(CheckForUpdatesView::actionName));
  EXPECT_FALSE(actions->get_action_enabled(CheckForUpdatesView::actionName));
  // Activating a disabled item does nothing.
  view.action()->activate();
  EXPECT_EQ(updater->checks, 0);

  // The flag is set before the signal, so code that asks the updater again during the emission
  // gets the same answer as the signal carries.
  updater->canCheck = true;
  updater->changed.emit(true);
  EXPECT_TRUE(actions->get_action_enabled(CheckForUpdatesView::actionName));
  actions->activate_action(CheckForUpdatesView::actionName);
  EXPECT_EQ(updater->checks, 1);

  updater->canCheck = false;
  updater->changed.emit(false);
  EXPECT_FALSE(actions->get_action_enabled(CheckForUpdatesView::actionName));
}

}  // namespace
}  // namespace kestrow::shell::ui
