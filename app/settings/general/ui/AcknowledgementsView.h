#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>

#include "app/settings/general/Acknowledgement.h"
#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace Gtk {
class CssProvider;
}

namespace kestrow::settings::ui {

// A flat button that opens and closes what follows it: a chevron (right while closed, down
// while open) beside `label`. Main thread.
class DisclosureHeader : public Gtk::Button {
 public:
  // `name` is what assistive technology calls the button.
  DisclosureHeader(Gtk::Widget& label, const std::string& name, std::function<void(bool)> toggled);
  [[nodiscard]] bool isExpanded() const { return expanded_; }
  void setExpanded(bool expanded);

 private:
  Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Image chevron_;
  std::function<void(bool)> toggled_;
  bool expanded_ = false;
};

// The closed block at the end of the General settings: "ACKNOWLEDGEMENTS", which opens on the
// libraries, colour schemes and fonts the application ships, each opening on its licence text
// (selectable). Reads its lists from the resource folder when made. Main thread.
class AcknowledgementsView : public Gtk::Box, public ThemedSettingsWidget {
 public:
  AcknowledgementsView(const std::filesystem::path& resources, themes::Theme theme);
  ~AcknowledgementsView() override;

  void setTheme(themes::Theme theme) override;

  [[nodiscard]] const AcknowledgementLists& lists() const { return lists_; }
  [[nodiscard]] DisclosureHeader& header() { return *header_; }
  [[nodiscard]] bool isExpanded() const { return header_->isExpanded(); }

 private:
  void setExpanded(bool expanded);
  void appendGroup(const std::string& heading);
  void appendRow(const std::string& title, const std::string& license, const std::string& text);

  void applyTheme();

  themes::Theme theme_;
  AcknowledgementLists lists_;
  DisclosureHeader* header_ = nullptr;
  Gtk::Box* groups_ = nullptr;
  Glib::RefPtr<Gtk::CssProvider> css_;
};

}  // namespace kestrow::settings::ui
