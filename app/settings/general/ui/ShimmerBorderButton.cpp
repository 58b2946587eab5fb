/*
 * Paints a capsule behind a button's label and, on request, a light that runs round its edge.
 * While the animation is on, a tick callback turns the frame clock's time into an angle and asks
 * for a redraw; snapshot_vfunc then paints from the stored angle and colour. Setters change state
 * and queue a draw, and painting changes no state. The tick callback lives from setAnimate(true)
 * to setAnimate(false) or destruction, so an idle button costs no frames.
 */
#include "app/settings/general/ui/ShimmerBorderButton.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <gdkmm/frameclock.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "app/themes/ui/RoundedPath.h"

namespace kestrow::settings::ui {

namespace {

constexpr double periodSeconds = 4.0;
// The desktop's look of a control that cannot be used: the whole button, capsule and title.
constexpr double insensitiveOpacity = 0.5;

// The shimmer's opacity at `fraction` of the way round: clear, rising to half at a quarter,
// clear again from half way.
double shimmerOpacity(double fraction) {
  // A point on the opacity curve: a fraction of the full turn and the opacity there. Between two
  // points the opacity is interpolated linearly.
  struct Stop {
    double at;
    double opacity;
  };
  // Positions must rise, because the search takes the first stop at or beyond the fraction. For
  // 0.175 that is the stop at 0.25: t is 0.075 / 0.15 = 0.5, and the result is 0.15 + 0.5 * 0.35 =
  // 0.325.
  static constexpr std::array<Stop, 6> stops{
      {{0.0, 0.0}, {0.1, 0.15}, {0.25, 0.5}, {0.4, 0.15}, {0.5, 0.0}, {1.0, 0.0}}};
  for (size_t i = 1; i < stops.size(); ++i) {
    if (fraction <= stops[i].at) {
      const double span = stops[i].at - stops[i - 1].at;
      const double t = span > 0 ? (fraction - stops[i - 1].at) / span : 0;
      return stops[i - 1].opacity + t * (stops[i].opacity - stops[i - 1].opacity);
    }
  }
  return 0;
}

}  // namespace

ShimmerBorderButton::ShimmerBorderButton(std::string title, kf::Rgba colour) : colour_(colour) {
  set_has_frame(false);
  set_cursor("pointer");
  add_css_class("kestrow-shimmer-button");
  setTitle(title);
  label_.set_single_line_mode(true);
  label_.set_ellipsize(Pango::EllipsizeMode::NONE);
  label_.set_margin_start(10);
  label_.set_margin_end(10);
  label_.set_margin_top(4);
  label_.set_margin_bottom(4);
  set_child(label_);
  // Sensitivity can also change through a parent, so the fade follows the property instead of
  // relying on callers. The direct call below sets the first state.
  property_sensitive().signal_changed().connect(
      sigc::mem_fun(*this, &ShimmerBorderButton::applySensitivity));
  applySensitivity();
}

// A destroyed widget has already dropped its tick callbacks.
ShimmerBorderButton::~ShimmerBorderButton() {
  if (gobj()) stopTicking();
}

// Updates the visible text and the accessible name together, so the two cannot drift apart.
void ShimmerBorderButton::setTitle(const std::string& title) {
  label_.set_text(title);
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 title.c_str(), -1);
}

void ShimmerBorderButton::applySensitivity() {
  set_opacity(get_sensitive() ? 1.0 : insensitiveOpacity);
}

void ShimmerBorderButton::setColour(kf::Rgba colour) {
  colour_ = colour;
  queue_draw();
}

void ShimmerBorderButton::setAnimate(bool animate) {
  // Asking again for the current state leaves a running light where it is, so callers may repeat
  // the request freely.
  if (animate == animate_) return;
  animate_ = animate;
  if (animate_) {
    rotation_ = 0;
    startTicking();
  } else {
    stopTicking();
  }
  queue_draw();
}

void ShimmerBorderButton::startTicking() {
  stopTicking();
  // Zero means that no frame has been seen yet. The first tick stores its own time, so the turn
  // begins at angle 0 with the first frame.
  startedAt_ = 0;
  tickId_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 time = clock->get_frame_time();
    if (startedAt_ == 0) startedAt_ = time;
    // Frame time is in microseconds. After 5 seconds the quotient is 1.25, its fraction 0.25, and
    // the angle 90 degrees.
    const double seconds = static_cast<double>(time - startedAt_) / 1e6;
    rotation_ = std::fmod(seconds / periodSeconds, 1.0) * 360.0;
    queue_draw();
    // Returning true keeps the callback installed; stopTicking is what removes it.
    return true;
  });
}

void ShimmerBorderButton::stopTicking() {
  if (tickId_ != 0) remove_tick_callback(tickId_);
  tickId_ = 0;
}

void ShimmerBorderButton::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  // The capsule is painted first and the base class last, so the label lies on top. Nothing is
  // painted at zero size.
  const int width = get_width();
  const int height = get_height();
  if (width > 0 && height > 0) {
    const auto cairo = snapshot->append_cairo(Gdk::Rectangle(0, 0, width, height));
    const auto& c = colour_;
    themes::ui::addCapsule(cairo, 0, 0, width, height);
    cairo->set_source_rgba(c.red, c.green, c.blue, c.alpha * 0.1);
    cairo->fill();
    // A line one unit wide is centred on its path. Moving the path in by half a unit keeps the
    // whole line inside the button.
    themes::ui::addCapsule(cairo, 0.5, 0.5, width - 1, height - 1);
    cairo->set_line_width(1);
    cairo->set_source_rgba(c.red, c.green, c.blue, c.alpha * 0.2);
    cairo->stroke();
    if (animate_) {
      // The ring between the outer edge and one point inside it, painted wedge by wedge with
      // the colour the angular gradient has at each angle.
      cairo->save();
      // Under this rule the area inside both capsules counts as outside, which leaves the ring
      // between them as the clip.
      cairo->set_fill_rule(Cairo::Context::FillRule::EVEN_ODD);
      themes::ui::addCapsule(cairo, 0, 0, width, height);
      themes::ui::addCapsule(cairo, 1, 1, width - 2, height - 2);
      cairo->clip();
      const double cx = width / 2.0;
      const double cy = height / 2.0;
      // Half the diagonal plus one, so each wedge passes the farthest corner. For 80 by 60 that is
      // hypot(40, 30) + 1 = 51.
      const double reach = std::hypot(cx, cy) + 1;
      constexpr int wedges = 180;
      const double start = rotation_ * std::numbers::pi / 180;
      for (int i = 0; i < wedges; ++i) {
        // Sampled at the middle of the wedge. Wedges 90 to 179 lie past half way, come out as 0
        // and are skipped.
        const double opacity = shimmerOpacity((i + 0.5) / wedges);
        if (opacity <= 0) continue;
        const double a0 = start + 2 * std::numbers::pi * i / wedges;
        // The small overlap with the next wedge hides the thin gaps that antialiased edges would
        // leave.
        const double a1 = start + 2 * std::numbers::pi * (i + 1) / wedges + 0.01;
        cairo->move_to(cx, cy);
        cairo->line_to(cx + reach * std::cos(a0), cy + reach * std::sin(a0));
        cairo->line_to(cx + reach * std::cos(a1), cy + reach * std::sin(a1));
        cairo->close_path();
        cairo->set_source_rgba(c.red, c.green, c.blue, c.alpha * opacity);
        cairo->fill();
      }
      cairo->restore();
    }
  }
  Gtk::Button::snapshot_vfunc(snapshot);
}

}  // namespace kestrow::settings::ui
