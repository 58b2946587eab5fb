/*
 * Builds the appearance panel in one pass: the constructor loads the font lists, resets stale
 * families, reads the stored values and appends the rows from top to bottom. Each row then works
 * alone, with a callback that writes its own key to the store when the user changes it. Nothing
 * here listens to the store, so a value changed elsewhere while the panel is open does not move
 * its sliders. placing_ separates slider moves made by the code from those made by the user.
 * Pickers can also be driven by key through choose.
 */
#include "app/rendered/toolbar/ui/AppearanceControlsPopover.h"

#include <gtkmm/separator.h>

#include "app/settings/ui/PickerMenuButton.h"
#include "app/settings/ui/SettingsToggle.h"
#include "app/settings/ui/TintedSlider.h"
#include "platform/base/Defaults.h"

namespace kestrow::rendered::ui {

AppearanceControlsPopover::AppearanceControlsPopover(kf::Defaults& store,
                                                     settings::FontCatalog& catalog,
                                                     themes::Theme theme)
    : store_(&store), theme_(std::move(theme)) {
  set_name("appearance-controls");
  add_css_class("kestrow-appearance-controls");
  // No sideways scrolling, so the panel is as wide as its rows need; the vertical bar comes only
  // when the rows exceed the height.
  set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  // The rows rarely all fit in the popover's height: a scroll bar always shown says there is
  // more below, where overlay indicators would show only once the content moves.
  set_overlay_scrolling(false);
  // At least 340 wide. The height follows the content up to 520 and scrolls beyond that: content
  // of 400 gets 400, content of 700 gets 520 and a scroll bar.
  set_size_request(340, -1);
  set_propagate_natural_height(true);
  set_max_content_height(520);
  stack_.set_margin(16);
  // stack_ is a member of the panel, while the rows put into it are managed widgets that belong to
  // their parent containers.
  set_child(stack_);

  // The lists the pickers offer, loaded afresh at each opening: a stored family they lack (a
  // font since removed, a name written by hand) goes back to the system font.
  const settings::FontCatalog::RenderedFontGroups renderedFonts = catalog.renderedFontGroups();
  const settings::FontCatalog::EditorFonts editorFonts = catalog.editorFonts();
  resetStaleFontFamilies(store, renderedFonts, editorFonts);
  // Read only after the reset, so a family that was just replaced is shown as the system font and
  // the selection agrees with the menu.
  const AppearanceValues values = readAppearanceValues(store);

  addHeading("Reading");
  renderedSize_ = addSlider("Text size", "Reading text size", AppearanceLimits::minimumFontSize,
                            AppearanceLimits::maximumFontSize, 1);
  buildSizeRow(renderedSize_, AppearanceKeys::renderedFontSize, values.renderedFontSize);
  width_ = addSlider("Reading width", "Reading width", AppearanceLimits::widthMin,
                     AppearanceLimits::widthMax, AppearanceLimits::widthStep);
  buildWidthRow(values.renderedContentMaxWidth);
  // Key and menu are filled in before addPicker, which reads both; the button stays null until
  // addPicker sets it.
  renderedFont_ = {.key = AppearanceKeys::renderedFontFamily,
                   .menu = renderedFontMenu(renderedFonts, values.renderedFontFamily),
                   .button = nullptr};
  addPicker(renderedFont_, "Font", "Reading font", values.renderedFontFamily);
  surfaceStyle_ = {
      .key = AppearanceKeys::renderedSurfaceStyle, .menu = surfaceStyleMenu(), .button = nullptr};
  addPicker(surfaceStyle_, "Section style", "Section style", values.renderedSurfaceStyle);
  // Reads as on when nothing is stored; the line-number toggle further down passes false and reads
  // as off.
  addToggle("Use content-specific fonts", "Specialized fonts for code, math, and timers",
            AppearanceKeys::useContentSpecificFonts, true);

  stack_.append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

  addHeading("Editor");
  editorSize_ = addSlider("Text size", "Editor text size", AppearanceLimits::minimumFontSize,
                          AppearanceLimits::maximumFontSize, 1);
  buildSizeRow(editorSize_, AppearanceKeys::editorFontSize, values.editorFontSize);
  editorFont_ = {.key = AppearanceKeys::editorFontFamily,
                 .menu = editorFontMenu(editorFonts, values.editorFontFamily),
                 .button = nullptr};
  addPicker(editorFont_, "Font", "Editor font", values.editorFontFamily);
  paperStyle_ = {
      .key = AppearanceKeys::editorPaperStyle, .menu = paperStyleMenu(), .button = nullptr};
  addPicker(paperStyle_, "Paper style", "Paper style", values.editorPaperStyle);
  addToggle("Show line numbers", "Line-number gutter on the left edge of the editor",
            AppearanceKeys::showLineNumbers, false);
}

AppearanceControlsPopover::~AppearanceControlsPopover() = default;

void AppearanceControlsPopover::addHeading(const std::string& text) {
  auto* heading = Gtk::make_managed<Gtk::Label>(text);
  heading->set_xalign(0);
  heading->add_css_class("heading");
  stack_.append(*heading);
}

// Only lays out the row; the returned pointers are not owning, since the parent boxes hold the
// widgets. The value, its text and the change handler are still to be set, which buildSizeRow and
// buildWidthRow do.
AppearanceControlsPopover::SliderRow AppearanceControlsPopover::addSlider(
    const std::string& title, const std::string& name, double lower, double upper, double step) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  row->append(*label);
  auto* slider = Gtk::make_managed<settings::ui::TintedSlider>(lower, upper, step, name, theme_);
  row->append(*slider);
  auto* value = Gtk::make_managed<Gtk::Label>();
  // The minimum width and right alignment keep the slider from changing length as digits are
  // added, as from 9 to 10, while the text fits.
  value->set_size_request(44, -1);
  value->set_xalign(1);
  value->add_css_class("numeric");
  row->append(*value);
  stack_.append(*row);
  return {.slider = slider, .value = value};
}

