#pragma once

#include <functional>
#include <memory>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

#include "app/settings/markup/CalloutRows.h"
#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace Gtk {
class GestureClick;
}

namespace kestrow::settings::ui {

class CalloutInlineEditor;

// What a stored callout's row asks the panel to do.
struct CalloutRowActions {
  // A click on the line outside the remove button.
  std::function<void()> onToggleExpand;
  // The second click on the remove button within three seconds of the first.
  std::function<void()> onDelete;
};

// One stored callout in the Callouts list: a line with its icon, prefix, name, a chevron and
// a remove button; expanded, the callout's editor slides out below it (150 ms) and every
// change made there is stored at once. The panel decides which row is expanded and tells the
// row with `setExpanded`. Main thread.
class CalloutSettingsRow : public Gtk::Box, public ThemedSettingsWidget {
 public:
  CalloutSettingsRow(markup::CalloutDefinition callout, bool isExpanded,
                     CalloutStoreBinding calloutStore, PrefixMappingBinding prefixMapping,
                     CalloutRowActions actions, themes::Theme theme);
  ~CalloutSettingsRow() override;

  // The panel read the stored definition again.
  void setCallout(markup::CalloutDefinition callout);
  void setExpanded(bool expanded);
  // The stored mapping may have changed: the line shows its prefix again.
  void mappingChanged();
  void setTheme(themes::Theme theme) override;

  [[nodiscard]] const CalloutRowController& controller() const { return controller_; }
  [[nodiscard]] Gtk::Box& line() { return line_; }
  [[nodiscard]] Gtk::Image& icon() { return icon_; }
  [[nodiscard]] Gtk::Label& prefixLabel() { return prefix_; }
  [[nodiscard]] Gtk::Label& nameLabel() { return name_; }
  [[nodiscard]] Gtk::Image& chevron() { return chevron_; }
  [[nodiscard]] Gtk::Button& removeButton() { return remove_; }
  [[nodiscard]] Gtk::Revealer& revealer() { return revealer_; }
  [[nodiscard]] CalloutInlineEditor& editor() { return *editor_; }
  // What a click on the line at (x, y) of the line does, as the pointer would.
  void clickLine(double x, double y);

 private:
  void refreshLine();
  void refreshEditor();

  CalloutRowController controller_;
  CalloutRowActions actions_;
  themes::Theme theme_;
  Gtk::Box line_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Image icon_;
  Gtk::Label prefix_;
  Gtk::Label name_;
  Gtk::Box spacer_;
  Gtk::Image chevron_;
  Gtk::Button remove_;
  Gtk::Image removeSymbol_;
  Glib::RefPtr<Gtk::GestureClick> lineClick_;
  Gtk::Revealer revealer_;
  std::unique_ptr<CalloutInlineEditor> editor_;
};

}  // namespace kestrow::settings::ui
