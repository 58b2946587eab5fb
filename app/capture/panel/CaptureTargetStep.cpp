/*
 * Turns a pressed key combination into a step, and a step into the note that becomes the capture
 * target. matchTargetStep() walks a fixed table of commands and asks the caller for each one's
 * current shortcut; chooseTarget() then applies the step to the caller's notes and pins. Nothing
 * is stored here but the table.
 */
#include "app/capture/panel/CaptureTargetStep.h"

#include <algorithm>

#include "app/notelist/NoteListViewModel.h"

namespace kestrow::capture::panel {

using shortcuts::AppAction;

const std::vector<TargetStepAction>& targetStepActions() {
  static const std::vector<TargetStepAction> actions = [] {
    std::vector<TargetStepAction> list{{AppAction::previousNote, PreviousNote{}},
                                       {AppAction::nextNote, NextNote{}}};
    const AppAction pinned[] = {
        AppAction::jumpToPinnedNote1, AppAction::jumpToPinnedNote2, AppAction::jumpToPinnedNote3,
        AppAction::jumpToPinnedNote4, AppAction::jumpToPinnedNote5, AppAction::jumpToPinnedNote6,
        AppAction::jumpToPinnedNote7, AppAction::jumpToPinnedNote8, AppAction::jumpToPinnedNote9};
    // Slots count from zero: jumpToPinnedNote1 gets slot 0 and jumpToPinnedNote9 slot 8.
    for (int64_t k = 0; k < 9; ++k) list.push_back({pinned[k], PinnedSlot{k}});
    return list;
  }();
  return actions;
}

std::optional<CaptureTargetStep> matchTargetStep(shortcuts::KeyCombo pressed,
                                                 const EffectiveBinding& binding) {
  for (const auto& [action, step] : targetStepActions()) {
    // A removed binding is an empty optional and equals no combination. If two commands share one,
    // the earlier in the table wins.
    if (binding(action) == pressed) return step;
  }
  return std::nullopt;
}

void sortNotesPinnedFirst(std::vector<editor::Note>& notes, const vault::PinState& pins) {
  std::stable_sort(notes.begin(), notes.end(), [&](const editor::Note& a, const editor::Note& b) {
    const bool aPinned = vault::PinState::isPinned(a.vaultPath, pins.entries);
    const bool bPinned = vault::PinState::isPinned(b.vaultPath, pins.entries);
    // The update time decides only between two pinned or two unpinned notes.
    if (aPinned != bPinned) return aPinned;
    return a.updatedAt > b.updatedAt;
  });
}

std::optional<kf::Text> chooseTarget(const CaptureTargetStep& step,
                                     const std::optional<kf::Text>& current,
                                     std::vector<editor::Note> notes, const vault::PinState& pins) {
  if (const auto* slot = std::get_if<PinnedSlot>(&step)) {
    const auto pinned = notelist::NoteListViewModel::pinnedNotesInOrder(notes, pins.entries);
    // With three pinned notes, slots 0 to 2 give a note and slot 3 gives none.
    if (slot->index < 0 || slot->index >= static_cast<int64_t>(pinned.size())) return std::nullopt;
    return pinned[static_cast<size_t>(slot->index)].vaultPath;
  }
  if (!current || notes.empty()) return std::nullopt;
  // `notes` is a copy, so sorting leaves the caller's order alone.
  sortNotesPinnedFirst(notes, pins);
  const auto found = std::find_if(notes.begin(), notes.end(), [&](const editor::Note& note) {
    return note.vaultPath == *current;
  });
  // The current target may be absent from the list, and then there is no place to step from.
  if (found == notes.end()) return std::nullopt;
  const auto i = static_cast<size_t>(found - notes.begin());
  if (std::holds_alternative<PreviousNote>(step)) {
    // Newer notes come first, so previous goes up the index. In the order P, A, B with A current,
    // previous gives B and next gives P; next from P gives none.
    if (i + 1 < notes.size()) return notes[i + 1].vaultPath;
    return std::nullopt;
  }
  if (i > 0) return notes[i - 1].vaultPath;
  return std::nullopt;
}

}  // namespace kestrow::capture::panel
