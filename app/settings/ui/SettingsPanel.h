#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include "app/settings/NotificationPermission.h"
#include "app/settings/SettingsBadges.h"
#include "app/settings/SettingsFontCatalog.h"
#include "app/settings/SettingsTab.h"
#include "app/themes/Theme.h"

namespace Gtk {
class CssProvider;
}
namespace kf {
class Defaults;
}

namespace kestrow::settings::ui {

class AppearanceSettingsPanel;

// The settings shell: a narrow column of icon tabs, a hairline, and the scrolled panel of the
// selected tab (at most 560 wide, centred). Only tabs whose panels exist are listed. Switching
// tabs builds the tab's panel afresh, scrolled to the top. Main thread.
class SettingsPanel : public Gtk::Box {
 public:
  struct Inputs {
    kf::Defaults* store = nullptr;  // borrowed; outlives the shell
    FontCatalog* fonts = nullptr;   // borrowed
    themes::Theme theme = themes::Theme::fallback();
    // The tab asked for; none: no preference.
    std::optional<SettingsTab> initialTab;
    // Borrowed; may be null.
    NotificationPermission* notifications = nullptr;
    // Makes the Markup tab's panel (a managed widget) each time the tab is shown; unset: the
    // tab shows nothing.
    std::function<Gtk::Widget*()> makeMarkupPanel;
    // The same for the Export tab's panel.
    std::function<Gtk::Widget*()> makeExportPanel;
    // Where the Export tab scrolls to while export errors are recorded: the widget of that name
    // (the first failing destination's card, else the destination list); empty while none are
    // recorded. Asked each time the Export tab is shown. Unset: nowhere.
    std::function<std::string()> exportScrollTarget;
    // The Shortcuts and Data tabs' panels, made the same way.
    std::function<Gtk::Widget*()> makeShortcutsPanel;
    std::function<Gtk::Widget*()> makeStoragePanel;
    // The General tab's panel, made the same way.
    std::function<Gtk::Widget*()> makeGeneralPanel;
    // The badges when the shell comes on screen; `exportFailed` opens it on the Export tab.
    SettingsBadges badges;
    // Run when the shell goes away: forgets the recorded export errors and summary, so that
    // they steer the settings to the Export tab once.
    std::function<void()> clearExportFeedback;
  };

  explicit SettingsPanel(Inputs inputs);
  ~SettingsPanel() override;

  // The tabs whose panels exist, in sidebar order.
  [[nodiscard]] static const std::set<SettingsTab>& shownTabs();
  [[nodiscard]] SettingsTab selectedTab() const { return selected_; }
  void select(SettingsTab tab);
  // Redraws the tabs' badges. Export errors appearing where there were none select the Export
  // tab (and scroll to the first failing destination); their going away changes no tab.
  void setBadges(const SettingsBadges& badges);
  // The badge a tab shows now; none while it shows none.
  [[nodiscard]] std::optional<BadgeColour> shownBadge(SettingsTab tab) const;
  // The Appearance panel while its tab is selected; null otherwise.
  [[nodiscard]] AppearanceSettingsPanel* appearancePanel() const { return appearance_; }
  [[nodiscard]] Gtk::Button* tabButton(SettingsTab tab) const;
  // Recolours the sidebar and the shown panel; a panel built later takes `theme` too.
  void setTheme(themes::Theme theme);

 private:
  void buildSidebar();
  void showPanel();
  void showBadges();
  void scrollToExportErrorsLater();
  void applyCss();
  void applyScrollerColour();
  // Brings the widget named `target` in the shown panel to the top of the view.
  void scrollToWidgetNamed(const std::string& target);

  Inputs inputs_;
  SettingsTab selected_ = SettingsTab::general;
  Gtk::Box sidebar_{Gtk::Orientation::VERTICAL, 4};
  Gtk::Box divider_;
  Gtk::ScrolledWindow scroller_;
  std::map<SettingsTab, Gtk::Button*> buttons_;
  std::map<SettingsTab, Gtk::Widget*> badgeDots_;
  AppearanceSettingsPanel* appearance_ = nullptr;
  Glib::RefPtr<Gtk::CssProvider> css_;
  sigc::connection exportScroll_;
};

}  // namespace kestrow::settings::ui
