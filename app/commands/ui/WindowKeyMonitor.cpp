#include "app/commands/ui/WindowKeyMonitor.h"

#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/widget.h>

#include "app/commands/ui/FocusedValuePublishing.h"

namespace kestrow::commands::ui {

WindowKeyMonitor::~WindowKeyMonitor() { remove(); }

void WindowKeyMonitor::install(Gtk::Widget& view, Handler handler) {
  if (keys_) return;
  GtkRoot* root = gtk_widget_get_root(view.gobj());
  Gtk::Widget* window = root != nullptr ? Glib::wrap(GTK_WIDGET(root)) : nullptr;
  if (window == nullptr) return;
  keys_ = Gtk::EventControllerKey::create();
  keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys_->signal_key_pressed().connect(
      [handler = std::move(handler), root](guint keyval, guint, Gdk::ModifierType state) {
        // An open menu (a row's context menu) takes its keys itself, as no monitor sees keys
        // while a menu is being tracked.
        if (isInOpenPopover(gtk_root_get_focus(root))) return false;
        return handler(keyval, state);
      },
      false);
  window->add_controller(keys_);
  owner_ = window;
}

void WindowKeyMonitor::remove() {
  if (!keys_) return;
  if (owner_ != nullptr) owner_->remove_controller(keys_);
  keys_.reset();
  owner_ = nullptr;
}

}  // namespace kestrow::commands::ui
