/*
 * Connects a recorder field to a drawn button. Clicks, key presses and loss of focus go into the
 * field, which decides what they mean; its change signal comes back through fieldChanged(), which
 * brings accelerator parking, accessibility text, width and drawing into line with it. The widget
 * itself keeps only presentation state and whether it holds a park.
 */
#include "app/shortcuts/ui/KeyRecorderNSView.h"

#include <algorithm>
#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <pangomm/layout.h>

#include "app/shortcuts/linux/GdkKeyLayout.h"
#include "app/shortcuts/ui/AcceleratorParking.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ui/RoundedPath.h"

namespace kestrow::shortcuts::ui {

namespace {

constexpr double cornerRadius = 5;

// The first range runs through Shift, Control, Caps Lock, Meta, Alt, Super and Hyper; the second
// takes in the ISO level and group keys, AltGr among them. The remaining keys lie outside both
// ranges.
bool isModifierKeyval(guint keyval) {
  return (keyval >= GDK_KEY_Shift_L && keyval <= GDK_KEY_Hyper_R) ||
         (keyval >= GDK_KEY_ISO_Lock && keyval <= GDK_KEY_ISO_Last_Group_Lock) ||
         keyval == GDK_KEY_Num_Lock || keyval == GDK_KEY_Mode_switch ||
         keyval == GDK_KEY_Scroll_Lock;
}

// Opacity scales the colour's own alpha: an alpha of 0.5 drawn at 0.12 comes out as 0.06.
void setSource(const Cairo::RefPtr<Cairo::Context>& cairo, const themes::PlatformColor& colour,
               double opacity) {
  const kf::Rgba drawn = themes::drawnColor(colour, themes::SystemColors::shared());
  cairo->set_source_rgba(drawn.red, drawn.green, drawn.blue, drawn.alpha * opacity);
}

}  // namespace

KeyRecorderNSView::KeyRecorderNSView(KeyRequirement requirement, themes::Theme theme)
    : BorderlessDrawnButton("kestrow-key-recorder", fieldWidth, fieldHeight,
                            "outline-offset: 1px;"),
      field_(requirement),
      theme_(std::move(theme)) {
  set_focus_on_click(true);
  set_halign(Gtk::Align::END);
  set_valign(Gtk::Align::CENTER);
  signal_clicked().connect(sigc::mem_fun(*this, &KeyRecorderNSView::clicked));
  keys_ = Gtk::EventControllerKey::create();
  // The controller connections are kept so that the destructor can cut them; `false` runs the
  // handler ahead of the default one.
  controllerConnections_.push_back(keys_->signal_key_pressed().connect(
      sigc::mem_fun(*this, &KeyRecorderNSView::keyPressed), false));
  add_controller(keys_);
  focus_ = Gtk::EventControllerFocus::create();
  controllerConnections_.push_back(focus_->signal_leave().connect([this] { field_.focusLost(); }));
  add_controller(focus_);
  fieldConnection_ =
      field_.changed().connect(sigc::mem_fun(*this, &KeyRecorderNSView::fieldChanged));
  // No change signal has arrived yet, so the initial label and width are set directly.
  applyAccessibility();
  updateWidth();
}

KeyRecorderNSView::~KeyRecorderNSView() {
  // The toolkit may keep the widget (the window's focus widget) past this object: its
  // controllers must not call in any more.
  for (sigc::connection& connection : controllerConnections_) connection.disconnect();
  remove_controller(keys_);
  remove_controller(focus_);
  fieldConnection_.disconnect();
  // Destroyed while recording, the widget still holds a park, and without this the accelerators
  // would stay lifted. The field is disconnected by now, so its signal cannot release the park a
  // second time.
  if (parked_) AcceleratorParking::unpark();
}

bool KeyRecorderNSView::keyPressed(guint keyval, guint keycode, Gdk::ModifierType state) {
  // The field gets the hardware keycode, the key's position; the keyval serves only to tell
  // modifier keys apart.
  const RecorderKeyPress press{
      .hardwareKeycode = keycode,
      .modifiers = platform::carbonModifiers(static_cast<GdkModifierType>(state)),
      .isModifierKey = isModifierKeyval(keyval)};
  const RecorderKeyResult result = field_.keyPressed(press);
  // True consumes the key. Only `passedOn` and `left` let it travel on to other handlers.
  return result != RecorderKeyResult::passedOn && result != RecorderKeyResult::left;
}

void KeyRecorderNSView::clicked() {
  // Key presses reach the controller only while the widget has focus, and the leave handler needs
  // a focus to lose, so a click takes it explicitly.
  grab_focus();
  (void)field_.click();
}

void KeyRecorderNSView::setOutline(std::optional<themes::PlatformColor> colour) {
  if (colour == outline_) return;
  outline_ = std::move(colour);
  redraw();
}

void KeyRecorderNSView::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  redraw();
}