// Serves both text sizes, with the key deciding which setting is written. Call it once for a
// slider, since each call connects another handler.
void AppearanceControlsPopover::buildSizeRow(SliderRow& row, const std::string& key, double shown) {
  placing_ = true;
  row.slider->set_value(shown);
  placing_ = false;
  // The slider at the size drawn, the label telling the size stored, as the settings do.
  row.value->set_text(fontSizeText(labelledValue(store_->storedDouble(key), shown)));
  // Connected after the slider is placed, so the placement above does not reach this handler. row
  // and key are copied into it, so it does not depend on the caller's arguments; the copied row
  // still points at the same widgets.
  row.slider->signal_value_changed().connect([this, row, key] {
    if (placing_) return;
    // The store and the label get the same converted size, so the text tells what was written, not
    // the slider's raw position.
    const double size = storedFontSize(row.slider->get_value());
    store_->set(key, kf::PlistValue(size));
    row.value->set_text(fontSizeText(size));
  });
}

// Works like buildSizeRow for the one width key, except that its handler also moves the slider to
// match the width it stored.
void AppearanceControlsPopover::buildWidthRow(double shown) {
  placing_ = true;
  width_.slider->set_value(widthSliderValue(shown));
  placing_ = false;
  // A stored width beyond the slider's ends shows as stored while the slider sits at an end.
  width_.value->set_text(widthText(
      labelledValue(store_->storedDouble(AppearanceKeys::renderedContentMaxWidth), shown)));
  width_.slider->signal_value_changed().connect([this] {
    if (placing_) return;
    const double width = storedContentWidth(width_.slider->get_value());
    store_->set(AppearanceKeys::renderedContentMaxWidth, kf::PlistValue(width));
    width_.value->set_text(widthText(width));
    // The slider rests on the 20-point grid.
    placing_ = true;
    // Setting the value can emit value-changed again from inside this handler. The nested call
    // sees placing_ and returns, so the width is stored once for a move. The flag must be cleared
    // right after, or later drags would be ignored.
    width_.slider->set_value(widthSliderValue(width));
    placing_ = false;
  });
}

void AppearanceControlsPopover::addPicker(Picker& picker, const std::string& title,
                                          const std::string& name, const std::string& selected) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  label->set_hexpand(true);
  row->append(*label);
  // The callback gets its own copy of the key, so it does not refer back to the picker.
  const std::string key = picker.key;
  auto* button = Gtk::make_managed<settings::ui::PickerMenuButton>(
      name, picker.menu, selected,
      [this, key](const std::string& value) { store_->set(key, kf::PlistValue(value)); });
  row->append(*button);
  stack_.append(*row);
  // choose and pickerTitles use this pointer without a null check, so each picker has to pass
  // through here during construction.
  picker.button = button;
}

// The fallback serves reading only: an unset key shows it, but showing it stores nothing. With a
// fallback of true and nothing stored the toggle reads on, while a stored false wins over the
// fallback.
void AppearanceControlsPopover::addToggle(const std::string& title, const std::string& subtitle,
                                          const std::string& key, bool fallback) {
  auto* toggle = Gtk::make_managed<settings::ui::SettingsToggle>(
      title, subtitle,
      settings::ToggleBinding{
          .get = [this, key, fallback] { return store_->storedBool(key).value_or(fallback); },
          .set = [this, key](bool on) { store_->set(key, kf::PlistValue(on)); }},
      theme_);
  stack_.append(*toggle);
  toggles_.push_back(toggle);
}

// The result points at a member of the panel, so it is valid as long as the panel is; an unknown
// key gives null.
AppearanceControlsPopover::Picker* AppearanceControlsPopover::pickerFor(const std::string& key) {
  for (Picker* picker : {&renderedFont_, &surfaceStyle_, &editorFont_, &paperStyle_}) {
    if (picker->key == key) return picker;
  }
  return nullptr;
}

// An unknown key is ignored. For a known one the choice goes through the button rather than
// straight to the store, so the button takes part as it does for a user's choice.
void AppearanceControlsPopover::choose(const std::string& key, const std::string& value) {
  if (Picker* picker = pickerFor(key); picker != nullptr) picker->button->choose(value);
}

std::vector<std::string> AppearanceControlsPopover::pickerTitles() const {
  std::vector<std::string> titles;
  // The order of this list is the order of the result, and it matches the panel from top to
  // bottom.
  for (const Picker* picker : {&renderedFont_, &surfaceStyle_, &editorFont_, &paperStyle_}) {
    // Read from the button, not the store, so the result tells what is displayed.
    titles.push_back(picker->button->get_label());
  }
  return titles;
}

}  // namespace kestrow::rendered::ui
