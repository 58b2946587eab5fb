/*
 * Reads a note's timer items and the session's stored timer state into plain values that can be
 * compared. Start dates and paused times sit in two maps under the same kind of key, ordered by
 * vault path first, so the entries of one note lie side by side and are reached by one search.
 * `TimerTickInput::make` first asks whether the note has any stored state and builds item keys
 * only if it does.
 */
#include "app/timers/TimerTickInput.h"

#include <limits>

#include "app/editor/NoteSessionState.h"
#include "core/document/ItemNode.h"
#include "platform/base/Text.h"

namespace kestrow::timers {

namespace {

std::string timerHint(const document::ItemNode& item) {
  const auto& hint =
      item.ownLanguageHint() ? item.ownLanguageHint() : item.parentBlockLanguageHint();
  return hint ? kf::toUtf8(*hint) : std::string("once");
}

}  // namespace

TimerWords timerWords(const document::ItemNode& item) {
  TimerWords words{.text = timerHint(item), .rawAt = 0};
  words.text += ':';
  // Counted in UTF-8 bytes after the colon: for the hint "once" it is 5, and `text.substr(rawAt)`
  // gives the raw text back.
  words.rawAt = words.text.size();
  words.text += kf::toUtf8(item.contentRawText());
  return words;
}

std::string timerSignature(const document::ItemNode& item) {
  std::string signature = timerHint(item);
  signature += ':';
  signature += std::to_string(item.lineNumber());
  signature += ':';
  signature += kf::toUtf8(item.contentRawText());
  return signature;
}

// Line and text are both part of the key, so an item that was moved or edited no longer finds what
// is stored under its earlier key.
editor::NoteSessionState::TimerKey timerKeyOf(const document::ItemNode& item,
                                              const std::string& vaultPath) {
  return {.vaultPath = vaultPath,
          .lineNumber = item.lineNumber(),
          .content = kf::toUtf8(item.contentRawText())};
}

namespace {

// The first entry of `keyed`, ordered by key and so by vault path first, at or after the keys of
// `vaultPath`.
template <class Map>
auto firstKeyOf(const Map& keyed, const std::string& vaultPath) {
  // The lowest possible line number puts this probe ahead of the note's entries, whatever lines
  // they are on.
  return keyed.lower_bound(editor::NoteSessionState::TimerKey{
      .vaultPath = vaultPath, .lineNumber = std::numeric_limits<int64_t>::min(), .content = {}});
}

// Whether `keyed` holds a key of `vaultPath`.
template <class Map>
bool holdsKeyOf(const Map& keyed, const std::string& vaultPath) {
  const auto at = firstKeyOf(keyed, vaultPath);
  // The search may also land on the first key of a later path, or at the end, when the note has no
  // entry.
  return at != keyed.end() && at->first.vaultPath == vaultPath;
}

// The entries of `keyed` under `vaultPath`, appended to `into`.
template <class Map, class Entries>
void copyKeysOf(const Map& keyed, const std::string& vaultPath, Entries& into) {
  // Stops at the first key of another path, so only the note's own entries are walked. They are
  // appended in key order, which lets two `HeldTimerState` values be compared element by element.
  for (auto at = firstKeyOf(keyed, vaultPath);
       at != keyed.end() && at->first.vaultPath == vaultPath; ++at) {
    into.emplace_back(at->first, at->second);
  }
}

}  // namespace

bool holdsTimerStateOf(const editor::NoteSessionState& state, const std::string& vaultPath) {
  return holdsKeyOf(state.timerStartDates.get(), vaultPath) ||
         holdsKeyOf(state.timerPausedElapsed.get(), vaultPath);
}

HeldTimerState heldTimerStateOf(const editor::NoteSessionState& state,
                                const std::string& vaultPath) {
  HeldTimerState held;
  copyKeysOf(state.timerStartDates.get(), vaultPath, held.startDates);
  copyKeysOf(state.timerPausedElapsed.get(), vaultPath, held.pausedElapsed);
  return held;
}

TimerTickInput TimerTickInput::make(const std::vector<document::ItemPtr>& items,
                                    bool hasInlineTimers, const std::string& vaultPath,
                                    const editor::NoteSessionState& state) {
  TimerTickInput input{.vaultPath = vaultPath, .hasInlineTimers = hasInlineTimers, .entries = {}};
  const auto& starts = state.timerStartDates.get();
  const auto& paused = state.timerPausedElapsed.get();
  // Most notes have no timer started: their items' keys are not made to be looked for.
  const bool held = holdsTimerStateOf(state, vaultPath);
  for (const auto& item : items) {
    // Null items and other types leave no entry, so an index into `entries` is not an index into
    // `items`.
    if (!item || item->type() != markup::ItemType::timer) continue;
    Entry entry{.line = item->lineNumber(),
                .words = timerWords(*item).text,
                .startDate = {},
                .pausedElapsed = {}};
    // Without stored state both fields stay empty, just as the lookups would have left them.
    if (held) {
      const editor::NoteSessionState::TimerKey key = timerKeyOf(*item, vaultPath);
      if (const auto found = starts.find(key); found != starts.end()) {
        entry.startDate = found->second;
      }
      if (const auto found = paused.find(key); found != paused.end()) {
        entry.pausedElapsed = found->second;
      }
    }
    // A timer that was never started gets its entry too, so adding or removing one changes the
    // input.
    input.entries.push_back(std::move(entry));
  }
  return input;
}

}  // namespace kestrow::timers
