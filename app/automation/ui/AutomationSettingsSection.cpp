/*
 * Builds three switches over the policy's settings store and keeps the two permission rows in step
 * with the master one. The rows read and write their own keys directly, while the master switch
 * reads its key but writes through the policy's `setAllAutomationDisabled`. After each such write
 * `applyMasterState` reads the store again and updates the rows, and the constructor calls it once
 * so that the section opens in the stored state.
 */
#include "app/automation/ui/AutomationSettingsSection.h"

#include <string>

#include "app/settings/ui/SettingsSection.h"
#include "app/settings/ui/SettingsToggle.h"
#include "app/shell/AutomationPolicy.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"

namespace kestrow::automation::ui {

namespace {

std::string text(const char* english, const char* comment) {
  return kf::toUtf8(kf::tr(english, comment));
}

// The closures hold a reference to `policy` and a view of `key`, not copies, so both must outlive
// the toggle that uses the binding.
settings::ToggleBinding storedFlag(shell::AutomationPolicy& policy, std::string_view key) {
  return {.get = [&policy, key] { return policy.defaults().boolForKey(key); },
          .set = [&policy, key](bool on) { policy.defaults().set(std::string(key), on); }};
}

}  // namespace

AutomationSettingsSection::AutomationSettingsSection(shell::AutomationPolicy& policy,
                                                     themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      policy_(policy),
      rows_(Gtk::Orientation::VERTICAL, 12) {
  section_ = std::make_unique<settings::ui::SettingsSection>(
      text("Automation", "Title of the settings section about other apps driving Kestrow"),
      std::nullopt, std::nullopt, theme);
  master_ = std::make_unique<settings::ui::MasterSettingsToggle>(
      text("Disable all automation", "Settings switch that refuses every request of other apps"),
      text("Refuses every inbound kestrow:// URL and every request over D-Bus. Useful during "
           "screen sharing or demos. Your own use of Kestrow is unaffected.",
           "Help text of the switch that refuses every request of other apps"),
      settings::ToggleBinding{.get =
                                  [this] {
                                    return policy_.defaults().boolForKey(
                                        shell::AutomationPolicy::masterSwitchKey);
                                  },
                              .set =
                                  [this](bool disabled) {
                                    policy_.setAllAutomationDisabled(disabled);
                                    // Must follow the policy call, because it takes the master
                                    // state from the store and not from `disabled`.
                                    applyMasterState();
                                  }},
      theme);
  master_->set_margin_bottom(8);
  reads_ = std::make_unique<settings::ui::SettingsToggle>(
      text("Allow read actions from other apps", "Settings switch for reads by other apps"),
      text("Lets other apps and scripts view, search, list, or fetch the content of your "
           "notes via kestrow:// URLs or D-Bus.",
           "Help text of the switch for reads by other apps"),
      storedFlag(policy_, shell::AutomationPolicy::allowReadsKey), theme);
  writes_ = std::make_unique<settings::ui::SettingsToggle>(
      text("Allow write actions from other apps", "Settings switch for changes by other apps"),
      text("Lets other apps and scripts create, update, delete, move, or export notes via "
           "kestrow:// URLs or D-Bus.",
           "Help text of the switch for changes by other apps"),
      storedFlag(policy_, shell::AutomationPolicy::allowWritesKey), theme);
  // The two permission toggles share a box of their own, so disabling and dimming it leaves the
  // master switch, which sits outside it, usable.
  rows_.set_halign(Gtk::Align::FILL);
  rows_.append(*reads_);
  rows_.append(*writes_);
  section_->content().append(*master_);
  section_->content().append(rows_);
  append(*section_);
  // Comes last because it dereferences `reads_` and `writes_`, which must exist by then.
  applyMasterState();
}

// Defined here, where the toggle and section types are complete: the header only declares them,
// and `unique_ptr` needs the full type to delete its object.
AutomationSettingsSection::~AutomationSettingsSection() = default;

settings::ui::SettingsToggle& AutomationSettingsSection::masterToggle() {
  return master_->toggle();
}

void AutomationSettingsSection::applyMasterState() {
  const bool disabled = policy_.defaults().boolForKey(shell::AutomationPolicy::masterSwitchKey);
  // GTK passes insensitivity down to child widgets, so setting it on the box covers both toggles.
  rows_.set_sensitive(!disabled);
  rows_.set_opacity(disabled ? 0.5 : 1.0);
  // Turning the master switch on or off changes both permissions.
  reads_->refresh();
  writes_->refresh();
}

}  // namespace kestrow::automation::ui
