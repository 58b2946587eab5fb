// The note browser's transitions, render prewarming and the small routines free of the
// window's state.

#include <algorithm>
#include <array>
#include <utility>

#include "app/editor/EditorViewModel.h"
#include "app/editor/NoteSessionState.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/window/MainWindowActions.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::window {

// Names are compared whole, after lowercasing both sides: "pdf" matches a preset id or display
// name of "PDF", but not "PDF A4". A missing or empty name selects every destination. Several
// destinations may match; they keep their given order, and no match gives an empty list.
std::vector<ExportDestination> matchingExportDestinations(
    const std::vector<ExportDestination>& destinations, const std::optional<kf::Text>& name) {
  if (!name || name->empty()) return destinations;
  const kf::Text wanted = kf::lowerDefault(*name);
  std::vector<ExportDestination> matching;
  for (const auto& destination : destinations) {
    if (kf::lowerDefault(destination.presetId) == wanted ||
        kf::lowerDefault(destination.displayName) == wanted) {
      matching.push_back(destination);
    }
  }
  return matching;
}

// Puts the capture on its own line after the text without adding a second break: "a" and "a\n"
// both joined with "b" give "a\nb". Empty text returns the capture alone, with no leading break,
// and this early return also keeps back() from being called on an empty string.
kf::Text textWithCapture(kf::TextView text, kf::TextView capture) {
  if (text.empty()) return kf::Text(capture);
  kf::Text joined(text);
  if (joined.back() != u'\n') joined += u'\n';
  joined += capture;
  return joined;
}

// Picks up to two neighbours on each side of the given note. With A, B, C, D, E shown and B given,
// the offsets land on A, C, outside the list and D, so the result is A, C, D. The path is compared
// exactly as spelled, and one that is not shown yields no targets.
std::vector<kf::Text> prewarmTargets(const std::vector<kf::Text>& shown,
                                     const kf::Text& vaultPath) {
  const auto found = std::find(shown.begin(), shown.end(), vaultPath);
  if (found == shown.end()) return {};
  // Signed, because an offset can take the position below zero; an unsigned index would wrap round
  // instead.
  const auto index = static_cast<int64_t>(found - shown.begin());
  const auto count = static_cast<int64_t>(shown.size());
  std::vector<kf::Text> targets;
  // Nearest first: previous, next, before the previous, after the next.
  for (const int64_t offset : {-1, 1, -2, 2}) {
    const int64_t at = index + offset;
    if (at >= 0 && at < count) targets.push_back(shown[static_cast<size_t>(at)]);
  }
  return targets;
}

// The slot is zero-based and fixed when the entry is made: jumpToPinnedNote3 gives slot 2. Title
// and enabled state ask pinnedNoteTitle at each call, so they follow later changes of the pins.
PaletteEntry pinnedNotePaletteEntry(
    shortcuts::AppAction action, std::function<void(int64_t slot)> selectPinnedNote,
    std::function<std::optional<kf::Text>(int64_t slot)> pinnedNoteTitle) {
  using shortcuts::AppAction;
  static constexpr std::array jumps{
      AppAction::jumpToPinnedNote1, AppAction::jumpToPinnedNote2, AppAction::jumpToPinnedNote3,
      AppAction::jumpToPinnedNote4, AppAction::jumpToPinnedNote5, AppAction::jumpToPinnedNote6,
      AppAction::jumpToPinnedNote7, AppAction::jumpToPinnedNote8, AppAction::jumpToPinnedNote9};
  const auto found = std::find(jumps.begin(), jumps.end(), action);
  const int64_t slot = found == jumps.end() ? 0 : found - jumps.begin();
  return PaletteEntry{
      .handler = [selectPinnedNote, slot] { selectPinnedNote(slot); },
      .isEnabled = [pinnedNoteTitle, slot] { return pinnedNoteTitle(slot).has_value(); },
      .titleOverride = [pinnedNoteTitle, slot]() -> std::optional<kf::Text> {
        const auto title = pinnedNoteTitle(slot);
        if (!title) return std::nullopt;
        return kf::trf("Jump to Pinned: %@", "Palette title of a jump to a pinned note", *title);
      }};
}

