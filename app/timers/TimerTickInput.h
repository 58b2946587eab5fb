#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/editor/NoteSessionState.h"
#include "core/document/SharedItem.h"
#include "platform/base/Date.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::editor {
class NoteSessionState;
}

namespace kestrow::timers {

// The timer state of one shown note as one comparable value: it changes exactly when a timer
// item is added, removed, moved, edited, started, paused or reset, which is when a host must
// work out its tick interval again.
struct TimerTickInput {
  struct Entry {
    // The item's start line, apart from its words: a Return above a note's timers changes only
    // this, in each entry under it.
    int64_t line = 0;
    // `timerWords` of this one item.
    std::string words;
    // The stored start date, not the effective start of a paused timer.
    std::optional<kf::Date> startDate;
    std::optional<double> pausedElapsed;  // seconds
    bool operator==(const Entry&) const = default;
  };

  std::string vaultPath;  // empty when the note has none
  bool hasInlineTimers = false;
  std::vector<Entry> entries;  // one per timer item, in item order

  bool operator==(const TimerTickInput&) const = default;

  // Keeps the timer items of `items` in their order and reads each one's stored start date and
  // paused time from `state` under its key (vault path, start line, raw text).
  [[nodiscard]] static TimerTickInput make(const std::vector<document::ItemPtr>& items,
                                           bool hasInlineTimers, const std::string& vaultPath,
                                           const editor::NoteSessionState& state);
};

// The signature of one timer item: its own language hint (else its block's, else "once"), ":",
// its start line, ":", its raw text (UTF-8).
[[nodiscard]] std::string timerSignature(const document::ItemNode& item);
// `timerSignature` of an item but for its line: its language hint (as there), ":", its raw text
// (UTF-8), with where the raw text starts in it.
struct TimerWords {
  std::string text;
  size_t rawAt = 0;
};
[[nodiscard]] TimerWords timerWords(const document::ItemNode& item);

// The key of a timer item in the session's state: the note, the item's start line, its raw
// text.
[[nodiscard]] editor::NoteSessionState::TimerKey timerKeyOf(const document::ItemNode& item,
                                                            const std::string& vaultPath);

// Whether `state` holds a start date or a paused time of any timer of the note at `vaultPath`.
[[nodiscard]] bool holdsTimerStateOf(const editor::NoteSessionState& state,
                                     const std::string& vaultPath);

// The start dates and paused times `state` holds for the timers of the note at `vaultPath`, in
// key order: while it and the note's timers stay the same, nothing the timers' state decides
// changes.
struct HeldTimerState {
  std::vector<std::pair<editor::NoteSessionState::TimerKey, kf::Date>> startDates;
  std::vector<std::pair<editor::NoteSessionState::TimerKey, double>> pausedElapsed;
  bool operator==(const HeldTimerState&) const = default;
};
[[nodiscard]] HeldTimerState heldTimerStateOf(const editor::NoteSessionState& state,
                                              const std::string& vaultPath);

}  // namespace kestrow::timers
