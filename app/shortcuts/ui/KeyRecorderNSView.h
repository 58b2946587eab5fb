#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glibmm/refptr.h>
#include <pangomm/layout.h>
#include <sigc++/connection.h>

#include "app/settings/ui/BorderlessDrawnButton.h"
#include "app/shortcuts/KeyRecorderField.h"
#include "app/themes/Theme.h"

namespace Gtk {
class EventControllerFocus;
class EventControllerKey;
}  // namespace Gtk

namespace kestrow::shortcuts::ui {

// The key recorder's field: a focusable 120 × 22 button that shows the combination ("None"
// without one, "Press shortcut…" while recording) and records one from the keyboard. The
// modifiers are spelled out ("Shift+Ctrl+Backspace"), so a text wider than the field widens
// it to the text's width and an inset on both sides: the whole combination always shows. A click,
// or Space while it has the focus, starts a recording; while it records, every key goes to it
// (the application's accelerators are parked and the window's Escape handling leaves Escape
// to it), and losing the focus ends it without a report. Idle, Tab moves the focus on and
// other keys do nothing. Main thread.
class KeyRecorderNSView : public settings::ui::BorderlessDrawnButton {
 public:
  static constexpr int fieldWidth = 120;
  static constexpr int fieldHeight = 22;
  // Between the text and each side of a field widened to hold it.
  static constexpr int textInset = 8;

  explicit KeyRecorderNSView(KeyRequirement requirement, themes::Theme theme);
  ~KeyRecorderNSView() override;

  [[nodiscard]] KeyRecorderField& field() { return field_; }
  // Outlined in `colour` (none: no outline), over the field's own drawing.
  void setOutline(std::optional<themes::PlatformColor> colour);
  void setTheme(themes::Theme theme);
  // A key press as the key controller reports it (public for tests); true when taken.
  bool keyPressed(guint keyval, guint keycode, Gdk::ModifierType state);

 private:
  void clicked();
  void fieldChanged();
  void applyAccessibility();
  void draw(const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) override;
  [[nodiscard]] Glib::RefPtr<Pango::Layout> textLayout(const std::string& text);
  // The field's width for what it shows now: 120, or the text's width and the insets.
  void updateWidth();

  KeyRecorderField field_;
  themes::Theme theme_;
  std::optional<themes::PlatformColor> outline_;
  Glib::RefPtr<Gtk::EventControllerKey> keys_;
  Glib::RefPtr<Gtk::EventControllerFocus> focus_;
  sigc::connection fieldConnection_;
  std::vector<sigc::connection> controllerConnections_;
  bool parked_ = false;
  int width_ = fieldWidth;
};

}  // namespace kestrow::shortcuts::ui