// y grows upwards, so the zone is the strip at the top left of the window. With a window 800 high
// and a zone 40 high, y must be above 760; 760 itself is outside. The pointer must also lie in the
// content frame, whose left and bottom edges count as inside and whose right and top edges do not.
bool isInTitleBarHoverZone(const TitleBarPointer& pointer, double zoneWidth, double zoneHeight) {
  if (!pointer.isKeyWindow || !pointer.hasContentView) return false;
  // Every comparison with NaN is false, so a coordinate that is not a number is outside.
  const bool inFrame =
      pointer.x >= pointer.contentX && pointer.x < pointer.contentX + pointer.contentWidth &&
      pointer.y >= pointer.contentY && pointer.y < pointer.contentY + pointer.contentHeight;
  return inFrame && pointer.y > pointer.windowHeight - zoneHeight && pointer.x < zoneWidth;
}

// Showing waits for the delay, while hiding happens at once. The task holds hovering by reference,
// so that property must live as long as the task can run.
void followTitleBarHover(std::weak_ptr<const void> owner, bool inZone, double delay,
                         kf::Property<bool>& hovering, kf::TaskHandle& showTask) {
  kf::assertMain();
  if (inZone) {
    // Further pointer moves inside the zone leave a running wait alone; restarting it would keep a
    // moving pointer from ever completing the delay.
    if (hovering.get() || showTask) return;
    showTask = kf::spawnMain(std::move(owner), [&hovering, delay]() -> kf::Task<void> {
      (void)co_await kf::sleepFor(delay);
      // The pointer may have left during the sleep, which cancels this task; without the check the
      // hover would turn on after it was ended.
      if (kf::isCurrentTaskCancelled()) co_return;
      hovering.set(true);
    });
    return;
  }
  if (showTask) showTask.cancel();
  // The handle must be emptied as well as cancelled, since a set handle makes the next entry into
  // the zone return early.
  showTask = kf::TaskHandle();
  if (hovering.get()) hovering.set(false);
}

// A missing chrome or pointer counts as outside the zone, so it ends a hover or a pending one.
void MainWindowActions::updateTitleBarHover() {
  const auto pointer =
      collaborators_.chrome ? collaborators_.chrome->titleBarPointer() : std::nullopt;
  const bool inZone =
      pointer && isInTitleBarHoverZone(*pointer, MainWindowController::titleBarHoverZoneWidth,
                                       MainWindowController::titleBarHoverZoneHeight);
  followTitleBarHover(weak_from_this(), inZone, MainWindowController::titleBarHoverDelay,
                      window_->isTitleBarHovering, titleBarShowTask_);
}

// ---- Transitions.

void MainWindowActions::callPaneDriver(PaneSide side, bool visible) {
  if (window_->paneVisibility.driver) window_->paneVisibility.driver(side, visible, true);
}