void KeyRecorderNSView::fieldChanged() {
  const bool recording = field_.isRecording();
  // The field may signal several times within one recording, while parks are counted. Acting only
  // on a transition keeps them paired: recording states true, true, false give one park and one
  // unpark.
  if (recording != parked_) {
    parked_ = recording;
    if (recording) {
      AcceleratorParking::park();
      add_css_class(std::string(recordingKeysStyleClass));
    } else {
      remove_css_class(std::string(recordingKeysStyleClass));
      AcceleratorParking::unpark();
    }
  }
  applyAccessibility();
  updateWidth();
  redraw();
}

Glib::RefPtr<Pango::Layout> KeyRecorderNSView::textLayout(const std::string& text) {
  auto layout = canvas().create_pango_layout(text);
  Pango::FontDescription font = layout->get_context()->get_font_description();
  // Pango sizes are in points times PANGO_SCALE: 12 × 3/4 gives 9 points, which is 12 pixels at 96
  // dpi.
  font.set_size(12 * PANGO_SCALE * 3 / 4);
  font.set_weight(Pango::Weight::MEDIUM);
  layout->set_font_description(font);
  return layout;
}

void KeyRecorderNSView::updateWidth() {
  int textWidth = 0;
  int textHeight = 0;
  textLayout(field_.displayText())->get_pixel_size(textWidth, textHeight);
  // Long text widens the field, with an inset on both sides; short text leaves it at `fieldWidth`.
  const int width = std::max(fieldWidth, textWidth + 2 * textInset);
  if (width == width_) return;
  width_ = width;
  canvas().set_content_width(width_);
}

void KeyRecorderNSView::applyAccessibility() {
  // Both strings stay in locals because the call below takes raw pointers into them; its argument
  // list ends with -1.
  const std::string label = field_.accessibilityLabel();
  const std::string value = field_.accessibilityValue();
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, value.c_str(),
                                 -1);
}

void KeyRecorderNSView::draw(const Cairo::RefPtr<Cairo::Context>& cairo, int, int) {
  // Always the field's own size, whatever the allocation.
  const bool recording = field_.isRecording();
  themes::ui::addRoundedRectangle(cairo, 0, 0, width_, fieldHeight, cornerRadius);
  if (recording) {
    setSource(cairo, theme_.heading, 0.12);
  } else {
    setSource(cairo, theme_.secondary, 0.12);
  }
  // Keeps the path so that the recording border can stroke the same shape.
  cairo->fill_preserve();
  if (recording) {
    setSource(cairo, theme_.heading, 0.5);
    cairo->set_line_width(1);
    cairo->stroke_preserve();
  }
  // Drops the path preserved above, which would otherwise be stroked again along with the outline.
  cairo->begin_new_path();
  if (outline_) {
    // The 1.5-wide line is centred on its path, so an inset of half that, 0.75, keeps it wholly
    // inside the field.
    themes::ui::addRoundedRectangle(cairo, 0.75, 0.75, width_ - 1.5, fieldHeight - 1.5,
                                    cornerRadius);
    setSource(cairo, *outline_, 1.0);
    cairo->set_line_width(1.5);
    cairo->stroke();
  }
  auto layout = textLayout(field_.displayText());
  int textWidth = 0;
  int textHeight = 0;
  layout->get_pixel_size(textWidth, textHeight);
  // Recording is tested first, so its colour applies whether or not a combination is already set.
  if (recording) {
    setSource(cairo, theme_.secondary, 1.0);
  } else if (!field_.keyCombo()) {
    setSource(cairo, theme_.tertiary, 1.0);
  } else {
    setSource(cairo, theme_.renderedText, 1.0);
  }
  // Dividing by 2.0 keeps half pixels: a text 61 wide in a field 100 wide starts at 19.5.
  cairo->move_to((width_ - textWidth) / 2.0, (fieldHeight - textHeight) / 2.0);
  layout->show_in_cairo_context(cairo);
}

}  // namespace kestrow::shortcuts::ui
