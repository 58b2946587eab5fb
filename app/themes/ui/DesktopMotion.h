#pragma once

namespace Gtk {
class Widget;
}

namespace kestrow::themes::ui {

// Whether the desktop lets widgets animate (GTK's "gtk-enable-animations" for the widget's
// display): when it does not, a change goes to its end at once.
[[nodiscard]] bool desktopAnimationsEnabled(Gtk::Widget& widget);

}  // namespace kestrow::themes::ui
