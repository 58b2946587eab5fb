/*
 * Builds the content of a table-of-contents row and the widget that makes such content clickable.
 * The content is a prefix, a name and a description side by side; the clickable row takes it as a
 * child and answers a primary click or an activating key with the same callback and its stored
 * target. Hover and keyboard focus change only what is painted. The row parents its content by
 * hand, so it also has to lay it out, draw it and unparent it.
 */
#include "app/cheatsheet/ui/CheatSheetTappableRow.h"

#include <cmath>
#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/boxlayout.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include "app/cheatsheet/SheetMetrics.h"
#include "app/cheatsheet/ui/SheetDrawing.h"
#include "app/cheatsheet/ui/SheetText.h"
#include "app/themes/SharedStyle.h"

namespace kestrow::cheatsheet::ui {

namespace {

// A label exactly `width` pixels wide, as tall as its text is at that width: the name
// column, whose names wrap inside it rather than widen it.
class NameColumnLabel : public Gtk::Label {
 public:
  explicit NameColumnLabel(int width) : Glib::ObjectBase("KestrowSheetNameColumn"), width_(width) {}

 protected:
  // The fixed width is reported as both minimum and natural, so the text has no say in it. A width
  // has no baseline, hence the -1.
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override {
    if (orientation == Gtk::Orientation::HORIZONTAL) {
      minimum = natural = width_;
      minimumBaseline = naturalBaseline = -1;
      return;
    }
    // A height asked for with no width arrives as -1 and is measured at the fixed width instead.
    // With width_ = 120, the label answers for 120 pixels; at its own natural width a long name
    // could report fewer lines than it needs here.
    Gtk::Label::measure_vfunc(orientation, forSize < 0 ? width_ : forSize, minimum, natural,
                              minimumBaseline, naturalBaseline);
  }

 private:
  int width_;
};

}  // namespace

Gtk::Box* tableOfContentsRowContent(const CheatSheetView& view, const TableOfContentsRow& row,
                                    double nameColumnWidth) {
  auto* content =
      Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, pixels(rowColumnSpacing));
  content->set_hexpand(true);

  // Without a prefix colour the text is fully transparent, but the label stays in the row to hold
  // the column's place.
  const TextLook prefixLook{
      .font = {.kind = formatting::FontKind::monospacedSystem, .size = pointSize(TextStyle::body)},
      .color = row.prefixColor ? drawn(*row.prefixColor) : kf::Rgba{.alpha = 0}};
  Gtk::Label* prefix = makeLabel(row.prefix, prefixLook);
  prefix->set_wrap(false);
  prefix->set_xalign(0.5);
  // A size request is a minimum: a shorter prefix is centred in the column, while a longer one,
  // which may not wrap, makes it wider.
  prefix->set_size_request(pixels(prefixColumnWidth), -1);
  prefix->set_valign(Gtk::Align::CENTER);
  // A feature row's clear column says nothing to assistive technology.
  if (row.prefix.empty()) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(prefix->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                -1);
  }
  content->append(*prefix);

  TextLook nameLook = contentLook(view);
  nameLook.font.weight = static_cast<double>(themes::FontWeight::medium);
  auto* name = Gtk::make_managed<NameColumnLabel>(pixels(nameColumnWidth));
  setLabelText(*name, row.name, nameLook);
  // A long name takes a second line, then ends in an ellipsis; the column never widens.
  name->set_lines(rowNameMaximumLines);
  // GTK applies a line limit only to a label that wraps and is ellipsized, so the limit above
  // depends on this setting.
  name->set_ellipsize(Pango::EllipsizeMode::END);
  name->set_valign(Gtk::Align::CENTER);
  content->append(*name);

  TextLook descriptionLook = contentLook(view);
  descriptionLook.color = drawn(view.theme.secondary);
  Gtk::Label* description = makeLabel(row.description, descriptionLook);
  description->set_hexpand(true);
  description->set_valign(Gtk::Align::CENTER);
  content->append(*description);
  return content;
}

