#pragma once

#include <string>

#include <glibmm/refptr.h>

#include "platform/base/Rgba.h"

namespace Gtk {
class CssProvider;
class ScrolledWindow;
}  // namespace Gtk

namespace kestrow::commands::ui {

// The application's vertical scroll bar: a strip 6 pixels wide with no track, drawing only a
// slim knob (inset by 1 pixel on every side, so 4 wide, its corners rounded by 2) in a colour
// the caller chooses. Overlay scrolling is off, so the strip keeps a column of its own beside
// the content. The horizontal scroll bar is left alone.
//
// The scroller belongs to the scrolled window's vertical scroll bar and goes with it; its one
// style sheet is given to the bar's own nodes (bar, range, trough, knob), and a new colour
// replaces the sheet's text in place. Main thread only.
class ThinScroller {
 public:
  // Width of the strip, pixels.
  static constexpr int width = 6;

  // The scroller of `scrolled`: the one installed before, recoloured when `knobColor` differs
  // from its colour, else a new one in that colour. Never installs a second one.
  static ThinScroller& install(Gtk::ScrolledWindow& scrolled, kf::Rgba knobColor);
  // The scroller installed on `scrolled`; null when none is.
  [[nodiscard]] static ThinScroller* of(Gtk::ScrolledWindow& scrolled);

  // Only `install` makes one: the key is its own.
  class Key {
    friend class ThinScroller;
    Key() = default;
  };
  ThinScroller(Key, kf::Rgba knobColor);
  ThinScroller(const ThinScroller&) = delete;
  ThinScroller& operator=(const ThinScroller&) = delete;
  ~ThinScroller();

  [[nodiscard]] kf::Rgba knobColor() const { return knobColor_; }
  // Repaints the knob in `color`; the same colour changes nothing.
  void setKnobColor(kf::Rgba color);

  // The style sheet of a scroller whose knob is `knobColor`.
  [[nodiscard]] static std::string stylesheet(kf::Rgba knobColor);

 private:
  kf::Rgba knobColor_;
  Glib::RefPtr<Gtk::CssProvider> css_;
};

}  // namespace kestrow::commands::ui
