#pragma once

#include <functional>
#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "app/settings/markup/PrefixField.h"
#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace kestrow::settings::ui {

class PrefixFieldView;
class SettingsToggleIndicator;

// One row of the editor-only prefixes grid: the prefix field, the name in a 100-point column,
// the on/off indicator, and a message while the field holds a refused character. While the
// row is off its field is not editable and field and name are dimmed. The base of
// `EditorOnlyRow` and `EscapeRow`. Main thread.
class PrefixGridRowView : public Gtk::Box, public ThemedSettingsWidget {
 public:
  // What tells the rows apart: the entry edited, the name, the refusal message and the
  // indicator's help while on and while off.
  struct Parts {
    PrefixFieldController::Target target;
    kf::Text name;
    kf::Text message;
    kf::Text helpOn;
    kf::Text helpOff;
  };

  ~PrefixGridRowView() override;

  // The stored mapping may have changed.
  void mappingChanged();
  void setTheme(themes::Theme theme) override;
  [[nodiscard]] bool isOff() const { return isOff_; }

  [[nodiscard]] PrefixFieldView& prefixField() { return *field_; }
  [[nodiscard]] Gtk::Label& nameLabel() { return nameLabel_; }
  [[nodiscard]] SettingsToggleIndicator& indicator() { return *indicator_; }
  // Empty while the field's text is accepted.
  [[nodiscard]] Gtk::Label& messageLabel() { return message_; }

 protected:
  // `isOff` says from the stored mapping whether the row is off; `onToggle` runs on each
  // click of the indicator.
  PrefixGridRowView(Parts parts, PrefixMappingBinding binding,
                    std::function<bool(const markup::PrefixMapping&)> isOff,
                    std::function<void()> onToggle, themes::Theme theme);
  // Shows the row on or off as `isOff` now says.
  void applyOff();
  [[nodiscard]] const PrefixMappingBinding& binding() const { return binding_; }

 private:
  void showMessage();

  kf::Text messageText_;
  PrefixMappingBinding binding_;
  std::function<bool(const markup::PrefixMapping&)> isOffFor_;
  std::function<void()> onToggle_;
  themes::Theme theme_;
  bool isOff_ = false;
  std::unique_ptr<PrefixFieldView> field_;
  Gtk::Label nameLabel_;
  std::unique_ptr<SettingsToggleIndicator> indicator_;
  Gtk::Label message_;
};

}  // namespace kestrow::settings::ui
