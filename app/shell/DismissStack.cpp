/*
 * Keeps the open overlays as a stack and decides what one press of Escape does with them.
 * handleEscapeKey sorts the event by modifiers, window and focus, calls dismissTopmost where an
 * overlay may close, and tells the caller through its result whether to consume the event.
 */
#include "app/shell/DismissStack.h"

#include <algorithm>
#include <utility>

namespace kestrow::shell {

void DismissStack::push(Entry entry) {
  entries_.modify([&](auto& entries) { entries.push_back(std::move(entry)); });
}

void DismissStack::remove(const std::string& identifier) {
  const auto& entries = entries_.get();
  // NeverEqual makes each modification count as a change, so a call that would remove nothing
  // returns before modify.
  if (std::none_of(entries.begin(), entries.end(),
                   [&](const Entry& entry) { return entry.identifier == identifier; })) {
    return;
  }
  entries_.modify([&](auto& stored) {
    std::erase_if(stored, [&](const Entry& entry) { return entry.identifier == identifier; });
  });
}

bool DismissStack::dismissTopmost() {
  if (entries_.get().empty()) return false;
  Entry top;
  entries_.modify([&](auto& entries) {
    top = std::move(entries.back());
    entries.pop_back();
  });
  // Run after the removal: the action may push or remove entries itself.
  if (top.dismiss) top.dismiss();
  return true;
}

EscapeAction handleEscapeKey(const EscapeKeyEvent& event, DismissStack& stack) {
  if (!event.isEscape || event.hasModifiers || !event.inMainWindow) return EscapeAction::passOn;
  switch (event.focus) {
    case EscapeFocus::none:
      return stack.dismissTopmost() ? EscapeAction::dismissedOverlay : EscapeAction::passOn;
    // These come before the stack: Escape reaches them even while an overlay is open.
    case EscapeFocus::recordingKeys:
    case EscapeFocus::openPopover:
      return EscapeAction::passOn;
    case EscapeFocus::fieldEditor:
    case EscapeFocus::textView:
    case EscapeFocus::other:
      break;
  }
  // Overlays win over text editing: with one overlay open above a focused field, the first Escape
  // closes it and the second ends the editing.
  if (stack.dismissTopmost()) return EscapeAction::dismissedOverlay;
  switch (event.focus) {
    case EscapeFocus::fieldEditor:
      return EscapeAction::endEditing;
    case EscapeFocus::textView:
      return EscapeAction::consumed;
    default:
      return EscapeAction::passOn;
  }
}

}  // namespace kestrow::shell
