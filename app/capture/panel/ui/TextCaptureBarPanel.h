#pragma once

#include <gtkmm/box.h>
#include <gtkmm/window.h>

namespace kestrow::capture::panel::ui {

// The floating window of the capture bar: undecorated, not resizable, 744 wide, transparent
// around a 680-wide rounded card with a 32-pixel margin on every side (room for the card's
// shadow). Its height follows the card's. Not part of the application's windows: it keeps
// nothing alive and the main windows' shortcuts do not reach it. Main thread.
class TextCaptureBarPanel : public Gtk::Window {
 public:
  TextCaptureBarPanel();

  // The card's content (owned by the caller, or managed).
  void setContent(Gtk::Widget& content);
  // The card's height: the panel is this plus the two margins high.
  void setBarHeight(double height);

  [[nodiscard]] Gtk::Box& card() { return card_; }

 private:
  Gtk::Box card_;
};

}  // namespace kestrow::capture::panel::ui
