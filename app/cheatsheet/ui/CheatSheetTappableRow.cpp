#include "app/cheatsheet/ui/CheatSheetTappableRow.h"

#include <cmath>
#include <utility>

#include <gtk/gtk.h>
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
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override {
    if (orientation == Gtk::Orientation::HORIZONTAL) {
      minimum = natural = width_;
      minimumBaseline = naturalBaseline = -1;
      return;
    }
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

  const TextLook prefixLook{
      .font = {.kind = formatting::FontKind::monospacedSystem, .size = pointSize(TextStyle::body)},
      .color = row.prefixColor ? drawn(*row.prefixColor) : kf::Rgba{.alpha = 0}};
  Gtk::Label* prefix = makeLabel(row.prefix, prefixLook);
  prefix->set_wrap(false);
  prefix->set_xalign(0.5);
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
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0),
      target_(std::move(target)),
      scrollTo_(std::move(scrollTo)) {
  g_object_set(G_OBJECT(gobj()), "accessible-role", GTK_ACCESSIBLE_ROLE_BUTTON, nullptr);
  const std::string name = kf::toUtf8(accessibleName);
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
  set_hexpand(true);
  content.set_margin_top(pixels(tappableRowVerticalPadding));
  content.set_margin_bottom(pixels(tappableRowVerticalPadding));
  append(content);
  gtk_widget_set_cursor_from_name(GTK_WIDGET(gobj()), "pointer");

  motion_ = Gtk::EventControllerMotion::create();
  motion_->signal_enter().connect([this](double, double) { setHovered(true); });
  motion_->signal_leave().connect([this] { setHovered(false); });
  add_controller(motion_);
  click_ = Gtk::GestureClick::create();
  click_->set_button(GDK_BUTTON_PRIMARY);
  click_->signal_released().connect([this](int, double, double) {
    click_->set_state(Gtk::EventSequenceState::CLAIMED);
    if (scrollTo_) scrollTo_(target_);
  });
  add_controller(click_);
}

void CheatSheetTappableRow::setHovered(bool hovered) {
  if (hovered == isHovered_) return;
  isHovered_ = hovered;
  queue_draw();
}

void CheatSheetTappableRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  if (isHovered_) {
    GtkSnapshot* raw = snapshot->gobj();
    const GskRoundedRect shape =
        roundedRect(0, 0, get_width(), get_height(), tappableRowCornerRadius);
    gtk_snapshot_push_rounded_clip(raw, &shape);
    fillRect(raw, 0, 0, get_width(), get_height(),
             drawn(themes::SystemColor{.name = u"labelColor", .alpha = {}}, hoverTintOpacity));
    gtk_snapshot_pop(raw);
  }
  Gtk::Box::snapshot_vfunc(snapshot);
}

}  // namespace kestrow::cheatsheet::ui
