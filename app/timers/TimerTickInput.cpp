#include "app/timers/TimerTickInput.h"

#include <limits>

#include "app/editor/NoteSessionState.h"
#include "core/document/ItemNode.h"
#include "platform/base/Text.h"

namespace kestrow::timers {

PlacedTimerSignature placedTimerSignature(const document::ItemNode& item) {
  const auto& hint =
      item.ownLanguageHint() ? item.ownLanguageHint() : item.parentBlockLanguageHint();
  PlacedTimerSignature signature{
      .text = hint ? kf::toUtf8(*hint) : std::string("once"), .lineAt = 0, .lineLength = 0};
  signature.text += ':';
  signature.lineAt = signature.text.size();
  signature.text += std::to_string(item.lineNumber());
  signature.lineLength = signature.text.size() - signature.lineAt;
  signature.text += ':';
  signature.text += kf::toUtf8(item.contentRawText());
  return signature;
}

std::string timerSignature(const document::ItemNode& item) {
  return placedTimerSignature(item).text;
}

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
  return keyed.lower_bound(editor::NoteSessionState::TimerKey{
      .vaultPath = vaultPath, .lineNumber = std::numeric_limits<int64_t>::min(), .content = {}});
}

// Whether `keyed` holds a key of `vaultPath`.
template <class Map>
bool holdsKeyOf(const Map& keyed, const std::string& vaultPath) {
  const auto at = firstKeyOf(keyed, vaultPath);
  return at != keyed.end() && at->first.vaultPath == vaultPath;
}

// The entries of `keyed` under `vaultPath`, appended to `into`.
template <class Map, class Entries>
void copyKeysOf(const Map& keyed, const std::string& vaultPath, Entries& into) {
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
    if (!item || item->type() != markup::ItemType::timer) continue;
    Entry entry{.signature = timerSignature(*item), .startDate = {}, .pausedElapsed = {}};
    if (held) {
      const editor::NoteSessionState::TimerKey key = timerKeyOf(*item, vaultPath);
      if (const auto found = starts.find(key); found != starts.end()) {
        entry.startDate = found->second;
      }
      if (const auto found = paused.find(key); found != paused.end()) {
        entry.pausedElapsed = found->second;
      }
    }
    input.entries.push_back(std::move(entry));
  }
  return input;
}

}  // namespace kestrow::timers
