/*
 * Keeps a drop-down and a bound picker value in step. A user's choice arrives through the
 * drop-down's change signal, goes into the picker with `chooseItem` and comes back through
 * `refresh`, so the row ends up showing what the picker holds, not what was clicked. Both the
 * first fill and every refresh go through `applyItems`, which moves the drop-down under the
 * `applying_` flag so that its own writes are not taken for choices. Colours travel separately,
 * from the theme to text attributes on the two labels.
 */
#include "app/settings/ui/SettingsPickerRow.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/sizegroup.h>
#include <gtkmm/stringlist.h>
#include <pangomm/attrlist.h>

#include "app/settings/ToggleRowStyle.h"
#include "app/settings/ui/ControlNaming.h"

namespace kestrow::settings::ui {

namespace {

guint16 pickerChannel(double value) {
  // Clamped before the cast, because converting an out-of-range double to a 16-bit integer is
  // undefined. The fraction is cut off: 0.5 gives 32767.
  return static_cast<guint16>(std::clamp(value, 0.0, 1.0) * 65535);
}

Pango::AttrList pickerLabelAttributes(const kf::Rgba& colour, double scale) {
  Pango::AttrList list;
  auto foreground = Pango::Attribute::create_attr_foreground(
      pickerChannel(colour.red), pickerChannel(colour.green), pickerChannel(colour.blue));
  list.insert(foreground);
  auto alpha = Pango::Attribute::create_attr_foreground_alpha(pickerChannel(colour.alpha));
  list.insert(alpha);
  if (scale != 1.0) {
    auto scaled = Pango::Attribute::create_attr_scale(scale);
    list.insert(scaled);
  }
  return list;
}

std::vector<Glib::ustring> titlesOf(const rendered::PopUpItems& items) {
  return {items.titles.begin(), items.titles.end()};
}

}  // namespace

SettingsPickerRow::SettingsPickerRow(rendered::SettingsPicker<std::string> picker,
                                     themes::Theme theme,
                                     const Glib::RefPtr<Gtk::SizeGroup>& labels,
                                     const Glib::RefPtr<Gtk::SizeGroup>& pickers)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8),
      picker_(std::move(picker)),
      theme_(std::move(theme)),
      items_(Gtk::StringList::create({})) {
  set_hexpand(true);
  const std::string title = kf::toUtf8(picker_.label());
  title_.set_text(title);
  title_.set_xalign(0);
  title_.set_wrap(true);
  column_.append(title_);
  if (picker_.subtitle()) {
    subtitle_.set_text(kf::toUtf8(*picker_.subtitle()));
    subtitle_.set_xalign(0);
    subtitle_.set_wrap(true);
    column_.append(subtitle_);
  }
  column_.set_valign(Gtk::Align::CENTER);
  // The titles take the row's free width, so that they wrap only where the row is narrow; a
  // wrapping label asks for little more than its longest word.
  column_.set_hexpand(true);
  append(column_);
  dropDown_.set_model(items_);
  dropDown_.set_valign(Gtk::Align::CENTER);
  dropDown_.set_cursor("pointer");
  nameControl(dropDown_, titleAsName(title));
  append(dropDown_);
  if (labels) labels->add_widget(column_);
  if (pickers) pickers->add_widget(dropDown_);

  // Filled before the handler below is connected, so the first selection is never written to the
  // picker.
  applyItems();
  dropDown_.property_selected().signal_changed().connect([this] {
    if (applying_) return;
    const guint selected = dropDown_.get_selected();
    // GTK marks "nothing selected" with its largest unsigned position; the picker's indexes use -1
    // for that.
    picker_.chooseItem(selected == GTK_INVALID_LIST_POSITION ? -1 : static_cast<int>(selected));
    // The binding may refuse or adjust the choice: show what it holds now.
    refresh();
  });
  applyTheme();
}

SettingsPickerRow::~SettingsPickerRow() = default;

std::string SettingsPickerRow::shownTitle() const {
  const int index = picker_.items().selectedIndex;
  // An index past the end of the titles counts as nothing shown, just like a negative one.
  if (index < 0 || static_cast<size_t>(index) >= picker_.items().titles.size()) return {};
  return picker_.items().titles[static_cast<size_t>(index)];
}

void SettingsPickerRow::refresh() {
  (void)picker_.refresh();
  // Runs whatever the picker's refresh returned: `applyItems` compares with the widgets itself and
  // changes only what differs.
  applyItems();
}

bool SettingsPickerRow::choose(const std::string& title) {
  const auto& titles = picker_.items().titles;
  const auto found = std::find(titles.begin(), titles.end(), title);
  if (found == titles.end()) return false;
  // Moving the drop-down raises the change signal, which carries the choice to the picker. With
  // duplicate titles the first is taken, and the result is true even if the binding then refuses
  // the value.
  dropDown_.set_selected(static_cast<guint>(found - titles.begin()));
  return true;
}

void SettingsPickerRow::applyItems() {
  applying_ = true;
  const std::vector<Glib::ustring> titles = titlesOf(picker_.items());
  bool same = items_->get_n_items() == titles.size();
  // Reached with equal counts only, so each index is valid in both lists; the first difference
  // ends the loop.
  for (guint index = 0; same && index < titles.size(); ++index) {
    same = items_->get_string(index) == titles[index];
  }
  // An unchanged list is left alone, since replacing its strings can move the drop-down's
  // selection. The selection is therefore set after this step.
  if (!same) items_->splice(0, items_->get_n_items(), titles);
  const int index = picker_.items().selectedIndex;
  const guint wanted = index < 0 ? GTK_INVALID_LIST_POSITION : static_cast<guint>(index);
  if (dropDown_.get_selected() != wanted) dropDown_.set_selected(wanted);
  describeControlValue(dropDown_, shownTitle());
  applying_ = false;
}

void SettingsPickerRow::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  applyTheme();
}

void SettingsPickerRow::applyTheme() {
  const ToggleColours colours = toggleColours(theme_, 1.0);
  Pango::AttrList title = pickerLabelAttributes(colours.label, 1.0);
  title_.set_attributes(title);
  Pango::AttrList subtitle = pickerLabelAttributes(colours.subtitle, PANGO_SCALE_SMALL);
  subtitle_.set_attributes(subtitle);
}

}  // namespace kestrow::settings::ui
