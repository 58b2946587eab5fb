#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/Observable.h"

namespace kestrow::shell {

// The overlays open in a window (palettes, pickers, sheets), most recent last, so that Escape
// closes the topmost one. Main thread.
class DismissStack {
 public:
  struct Entry {
    std::string identifier;
    std::string label;
    std::function<void()> dismiss;
  };

  DismissStack() = default;
  DismissStack(const DismissStack&) = delete;
  DismissStack& operator=(const DismissStack&) = delete;

  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_.get(); }
  [[nodiscard]] bool isEmpty() const { return entries_.get().empty(); }

  void push(Entry entry);
  // Removes the entries of `identifier` (an overlay closed by other means).
  void remove(const std::string& identifier);
  // Removes the most recently pushed entry and runs its dismiss action; false when empty.
  bool dismissTopmost();

  [[nodiscard]] sigc::signal<void()>& changed() { return entries_.changed(); }

 private:
  struct NeverEqual {
    bool operator()(const std::vector<Entry>&, const std::vector<Entry>&) const { return false; }
  };
  kf::Property<std::vector<Entry>, NeverEqual> entries_;
};

// Where the keyboard focus of the window that got Escape is.
enum class EscapeFocus {
  none,
  // A view that takes Escape itself while it records a key combination.
  recordingKeys,
  // An open popover (a menu, a context menu), which closes itself on Escape.
  openPopover,
  // The editor of a single-line text field.
  fieldEditor,
  // Another text view.
  textView,
  other,
};

struct EscapeKeyEvent {
  bool isEscape = false;
  // Command, shift, option (alt) or control held; caps lock and the like do not count.
  bool hasModifiers = false;
  // The event's window is the application's main window.
  bool inMainWindow = false;
  EscapeFocus focus = EscapeFocus::none;
};

enum class EscapeAction {
  // The event goes on to the focused view unchanged.
  passOn,
  // The topmost overlay was closed; the event is consumed.
  dismissedOverlay,
  // The text field lost the focus (its editing ended); the event is consumed.
  endEditing,
  // Nothing to do, but a text view never sees the event.
  consumed,
};

// What Escape does: close the topmost overlay of the main window, else end the editing of a
// text field; a key recorder gets it first, and modified keys, other keys and other windows
// are left alone.
[[nodiscard]] EscapeAction handleEscapeKey(const EscapeKeyEvent& event, DismissStack& stack);

}  // namespace kestrow::shell
