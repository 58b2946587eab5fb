#pragma once

#include <glibmm/refptr.h>
#include <gtkmm/entry.h>
#include <sigc++/signal.h>

#include "app/settings/markup/PrefixField.h"
#include "platform/base/Text.h"

namespace Gtk {
class EventControllerFocus;
}

namespace kestrow::settings::ui {

// The one-character prefix field of a markup settings row: a small centred monospaced entry
// with a red outline while what it holds is refused. It stores each accepted edit at once
// through the binding, shows the stored entry again when focus leaves it (Return moves focus
// away), and follows changes of the stored mapping while it is not focused. Text it sets itself
// is not taken for an edit. Main thread.
class PrefixFieldView : public Gtk::Entry {
 public:
  PrefixFieldView(PrefixFieldController::Target target, PrefixMappingBinding binding,
                  kf::TextView accessibleName);
  ~PrefixFieldView() override;

  // The stored mapping may have changed.
  void mappingChanged();
  // Off: not editable or focusable, dimmed.
  void setOff(bool off);
  [[nodiscard]] bool isError() const { return controller_.isError(); }
  [[nodiscard]] bool hasFocusInside() const;
  [[nodiscard]] const PrefixFieldController& controller() const { return controller_; }
  // After each change of what the field shows.
  sigc::signal<void()>& signalShown() { return shown_; }

 private:
  void userChanged();
  void focusLeft();
  void refreshShown();

  PrefixFieldController controller_;
  PrefixMappingBinding binding_;
  Glib::RefPtr<Gtk::EventControllerFocus> focus_;
  sigc::signal<void()> shown_;
  bool isOff_ = false;
  bool settingText_ = false;
};

}  // namespace kestrow::settings::ui
