#include "app/commands/ui/ThinScroller.h"

#include <algorithm>
#include <memory>

#include <gdkmm/rgba.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/scrolledwindow.h>

namespace kestrow::commands::ui {

namespace {

constexpr const char* scrollerKey = "kestrow-thin-scroller";

// The bar's own nodes and everything under them. A widget's provider styles that widget's node
// alone, so the sheet goes to each of them.
void addProviderToTree(GtkWidget* widget, GtkStyleProvider* provider) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), provider,
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    addProviderToTree(child, provider);
  }
}

std::string cssColor(kf::Rgba color) {
  const auto unit = [](double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); };
  // Gdk's text form is CSS: "rgb(r,g,b)" or "rgba(r,g,b,a)".
  return Gdk::RGBA(unit(color.red), unit(color.green), unit(color.blue), unit(color.alpha))
      .to_string()
      .raw();
}

constexpr const char* knobHiddenClass = "kestrow-knob-hidden";

// No knob while the whole content is in view, as when the bar is hidden: a bar kept shown so
// that the content's width never changes would otherwise draw one the length of its strip.
void syncKnobShown(GtkWidget* bar) {
  GtkAdjustment* adjustment = gtk_scrollbar_get_adjustment(GTK_SCROLLBAR(bar));
  const bool nothingToScroll =
      adjustment == nullptr ||
      gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_lower(adjustment) <=
          gtk_adjustment_get_page_size(adjustment);
  if (nothingToScroll) {
    gtk_widget_add_css_class(bar, knobHiddenClass);
  } else {
    gtk_widget_remove_css_class(bar, knobHiddenClass);
  }
}

void watchAdjustment(GtkWidget* bar) {
  syncKnobShown(bar);
  GtkAdjustment* adjustment = gtk_scrollbar_get_adjustment(GTK_SCROLLBAR(bar));
  if (adjustment == nullptr) return;
  // Dropped with the bar.
  g_signal_connect_object(adjustment, "changed",
                          G_CALLBACK(+[](GtkWidget* watched) { syncKnobShown(watched); }), bar,
                          G_CONNECT_SWAPPED);
}

}  // namespace

ThinScroller::ThinScroller(Key, kf::Rgba knobColor)
    : knobColor_(knobColor), css_(Gtk::CssProvider::create()) {
  css_->load_from_data(stylesheet(knobColor_));
}

ThinScroller::~ThinScroller() = default;

ThinScroller* ThinScroller::of(Gtk::ScrolledWindow& scrolled) {
  GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(scrolled.gobj());
  if (bar == nullptr) return nullptr;
  return static_cast<ThinScroller*>(g_object_get_data(G_OBJECT(bar), scrollerKey));
}

ThinScroller& ThinScroller::install(Gtk::ScrolledWindow& scrolled, kf::Rgba knobColor) {
  if (ThinScroller* installed = of(scrolled)) {
    installed->setKnobColor(knobColor);
    return *installed;
  }
  GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(scrolled.gobj());
  // The bar is the scrolled window's for its whole life; its data slot owns the scroller.
  ThinScroller* scroller = std::make_unique<ThinScroller>(Key(), knobColor).release();
  g_object_set_data_full(G_OBJECT(bar), scrollerKey, scroller, [](gpointer data) {
    std::unique_ptr<ThinScroller>(static_cast<ThinScroller*>(data)).reset();
  });
  scrolled.set_overlay_scrolling(false);
  addProviderToTree(bar, GTK_STYLE_PROVIDER(scroller->css_->gobj()));
  watchAdjustment(bar);
  g_signal_connect(bar, "notify::adjustment",
                   G_CALLBACK(+[](GtkWidget* watched, GParamSpec*) { watchAdjustment(watched); }),
                   nullptr);
  return *scroller;
}

void ThinScroller::setKnobColor(kf::Rgba color) {
  if (color == knobColor_) return;
  knobColor_ = color;
  css_->load_from_data(stylesheet(knobColor_));
}

std::string ThinScroller::stylesheet(kf::Rgba knobColor) {
  // Every state alike: the theme's hover, drag and fine-tune looks would widen or recolour
  // the knob, and the trough is never drawn.
  return "scrollbar, scrollbar:hover, scrollbar.dragging, scrollbar.hovering {"
         " min-width: 6px; padding: 0; margin: 0; border: none; background: none;"
         " box-shadow: none; transition: none; }\n"
         "scrollbar range, scrollbar trough, scrollbar:hover trough {"
         " min-width: 6px; padding: 0; margin: 0; border: none; background: none;"
         " box-shadow: none; }\n"
         "scrollbar slider, scrollbar:hover slider, scrollbar.dragging slider,"
         " scrollbar slider:hover, scrollbar slider:active {"
         " min-width: 4px; min-height: 24px; margin: 1px; border: none; border-radius: 2px;"
         " box-shadow: none; transition: none; background-image: none; background-color: " +
         cssColor(knobColor) +
         "; }\n"
         // Last, so that it wins over the states above.
         "scrollbar.kestrow-knob-hidden slider, scrollbar.kestrow-knob-hidden:hover slider {"
         " background-color: transparent; }\n";
}

}  // namespace kestrow::commands::ui
