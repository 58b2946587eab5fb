/*
 * Shows a boolean binding as one focusable row with a switch drawn in Cairo, and puts such a row
 * on a bordered card for `MasterSettingsToggle`. Clicks and keys meet in `clicked`, which goes
 * through the binding; `refresh` then reads the binding back and updates `shownOn_`. From there
 * `slideTo` moves `fraction_` between 0.0 (off) and 1.0 (on), frame by frame while the widget is
 * mapped and at once otherwise. Both the colours and the knob's position follow from `fraction_`.
 * A binding changed elsewhere shows up only after a call to `refresh`.
 */
#include "app/settings/ui/SettingsToggle.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

#include <gdkmm/frameclock.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>

#include "app/settings/ui/SettingsCss.h"
#include "app/themes/ui/RoundedPath.h"
#include "platform/base/Easing.h"

namespace kestrow::settings::ui {

namespace {

guint16 channel(double value) { return static_cast<guint16>(std::clamp(value, 0.0, 1.0) * 65535); }

// Colours a label's whole text (attributes, never markup: titles are plain text).
void paintLabel(Gtk::Label& label, const kf::Rgba& colour, double scale) {
  // The list takes ownership of each inserted attribute and the label keeps its own reference to
  // the list, so the unref at the end drops just ours.
  PangoAttrList* list = pango_attr_list_new();
  pango_attr_list_insert(list, pango_attr_foreground_new(channel(colour.red), channel(colour.green),
                                                         channel(colour.blue)));
  pango_attr_list_insert(list, pango_attr_foreground_alpha_new(channel(colour.alpha)));
  if (scale != 1.0) pango_attr_list_insert(list, pango_attr_scale_new(scale));
  gtk_label_set_attributes(label.gobj(), list);
  pango_attr_list_unref(list);
}

void setSource(const Cairo::RefPtr<Cairo::Context>& cairo, const kf::Rgba& colour) {
  cairo->set_source_rgba(colour.red, colour.green, colour.blue, colour.alpha);
}

// The row's box takes the keyboard focus itself: a GtkBox only hands it on to its children, and
// nothing inside the row takes it.
struct ToggleRowBox {
  // Must stay the first member: GObject casts treat a pointer to this struct as a pointer to its
  // `GtkBox`.
  GtkBox parent;
};
struct ToggleRowBoxClass {
  GtkBoxClass parentClass;
};
// Generates `kestrow_toggle_row_box_get_type` and refers to the class and instance init functions
// below by name, so their names must keep this prefix.
G_DEFINE_TYPE(ToggleRowBox, kestrow_toggle_row_box, GTK_TYPE_BOX)

gboolean toggleRowGrabFocus(GtkWidget* widget) {
  GtkRoot* root = gtk_widget_get_root(widget);
  // A widget outside a window has no root and cannot take the focus.
  if (root == nullptr || !gtk_widget_get_focusable(widget)) return FALSE;
  gtk_root_set_focus(root, widget);
  return TRUE;
}

// Tab stops once on the row and then moves past it.
gboolean toggleRowFocus(GtkWidget* widget, GtkDirectionType) {
  // FALSE tells GTK to look further along, so a row that already has the focus, or is insensitive,
  // lets Tab move on.
  if (gtk_widget_is_focus(widget) || !gtk_widget_is_sensitive(widget)) return FALSE;
  return gtk_widget_grab_focus(widget);
}

void kestrow_toggle_row_box_class_init(ToggleRowBoxClass* type) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
  // These two replace the focus handling of `GtkBox`; everything else is inherited.
  widget->focus = toggleRowFocus;
  widget->grab_focus = toggleRowGrabFocus;
}

void kestrow_toggle_row_box_init(ToggleRowBox*) {}

}  // namespace

