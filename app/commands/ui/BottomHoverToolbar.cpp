#include "app/commands/ui/BottomHoverToolbar.h"

#include <cmath>

namespace kestrow::commands::ui {

BottomHoverToolbar::BottomHoverToolbar(GtkWidget* pane, GtkRevealer* revealer,
                                       bool initiallyVisible)
    : pane_(pane), revealer_(revealer), modifier_(initiallyVisible) {
  gtk_revealer_set_transition_type(revealer_, GTK_REVEALER_TRANSITION_TYPE_CROSSFADE);
  drawn_ = modifier_.drawnChanged.connect(
      [this](BottomHoverToolbarModifier::Fade fade) { apply(fade); });
  detector_ = std::make_unique<BottomZoneHoverDetector>(
      pane_, BottomHoverToolbarModifier::zoneHeight,
      [this](bool inZone) { modifier_.zoneReported(inZone); });
  // The first display belongs to the pane's first appearance.
  const auto appeared = +[](GtkWidget*, BottomHoverToolbar* self) {
    if (self->appeared_) return;
    self->appeared_ = true;
    self->modifier_.showInitially();
  };
  mapHandler_ = g_signal_connect(pane_, "map", G_CALLBACK(appeared), this);
  if (gtk_widget_get_mapped(pane_)) appeared(pane_, this);
  apply(BottomHoverToolbarModifier::Fade::immediate);
}

BottomHoverToolbar::~BottomHoverToolbar() {
  drawn_.disconnect();
  g_signal_handler_disconnect(pane_, mapHandler_);
  detector_.reset();
}

void BottomHoverToolbar::setInitiallyVisible(bool visible) {
  modifier_.setInitiallyVisible(visible);
  appeared_ = false;
}

void BottomHoverToolbar::apply(BottomHoverToolbarModifier::Fade fade) {
  const bool animated = fade == BottomHoverToolbarModifier::Fade::animated;
  gtk_revealer_set_transition_duration(
      revealer_,
      animated ? static_cast<guint>(std::lround(BottomHoverToolbarModifier::fadeDuration * 1000))
               : 0);
  gtk_revealer_set_reveal_child(revealer_, modifier_.isDrawn());
}

}  // namespace kestrow::commands::ui
