#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::notelist {
class NoteListViewModel;
}  // namespace kestrow::notelist

namespace kestrow::notelist::browser {

// GDK key values the browser answers (kept here so the decisions need no toolkit).
inline constexpr unsigned keyReturn = 0xff0d;
inline constexpr unsigned keyKeypadEnter = 0xff8d;
inline constexpr unsigned keyUp = 0xff52;
inline constexpr unsigned keyDown = 0xff54;

// The modifiers the browser tells apart; Caps Lock, Num Lock and the like are not among them.
// Alt plays the part of Option and Ctrl that of Command.
struct BrowserModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;
  [[nodiscard]] bool any() const { return shift || control || alt || super; }
  bool operator==(const BrowserModifiers&) const = default;
};

struct BrowserKeyEvent {
  unsigned keyval = 0;
  BrowserModifiers modifiers;
  // The key went to the main window the browser is shown in, not to another of the
  // application's windows.
  bool inMainWindow = true;
};

// What the key decisions read and change of the browser.
struct BrowserKeyContext {
  std::function<std::optional<kf::Text>()> highlighted;
  std::function<void(const kf::Text&)> setHighlighted;
  std::function<bool()> isRenaming;
  std::function<bool()> isSearchFieldFocused;
  // The command palette or the note switcher is open: the keys are theirs.
  std::function<bool()> isAnyOverlayOpen;
  std::function<std::vector<kf::Text>()> displayedVaultPaths;
  // Alt+Down (true) or Alt+Up (false); whether the press was handled.
  std::function<bool(bool down)> moveHighlightedPin;
  // Opens the note and leaves the browser.
  std::function<void(const kf::Text&)> onSelect;
};

// The browser's key-down monitor: true consumes the press, false lets it through. Return opens
// the highlighted note, Up and Down move the highlight, Alt+Up and Alt+Down move a pinned note.
[[nodiscard]] bool handleKeyDown(const BrowserKeyEvent& event, const BrowserKeyContext& context);
[[nodiscard]] bool handleReturnKey(const BrowserKeyEvent& event, const BrowserKeyContext& context);
[[nodiscard]] bool handleArrowKey(const BrowserKeyEvent& event, const BrowserKeyContext& context);

// Moves the highlighted pinned note one place down or up in the pin order. Handled (also when it
// is already first or last and nothing moves) only when the highlighted note is pinned.
[[nodiscard]] bool moveHighlightedPin(NoteListViewModel& viewModel,
                                      const std::optional<kf::Text>& highlighted, bool down);

}  // namespace kestrow::notelist::browser
