#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <gdkmm/enums.h>
#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include "app/settings/ToggleRowStyle.h"
#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace Gtk {
class CssProvider;
class GestureClick;
}  // namespace Gtk

namespace kestrow::settings::ui {

// An on/off setting as one row: its title, an optional second line, and a small switch drawn in
// the theme's colours on the right. A click anywhere in the row flips the bound value, unless
// the row or a container above it is insensitive; so do Space and Return while the row has the
// keyboard focus (Tab reaches it). The switch slides to a value changed elsewhere once
// `refresh` is called. Assistive technology sees one switch named by the title,
// checked while on, described "On" or "Off". Main thread.
class SettingsToggle : public Gtk::Box, public ThemedSettingsWidget {
 public:
  SettingsToggle(std::string label, std::optional<std::string> subtitle, ToggleBinding isOn,
                 themes::Theme theme);
  ~SettingsToggle() override;

  void setTheme(themes::Theme theme) override;
  // A help text that names settings changed elsewhere (a prefix) is replaced; a row built
  // without one keeps none.
  void setSubtitle(const std::string& subtitle);
  [[nodiscard]] std::string subtitle() const { return subtitle_.get_text(); }
  // The bound value may have changed elsewhere: the switch slides to it.
  void refresh();
  [[nodiscard]] bool isOn() const { return shownOn_; }
  // The row that takes the clicks (the whole row, its empty middle included).
  [[nodiscard]] Gtk::Widget& clickArea() { return *row_; }
  // What a click in the row does (the gesture's handler; public for tests).
  void clicked();
  // A key pressed while the row has the focus: Space and Return (without Ctrl, Alt or Super)
  // act as a click. Whether the key was taken (the key controller's handler; public for tests).
  bool keyPressed(guint keyval, Gdk::ModifierType state);
  // Where the knob is drawn now, from off (0) to on (1).
  [[nodiscard]] double onFraction() const { return fraction_; }

 private:
  void applyTheme();
  void applyAccessibleState();
  void slideTo(bool on);
  void draw(const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) const;

  ToggleBinding binding_;
  themes::Theme theme_;
  Gtk::Box* row_ = nullptr;
  Gtk::Box column_{Gtk::Orientation::VERTICAL, 1};
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Box spacer_;
  Gtk::DrawingArea switch_;
  Glib::RefPtr<Gtk::GestureClick> click_;
  sigc::connection stateFlagsChanged_;
  Glib::RefPtr<Gtk::CssProvider> focusCss_;
  std::string focusRing_;
  bool shownOn_ = false;
  double fraction_ = 0;
  double slideFrom_ = 0;
  int64_t slideStart_ = 0;
  guint tickId_ = 0;
};

// The same row as a card for a switch that governs a group of rows: 12 points of padding (which
// take no clicks) on a faint tinted background with a hairline border and rounded corners.
class MasterSettingsToggle : public Gtk::Box, public ThemedSettingsWidget {
 public:
  MasterSettingsToggle(std::string label, std::optional<std::string> subtitle, ToggleBinding isOn,
                       themes::Theme theme);
  ~MasterSettingsToggle() override;

  void setTheme(themes::Theme theme) override;
  [[nodiscard]] SettingsToggle& toggle() { return toggle_; }

 private:
  void applyTheme();

  themes::Theme theme_;
  SettingsToggle toggle_;
  Glib::RefPtr<Gtk::CssProvider> css_;
};

}  // namespace kestrow::settings::ui
