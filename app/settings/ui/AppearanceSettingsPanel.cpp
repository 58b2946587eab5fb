/*
 * Builds the whole tab once, in the constructor, from values read out of the settings store; after
 * that each control writes its own key when the user changes it. The add helpers create a labelled
 * row, append it to a section and record the control under its key, and the build methods choose
 * keys, ranges and defaults. Sliders are placed with `placing_` set, so that moving them from code
 * is not stored as an edit. The panel itself listens to the store for one key, the timer
 * notifications, whose row also depends on an answer from the desktop that may come after the
 * panel is gone.
 */
#include "app/settings/ui/AppearanceSettingsPanel.h"

#include <cassert>
#include <functional>
#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/button.h>

#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "app/settings/ui/ControlNaming.h"
#include "app/settings/ui/PickerMenuButton.h"
#include "app/settings/ui/SettingsSection.h"
#include "app/settings/ui/SettingsToggle.h"
#include "app/settings/ui/TintedSlider.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ThemeManager.h"
#include "app/themes/ThemePickerModel.h"
#include "app/themes/ThemeRegistry.h"
#include "app/themes/linux/GioFolderRevealer.h"
#include "app/themes/ui/ThemePickerView.h"
#include "platform/base/Defaults.h"

namespace kestrow::settings::ui {

namespace {

using rendered::AppearanceKeys;
using rendered::AppearanceLimits;

// The label is managed, so the caller has to append it to a container, which then owns it.
Gtk::Label& rowTitle(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  return *label;
}

}  // namespace

AppearanceSettingsPanel::AppearanceSettingsPanel(kf::Defaults& store, FontCatalog& fonts,
                                                 themes::Theme theme,
                                                 NotificationPermission* notifications)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 16),
      store_(&store),
      theme_(std::move(theme)),
      notifications_(notifications) {
  set_name("appearance-settings");
  set_margin_start(24);
  set_margin_end(24);
  // The fonts are fetched once and the same lists serve the reset and the menus, so a family kept
  // by the reset is judged by the very list its menu is built from.
  const FontCatalog::EditorFonts editorFonts = fonts.editorFonts();
  const FontCatalog::RenderedFontGroups renderedFonts = fonts.renderedFontGroups();
  // Must run before `buildFonts`, which reads the stored families to select them in the menus.
  resetFamiliesNotOffered(editorFonts, renderedFonts);
  buildFonts(editorFonts, renderedFonts);
  buildStyles();
  buildTheme();
  buildWindowAndTimers();
}

// The store outlives the panel and the connected lambda holds a bare `this`, so the connection has
// to end here. A permission answer still under way is handled by `alive_` instead.
AppearanceSettingsPanel::~AppearanceSettingsPanel() { storeConnection_.disconnect(); }

// Returns the section's inner box, to which the rows are appended; the section itself is managed
// and belongs to the panel.
Gtk::Box& AppearanceSettingsPanel::addSection(const std::string& title) {
  auto* section = Gtk::make_managed<SettingsSection>(title, std::nullopt, std::nullopt, theme_);
  append(*section);
  return section->content();
}

void AppearanceSettingsPanel::addPicker(Gtk::Box& section, const std::string& title,
                                        const std::string& key, rendered::PickerMenu menu,
                                        const std::string& selected, const std::string& name) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  Gtk::Label& label = rowTitle(title);
  label.set_hexpand(true);
  row->append(label);
  // The callback copies `key`, since the parameter is a reference that may be gone when the user
  // picks a value. The chosen value is stored as text under that key.
  auto* button = Gtk::make_managed<PickerMenuButton>(
      name.empty() ? titleAsName(title) : name, std::move(menu), selected,
      [this, key](const std::string& value) { store_->set(key, kf::PlistValue(value)); });
  row->append(*button);
  section.append(*row);
  pickers_.emplace_back(key, button);
}

