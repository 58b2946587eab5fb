#pragma once

#include <optional>
#include <string>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace Gtk {
class CssProvider;
}

namespace kestrow::settings::ui {

// One titled block of a settings screen: the title in upper-case small type (with an optional
// remark beside it), a hairline, the rows inset by 4 points, and an optional footer, all in the
// theme's secondary colour. Rows go into `content()`. Main thread.
class SettingsSection : public Gtk::Box, public ThemedSettingsWidget {
 public:
  SettingsSection(const std::string& title, std::optional<std::string> aside,
                  std::optional<std::string> footer, themes::Theme theme);
  ~SettingsSection() override;

  [[nodiscard]] Gtk::Box& content() { return content_; }
  void setTheme(themes::Theme theme) override;

 private:
  void applyTheme();

  themes::Theme theme_;
  Gtk::Box heading_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Label title_;
  Gtk::Label aside_;
  Gtk::Box hairline_;
  Gtk::Box content_{Gtk::Orientation::VERTICAL, 10};
  Gtk::Label footer_;
  Glib::RefPtr<Gtk::CssProvider> css_;
};

}  // namespace kestrow::settings::ui