// Acts only on a real change of mode. Entering reveals hidden panes and notes which ones; leaving
// loads the selected note into the editor, shows it in the rendered pane and hides again just the
// panes that were noted.
void MainWindowActions::browseModeChanged(bool wasBrowsing, bool browsing) {
  kf::assertMain();
  MainWindowController& window = *window_;
  if (!wasBrowsing && browsing) {
    window.flushOpenNoteState();
    // Closed before the panes are examined, because cheatSheetChanged may hide a rendered pane
    // that it had revealed.
    window.isShowingCheatSheet.set(false);
    // signalPrewarm can send only once the sender exists, so the loop is set up before the
    // highlight moves.
    startPrewarm();
    window.highlightedVaultPath.set(window.noteListVM().selectedVaultPath());
    if (!window.showRenderedPane()) {
      window.renderedPaneWasHidden = true;
      callPaneDriver(PaneSide::rendered, true);
    }
    if (!window.showTextPane()) {
      window.textPaneWasHidden = true;
      callPaneDriver(PaneSide::text, true);
    }
    return;
  }
  if (!wasBrowsing || browsing) return;
  stopPrewarm();
  if (const auto path = window.noteListVM().selectedVaultPath()) {
    const auto& editor = window.editorVM();
    // Flushing comes first, so a body still unsaved afterwards is one that could not be written.
    // Loading another note over it would lose that text.
    editor->flushPendingChanges();
    const bool keepsUnsaved = editor->hasUnsavedBody() && editor->noteVaultPath.get() &&
                              kf::nfc(*editor->noteVaultPath.get()) != kf::nfc(*path);
    if (keepsUnsaved) {
      // The editor's text could not be written: it stays open (its notice says why).
      window.noteListVM().setSelectedVaultPath(editor->noteVaultPath.get());
      editor->showUnsavedBodyNotice();
    } else if (auto note = window.loadNoteFromVault(*path)) {
      const auto& session = *window.noteSessionState();
      // The saved selections and scroll offsets are looked up by the normalized path in UTF-8. A
      // note with no entry opens without selections and at offset 0.
      const std::string key = kf::toUtf8(kf::nfc(*path));
      std::optional<editor::NoteSessionState::Selection> selections;
      if (const auto saved = session.editorSelections.get().find(key);
          saved != session.editorSelections.get().end()) {
        selections = saved->second;
      }
      double scrollOffset = 0;
      if (const auto saved = session.editorScrollOffsets.get().find(key);
          saved != session.editorScrollOffsets.get().end()) {
        scrollOffset = saved->second;
      }
      editor->loadNote(std::move(*note), selections, scrollOffset);
    }
    // The rendered pane follows the selection even when its file could not be read.
    const kf::Text shown = keepsUnsaved ? *editor->noteVaultPath.get() : *path;
    if (const auto deps = currentDeps()) {
      window.renderHost()->activateRenderInstance(shown, *deps, std::nullopt);
    }
  }
  if (window.renderedPaneWasHidden) {
    callPaneDriver(PaneSide::rendered, false);
    window.renderedPaneWasHidden = false;
  }
  if (window.textPaneWasHidden) {
    callPaneDriver(PaneSide::text, false);
    window.textPaneWasHidden = false;
  }
}

void MainWindowActions::mediaBrowsingChanged(bool wasBrowsing, bool browsing) {
  if (!wasBrowsing && browsing) window_->flushOpenNoteState();
}

// Outside browsing a highlight changes nothing. While browsing, the highlighted note is rendered
// and its neighbours are queued for prewarming.
void MainWindowActions::highlightedNoteChanged(const std::optional<kf::Text>& vaultPath) {
  if (!window_->isBrowsing.get() || !vaultPath) return;
  if (const auto deps = currentDeps()) {
    window_->renderHost()->activateRenderInstance(*vaultPath, *deps, std::nullopt);
  }
  signalPrewarm(*vaultPath);
}

// Keeps its own flag, apart from the ones browsing uses, so closing the sheet hides the pane only
// if opening it was what revealed it.
void MainWindowActions::cheatSheetChanged(bool shown) {
  MainWindowController& window = *window_;
  if (shown) {
    window.flushOpenNoteState();
    if (!window.showRenderedPane()) {
      window.cheatSheetPaneWasHidden = true;
      callPaneDriver(PaneSide::rendered, true);
    }
    return;
  }
  if (window.cheatSheetPaneWasHidden) {
    callPaneDriver(PaneSide::rendered, false);
    window.cheatSheetPaneWasHidden = false;
  }
}

// ---- Prewarm.

