#pragma once

#include <string>

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "platform/base/Rgba.h"

namespace kestrow::settings::ui {

// A borderless capsule button: a faint tint of `colour` with a hairline edge. While it is asked
// to draw attention a bright arc travels round the edge once every four seconds, starting from
// the top each time attention is asked for anew. An insensitive button is drawn faded, so that it
// does not look like one that a click or Space would press. Main thread.
class ShimmerBorderButton : public Gtk::Button {
 public:
  ShimmerBorderButton(std::string title, kf::Rgba colour);
  ~ShimmerBorderButton() override;

  void setTitle(const std::string& title);
  [[nodiscard]] std::string title() const { return label_.get_text(); }
  void setAnimate(bool animate);
  // The arc's colour.
  void setColour(kf::Rgba colour);
  [[nodiscard]] bool animates() const { return animate_; }
  // The arc's angle in degrees, from 0 up to 360.
  [[nodiscard]] double rotation() const { return rotation_; }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void startTicking();
  void stopTicking();
  void applySensitivity();

  kf::Rgba colour_;
  Gtk::Label label_;
  bool animate_ = false;
  double rotation_ = 0;
  gint64 startedAt_ = 0;
  guint tickId_ = 0;
};

}  // namespace kestrow::settings::ui
