#pragma once

#include <string_view>

#include <glibmm/refptr.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>

namespace Gtk {
class CssProvider;
}

namespace kestrow::settings::ui {

// A borderless button whose only content is a drawing of a fixed size: no bezel, padding or
// hover, pressed or checked background of its own, and the pointing-hand cursor over it. The
// subclass paints the content in `draw` and calls `redraw` when what it shows changes; where
// and whether it takes the focus on a click stays the subclass's choice. Main thread.
class BorderlessDrawnButton : public Gtk::Button {
 public:
  ~BorderlessDrawnButton() override;

 protected:
  // `styleClass` names the button's own rules; `extraRules` are declarations added to them
  // (such as an outline offset), empty for none.
  BorderlessDrawnButton(std::string_view styleClass, int contentWidth, int contentHeight,
                        std::string_view extraRules = {});

  void redraw() { canvas_.queue_draw(); }
  // The area drawn in, for text layouts made with its font settings.
  [[nodiscard]] Gtk::DrawingArea& canvas() { return canvas_; }
  // Paints the content into the canvas's `width` × `height` allocation.
  virtual void draw(const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) = 0;

 private:
  // The canvas's draw function: a slot of this object, so it calls nothing once it is gone.
  void drawCanvas(const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) {
    draw(cairo, width, height);
  }

  Gtk::DrawingArea canvas_;
  Glib::RefPtr<Gtk::CssProvider> css_;
};

}  // namespace kestrow::settings::ui