// Only builds the row: the caller places the slider, fills the value label and connects the
// handler that stores. The returned reference points into `sliders_`, and the next call may
// reallocate that vector, so finish with it before adding another slider and let handlers capture
// a copy.
AppearanceSettingsPanel::Slider& AppearanceSettingsPanel::addSlider(
    Gtk::Box& section, const std::string& title, const std::string& key, double lower, double upper,
    double step, int valueWidth, const std::string& name) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  row->append(rowTitle(title));
  const std::string spoken = name.empty() ? titleAsName(title) : name;
  auto* scale = Gtk::make_managed<TintedSlider>(lower, upper, step, spoken, theme_);
  row->append(*scale);
  auto* value = Gtk::make_managed<Gtk::Label>();
  value->set_size_request(valueWidth, -1);
  value->set_xalign(1);
  value->add_css_class("numeric");
  row->append(*value);
  section.append(*row);
  sliders_.emplace_back(key, Slider{.scale = scale, .value = value});
  return sliders_.back().second;
}

// `fallback` is what the toggle reads while the key has no stored value; it is not written to the
// store. An empty subtitle is passed on as no subtitle at all.
void AppearanceSettingsPanel::addToggle(Gtk::Box& section, const std::string& title,
                                        const std::string& subtitle, const std::string& key,
                                        bool fallback) {
  auto* toggle = Gtk::make_managed<SettingsToggle>(
      title, subtitle.empty() ? std::nullopt : std::optional<std::string>(subtitle),
      ToggleBinding{
          .get = [this, key, fallback] { return store_->storedBool(key).value_or(fallback); },
          .set = [this, key](bool on) { store_->set(key, kf::PlistValue(on)); }},
      theme_);
  section.append(*toggle);
  toggles_.emplace_back(key, toggle);
}

void AppearanceSettingsPanel::resetFamiliesNotOffered(
    const FontCatalog::EditorFonts& editorFonts,
    const FontCatalog::RenderedFontGroups& renderedFonts) {
  // A family that was uninstalled falls back to the system font for good, not only on screen.
  rendered::resetStaleFontFamilies(*store_, renderedFonts, editorFonts);
}

void AppearanceSettingsPanel::buildFonts(const FontCatalog::EditorFonts& editorFonts,
                                         const FontCatalog::RenderedFontGroups& renderedFonts) {
  // Read after the constructor's reset, so a family that was just dropped is not selected again.
  const rendered::AppearanceValues values = rendered::readAppearanceValues(*store_);
  // The slider at the size drawn, its label telling the size stored.
  const auto sizeSlider = [this](Gtk::Box& section, const std::string& key, double shown,
                                 const std::string& name) {
    Slider& slider = addSlider(section, "Size:", key, AppearanceLimits::minimumFontSize,
                               AppearanceLimits::maximumFontSize, 1, 40, name);
    placing_ = true;
    slider.scale->set_value(shown);
    placing_ = false;
    slider.value->set_text(
        rendered::fontSizeText(rendered::labelledValue(store_->storedDouble(key), shown)));
    // `slider` is captured by value, which copies the two widget pointers out of the vector entry;
    // a reference would dangle once `sliders_` grows.
    slider.scale->signal_value_changed().connect([this, slider, key] {
      if (placing_) return;
      // The slider's position goes through `storedFontSize` first, and both the store and the
      // label take that result, so the label tells what was saved and not the raw position.
      const double size = rendered::storedFontSize(slider.scale->get_value());
      store_->set(key, kf::PlistValue(size));
      slider.value->set_text(rendered::fontSizeText(size));
    });
  };

  Gtk::Box& editorFont = addSection("Editor Font");
  addPicker(editorFont, "Family:", AppearanceKeys::editorFontFamily,
            rendered::editorFontMenu(editorFonts, values.editorFontFamily), values.editorFontFamily,
            "Editor font family");
  sizeSlider(editorFont, AppearanceKeys::editorFontSize, values.editorFontSize, "Editor font size");

  Gtk::Box& background = addSection("Editor Background");
  addPicker(background, "Paper style:", AppearanceKeys::editorPaperStyle,
            rendered::paperStyleMenu(), values.editorPaperStyle);
  addToggle(background, "Show line numbers",
            "Display a line-number gutter on the left edge of the editor.",
            AppearanceKeys::showLineNumbers, false);

  Gtk::Box& cursor = addSection("Cursor Following");
  // This key is not part of the `AppearanceValues` read above, so it is fetched directly and
  // mapped to a menu entry by `shownCursorPadding`.
  addPicker(cursor, "Cursor following:", "cursorPaddingMode", rendered::cursorPaddingMenu(),
            rendered::shownCursorPadding(store_->stringForKey("cursorPaddingMode")));
  auto* help = Gtk::make_managed<Gtk::Label>(
      "None keeps the cursor on screen with no extra padding. Slight keeps it a comfortable "
      "distance from the window edges. Typewriter pins it to the middle as you type. The rendered "
      "pane follows your edits using the same setting.");
  help->set_wrap(true);
  help->set_xalign(0);
  help->add_css_class("dim-label");
  help->add_css_class("caption");
  cursor.append(*help);

  Gtk::Box& renderedFont = addSection("Rendered Font");
  addPicker(renderedFont, "Family:", AppearanceKeys::renderedFontFamily,
            rendered::renderedFontMenu(renderedFonts, values.renderedFontFamily),
            values.renderedFontFamily, "Rendered font family");
  sizeSlider(renderedFont, AppearanceKeys::renderedFontSize, values.renderedFontSize,
             "Rendered font size");
  Slider& width = addSlider(renderedFont, "Reading width:", AppearanceKeys::renderedContentMaxWidth,
                            AppearanceLimits::widthMin, AppearanceLimits::widthMax,
                            AppearanceLimits::widthStep, 44);
  placing_ = true;
  width.scale->set_value(rendered::widthSliderValue(values.renderedContentMaxWidth));
  placing_ = false;
  // The fallback passed for the label is 0, unlike the size sliders, which pass the value they are
  // placed at.
  width.value->set_text(rendered::widthText(
      rendered::labelledValue(store_->storedDouble(AppearanceKeys::renderedContentMaxWidth), 0)));
  width.scale->signal_value_changed().connect([this, width] {
    if (placing_) return;
    const double stored = rendered::storedContentWidth(width.scale->get_value());
    store_->set(AppearanceKeys::renderedContentMaxWidth, kf::PlistValue(stored));
    width.value->set_text(rendered::widthText(stored));
    // Moves the slider to the position that belongs to the stored width. This changes the value
    // inside its own change handler, so the signal fires again; `placing_` makes that nested call
    // return at once instead of storing a second time.
    placing_ = true;
    width.scale->set_value(rendered::widthSliderValue(stored));
    placing_ = false;
  });
  // Unlike the panel's other toggles this one falls back to true, so it shows on until the user
  // has stored a choice.
  addToggle(renderedFont, "Use content-specific fonts",
            "Specialized fonts for code, math, and timers", AppearanceKeys::useContentSpecificFonts,
            true);
}

