#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace Gtk {
class CssProvider;
}
namespace kf {
class Defaults;
}

namespace kestrow::shell {
class BackgroundNetworkPolicy;
class DiagnosticsOptOut;
class Updater;
}  // namespace kestrow::shell

namespace kestrow::settings {
class UpdateChecker;
}

namespace kestrow::settings::ui {

class AcknowledgementsView;
class MasterSettingsToggle;
class SettingsToggle;
class ShimmerBorderButton;

// The page the General settings' privacy link opens.
inline constexpr std::string_view privacyPolicyURL = "https://norv.com/kestrow/privacy";

// The General settings: the application's icon, name and version with the update button; the
// "Network & Privacy" switches under the background-network master switch; the automation
// section when one is given; and the acknowledgements. The switches are stored settings; the
// master switch goes through the background-network policy, which saves the switches it turns
// off and gives them back. Main thread.
class GeneralSettingsPanel : public Gtk::Box, public ThemedSettingsWidget {
 public:
  struct Inputs {
    kf::Defaults* store = nullptr;  // borrowed; the application's settings store
    themes::Theme theme = themes::Theme::fallback();
    // Borrowed; null: the process-wide ones.
    shell::BackgroundNetworkPolicy* networkPolicy = nullptr;
    shell::DiagnosticsOptOut* diagnostics = nullptr;
    // Borrowed; may be null (the package manager updates the program): the update button is
    // insensitive and the automatic-check row absent.
    shell::Updater* updater = nullptr;
    // Borrowed; may be null: the button shows its plain title and never shimmers.
    UpdateChecker* updateChecker = nullptr;
    // The running version; none shows "–".
    std::optional<std::string> version;
    // The folder the acknowledgements are read from.
    std::filesystem::path resources;
    std::function<void(std::string_view url)> openURL;
    // The "Automation" section (its own widget, managed); unset: the section is not shown.
    std::function<Gtk::Widget*()> makeAutomationSection;
  };

  explicit GeneralSettingsPanel(Inputs inputs);
  ~GeneralSettingsPanel() override;

  // The header and links; the sections and rows are handed the theme on their own.
  void setTheme(themes::Theme theme) override;

  [[nodiscard]] ShimmerBorderButton& updateButton() { return *updateButton_; }
  [[nodiscard]] MasterSettingsToggle& networkMaster() { return *networkMaster_; }
  // The rows under the master switch, top to bottom.
  [[nodiscard]] const std::vector<SettingsToggle*>& networkRows() const { return networkRows_; }
  [[nodiscard]] Gtk::Box& networkColumn() { return *networkColumn_; }
  [[nodiscard]] AcknowledgementsView& acknowledgements() { return *acknowledgements_; }
  [[nodiscard]] bool autoUpdateChecks() const { return autoUpdateChecks_; }

 private:
  [[nodiscard]] Gtk::Widget* makeHeader();
  void applyCss();
  [[nodiscard]] Gtk::Widget* makeNetworkSection();
  [[nodiscard]] bool storedBool(std::string_view key, bool fallback) const;
  void writeBool(std::string_view key, bool value);
  void setAutoUpdateChecks(bool checks);
  void refreshUpdateButton();
  void storeChanged(const std::string& key);
  void crashReportsChanged();

  Inputs inputs_;
  bool autoUpdateChecks_ = true;
  bool sendCrashReports_ = false;
  ShimmerBorderButton* updateButton_ = nullptr;
  MasterSettingsToggle* networkMaster_ = nullptr;
  Gtk::Box* networkColumn_ = nullptr;
  SettingsToggle* autoUpdateRow_ = nullptr;
  std::vector<SettingsToggle*> networkRows_;
  AcknowledgementsView* acknowledgements_ = nullptr;
  std::vector<sigc::connection> connections_;
  Glib::RefPtr<Gtk::CssProvider> css_;
};

}  // namespace kestrow::settings::ui
