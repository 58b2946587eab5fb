#pragma once

#include <gtkmm/box.h>

#include "platform/base/Rgba.h"

namespace kestrow::media::views::ui {

// The rounded, lightly tinted background of cards and placeholders: drawn behind its one child
// (corner radius 6, the theme's secondary colour at 0.08), no border, nothing clipped. The
// child's size is the card's. Main thread.
class CardSurfaceModifier : public Gtk::Box {
 public:
  static constexpr double cornerRadius = 6;
  static constexpr double tintOpacity = 0.08;

  // `secondary`: the theme's secondary colour as drawn.
  CardSurfaceModifier(Gtk::Widget& child, kf::Rgba secondary);

  [[nodiscard]] kf::Rgba tint() const { return tint_; }
  void setSecondary(kf::Rgba secondary);

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  kf::Rgba tint_;
};

}  // namespace kestrow::media::views::ui