void AppearanceSettingsPanel::buildStyles() {
  const rendered::AppearanceValues values = rendered::readAppearanceValues(*store_);
  Gtk::Box& style = addSection("Section Style");
  addPicker(style, "Style:", AppearanceKeys::renderedSurfaceStyle, rendered::surfaceStyleMenu(),
            values.renderedSurfaceStyle, "Section style");
}

void AppearanceSettingsPanel::buildTheme() {
  Gtk::Box& section = addSection("Theme");
  // The model gets a reference to the revealer and the view one to the model, so both are kept as
  // members. `revealer_` is declared before `themePicker_` and is therefore destroyed after it;
  // keep that order.
  revealer_ = std::make_unique<platform::GioFolderRevealer>();
  themePicker_ = std::make_unique<themes::ThemePickerModel>(
      themes::ThemeManager::shared(), themes::ThemeRegistry::shared(), *revealer_);
  section.append(*Gtk::make_managed<themes::ui::ThemePickerView>(*themePicker_,
                                                                 themes::SystemColors::shared()));
}

void AppearanceSettingsPanel::buildWindowAndTimers() {
  Gtk::Box& translucency = addSection("Translucency");
  Slider& opacity = addSlider(translucency, "Window opacity:", "windowOpacity", 0.5, 1.0, 0.05, 40);
  // One read serves both uses below: the slider gets the opacity derived from it, and the label
  // gets the stored value with that opacity as its fallback.
  const std::optional<double> stored = store_->storedDouble("windowOpacity");
  const double shown = rendered::windowOpacityFromStored(stored);
  placing_ = true;
  opacity.scale->set_value(shown);
  placing_ = false;
  opacity.value->set_text(rendered::opacityText(rendered::labelledValue(stored, shown)));
  // The slider offers 0.5 to 1.0 in steps of 0.05. What is stored, and shown in the label, is the
  // result of `storedWindowOpacity` for the chosen position.
  opacity.scale->signal_value_changed().connect([this, opacity] {
    if (placing_) return;
    const double stored = rendered::storedWindowOpacity(opacity.scale->get_value());
    store_->set("windowOpacity", kf::PlistValue(stored));
    opacity.value->set_text(rendered::opacityText(stored));
  });

  Gtk::Box& capture = addSection("Capture Bar");
  addToggle(capture, "Show note snippet",
            "Render a small slice of the target note above the input, with a live preview of "
            "where your captured item will land.",
            "captureBarSnippetEnabled", false);

  Gtk::Box& timers = addSection("Timers");
  addToggle(timers, "Full-pane timer UI",
            "Replace the rendered pane with a digital-clock display while any timer is running.",
            "fullPaneTimerUI", false);
  addToggle(timers, "Notify when a timer finishes or an alarm fires", "", "timerNotifications",
            false);
  auto* message =
      Gtk::make_managed<Gtk::Label>("Notifications are off for Kestrow in the desktop's settings.");
  message->set_wrap(true);
  message->set_xalign(0);
  message->set_hexpand(true);
  message->add_css_class("dim-label");
  message->add_css_class("caption");
  notificationsOff_.append(*message);
  // The button is added only if there is a settings command to run. The null check here also
  // covers the click handler, which uses `notifications_` without testing it.
  if (notifications_ != nullptr && notifications_->settingsCommand()) {
    auto* open = Gtk::make_managed<Gtk::Button>("Open Settings");
    open->set_has_frame(false);
    open->add_css_class("link");
    open->set_cursor("pointer");
    open->signal_clicked().connect([this] { (void)notifications_->openSettings(); });
    notificationsOff_.append(*open);
  }
  // Hidden until `refreshNotificationPermission` has an answer, so the row does not flash up while
  // the desktop is being asked.
  notificationsOff_.set_visible(false);
  timers.append(notificationsOff_);
  // Switching the timer toggle writes this key, and that write leads here, so the toggle needs no
  // link of its own to the row. Changes of other keys are ignored.
  storeConnection_ = store_->changed.connect([this](const std::string& key) {
    if (key == "timerNotifications") refreshNotificationPermission();
  });
  // The connection reports only later changes, so the first state has to be asked for here.
  refreshNotificationPermission();
}

