#pragma once

#include <functional>
#include <optional>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/shortcuts/KeyCombo.h"
#include "app/shortcuts/KeyRecorderField.h"
#include "app/shortcuts/ui/KeyRecorderNSView.h"
#include "app/themes/Theme.h"

namespace Gtk {
class CssProvider;
}

namespace kestrow::shortcuts::ui {

// The key recorder as callers place it: the field, and under it, once a key was refused, the
// hint that says which keys a shortcut needs, until the next report. The caller gets the
// recorded combination, or nullopt after Escape, and hands back what it stored through
// `setKeyCombo` (a combination it did not store disappears again). Main thread.
class KeyRecorderView : public Gtk::Box, public settings::ui::ThemedSettingsWidget {
 public:
  using ChangeHandler = std::function<void(std::optional<KeyCombo>)>;

  KeyRecorderView(std::optional<KeyCombo> keyCombo, ChangeHandler onChange,
                  KeyRequirement requirement, themes::Theme theme);
  ~KeyRecorderView() override;

  void setKeyCombo(std::optional<KeyCombo> keyCombo);
  [[nodiscard]] KeyRecorderNSView& field() { return field_; }
  [[nodiscard]] const std::optional<kf::Text>& hint() const { return hint_; }
  void setTheme(themes::Theme theme) override;

 private:
  void setHint(std::optional<kf::Text> hint);
  void applyTheme();

  ChangeHandler onChange_;
  themes::Theme theme_;
  KeyRecorderNSView field_;
  Gtk::Label hintLabel_;
  std::optional<kf::Text> hint_;
  Glib::RefPtr<Gtk::CssProvider> css_;
};

}  // namespace kestrow::shortcuts::ui
