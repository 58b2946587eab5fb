/*
 * Decides what a key press does to the browser, reaching its state only through the callbacks of
 * the context. handleKeyDown gives way to an open overlay, then passes Return and keypad Enter to
 * one handler and everything else to the other, which turns down keys that are not arrows.
 * moveHighlightedPin works on the view model directly.
 */
#include "app/notelist/browser/BrowserKeys.h"

#include <algorithm>

#include "app/notelist/NoteListViewModel.h"

namespace kestrow::notelist::browser {

namespace {

// An unset callback counts as false, so a context may leave flags out.
bool holds(const std::function<bool()>& flag) { return flag && flag(); }

}  // namespace

bool handleKeyDown(const BrowserKeyEvent& event, const BrowserKeyContext& context) {
  if (holds(context.isAnyOverlayOpen)) return false;
  if (event.keyval == keyReturn || event.keyval == keyKeypadEnter) {
    return handleReturnKey(event, context);
  }
  return handleArrowKey(event, context);
}

bool handleReturnKey(const BrowserKeyEvent& event, const BrowserKeyContext& context) {
  if (!event.inMainWindow || event.modifiers.any()) return false;
  if (holds(context.isRenaming) || holds(context.isSearchFieldFocused)) return false;
  const std::optional<kf::Text> highlighted =
      context.highlighted ? context.highlighted() : std::nullopt;
  if (!highlighted) return false;
  // With a note highlighted the press is consumed even when onSelect is unset.
  if (context.onSelect) context.onSelect(*highlighted);
  return true;
}

bool handleArrowKey(const BrowserKeyEvent& event, const BrowserKeyContext& context) {
  if (event.keyval != keyDown && event.keyval != keyUp) return false;
  if (!event.inMainWindow || holds(context.isRenaming) || holds(context.isSearchFieldFocused)) {
    return false;
  }
  const bool down = event.keyval == keyDown;
  const BrowserModifiers& modifiers = event.modifiers;
  // Alt must be the only modifier: Alt+Shift+Down fails here and is let through by the any() test
  // below.
  if (modifiers.alt && !modifiers.shift && !modifiers.control && !modifiers.super) {
    return context.moveHighlightedPin && context.moveHighlightedPin(down);
  }
  if (modifiers.any()) return false;
  const std::vector<kf::Text> paths =
      context.displayedVaultPaths ? context.displayedVaultPaths() : std::vector<kf::Text>{};
  if (paths.empty()) return false;
  const std::optional<kf::Text> highlighted =
      context.highlighted ? context.highlighted() : std::nullopt;
  const auto found =
      highlighted ? std::find(paths.begin(), paths.end(), *highlighted) : paths.end();
  std::optional<kf::Text> next;
  // Without a highlight, or with one that is not displayed, Down enters at the first row and Up at
  // the last.
  if (found == paths.end()) {
    next = down ? paths.front() : paths.back();
  } else if (down && found + 1 != paths.end()) {
    next = *(found + 1);
  } else if (!down && found != paths.begin()) {
    next = *(found - 1);
  }
  // With a, b, c displayed, Down on b highlights c. Down on c leaves `next` empty: nothing moves,
  // yet the press is consumed.
  if (next && context.setHighlighted) context.setHighlighted(*next);
  return true;
}

bool moveHighlightedPin(NoteListViewModel& viewModel, const std::optional<kf::Text>& highlighted,
                        bool down) {
  if (!highlighted) return false;
  const std::vector<editor::Note> pinned =
      NoteListViewModel::pinnedNotesInOrder(viewModel.notes(), viewModel.pinStoreState().entries);
  const auto found = std::find_if(pinned.begin(), pinned.end(), [&](const editor::Note& note) {
    return note.vaultPath == *highlighted;
  });
  if (found == pinned.end()) return false;
  // Signed, so Up on the first pin gives -1 and fails the range test. With a, b, c pinned, Down on
  // a gives target 1 and passes 2 to movePinnedNote.
  const int64_t target = (found - pinned.begin()) + (down ? 1 : -1);
  if (target >= 0 && target < static_cast<int64_t>(pinned.size())) {
    viewModel.movePinnedNote(*highlighted, target + 1);
  }
  return true;
}

}  // namespace kestrow::notelist::browser
