#include "app/commands/ui/BottomHoverToolbar.h"

#include <cmath>

namespace kestrow::commands::ui {

namespace {

// A button acts on its activation (the action assistive technologies run, a mnemonic) only once
// realized, and a toolbar never shown yet was never realized: its widgets are realized with the
// pane, hidden, so that their actions do what their clicks do before the toolbar first shows.
// A popover (a surface of its own) is left to be realized as it opens.
void realizeTree(GtkWidget* widget) {
  if (GTK_IS_NATIVE(widget)) return;
  if (!gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    realizeTree(child);
  }
}

// Realizes what `revealer` holds once it is realized itself: as it is (again, after it moved
// among the pane's layers), as it gets a new toolbar, and as the toolbar changes.
void realizeToolbar(GtkRevealer* revealer) {
  if (gtk_widget_get_realized(GTK_WIDGET(revealer))) realizeTree(GTK_WIDGET(revealer));
}

}  // namespace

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
  revealerRealized_ =
      g_signal_connect_after(revealer_, "realize", G_CALLBACK(realizeToolbar), nullptr);
  const auto newChild =
      +[](GtkRevealer* revealer, GParamSpec*, gpointer) { realizeToolbar(revealer); };
  revealerChild_ = g_signal_connect(revealer_, "notify::child", G_CALLBACK(newChild), nullptr);
  if (gtk_widget_get_mapped(pane_)) appeared(pane_, this);
  apply(BottomHoverToolbarModifier::Fade::immediate);
}

BottomHoverToolbar::~BottomHoverToolbar() {
  drawn_.disconnect();
  g_signal_handler_disconnect(pane_, mapHandler_);
  g_signal_handler_disconnect(revealer_, revealerRealized_);
  g_signal_handler_disconnect(revealer_, revealerChild_);
  detector_.reset();
}

void BottomHoverToolbar::setInitiallyVisible(bool visible) {
  modifier_.setInitiallyVisible(visible);
  appeared_ = false;
}

void BottomHoverToolbar::apply(BottomHoverToolbarModifier::Fade fade) {
  // A control the toolbar gained since is realized too.
  realizeToolbar(revealer_);
  const bool animated = fade == BottomHoverToolbarModifier::Fade::animated;
  gtk_revealer_set_transition_duration(
      revealer_,
      animated ? static_cast<guint>(std::lround(BottomHoverToolbarModifier::fadeDuration * 1000))
               : 0);
  gtk_revealer_set_reveal_child(revealer_, modifier_.isDrawn());
}

}  // namespace kestrow::commands::ui