SettingsToggle::SettingsToggle(std::string label, std::optional<std::string> subtitle,
                               ToggleBinding isOn, themes::Theme theme)
    : binding_(std::move(isOn)), theme_(std::move(theme)) {
  // The row is one switch for assistive technology; its texts and shapes are hidden from it.
  row_ = Gtk::manage(Glib::wrap(GTK_BOX(
      g_object_new(kestrow_toggle_row_box_get_type(), "orientation", GTK_ORIENTATION_HORIZONTAL,
                   "accessible-role", GTK_ACCESSIBLE_ROLE_SWITCH, nullptr))));
  row_->set_hexpand(true);
  row_->set_spacing(8);
  row_->set_cursor("pointer");
  // Reached with Tab and flipped with Space or Return; a click flips it without moving the
  // focus, as before.
  row_->set_focusable(true);
  row_->set_focus_on_click(false);
  append(*row_);
  set_hexpand(true);

  title_.set_text(label);
  title_.set_xalign(0);
  title_.set_wrap(true);
  column_.append(title_);
  if (subtitle) {
    subtitle_.set_text(*subtitle);
    subtitle_.set_xalign(0);
    subtitle_.set_wrap(true);
    column_.append(subtitle_);
  }
  column_.set_valign(Gtk::Align::CENTER);
  for (Gtk::Widget* hidden :
       {static_cast<Gtk::Widget*>(&column_), static_cast<Gtk::Widget*>(&title_),
        static_cast<Gtk::Widget*>(&subtitle_), static_cast<Gtk::Widget*>(&switch_)}) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(hidden->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                -1);
  }
  row_->append(column_);
  // The spacer takes free width between the texts and the switch, which keeps the switch at the
  // row's far end.
  spacer_.set_hexpand(true);
  row_->append(spacer_);
  switch_.set_content_width(static_cast<int>(ToggleGeometry::trackWidth));
  switch_.set_content_height(static_cast<int>(ToggleGeometry::trackHeight));
  switch_.set_valign(Gtk::Align::CENTER);
  switch_.set_draw_func(sigc::mem_fun(*this, &SettingsToggle::draw));
  row_->append(switch_);
  // The title label is hidden from assistive technology, so the row itself has to carry the name.
  gtk_accessible_update_property(GTK_ACCESSIBLE(row_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);

  // A container made insensitive (a master switch dims the rows under it) makes the row
  // insensitive through its state flags only; the row says so to assistive technologies too.
  stateFlagsChanged_ = row_->signal_state_flags_changed().connect([this](Gtk::StateFlags before) {
    const bool wasSensitive =
        (before & Gtk::StateFlags::INSENSITIVE) != Gtk::StateFlags::INSENSITIVE;
    // Flags also change for hover and focus. When just the pointer enters, sensitivity is the same
    // before and after, and nothing is announced.
    if (wasSensitive != row_->is_sensitive()) applyAccessibleState();
  });

  click_ = Gtk::GestureClick::create();
  click_->set_button(GDK_BUTTON_PRIMARY);
  click_->signal_released().connect([this](int, double, double) { clicked(); });
  row_->add_controller(click_);
  auto keys = Gtk::EventControllerKey::create();
  // The closing `false` connects this ahead of the default handler, so that returning true can
  // stop the key press.
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType state) { return keyPressed(keyval, state); },
      false);
  row_->add_controller(keys);

  // The first value is placed without a slide, and a binding without a getter counts as off. Both
  // fields must be set before the two calls below, which derive colours and the checked state from
  // them.
  shownOn_ = binding_.get ? binding_.get() : false;
  fraction_ = shownOn_ ? 1.0 : 0.0;
  applyTheme();
  applyAccessibleState();
}

SettingsToggle::~SettingsToggle() {
  // The row can outlive this object for a moment (its parent lets it go later), and losing the
  // focus then changes its state flags.
  stateFlagsChanged_.disconnect();
  // The callback captures `this`, so a running slide must not outlast the object; 0 means none is
  // running.
  if (tickId_ != 0) remove_tick_callback(tickId_);
}

void SettingsToggle::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  applyTheme();
}

