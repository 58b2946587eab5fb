#include "app/timers/TimerTickInput.h"

#include "app/editor/NoteSessionState.h"
#include "core/document/ItemNode.h"
#include "platform/base/Text.h"

namespace kestrow::timers {

std::string timerSignature(const document::ItemNode& item) {
  const auto& hint =
      item.ownLanguageHint() ? item.ownLanguageHint() : item.parentBlockLanguageHint();
  std::string signature = hint ? kf::toUtf8(*hint) : std::string("once");
  signature += ':';
  signature += std::to_string(item.lineNumber());
  signature += ':';
  signature += kf::toUtf8(item.contentRawText());
  return signature;
}

editor::NoteSessionState::TimerKey timerKeyOf(const document::ItemNode& item,
                                              const std::string& vaultPath) {
  return {.vaultPath = vaultPath,
          .lineNumber = item.lineNumber(),
          .content = kf::toUtf8(item.contentRawText())};
}

TimerTickInput TimerTickInput::make(const std::vector<std::shared_ptr<document::ItemNode>>& items,
                                    bool hasInlineTimers, const std::string& vaultPath,
                                    const editor::NoteSessionState& state) {
  TimerTickInput input{.vaultPath = vaultPath, .hasInlineTimers = hasInlineTimers, .entries = {}};
  const auto& starts = state.timerStartDates.get();
  const auto& paused = state.timerPausedElapsed.get();
  for (const auto& item : items) {
    if (!item || item->type() != markup::ItemType::timer) continue;
    const editor::NoteSessionState::TimerKey key = timerKeyOf(*item, vaultPath);
    Entry entry{.signature = timerSignature(*item), .startDate = {}, .pausedElapsed = {}};
    if (const auto found = starts.find(key); found != starts.end()) entry.startDate = found->second;
    if (const auto found = paused.find(key); found != paused.end()) {
      entry.pausedElapsed = found->second;
    }
    input.entries.push_back(std::move(entry));
  }
  return input;
}

}  // namespace kestrow::timers
