#pragma once

#include <functional>
#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/settings/markup/CalloutRows.h"
#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace kestrow::settings::ui {

class CalloutInlineEditor;

// The row of a callout being made: "New Callout" with Cancel and Add, over the callout editor
// with its prefix field. Nothing is stored until Add, which stores the definition and its
// prefix and then runs `onAdd`; Add is off until the name is not empty and the prefix is one
// accepted character. Main thread.
class CalloutDraftRow : public Gtk::Box, public ThemedSettingsWidget {
 public:
  CalloutDraftRow(markup::CalloutDefinition draft, CalloutStoreBinding calloutStore,
                  PrefixMappingBinding prefixMapping, std::function<void()> onCancel,
                  std::function<void()> onAdd, themes::Theme theme);
  ~CalloutDraftRow() override;

  void setTheme(themes::Theme theme) override;

  [[nodiscard]] const CalloutDraftController& controller() const { return controller_; }
  [[nodiscard]] Gtk::Label& title() { return title_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  [[nodiscard]] Gtk::Button& addButton() { return add_; }
  [[nodiscard]] CalloutInlineEditor& editor() { return *editor_; }

 private:
  void refresh();

  CalloutDraftController controller_;
  std::function<void()> onCancel_;
  themes::Theme theme_;
  Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::Label title_;
  Gtk::Box spacer_;
  Gtk::Button cancel_;
  Gtk::Button add_;
  std::unique_ptr<CalloutInlineEditor> editor_;
};

}  // namespace kestrow::settings::ui
