#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "app/editor/Note.h"
#include "app/shortcuts/AppAction.h"
#include "app/shortcuts/KeyCombo.h"
#include "app/vault/PinState.h"
#include "platform/base/Text.h"

// Switching the capture target from the capture bar: the keys of the previous-note, next-note
// and jump-to-pinned-note commands, the note order they step through and the note a step
// chooses. GTK-free.

namespace kestrow::capture::panel {

// A zero-based pinned-note slot, 0 to 8.
struct PinnedSlot {
  int64_t index = 0;
  bool operator==(const PinnedSlot&) const = default;
};
// Towards older notes.
struct PreviousNote {
  bool operator==(const PreviousNote&) const = default;
};
// Towards newer notes and up into the pinned ones.
struct NextNote {
  bool operator==(const NextNote&) const = default;
};
using CaptureTargetStep = std::variant<PinnedSlot, PreviousNote, NextNote>;

struct TargetStepAction {
  shortcuts::AppAction action;
  CaptureTargetStep step;
};
// The commands whose keys step the target, in the order they are matched.
[[nodiscard]] const std::vector<TargetStepAction>& targetStepActions();

// The action's effective shortcut (the user's binding, none when removed, else the default).
using EffectiveBinding = std::function<std::optional<shortcuts::KeyCombo>(shortcuts::AppAction)>;

// The step of the first command whose effective combination equals `pressed` exactly (an extra
// modifier prevents the match); none when no command matches.
[[nodiscard]] std::optional<CaptureTargetStep> matchTargetStep(shortcuts::KeyCombo pressed,
                                                               const EffectiveBinding& binding);

// Sorts in place, stably: pinned notes first, then the later updated first.
void sortNotesPinnedFirst(std::vector<editor::Note>& notes, const vault::PinState& pins);

// The note a step makes the target, or none. A pinned slot takes the slot's pinned note
// whatever the current target; previous and next move one note along the pinned-first order
// from the current target, without wrapping, and need one.
[[nodiscard]] std::optional<kf::Text> chooseTarget(const CaptureTargetStep& step,
                                                   const std::optional<kf::Text>& current,
                                                   std::vector<editor::Note> notes,
                                                   const vault::PinState& pins);

}  // namespace kestrow::capture::panel