// Decides whether the row shows from two facts, the stored timer option and the desktop's refusal.
// With no permission object there is nothing to ask and the row stays hidden.
void AppearanceSettingsPanel::refreshNotificationPermission() {
  if (notifications_ == nullptr) {
    notificationsOff_.set_visible(false);
    return;
  }
  // The answer may arrive after the panel is destroyed. `alive_` dies with the panel, so the weak
  // pointer then locks to null and the callback returns before it touches `this`.
  notifications_->checkDenied([this, alive = std::weak_ptr<bool>(alive_)](bool denied) {
    if (!alive.lock()) return;
    // The option is read when the answer arrives, not when the question was asked, so a toggle
    // switched in between counts with its new value.
    notificationsOff_.set_visible(
        showsNotificationsOffRow(store_->storedBool("timerNotifications").value_or(false), denied));
  });
}

// `key` must be one that a slider was added for. Where asserts are compiled out, another key
// yields the first slider; there is one, because the constructor adds four.
const AppearanceSettingsPanel::Slider& AppearanceSettingsPanel::slider(
    const std::string& key) const {
  for (const auto& [name, slider] : sliders_) {
    if (name == key) return slider;
  }
  assert(false && "no slider edits that key");
  return sliders_.front().second;
}

// Searches in the order the pickers were added, under the same rule for `key` as `slider`. The
// button belongs to its row, so the reference must not be kept beyond the panel.
PickerMenuButton& AppearanceSettingsPanel::picker(const std::string& key) const {
  for (const auto& [name, button] : pickers_) {
    if (name == key) return *button;
  }
  assert(false && "no picker edits that key");
  return *pickers_.front().second;
}

// Same lookup for toggles: the key is the full settings key, such as "fullPaneTimerUI", not the
// title shown in the row.
SettingsToggle& AppearanceSettingsPanel::toggle(const std::string& key) const {
  for (const auto& [name, row] : toggles_) {
    if (name == key) return *row;
  }
  assert(false && "no toggle edits that key");
  return *toggles_.front().second;
}

}  // namespace kestrow::settings::ui
