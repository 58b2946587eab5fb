// Starting, pausing and restarting the timers of a note from outside the editor.

#include <utility>

#include "app/automation/NoteAutomationService.h"
#include "app/editor/NoteSessionState.h"

namespace kestrow::automation {

NoteAutomationService::Result<TimerControlResult> NoteAutomationService::applyTimerAction(
    const std::optional<kf::Text>& note, std::optional<int64_t> line, TimerControl action,
    kf::Date now) {
  auto found = resolveRef(note);
  if (!found) return kf::unexpected(found.error());
  const auto state = noteSessionState_.lock();
  if (!state) return kf::unexpected(AutomationError::of(AutomationError::Code::noTrackedTimers));
  // Lines are counted from 1 as the user sees them; the session state counts from 0.
  const std::optional<int64_t> zeroBased = line ? std::optional<int64_t>(*line - 1) : std::nullopt;
  const std::string path = kf::toUtf8(found->vaultPath);
  const auto tracked = static_cast<int64_t>(state->trackedTimerKeys(path, zeroBased).size());
  if (tracked == 0) {
    return kf::unexpected(AutomationError::of(AutomationError::Code::noTrackedTimers));
  }
  int64_t changed = 0;
  switch (action) {
    case TimerControl::start:
      changed = state->startTimers(path, zeroBased, now);
      break;
    case TimerControl::pause:
      changed = state->pauseTimers(path, zeroBased, now);
      break;
    case TimerControl::restart:
      changed = state->restartTimers(path, zeroBased, now);
      break;
  }
  if (action != TimerControl::pause && changed >= 1) {
    // A dismissed full-pane timer of the note may show again.
    auto dismissals = state->fullPaneTimerDismissalSignatures.get();
    if (dismissals.erase(path) > 0)
      state->fullPaneTimerDismissalSignatures.set(std::move(dismissals));
    state->touchRecency(path);
    state->scheduleWrite();
  }
  automationLog().info("timers/{}: tracked={} changed={}", kf::pub(timerControlName(action)),
                       tracked, changed);
  return TimerControlResult{
      .ref = AutomationNoteRef::of(*found), .tracked = tracked, .changed = changed};
}

}  // namespace kestrow::automation
