/*
 * Clicks the real toggles of AutomationSettingsSection and checks the stored settings, the
 * policy's answers and the state of the rows. The section, the policy and the test share one
 * Defaults store, so a click is visible to all three.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <unistd.h>

#include "app/automation/ui/AutomationSettingsSection.h"
#include "app/settings/ui/SettingsToggle.h"
#include "app/shell/AutomationPolicy.h"
#include "platform/base/Defaults.h"

namespace kestrow::automation::ui {
namespace {

using Keys = shell::AutomationPolicy;

class AutomationSettingsSectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // GTK has to be running before a widget is built, and the second call prepares gtkmm's
    // wrappers for the C objects. Once for the whole suite is enough.
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The process id keeps test runs that happen at the same time in separate folders. These three
  // members depend on their order: the store needs the folder, and the policy needs the store.
  std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                  ("kestrow-automation-ui-" + std::to_string(::getpid()));
  kf::Defaults store_{"test", folder_};
  shell::AutomationPolicy policy_{&store_};
};

TEST_F(AutomationSettingsSectionTest, permissionsAreStoredAndTheMasterSwitchSavesAndRestoresThem) {
  AutomationSettingsSection section(policy_, themes::Theme::fallback());
  EXPECT_FALSE(section.readsToggle().isOn());
  EXPECT_TRUE(section.permissionRows().get_sensitive());

  section.readsToggle().clicked();
  EXPECT_TRUE(store_.boolForKey(Keys::allowReadsKey));
  EXPECT_FALSE(store_.boolForKey(Keys::allowWritesKey));
  EXPECT_TRUE(policy_.checkReadAllowed());

  // Switching automation off also clears the stored read permission, so the policy refuses reads,
  // and dims the rows to half opacity.
  section.masterToggle().clicked();
  EXPECT_TRUE(store_.boolForKey(Keys::masterSwitchKey));
  EXPECT_FALSE(store_.boolForKey(Keys::allowReadsKey));
  EXPECT_FALSE(section.readsToggle().isOn());
  EXPECT_FALSE(section.permissionRows().get_sensitive());
  EXPECT_NEAR(section.permissionRows().get_opacity(), 0.5, 0.01);
  EXPECT_FALSE(policy_.checkReadAllowed());
  // A disabled row ignores clicks.
  section.writesToggle().clicked();
  EXPECT_FALSE(store_.boolForKey(Keys::allowWritesKey));

  // The second click brings back what was allowed before: reads return, writes were never on and
  // are not checked again.
  section.masterToggle().clicked();
  EXPECT_FALSE(store_.boolForKey(Keys::masterSwitchKey));
  EXPECT_TRUE(store_.boolForKey(Keys::allowReadsKey));
  EXPECT_TRUE(section.readsToggle().isOn());
  EXPECT_TRUE(section.permissionRows().get_sensitive());
}

TEST_F(AutomationSettingsSectionTest, showsTheStoredMasterSwitch) {
  // Stored before the section is built, which has to pick the value up while it is constructed.
  store_.set(std::string(Keys::masterSwitchKey), true);
  AutomationSettingsSection section(policy_, themes::Theme::fallback());
  EXPECT_TRUE(section.masterToggle().isOn());
  EXPECT_FALSE(section.permissionRows().get_sensitive());
}

}  // namespace
}  // namespace kestrow::automation::ui
