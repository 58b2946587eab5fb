#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sigc++/signal.h>

#include "platform/base/Text.h"

namespace kestrow::rendered {

// One choice of a settings pop-up: the title it shows and the value choosing it writes. Titles
// within one list are distinct: the pop-up keeps one item per title, so a duplicate would shift
// the values of the items after it.
template <class Value>
struct SettingsPickerOption {
  std::string title;
  Value value;

  [[nodiscard]] const Value& id() const { return value; }
  bool operator==(const SettingsPickerOption&) const = default;
};

// A two-way binding to the setting a picker edits (usually a key of the settings store).
template <class Value>
struct SettingsPickerBinding {
  std::function<Value()> get;
  std::function<void(Value)> set;
};

// The items of a pop-up button as the widget shows them; `selectedIndex` is -1 when none is.
struct PopUpItems {
  std::vector<std::string> titles;
  int selectedIndex = -1;

  bool operator==(const PopUpItems&) const = default;
};

// Brings the pop-up in line with `options` and `selection`: the items are rebuilt only when
// their titles (or their order) differ, and a freshly filled pop-up shows its first item; then
// the first option whose value equals `selection` is selected, and when none does the selected
// item stays as it was (nothing is written).
// Returns whether the items were rebuilt, so the widget replaces its list only then.
template <class Value>
bool configurePopUp(PopUpItems& items, const std::vector<SettingsPickerOption<Value>>& options,
                    const Value& selection) {
  std::vector<std::string> titles;
  titles.reserve(options.size());
  for (const SettingsPickerOption<Value>& option : options) titles.push_back(option.title);
  const bool rebuilt = titles != items.titles;
  if (rebuilt) {
    items.titles = std::move(titles);
    items.selectedIndex = items.titles.empty() ? -1 : 0;
  }
  for (size_t index = 0; index < options.size(); ++index) {
    if (options[index].value == selection) {
      items.selectedIndex = static_cast<int>(index);
      break;
    }
  }
  return rebuilt;
}

// The labelled choice row of the settings panels: a title, an optional smaller subtitle, and a
// pop-up listing `options` that edits `selection`. The widget shows `items()`, calls `update`
// whenever the options or the setting may have changed (the pop-up is brought in line, never
// written), and hands the user's choice to `chooseItem`. Main thread.
template <class Value>
class SettingsPicker {
 public:
  SettingsPicker(kf::Text label, std::optional<kf::Text> subtitle,
                 SettingsPickerBinding<Value> selection,
                 std::vector<SettingsPickerOption<Value>> options)
      : label_(std::move(label)),
        subtitle_(std::move(subtitle)),
        selection_(std::move(selection)),
        options_(std::move(options)) {
    configurePopUp(items_, options_, selection_.get());
  }

  [[nodiscard]] const kf::Text& label() const { return label_; }
  [[nodiscard]] const std::optional<kf::Text>& subtitle() const { return subtitle_; }
  [[nodiscard]] const std::vector<SettingsPickerOption<Value>>& options() const { return options_; }
  [[nodiscard]] const PopUpItems& items() const { return items_; }

  // Takes the current options and binding (the row was rebuilt) and brings the pop-up in line.
  // Returns whether the items were rebuilt.
  bool update(std::vector<SettingsPickerOption<Value>> options,
              SettingsPickerBinding<Value> selection) {
    options_ = std::move(options);
    selection_ = std::move(selection);
    return refresh();
  }
  // Brings the pop-up in line with a setting that changed elsewhere.
  bool refresh() { return configurePopUp(items_, options_, selection_.get()); }

  // The user chose the item at `index` (-1 when the pop-up reports no selected item): writes
  // that option's value through the binding; an index outside the options writes nothing.
  void chooseItem(int index) {
    if (index < 0 || static_cast<size_t>(index) >= options_.size()) return;
    items_.selectedIndex = index;
    selection_.set(options_[static_cast<size_t>(index)].value);
  }

 private:
  kf::Text label_;
  std::optional<kf::Text> subtitle_;
  SettingsPickerBinding<Value> selection_;
  std::vector<SettingsPickerOption<Value>> options_;
  PopUpItems items_;
};

// How the widths that equalized pop-ups report combine: the largest, 0 when none reports (a
// width that is not a number is ignored).
struct PickerWidthPreferenceKey {
  static constexpr double defaultValue = 0;
  static void reduce(double& value, double next) {
    if (next > value) value = next;
  }
};

// The column width handed down to the pop-ups of one container; none outside an equalized
// column.
struct SettingsPickerColumnWidthKey {
  static constexpr std::optional<double> defaultValue = std::nullopt;
};

// One equalized pop-up: without a column width it takes its natural width and reports it;
// with one it is laid out exactly that wide and reports nothing.
struct EqualizedPickerWidth {
  std::optional<double> columnWidth;

  [[nodiscard]] double layoutWidth(double naturalWidth) const {
    return columnWidth.value_or(naturalWidth);
  }
  [[nodiscard]] std::optional<double> reportedWidth(double naturalWidth) const {
    if (columnWidth) return std::nullopt;
    return naturalWidth;
  }
};

// A container whose pop-ups share one column width: the widest natural width they report when
// first laid out. Once resolved, the framed pop-ups report nothing, the combined report falls
// back to 0, which is ignored, so the column keeps its width for as long as the container
// lives: later options do not re-measure it. Main thread.
class EqualizedSettingsPickerColumn {
 public:
  // The width handed down as `SettingsPickerColumnWidthKey`; none until resolved.
  [[nodiscard]] std::optional<double> columnWidth() const { return resolvedWidth_; }

  // The combined report of the pop-ups changed to `width`: a positive width becomes the column
  // width; 0 (nothing reported) and anything not positive are ignored.
  void widthReported(double width);

  // One layout pass over the pop-ups' natural widths: what each reports is combined and
  // observed. Returns the width each is laid out at.
  std::vector<double> layOut(const std::vector<double>& naturalWidths);

  // Emitted when the column width is set, so the widget lays its pop-ups out again.
  sigc::signal<void()> columnWidthChanged;

 private:
  std::optional<double> resolvedWidth_;
};

}  // namespace kestrow::rendered
