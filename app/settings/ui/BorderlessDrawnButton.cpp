/*
 * Wraps a single drawing area in a frameless button. The constructor builds a style sheet for the
 * given class, attaches it to this widget's own style context, sizes the canvas and connects its
 * draw function to `drawCanvas`, which forwards to the subclass's `draw`.
 */
#include "app/settings/ui/BorderlessDrawnButton.h"

#include <string>

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>

namespace kestrow::settings::ui {

BorderlessDrawnButton::BorderlessDrawnButton(std::string_view styleClass, int contentWidth,
                                             int contentHeight, std::string_view extraRules) {
  const std::string name(styleClass);
  add_css_class(name);
  const std::string selector = "." + name;
  // The resets are repeated for each state so that a theme's hover or checked look does not
  // return: "knob" gives ".knob, .knob:hover, .knob:active, .knob:checked { ... }".
  std::string rules = selector + ", " + selector + ":hover, " + selector + ":active, " + selector +
                      ":checked { padding: 0; margin: 0; min-width: 0; " +
                      "min-height: 0; border: none; box-shadow: none; background: none; ";
  // Appended inside the same braces, after the resets, so a declaration here overrides the reset
  // of the same property.
  if (!extraRules.empty()) {
    rules += extraRules;
    rules += ' ';
  }
  rules += '}';
  css_ = Gtk::CssProvider::create();
  css_->load_from_data(rules);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(gobj())),
                                 GTK_STYLE_PROVIDER(css_->gobj()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
  set_has_frame(false);
  set_cursor("pointer");
  canvas_.set_content_width(contentWidth);
  canvas_.set_content_height(contentHeight);
  // Drawing starts only once the widget is shown, after the subclass is built.
  canvas_.set_draw_func(sigc::mem_fun(*this, &BorderlessDrawnButton::drawCanvas));
  set_child(canvas_);
}

BorderlessDrawnButton::~BorderlessDrawnButton() = default;

}  // namespace kestrow::settings::ui
