/*
 * Keeps the note timers and converts the whole state to and from a Snapshot. A timer's state is
 * spread over two maps: a start date alone means it runs, and an added elapsed time under the same
 * key means it is paused and overrides the start date. The operations change these maps first and
 * then go through one common step that schedules the write and tells the listener; calls that
 * change nothing return before it. Loading merges a Snapshot into the maps without that step.
 */
#include <algorithm>

#include "app/editor/NoteSessionState.h"

namespace kestrow::editor {

// Call this after the maps are updated, since the listener runs at once and may read them. It is
// tested first because calling an empty std::function throws.
void NoteSessionState::timersChanged(const std::string& path, bool touch) {
  if (touch) touchRecency(path);
  scheduleWrite();
  if (onTimerStateChanged) onTimerStateChanged(path);
}

std::optional<kf::Date> NoteSessionState::effectiveTimerStartDate(const TimerKey& key,
                                                                  kf::Date now) const {
  // For a paused timer the result moves along with `now`, so the time since it stays fixed: with
  // 90 seconds elapsed, now 1000 gives 910 and now 1060 gives 970.
  if (const auto paused = timerPausedElapsed.get().find(key);
      paused != timerPausedElapsed.get().end()) {
    return kf::Date{.secondsSinceReference = now.secondsSinceReference - paused->second};
  }
  if (const auto start = timerStartDates.get().find(key); start != timerStartDates.get().end()) {
    return start->second;
  }
  return std::nullopt;
}

kf::Date NoteSessionState::ensureTimerStarted(const TimerKey& key, kf::Date now) {
  // An existing timer keeps its stored start, so repeated calls are harmless and do not notify.
  // This is the raw date even while the timer is paused; effectiveTimerStartDate takes the pause
  // into account.
  if (const auto start = timerStartDates.get().find(key); start != timerStartDates.get().end()) {
    return start->second;
  }
  timerStartDates.modify([&](auto& map) { map.insert_or_assign(key, now); });
  timersChanged(key.vaultPath, true);
  return now;
}

void NoteSessionState::setTimerStartDate(const TimerKey& key, kf::Date date) {
  // Moves only timers that already have a start; it never creates one.
  if (!timerStartDates.get().contains(key)) return;
  timerStartDates.modify([&](auto& map) { map.insert_or_assign(key, date); });
  // The pause must go too, or its elapsed time would go on hiding the new date. A paused timer
  // therefore runs again after this call.
  if (timerPausedElapsed.get().contains(key)) {
    timerPausedElapsed.modify([&](auto& map) { map.erase(key); });
  }
  timersChanged(key.vaultPath, true);
}

std::vector<NoteSessionState::TimerKey> NoteSessionState::trackedTimerKeys(
    const std::string& path, std::optional<int64_t> line) const {
  std::vector<TimerKey> keys;
  const auto collect = [&](const auto& map) {
    for (const auto& [key, value] : map) {
      if (key.vaultPath != path || (line && key.lineNumber != *line)) continue;
      // A paused timer is normally in both maps and must be listed once, or the callers' counts
      // would be too high.
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
  };
  collect(timerStartDates.get());
  collect(timerPausedElapsed.get());
  std::sort(keys.begin(), keys.end(), [](const TimerKey& a, const TimerKey& b) {
    if (a.lineNumber != b.lineNumber) return a.lineNumber < b.lineNumber;
    return a.content < b.content;
  });
  return keys;
}

// Sets every matching timer to zero and running, paused ones included, and returns how many
// matched. Both maps are edited as copies and set once each, however many timers match.
int64_t NoteSessionState::restartTimers(const std::string& path, std::optional<int64_t> line,
                                        kf::Date now) {
  const std::vector<TimerKey> keys = trackedTimerKeys(path, line);
  if (keys.empty()) return 0;
  auto starts = timerStartDates.get();
  auto paused = timerPausedElapsed.get();
  for (const TimerKey& key : keys) {
    starts.insert_or_assign(key, now);
    paused.erase(key);
  }
  timerStartDates.set(std::move(starts));
  timerPausedElapsed.set(std::move(paused));
  timersChanged(path, true);
  return static_cast<int64_t>(keys.size());
}

int64_t NoteSessionState::pauseTimers(const std::string& path, std::optional<int64_t> line,
                                      kf::Date now) {
  auto paused = timerPausedElapsed.get();
  int64_t count = 0;
  for (const TimerKey& key : trackedTimerKeys(path, line)) {
    // A timer that is already paused keeps its first elapsed time and is not counted.
    if (paused.contains(key)) continue;
    const auto start = timerStartDates.get().find(key);
    if (start == timerStartDates.get().end()) continue;
    // Start 1000 and now 1090 store 90. A start later than `now` stores 0, not a negative time.
    // The start date stays in its map, because applySnapshot drops a pause that has no start.
    paused.insert_or_assign(
        key, std::max(0.0, now.secondsSinceReference - start->second.secondsSinceReference));
    ++count;
  }
  if (count == 0) return 0;
  timerPausedElapsed.set(std::move(paused));
  timersChanged(path, true);
  return count;
}

int64_t NoteSessionState::startTimers(const std::string& path, std::optional<int64_t> line,
                                      kf::Date now) {
  auto starts = timerStartDates.get();
  auto paused = timerPausedElapsed.get();
  int64_t count = 0;
  for (const TimerKey& key : trackedTimerKeys(path, line)) {
    const auto found = paused.find(key);
    if (found == paused.end()) continue;
    // Moves the start so that the pause does not count: 90 seconds elapsed and now 1500 give a
    // start of 1410, and the timer goes on from 90. Running timers have no paused entry and are
    // left alone.
    starts.insert_or_assign(
        key, kf::Date{.secondsSinceReference = now.secondsSinceReference - found->second});
    paused.erase(found);
    ++count;
  }
  if (count == 0) return 0;
  timerStartDates.set(std::move(starts));
  timerPausedElapsed.set(std::move(paused));
  timersChanged(path, true);
  return count;
}

void NoteSessionState::pruneTimers(const std::string& path, const std::set<TimerKey>& keeping) {
  const auto keep = [&](const auto& map) {
    // `map` is a const reference; decay gives the plain map type, so `kept` can be filled.
    std::decay_t<decltype(map)> kept;
    for (const auto& [key, value] : map) {
      if (key.vaultPath != path || keeping.contains(key)) kept.emplace(key, value);
    }
    return kept;
  };
  auto starts = keep(timerStartDates.get());
  auto paused = keep(timerPausedElapsed.get());
  // `keep` can only leave entries out, so equal sizes prove that nothing was removed.
  const bool changed = starts.size() != timerStartDates.get().size() ||
                       paused.size() != timerPausedElapsed.get().size();
  if (!changed) return;
  timerStartDates.set(std::move(starts));
  timerPausedElapsed.set(std::move(paused));
  // Dropping timers does not count as using the note, so its place in the recency order stays.
  timersChanged(path, false);
}

// Merges entry by entry: where the file and memory hold the same key the file wins, and of
// duplicates within the file the last one wins. Entries only in memory stay.
void NoteSessionState::applySnapshot(const Snapshot& snapshot) {
  auto selections = editorSelections.get();
  for (const auto& entry : snapshot.editorSelections) {
    Selection ranges = entry.ranges.value_or(Selection{});
    // Keeps the rule that a stored selection has at least one range; missing or empty ranges
    // become a caret at 0.
    if (ranges.empty()) ranges.push_back(Range{});
    selections.insert_or_assign(entry.vaultPath, std::move(ranges));
  }
  editorSelections.set(std::move(selections));

  const auto merge = [](auto& property, const auto& entries) {
    auto map = property.get();
    for (const auto& [path, value] : entries) map.insert_or_assign(path, value);
    property.set(std::move(map));
  };
  merge(editorScrollOffsets, snapshot.editorScrollOffsets);
  merge(renderedScrollPositions, snapshot.renderedScrollPositions);
  merge(metadataExpandedStates, snapshot.metadataExpandedStates);

  const double now = clock_->now().secondsSinceReference;
  auto starts = timerStartDates.get();
  for (const auto& entry : snapshot.timerStartDates) {
    // Drops starts more than 86400 seconds old: with now 200000, a start of 100000 goes, while
    // 113600 is exactly at the limit and stays. Paused timers are judged by their start date too.
    if (now - entry.startDate.secondsSinceReference > timerMaximumAge) continue;
    starts.insert_or_assign(entry.key, entry.startDate);
  }
  auto paused = timerPausedElapsed.get();
  for (const auto& entry : snapshot.timerPausedElapsed) {
    // Needs the merged starts from above: a pause whose start was dropped as too old goes with it,
    // unless memory already holds a start for that key.
    if (starts.contains(entry.key)) paused.insert_or_assign(entry.key, entry.elapsed);
  }
  timerStartDates.set(std::move(starts));
  timerPausedElapsed.set(std::move(paused));

  merge(fullPaneTimerDismissalSignatures, snapshot.fullPaneTimerDismissalSignatures);
  // Replaced, not merged, unlike the maps above; the order in memory before the call is lost.
  recencyOrder_ = snapshot.recencyOrder;
}

// The maps are walked in key order, so equal state gives equal lists. Tombstones are left out.
NoteSessionState::Snapshot NoteSessionState::makeSnapshot() const {
  Snapshot snapshot;
  for (const auto& [path, ranges] : editorSelections.get()) {
    snapshot.editorSelections.push_back({.vaultPath = path, .ranges = ranges});
  }
  snapshot.editorScrollOffsets.assign(editorScrollOffsets.get().begin(),
                                      editorScrollOffsets.get().end());
  snapshot.renderedScrollPositions.assign(renderedScrollPositions.get().begin(),
                                          renderedScrollPositions.get().end());
  snapshot.metadataExpandedStates.assign(metadataExpandedStates.get().begin(),
                                         metadataExpandedStates.get().end());
  for (const auto& [key, date] : timerStartDates.get()) {
    snapshot.timerStartDates.push_back({.key = key, .startDate = date});
  }
  for (const auto& [key, elapsed] : timerPausedElapsed.get()) {
    snapshot.timerPausedElapsed.push_back({.key = key, .elapsed = elapsed});
  }
  snapshot.fullPaneTimerDismissalSignatures.assign(fullPaneTimerDismissalSignatures.get().begin(),
                                                   fullPaneTimerDismissalSignatures.get().end());
  snapshot.recencyOrder = recencyOrder_;
  return snapshot;
}

}  // namespace kestrow::editor
