#pragma once

#include <gtk/gtk.h>

#include "platform/base/Rgba.h"

namespace kestrow::commands::ui {

// Gives the scrolled window around a widget the thin scroller: placed on any widget inside a
// scrolled window's content (the probe), it installs the scroller on the nearest enclosing
// scrolled window, or recolours the one there, as soon as the probe is in a window and each
// time it is moved into one; each new colour does the same at once. Outside any scrolled window
// it does nothing.
//
// Borrows the probe, which must outlive it. Main thread only.
class ScrollViewConfigurator {
 public:
  ScrollViewConfigurator(GtkWidget* probe, kf::Rgba knobColor);
  ~ScrollViewConfigurator();
  ScrollViewConfigurator(const ScrollViewConfigurator&) = delete;
  ScrollViewConfigurator& operator=(const ScrollViewConfigurator&) = delete;

  [[nodiscard]] kf::Rgba knobColor() const { return knobColor_; }
  void setKnobColor(kf::Rgba color);
  // Installs or recolours the enclosing scrolled window's scroller now.
  void configure();

 private:
  GtkWidget* probe_;
  kf::Rgba knobColor_;
  gulong rootHandler_ = 0;
};

}  // namespace kestrow::commands::ui
