/*
 * Ties a scroller's installation to the probe's place in the widget tree: the constructor, each
 * move into a window and each new colour all lead to configure, which looks up the enclosing
 * scrolled window afresh.
 */
#include "app/commands/ui/ScrollViewConfigurator.h"

#include <glibmm/wrap.h>
#include <gtkmm/scrolledwindow.h>

#include "app/commands/ui/ThinScroller.h"

namespace kestrow::commands::ui {

ScrollViewConfigurator::ScrollViewConfigurator(GtkWidget* probe, kf::Rgba knobColor)
    : probe_(probe), knobColor_(knobColor) {
  // Moving into a window is when the enclosing scrolled window is known.
  rootHandler_ = g_signal_connect_swapped(probe_, "notify::root",
                                          G_CALLBACK(+[](ScrollViewConfigurator* self) {
                                            // The root also changes to null when the probe leaves
                                            // its window; that case is skipped.
                                            if (gtk_widget_get_root(self->probe_) != nullptr)
                                              self->configure();
                                          }),
                                          this);
  // A probe already in a window sends no notification for it.
  if (gtk_widget_get_root(probe_) != nullptr) configure();
}

ScrollViewConfigurator::~ScrollViewConfigurator() {
  if (rootHandler_ != 0) g_signal_handler_disconnect(probe_, rootHandler_);
}

void ScrollViewConfigurator::setKnobColor(kf::Rgba color) {
  // Kept even when no scrolled window is found, for a later configure to use.
  knobColor_ = color;
  configure();
}

void ScrollViewConfigurator::configure() {
  GtkWidget* scrolled = gtk_widget_get_ancestor(probe_, GTK_TYPE_SCROLLED_WINDOW);
  if (scrolled == nullptr) return;
  ThinScroller::install(*Glib::wrap(GTK_SCROLLED_WINDOW(scrolled)), knobColor_);
}

}  // namespace kestrow::commands::ui
