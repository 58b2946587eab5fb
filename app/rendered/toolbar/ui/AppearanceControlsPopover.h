#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/scrolledwindow.h>

#include "app/rendered/toolbar/AppearanceControls.h"
#include "app/settings/SettingsFontCatalog.h"
#include "app/themes/Theme.h"

namespace kf {
class Defaults;
}
namespace kestrow::settings::ui {
class PickerMenuButton;
class SettingsToggle;
}  // namespace kestrow::settings::ui

namespace kestrow::rendered::ui {

// The rendered pane's quick appearance panel: the reading settings (text size, reading width,
// font, section style, content-specific fonts) and the editor's (text size, font, paper style,
// line numbers). Made afresh each time the popover opens; it shows the stored values and writes
// each change to its key at once. Opening it loads the font lists and resets a stored family they
// lack to the system font; it writes nothing else by being shown. Main thread.
class AppearanceControlsPopover : public Gtk::ScrolledWindow {
 public:
  // Borrows `store` and `catalog`, which outlive the panel.
  AppearanceControlsPopover(kf::Defaults& store, settings::FontCatalog& catalog,
                            themes::Theme theme);
  ~AppearanceControlsPopover() override;

  // For tests and the window's journeys.
  [[nodiscard]] Gtk::Scale& renderedSizeSlider() { return *renderedSize_.slider; }
  [[nodiscard]] Gtk::Label& renderedSizeText() { return *renderedSize_.value; }
  [[nodiscard]] Gtk::Scale& widthSlider() { return *width_.slider; }
  [[nodiscard]] Gtk::Label& widthValueText() { return *width_.value; }
  [[nodiscard]] Gtk::Scale& editorSizeSlider() { return *editorSize_.slider; }
  [[nodiscard]] Gtk::Label& editorSizeText() { return *editorSize_.value; }
  [[nodiscard]] const PickerMenu& renderedFontItems() const { return renderedFont_.menu; }
  [[nodiscard]] const PickerMenu& editorFontItems() const { return editorFont_.menu; }
  // What each picker's button reads now, top to bottom: font, section style, editor font, paper.
  [[nodiscard]] std::vector<std::string> pickerTitles() const;
  // Chooses `value` in a picker, as its menu does (by the picker's settings key).
  void choose(const std::string& key, const std::string& value);

 private:
  struct SliderRow {
    Gtk::Scale* slider = nullptr;
    Gtk::Label* value = nullptr;
  };
  struct Picker {
    std::string key;
    PickerMenu menu;
    settings::ui::PickerMenuButton* button = nullptr;
  };

  void addHeading(const std::string& text);
  // `name` is what a screen reader hears: the reading and the editor groups repeat their titles,
  // so each name says which group it belongs to.
  SliderRow addSlider(const std::string& title, const std::string& name, double lower, double upper,
                      double step);
  void addPicker(Picker& picker, const std::string& title, const std::string& name,
                 const std::string& selected);
  void addToggle(const std::string& title, const std::string& subtitle, const std::string& key,
                 bool fallback);
  void buildSizeRow(SliderRow& row, const std::string& key, double shown);
  void buildWidthRow(double shown);
  [[nodiscard]] Picker* pickerFor(const std::string& key);

  kf::Defaults* store_;
  themes::Theme theme_;
  Gtk::Box stack_{Gtk::Orientation::VERTICAL, 16};
  SliderRow renderedSize_;
  SliderRow width_;
  SliderRow editorSize_;
  Picker renderedFont_;
  Picker surfaceStyle_;
  Picker editorFont_;
  Picker paperStyle_;
  std::vector<settings::ui::SettingsToggle*> toggles_;
  // Set while a slider is placed from the store, so placing it writes nothing.
  bool placing_ = false;
};

}  // namespace kestrow::rendered::ui
