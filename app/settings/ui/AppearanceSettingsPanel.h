#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <sigc++/connection.h>

#include "app/rendered/toolbar/AppearanceControls.h"
#include "app/settings/NotificationPermission.h"
#include "app/settings/SettingsFontCatalog.h"
#include "app/themes/Theme.h"

namespace kf {
class Defaults;
}
namespace kestrow::themes {
class ThemePickerModel;
class FolderRevealer;
}  // namespace kestrow::themes

namespace kestrow::settings::ui {

class PickerMenuButton;
class SettingsToggle;

// The Appearance tab: the editor's and the rendered pane's fonts, sizes and backgrounds, cursor
// following, the reading width, the section style, the theme, the window's opacity, the capture
// bar's snippet and the timer options. Every control shows its stored key and writes it at
// once. Showing the panel writes only one thing: a stored font family that is no longer
// installed goes back to the system font (the empty text), and that is saved. Main thread.
class AppearanceSettingsPanel : public Gtk::Box {
 public:
  // Borrows `store` and `fonts`, which outlive the panel.
  // `notifications` (borrowed, may be null) tells whether the desktop refuses notifications.
  AppearanceSettingsPanel(kf::Defaults& store, FontCatalog& fonts, themes::Theme theme,
                          NotificationPermission* notifications = nullptr);
  ~AppearanceSettingsPanel() override;

  struct Slider {
    Gtk::Scale* scale = nullptr;
    Gtk::Label* value = nullptr;
  };
  // For tests and journeys, by the settings key each edits.
  [[nodiscard]] const Slider& slider(const std::string& key) const;
  [[nodiscard]] PickerMenuButton& picker(const std::string& key) const;
  [[nodiscard]] SettingsToggle& toggle(const std::string& key) const;
  // Whether the "Notifications are off" row shows.
  [[nodiscard]] bool showsNotificationsOff() const { return notificationsOff_.get_visible(); }

 private:
  Gtk::Box& addSection(const std::string& title);
  // `name` is what a screen reader hears; empty, the title without its colon. Titles that repeat
  // in several sections ("Family:", "Size:") take a name that says which.
  void addPicker(Gtk::Box& section, const std::string& title, const std::string& key,
                 rendered::PickerMenu menu, const std::string& selected,
                 const std::string& name = {});
  Slider& addSlider(Gtk::Box& section, const std::string& title, const std::string& key,
                    double lower, double upper, double step, int valueWidth,
                    const std::string& name = {});
  void addToggle(Gtk::Box& section, const std::string& title, const std::string& subtitle,
                 const std::string& key, bool fallback);
  void resetFamiliesNotOffered(const FontCatalog::EditorFonts& editorFonts,
                               const FontCatalog::RenderedFontGroups& renderedFonts);
  void buildFonts(const FontCatalog::EditorFonts& editorFonts,
                  const FontCatalog::RenderedFontGroups& renderedFonts);
  void buildStyles();
  void buildTheme();
  void buildWindowAndTimers();
  void refreshNotificationPermission();

  kf::Defaults* store_;
  themes::Theme theme_;
  std::vector<std::pair<std::string, Slider>> sliders_;
  std::vector<std::pair<std::string, PickerMenuButton*>> pickers_;
  std::vector<std::pair<std::string, SettingsToggle*>> toggles_;
  std::unique_ptr<themes::FolderRevealer> revealer_;
  std::unique_ptr<themes::ThemePickerModel> themePicker_;
  NotificationPermission* notifications_;
  Gtk::Box notificationsOff_{Gtk::Orientation::HORIZONTAL, 8};
  sigc::connection storeConnection_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Set while sliders are placed from the store, so placing them writes nothing.
  bool placing_ = false;
};

}  // namespace kestrow::settings::ui
