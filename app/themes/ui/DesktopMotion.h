#pragma once

namespace Gtk {
class Widget;
}

namespace kestrow::themes::ui {

// Whether the desktop lets widgets animate (GTK's "gtk-enable-animations" for the widget's
// display): when it does not, a change goes to its end at once.
[[nodiscard]] bool desktopAnimationsEnabled(Gtk::Widget& widget);

// Takes the widget's opacity from where it is to `target` over `seconds`, ease-in-out, on the
// widget's frame clock. A fade still running on the widget gives way to this one, which starts
// from the opacity drawn last; an unmapped widget, or animations off, take `target` at once.
void fadeOpacity(Gtk::Widget& widget, double target, double seconds);

}  // namespace kestrow::themes::ui