void SettingsToggle::setSubtitle(const std::string& subtitle) {
  // A subtitle label without a parent means that the constructor was given no subtitle; such a row
  // does not gain one later.
  if (subtitle_.get_parent() == nullptr || subtitle_.get_text().raw() == subtitle) return;
  subtitle_.set_text(subtitle);
}

void SettingsToggle::applyTheme() {
  const ToggleColours colours = toggleColours(theme_, fraction_);
  paintLabel(title_, colours.label, 1.0);
  paintLabel(subtitle_, colours.subtitle, PANGO_SCALE_SMALL);
  switch_.queue_draw();
  // The keyboard focus is drawn as a ring in the colour of a switch that is on.
  const std::string ring = cssColour(toggleColours(theme_, 1.0).trackFill);
  // `applyTheme` runs on each frame of a slide, but the ring depends on the theme alone. The
  // comparison saves parsing the style sheet again for every frame.
  if (ring == focusRing_) return;
  focusRing_ = ring;
  // Created and attached once; later colours are loaded into the same provider, so providers do
  // not pile up on the row.
  if (!focusCss_) {
    focusCss_ = Gtk::CssProvider::create();
    row_->add_css_class("kestrow-toggle-row");
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(row_->gobj())),
                                   GTK_STYLE_PROVIDER(focusCss_->gobj()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  focusCss_->load_from_data(".kestrow-toggle-row:focus-visible { outline: 2px solid " + ring +
                            "; outline-offset: 3px; border-radius: 6px; }");
}

// Publishes `shownOn_` and the row's sensitivity, so it has to run after either changes. The -1
// ends each argument list.
void SettingsToggle::applyAccessibleState() {
  gtk_accessible_update_state(
      GTK_ACCESSIBLE(row_->gobj()), GTK_ACCESSIBLE_STATE_CHECKED,
      shownOn_ ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE,
      GTK_ACCESSIBLE_STATE_DISABLED, row_->is_sensitive() ? FALSE : TRUE, -1);
  gtk_accessible_update_property(GTK_ACCESSIBLE(row_->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 toggleAccessibleValue(shownOn_).c_str(), -1);
}

void SettingsToggle::clicked() {
  // An insensitive container makes the row insensitive too: its value stays.
  if (!toggleClicked(row_->is_sensitive(), binding_)) return;
  // Reads the binding back instead of flipping `shownOn_`, so a value the binding did not keep is
  // not shown.
  refresh();
}

bool SettingsToggle::keyPressed(guint keyval, Gdk::ModifierType state) {
  const auto chords = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                      Gdk::ModifierType::SUPER_MASK | Gdk::ModifierType::META_MASK;
  // Leaves chords such as Ctrl+Space to other handlers. Shift is not in the mask, so Shift+Space
  // still flips the switch.
  if ((state & chords) != Gdk::ModifierType{}) return false;
  switch (keyval) {
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      clicked();
      // The key counts as handled even when `clicked` changed nothing.
      return true;
    default:
      return false;
  }
}

void SettingsToggle::refresh() {
  const bool on = binding_.get ? binding_.get() : false;
  // Stops here for an unchanged value, so callers may refresh freely without starting a slide or
  // an announcement.
  if (on == shownOn_) return;
  shownOn_ = on;
  applyAccessibleState();
  slideTo(on);
}

void SettingsToggle::slideTo(bool on) {
  // Starts from where the knob is now, so turning back midway does not jump. The zero start time
  // makes the next frame's time the beginning.
  slideFrom_ = fraction_;
  slideStart_ = 0;
  // An unmapped widget is not animated: it takes the end position directly.
  if (!get_mapped()) {
    fraction_ = on ? 1.0 : 0.0;
    applyTheme();
    return;
  }
  if (tickId_ != 0) return;  // the running slide heads for the new value
  tickId_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const int64_t now = clock->get_frame_time();
    if (slideStart_ == 0) slideStart_ = now;
    // Frame times are in microseconds, hence the division to get seconds.
    const double elapsed = static_cast<double>(now - slideStart_) / 1e6;
    const double progress = std::min(1.0, elapsed / ToggleGeometry::animationSeconds);
    const double target = shownOn_ ? 1.0 : 0.0;
    // Blends from the start towards the target. Going back from 0.4 to 0.0, an eased progress of
    // 0.5 gives 0.4 - 0.4 * 0.5 = 0.2.
    fraction_ = slideFrom_ + (target - slideFrom_) * kf::easeInOut(progress);
    applyTheme();
    if (progress < 1.0) return true;
    fraction_ = target;
    // Returning false removes the callback, so the id is cleared with it; otherwise the next slide
    // would never start and the destructor would remove a stale id.
    tickId_ = 0;
    return false;
  });
}