std::vector<kf::Text> MainWindowActions::prewarmTargetsFor(const kf::Text& vaultPath) const {
  const PrewarmState& state = window_->prewarmState;
  // The supplied list wins when it has an answer; otherwise the neighbours come from the note
  // list's displayed order.
  if (state.shownVaultPaths) {
    if (const auto shown = state.shownVaultPaths()) return prewarmTargets(*shown, vaultPath);
  }
  return prewarmTargets(window_->noteListVM().displayedVaultPaths(), vaultPath);
}

void MainWindowActions::signalPrewarm(const kf::Text& vaultPath) {
  PrewarmState& state = window_->prewarmState;
  // The list is replaced even when the signal is then dropped: a loop still working reads it.
  state.target = prewarmTargetsFor(vaultPath);
  const int64_t now = collaborators_.uptime ? collaborators_.uptime() : kf::mainLoopNow();
  // A dropped signal leaves lastSignalAt as it was, so a steady run of highlight changes still
  // gets one through per throttle interval. The first signal after a start is never throttled, as
  // no earlier time is stored.
  if (state.lastSignalAt &&
      now < *state.lastSignalAt + kf::mainLoopDuration(prewarmThrottleSeconds)) {
    return;
  }
  state.lastSignalAt = now;
  if (prewarmSignal_) {
    prewarmSignal_->send(true);
    ++prewarmSignalsSent_;
  }
}

void MainWindowActions::startPrewarm() {
  PrewarmState& state = window_->prewarmState;
  // One loop at a time: stopPrewarm empties this handle, which is what lets a later start go
  // ahead.
  if (state.task) return;
  auto [signals, sender] = kf::makeStream<bool>();
  prewarmSignal_.emplace(std::move(sender));
  state.task = kf::spawnMain(weak_from_this(),
                             [this, signals = std::move(signals)]() mutable -> kf::Task<void> {
                               co_await prewarmLoop(std::move(signals));
                             });
}

// Sleeps until a signal arrives, then loads the targets one by one, nearest first, until the list
// is empty. It ends when the stream finishes or the task is cancelled.
kf::Task<void> MainWindowActions::prewarmLoop(kf::Stream<bool> signals) {
  // The loader is taken once: a vault change while browsing ends the browser first.
  std::function<kf::Task<void>(kf::Text)> load = collaborators_.prewarmNote;
  if (!load) {
    const auto deps = currentDeps();
    std::weak_ptr<vault::ParsedNoteCache> cache;
    if (deps) cache = deps->parsedNoteCache;
    // The parsed note is discarded, as the load only serves to fill the cache. The cache is held
    // weakly between loads, and once it is gone a load does nothing.
    load = [cache](kf::Text path) -> kf::Task<void> {
      if (const auto held = cache.lock()) (void)co_await held->parsedNote(std::move(path));
    };
  }
  PrewarmState& state = window_->prewarmState;
  while (true) {
    const auto signal = co_await signals.next();
    if (!signal || kf::isCurrentTaskCancelled()) co_return;
    // The list is read afresh each time round: a signal during a load redirects the loop.
    while (!state.target.empty()) {
      if (kf::isCurrentTaskCancelled()) co_return;
      // The path is taken out before the wait, because signalPrewarm may replace the list
      // meanwhile; erasing afterwards could remove the first entry of the new list.
      kf::Text path = std::move(state.target.front());
      state.target.erase(state.target.begin());
      co_await load(std::move(path));
      // Gives the main loop a turn between loads, so other work there can run before the next
      // note.
      co_await kf::nextTurn();
    }
  }
}

void MainWindowActions::stopPrewarm() {
  PrewarmState& state = window_->prewarmState;
  // Dropping the sender finishes the stream, which ends a loop waiting for a signal.
  prewarmSignal_.reset();
  // Cancelling covers a loop in the middle of a load, which is not waiting on the stream and stops
  // at its next check.
  if (state.task) state.task.cancel();
  state.task = kf::TaskHandle();
  state.target.clear();
  state.lastSignalAt.reset();
}

}  // namespace kestrow::window