CheatSheetTappableRow::CheatSheetTappableRow(SectionAnchor target,
                                             std::function<void(const SectionAnchor&)> scrollTo,
                                             Gtk::Widget& content, kf::TextView accessibleName)
    : target_(std::move(target)), scrollTo_(std::move(scrollTo)) {
  // Set first, because GTK accepts no new role once the widget's accessibility context is in use.
  g_object_set(G_OBJECT(gobj()), "accessible-role", GTK_ACCESSIBLE_ROLE_BUTTON, nullptr);
  const std::string name = kf::toUtf8(accessibleName);
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
  set_hexpand(true);
  // The padding is a margin of the content, inside the row, so it takes clicks and the hover tint
  // too.
  content.set_margin_top(pixels(tappableRowVerticalPadding));
  content.set_margin_bottom(pixels(tappableRowVerticalPadding));
  // The layout manager measures and places the child that set_parent attaches below.
  set_layout_manager(Gtk::BoxLayout::create(Gtk::Orientation::HORIZONTAL));
  content.set_parent(*this);
  // The toolkit disposes a managed row before this object goes: the content leaves it then.
  signal_destroy().connect([this] { unparentContent(); });
  gtk_widget_set_cursor_from_name(GTK_WIDGET(gobj()), "pointer");

  motion_ = Gtk::EventControllerMotion::create();
  motion_->signal_enter().connect([this](double, double) { setHovered(true); });
  motion_->signal_leave().connect([this] { setHovered(false); });
  add_controller(motion_);
  click_ = Gtk::GestureClick::create();
  click_->set_button(GDK_BUTTON_PRIMARY);
  // The row acts on release. Claiming the sequence keeps gestures on the widgets around it from
  // handling the same click.
  click_->signal_released().connect([this](int, double, double) {
    click_->set_state(Gtk::EventSequenceState::CLAIMED);
    if (scrollTo_) scrollTo_(target_);
  });
  add_controller(click_);

  // The keyboard can reach the row, but a click leaves the focus where it was.
  set_focusable(true);
  set_focus_on_click(false);
  keys_ = Gtk::EventControllerKey::create();
  // The false connects the handler ahead of the default one. A true result from keyPressed stops
  // the key there.
  keys_->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType state) { return keyPressed(keyval, state); },
      false);
  add_controller(keys_);
  focus_ = Gtk::EventControllerFocus::create();
  // The focus ring is painted in snapshot_vfunc, so gaining or losing the focus needs a redraw.
  focus_->signal_enter().connect([this] { queue_draw(); });
  focus_->signal_leave().connect([this] { queue_draw(); });
  add_controller(focus_);
}

CheatSheetTappableRow::~CheatSheetTappableRow() { unparentContent(); }

// Runs on the destroy signal and again from the destructor. Whichever comes second finds no child
// left or no widget at all. A child still parented when the widget is finalized would draw a GTK
// warning.
void CheatSheetTappableRow::unparentContent() {
  // After the toolkit's dispose the widget may be gone already.
  if (gobj() == nullptr || !GTK_IS_WIDGET(gobj())) return;
  while (Gtk::Widget* child = get_first_child()) child->unparent();
}

// Only the four masked modifiers block activation: Ctrl+Return is passed on unhandled, while
// keypad Enter with Num Lock on still activates the row.
bool CheatSheetTappableRow::keyPressed(guint keyval, Gdk::ModifierType state) {
  const auto modifiers = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK |
                         Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK;
  if ((state & modifiers) != Gdk::ModifierType{}) return false;
  if (keyval != GDK_KEY_space && keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter &&
      keyval != GDK_KEY_KP_Space) {
    return false;
  }
  if (scrollTo_) scrollTo_(target_);
  return true;
}

void CheatSheetTappableRow::setHovered(bool hovered) {
  // Repeated reports of the same state cause no redraw.
  if (hovered == isHovered_) return;
  isHovered_ = hovered;
  queue_draw();
}

void CheatSheetTappableRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  GtkSnapshot* raw = snapshot->gobj();
  const GskRoundedRect shape =
      roundedRect(0, 0, get_width(), get_height(), tappableRowCornerRadius);
  // Visible focus is narrower than focus: GTK shows it for keyboard use. A row both hovered and
  // focused gets the tint once, not twice as strong.
  const bool focused = has_visible_focus();
  if (isHovered_ || focused) {
    gtk_snapshot_push_rounded_clip(raw, &shape);
    fillRect(raw, 0, 0, get_width(), get_height(),
             drawn(themes::SystemColor{.name = u"labelColor", .alpha = {}}, hoverTintOpacity));
    gtk_snapshot_pop(raw);
  }
  if (focused) {
    const GdkRGBA ring =
        gdkColor(drawn(themes::SystemColor{.name = u"controlAccentColor", .alpha = {}}));
    const float widths[4] = {2, 2, 2, 2};
    const GdkRGBA colours[4] = {ring, ring, ring, ring};
    // Drawn after the tint and outside its clip, with the line running 2 pixels inward from the
    // row's edge.
    gtk_snapshot_append_border(raw, &shape, widths, colours);
  }
  // This override does not call the base class, so it has to draw the children itself, last, to
  // keep the text above the tint and the ring.
  for (Gtk::Widget* child = get_first_child(); child != nullptr;
       child = child->get_next_sibling()) {
    snapshot_child(*child, snapshot);
  }
}

}  // namespace kestrow::cheatsheet::ui
