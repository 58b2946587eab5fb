#pragma once

#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "platform/base/Rgba.h"

namespace kestrow::themes {
struct Theme;
}

namespace kestrow::commands::ui {

// Pango markup of `text` at `points` in `weight` ("500", "normal") and the opaque part of
// `colour` (markup takes no alpha): the labels of these windows' toolbars and notices.
[[nodiscard]] std::string markupSpan(const char* text, int points, const char* weight,
                                     const kf::Rgba& colour);

// The bottom toolbar of a window's rendered pane that offers one action: across the pane's
// bottom edge, a frameless button on a pill at its right end with a symbol and a label (13 pt,
// medium weight, in the theme's rendered-text colour). Only the button takes clicks. Main
// thread.
class PaneActionToolbar : public Gtk::Box {
 public:
  struct Action {
    const char* iconName = "";
    const char* label = "";  // also what assistive technology reads
    const char* tooltip = "";
    std::function<void()> onClick;
  };
  explicit PaneActionToolbar(Action action);
  void setTheme(const themes::Theme& theme);
  [[nodiscard]] Gtk::Button& button() { return button_; }

 protected:
  bool contains_vfunc(double, double) const override { return false; }

 private:
  const char* label_;
  Gtk::Button button_;
  Gtk::Box buttonContent_{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::Label text_;
};

}  // namespace kestrow::commands::ui