void SettingsToggle::draw(const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) const {
  const ToggleColours colours = toggleColours(theme_, fraction_);
  // The track sits at the right edge and is centred vertically: 4 units of spare height put 2
  // above it.
  const double trackX = width - ToggleGeometry::trackWidth;
  const double trackY = (height - ToggleGeometry::trackHeight) / 2;
  themes::ui::addCapsule(cairo, trackX, trackY, ToggleGeometry::trackWidth,
                         ToggleGeometry::trackHeight);
  setSource(cairo, colours.trackFill);
  cairo->fill();
  // The border lies inside the capsule's edge.
  themes::ui::addCapsule(cairo, trackX + 0.5, trackY + 0.5, ToggleGeometry::trackWidth - 1,
                         ToggleGeometry::trackHeight - 1);
  // A line of width 1 reaches 0.5 to each side of its path, so the inset of 0.5 makes its outer
  // edge meet the edge of the fill.
  cairo->set_line_width(1);
  setSource(cairo, colours.trackBorder);
  cairo->stroke();
  const double radius = ToggleGeometry::knobDiameter / 2;
  // `arc` wants the centre, while `knobLeadingEdge` is used as the knob's left edge within the
  // track; adding the radius converts one to the other.
  cairo->arc(trackX + knobLeadingEdge(fraction_) + radius, trackY + ToggleGeometry::trackHeight / 2,
             radius, 0, 2 * std::numbers::pi);
  setSource(cairo, colours.knob);
  cairo->fill();
}

// Copies `theme` into both members instead of moving it, since the card and the inner toggle each
// need one.
MasterSettingsToggle::MasterSettingsToggle(std::string label, std::optional<std::string> subtitle,
                                           ToggleBinding isOn, themes::Theme theme)
    : theme_(theme), toggle_(std::move(label), std::move(subtitle), std::move(isOn), theme) {
  add_css_class("kestrow-master-toggle");
  const int padding = static_cast<int>(ToggleGeometry::cardPadding);
  toggle_.set_margin(padding);
  append(toggle_);
  // Clips the content to the card's rounded corners.
  set_overflow(Gtk::Overflow::HIDDEN);
  applyTheme();
}

MasterSettingsToggle::~MasterSettingsToggle() = default;

void MasterSettingsToggle::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  // Passes the member, because `theme` was moved from just above.
  toggle_.setTheme(theme_);
  applyTheme();
}

void MasterSettingsToggle::applyTheme() {
  // Just the card's fill and border are used, taken at fraction 0, so the card does not change
  // colour as the switch slides.
  const ToggleColours colours = toggleColours(theme_, 0);
  if (!css_) {
    css_ = Gtk::CssProvider::create();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(gobj())),
                                   GTK_STYLE_PROVIDER(css_->gobj()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  css_->load_from_data(
      ".kestrow-master-toggle { background-color: " + cssColour(colours.cardFill) +
      "; border: 1px solid " + cssColour(colours.cardBorder) + "; border-radius: " +
      std::to_string(static_cast<int>(ToggleGeometry::cardCornerRadius)) + "px; }");
}

}  // namespace kestrow::settings::ui
