/*
 * Draws a wrapping heading from a single Pango layout that measuring, allocation and drawing all
 * share, each setting the width it needs first. It remembers the sizes it has answered to GTK, so
 * a text change that leaves them valid costs a redraw instead of a new layout of the parents.
 */
#include "app/rendered/section/ui/HeadingTitle.h"

#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace kestrow::rendered::ui {

LabelCssName::LabelCssName()
    : Glib::ExtraClassInit([](void* klass, void*) {
        // GTK keeps the CSS name per widget class, so it is set at class initialisation; style
        // rules for "label" then match this widget.
        gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "label");
      }) {}

HeadingTitle::HeadingTitle(const kf::Text& text, const LabelStyle& style)
    : Glib::ObjectBase("KestrowHeadingTitle") {
  g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LABEL, nullptr);
  layout_.reset(gtk_widget_create_pango_layout(GTK_WIDGET(gobj()), nullptr));
  pango_layout_set_wrap(layout_.get(), PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout_.get(), get_direction() == Gtk::TextDirection::RTL
                                                ? PANGO_ALIGN_RIGHT
                                                : PANGO_ALIGN_LEFT);
  pango_layout_set_attributes(layout_.get(), labelAttributes(style).gobj());
  // The starting point for followContext(), which setText() calls below.
  contextSerial_ = pango_context_get_serial(pango_layout_get_context(layout_.get()));
  setText(text);
}

HeadingTitle::~HeadingTitle() = default;

void HeadingTitle::setText(const kf::Text& text) {
  std::string utf8 = kf::toUtf8(text);
  // Empty text is not skipped even when unchanged, so a title built empty still sets its layout
  // and accessible label.
  if (utf8 == utf8_ && !utf8.empty()) return;
  utf8_ = std::move(utf8);
  followContext();
  pango_layout_set_text(layout_.get(), utf8_.c_str(), static_cast<int>(utf8_.size()));
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 utf8_.c_str(), -1);
  // Words typed that keep the title's height at the widths it was measured at need drawing
  // only: the toolkit's cached answers, and every parent's built on them, still hold.
  if (placesAfterText_ || !answersHold()) {
    // These answers belong to the old text; the measuring that follows the resize records new
    // ones.
    answeredHeights_.clear();
    answeredWidth_.reset();
    queue_resize();
  }
  queue_draw();
}

// Tries the new text at the widths already answered. If 300 was answered with height 40 and the
// new words still give 40 there, the answer holds; at 60 it does not.
bool HeadingTitle::answersHold() const {
  if (answeredWidth_ && *answeredWidth_ != narrowestWidth()) return false;
  return answeredHeights_.holdUnder([this](int forWidth) { return heightAt(forWidth).height; });
}

void HeadingTitle::followContext() const {
  PangoContext* context = pango_layout_get_context(layout_.get());
  const guint serial = pango_context_get_serial(context);
  if (serial == contextSerial_) return;
  // Stored before the layout is told, so repeated calls under the same context return early and
  // keep the computed lines.
  contextSerial_ = serial;
  // The toolkit queues a resize with the style change that changed the context, and measures
  // next.
  pango_layout_context_changed(layout_.get());
}

PangoLayout* HeadingTitle::layoutAt(int width) const {
  followContext();
  // A negative width means no wrapping; 200 pixels become 204800 Pango units. The returned layout
  // is shared, so read it before a call with another width changes it.
  const int wanted = width < 0 ? -1 : width * PANGO_SCALE;
  if (pango_layout_get_width(layout_.get()) != wanted) {
    pango_layout_set_width(layout_.get(), wanted);
  }
  return layout_.get();
}

int HeadingTitle::unwrappedWidth() const {
  // A caller that asks for this places something by the text's length, which can change while the
  // height does not. From then on each changed text queues a resize.
  placesAfterText_ = true;
  int width = 0;
  pango_layout_get_pixel_size(layoutAt(-1), &width, nullptr);
  return width;
}

int HeadingTitle::narrowestWidth() const {
  int width = 0;
  // Width 0 makes Pango break wherever it may, leaving the widest unbreakable piece as the result.
  pango_layout_get_pixel_size(layoutAt(0), &width, nullptr);
  return width;
}

HeadingTitle::Height HeadingTitle::heightAt(int width) const {
  PangoLayout* layout = layoutAt(width);
  Height height;
  pango_layout_get_pixel_size(layout, nullptr, &height.height);
  // Rounded up to whole pixels: 10496 units, or 10.25 pixels, give 11.
  height.baseline = PANGO_PIXELS_CEIL(pango_layout_get_baseline(layout));
  return height;
}

bool HeadingTitle::isRightToLeft() const {
  // Asks about the text's first character, not the widget's direction, so a Hebrew title in a
  // left-to-right window answers true.
  return pango_layout_get_direction(layoutAt(get_width()), 0) == PANGO_DIRECTION_RTL;
}

Gtk::SizeRequestMode HeadingTitle::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void HeadingTitle::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                 int& natural, int& minimumBaseline, int& naturalBaseline) const {
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    // Wraps to any width down to its widest character; asks for no more.
    minimum = natural = narrowestWidth();
    // -1 tells GTK there is no baseline in this orientation.
    minimumBaseline = naturalBaseline = -1;
    answeredWidth_ = natural;
    return;
  }
  // With no width, on one line, as a wrapping label answers.
  const Height height = heightAt(forSize);
  minimum = natural = height.height;
  minimumBaseline = naturalBaseline = height.baseline;
  // A request without a width is recorded as well, and is checked later on one line.
  answeredHeights_.record(forSize, height.height);
}

// Measuring may have left the layout at another width, so it is set to the allocated one.
void HeadingTitle::size_allocate_vfunc(int width, int, int) { (void)layoutAt(width); }

void HeadingTitle::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  if (utf8_.empty()) return;
  PangoLayout* layout = layoutAt(get_width());
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  // Placed as a label with its text at the leading edge and centred in its height places it.
  const double xalign = get_direction() == Gtk::TextDirection::RTL ? 1.0 : 0.0;
  // Subtracting logical.x cancels the offset the layout's own alignment adds. Right to left, with
  // width 200 and text 150 wide starting at 50, this gives 50 - 50 = 0, and the layout itself puts
  // the text at the right edge.
  const auto x = static_cast<float>(std::floor(xalign * (get_width() - logical.width)) - logical.x);
  const auto y = static_cast<float>(std::floor((get_height() - logical.height) * 0.5) - logical.y);
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(gobj()));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_snapshot_render_layout(snapshot->gobj(), style, x, y, layout);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace kestrow::rendered::ui
