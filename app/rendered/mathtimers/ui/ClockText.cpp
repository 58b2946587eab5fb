#include "app/rendered/mathtimers/ui/ClockText.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "app/rendered/rows/linux/PangoTextMeasurer.h"

namespace kestrow::rendered::ui {

ClockText::ClockText(const platform::PangoTextMeasurer& pango)
    : Glib::ObjectBase("KestrowClockText"), pango_(pango) {
  g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LABEL, nullptr);
  layout_.reset(gtk_widget_create_pango_layout(GTK_WIDGET(gobj()), nullptr));
}

ClockText::~ClockText() = default;

void ClockText::setText(const RowText& text) {
  if (shown_ && *shown_ == text) return;
  // The extents kept are those of the text shown, in the context as it is now.
  followContext();
  const platform::PangoRowText converted = pango_.convert(text, 1 << 20);
  pango_layout_set_text(layout_.get(), converted.utf8.c_str(),
                        static_cast<int>(converted.utf8.size()));
  pango_layout_set_attributes(layout_.get(), converted.attributes.get());
  shown_ = text;
  utf8_ = converted.utf8;
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 utf8_.c_str(), -1);
  const Extents extents = measureLayout();
  if (extents != extents_) {
    extents_ = extents;
    queue_resize();
  }
  queue_draw();
}

void ClockText::followContext() const {
  PangoContext* context = pango_layout_get_context(layout_.get());
  const guint serial = pango_context_get_serial(context);
  if (serial == contextSerial_) return;
  contextSerial_ = serial;
  pango_layout_context_changed(layout_.get());
  // The toolkit queues a resize with the style change that changed the context, and measures
  // next: the extents it reads are the new ones.
  extents_ = measureLayout();
}

ClockText::Extents ClockText::measureLayout() const {
  PangoRectangle logical{};
  pango_layout_get_extents(layout_.get(), nullptr, &logical);
  return {.width = PANGO_PIXELS_CEIL(logical.width),
          .height = PANGO_PIXELS_CEIL(logical.height),
          .baseline = pango_layout_get_baseline(layout_.get()) / PANGO_SCALE};
}

void ClockText::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                              int& minimumBaseline, int& naturalBaseline) const {
  followContext();
  // One line that neither wraps nor shortens: the same answer at every offered size, which is
  // what lets a text of unchanged extents leave the toolkit's measurements as they are.
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    minimum = natural = extents_.width;
    minimumBaseline = naturalBaseline = -1;
    return;
  }
  minimum = natural = extents_.height;
  minimumBaseline = naturalBaseline = extents_.baseline;
}

void ClockText::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  if (utf8_.empty()) return;
  followContext();
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout_.get(), nullptr, &logical);
  // Leading-aligned and centred in the height given, as a label places its line.
  const auto x = static_cast<float>(-logical.x);
  const auto y = static_cast<float>((get_height() - logical.height) / 2 - logical.y);
  GdkRGBA color{};
  gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(gobj())), &color);
  gtk_snapshot_save(snapshot->gobj());
  const graphene_point_t at = GRAPHENE_POINT_INIT(x, y);
  gtk_snapshot_translate(snapshot->gobj(), &at);
  gtk_snapshot_append_layout(snapshot->gobj(), layout_.get(), &color);
  gtk_snapshot_restore(snapshot->gobj());
}

}  // namespace kestrow::rendered::ui
