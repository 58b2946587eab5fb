/*
 * Remembers where the user left notes (selections, scroll positions, metadata expansion, timers)
 * in maps keyed by vault path, and mirrors them to one snapshot file. The setters store a value,
 * mark the path as most recently used, which can push the oldest notes out, and schedule a
 * debounced write; persist then encodes the whole state, and load reads it back at creation. A
 * deletion parks a note's values as a tombstone under its content hash, from which takeTombstone
 * and restoreTombstone can bring them back under a path the caller names.
 */
#include "app/editor/NoteSessionState.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/editor/NoteSessionStateFile.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"
#include "platform/base/TextCompare.h"

namespace kestrow::editor {

namespace {

const kf::Logger& sessionLog() {
  static const kf::Logger log("NoteSessionState");
  return log;
}

// Removes `path`'s entry from `property` and gives it back; notifies only when there was one.
template <class Map>
std::optional<typename Map::mapped_type> take(kf::Property<Map>& property,
                                              const std::string& path) {
  const auto found = property.get().find(path);
  if (found == property.get().end()) return std::nullopt;
  // Copied first, since the erase below destroys the entry `found` points to.
  auto value = found->second;
  property.modify([&](Map& map) { map.erase(path); });
  return value;
}

// Gives a copy of the entry and, unlike `take`, leaves the map as it is and notifies nobody.
template <class Map>
std::optional<typename Map::mapped_type> lookup(const kf::Property<Map>& property,
                                                const std::string& path) {
  const auto found = property.get().find(path);
  if (found == property.get().end()) return std::nullopt;
  return found->second;
}

template <class Map>
void put(kf::Property<Map>& property, const std::string& path, typename Map::mapped_type value) {
  property.modify([&](Map& map) { map.insert_or_assign(path, std::move(value)); });
}

// Keeps the timer entries whose key `keep` accepts; returns how many went.
template <class Map, class Keep>
size_t keepTimers(kf::Property<Map>& property, Keep keep) {
  Map kept;
  for (const auto& [key, value] : property.get()) {
    if (keep(key)) kept.emplace(key, value);
  }
  const size_t dropped = property.get().size() - kept.size();
  // Set only when an entry went, so observers of the timers are not woken for nothing.
  if (dropped > 0) property.set(std::move(kept));
  return dropped;
}

}  // namespace

// Keeps the address of `clock`, so the clock must outlive this object. Without a snapshot file,
// load, scheduleWrite and persist return at once and the state lives in memory alone.
NoteSessionState::NoteSessionState(std::optional<std::filesystem::path> snapshotFile,
                                   const kf::Clock& clock)
    : snapshotURL_(std::move(snapshotFile)), clock_(&clock) {}

// Drops a write still waiting instead of running it; an owner that needs the last changes on disk
// awaits flushPendingWrite first.
NoteSessionState::~NoteSessionState() { writeDebouncer_.cancel(); }

std::shared_ptr<NoteSessionState> NoteSessionState::create(
    std::optional<std::filesystem::path> snapshotFile, const kf::Clock& clock) {
  std::shared_ptr<NoteSessionState> state(new NoteSessionState(std::move(snapshotFile), clock));
  state->load();
  return state;
}

std::shared_ptr<NoteSessionState> NoteSessionState::shared() {
  kf::assertMain();
  static const std::shared_ptr<NoteSessionState> instance = create(snapshotFileURL());
  return instance;
}

std::optional<std::filesystem::path> NoteSessionState::snapshotFileURL() {
  const std::filesystem::path folder = kf::applicationSupportFolder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    sessionLog().error("Failed to resolve snapshot directory: {}", error.message());
    return std::nullopt;
  }
  return folder / fileName;
}

void NoteSessionState::load() {
  if (!snapshotURL_) return;
  auto bytes = kf::readFile(*snapshotURL_);
  if (!bytes) {
    // No file yet is the normal first start and is not logged.
    if (!bytes.error().isNotFound()) {
      sessionLog().error("Failed to load note-session-state: {}", bytes.error().message);
    }
    return;
  }
  auto snapshot = decodeNoteSessionSnapshot(*bytes);
  if (!snapshot) {
    // The state stays empty, and the next successful persist replaces the unreadable file.
    sessionLog().error("note-session-state.json present but unparseable; ignoring");
    return;
  }
  applySnapshot(*snapshot);
}

void NoteSessionState::scheduleWrite() {
  if (!snapshotURL_) return;
  // The weak pointer keeps a waiting write from prolonging this object's life. It also requires
  // shared ownership, which `create` provides.
  writeDebouncer_.schedule([weak = weak_from_this()] {
    if (auto state = weak.lock()) state->persist();
  });
}

kf::Task<void> NoteSessionState::flushPendingWrite() { return writeDebouncer_.flush(); }

// Encodes everything before touching the disk, so a failed encoding leaves the previous file in
// place. A failure is logged and not retried here; the next scheduled write saves the whole state
// again.
void NoteSessionState::persist() {
  if (!snapshotURL_) return;
  auto bytes = encodeNoteSessionSnapshot(makeSnapshot());
  if (!bytes) {
    sessionLog().error("Failed to persist note-session-state: {}",
                       bytes.error() == kf::JsonWriteError::nonFiniteNumber
                           ? "a number is not finite"
                           : "a text is not UTF-8");
    return;
  }
  // Unsynced: a sync can hold the main thread for hundreds of milliseconds, and a crash that
  // takes the last carets back is harmless. The rename still never leaves half a file.
  if (auto written = kf::writeFileAtomically(*snapshotURL_, *bytes, kf::ExistingFile::replace,
                                             kf::FileSync::unsynced);
      !written) {
    sessionLog().error("Failed to persist note-session-state: {}", written.error().message);
  }
}

// The order runs from least to most recent, each path moving to the back when used. Pruning comes
// after the move, so the note just touched is the last candidate to go.
void NoteSessionState::touchRecency(const std::string& path) {
  const auto found = std::find(recencyOrder_.begin(), recencyOrder_.end(), path);
  if (found != recencyOrder_.end()) recencyOrder_.erase(found);
  recencyOrder_.push_back(path);
  pruneToCapacity();
}

void NoteSessionState::pruneToCapacity() {
  if (recencyOrder_.size() <= rememberedNotes) return;
  const size_t excess = recencyOrder_.size() - rememberedNotes;
  // Copied out before the erase because the paths are still needed to clear the maps. With two
  // paths over the limit, the two at the front go.
  const std::vector<std::string> dropped(recencyOrder_.begin(),
                                         recencyOrder_.begin() + static_cast<ptrdiff_t>(excess));
  recencyOrder_.erase(recencyOrder_.begin(),
                      recencyOrder_.begin() + static_cast<ptrdiff_t>(excess));
  for (const std::string& path : dropped) {
    take(editorSelections, path);
    take(editorScrollOffsets, path);
    take(renderedScrollPositions, path);
    take(metadataExpandedStates, path);
    take(fullPaneTimerDismissalSignatures, path);
  }
  const auto remembered = [&](const TimerKey& key) {
    return std::find(dropped.begin(), dropped.end(), key.vaultPath) == dropped.end();
  };
  keepTimers(timerStartDates, remembered);
  keepTimers(timerPausedElapsed, remembered);
}

void NoteSessionState::setEditorSelection(Selection ranges, const std::string& path) {
  // A stored selection thus holds at least one range; an empty list becomes a caret at the default
  // position.
  if (ranges.empty()) ranges.push_back(Range{});
  put(editorSelections, path, std::move(ranges));
  touchRecency(path);
  scheduleWrite();
}

void NoteSessionState::setEditorScrollOffset(double offset, const std::string& path) {
  put(editorScrollOffsets, path, offset);
  touchRecency(path);
  scheduleWrite();
}

void NoteSessionState::setRenderedScrollPosition(RenderedScrollPosition position,
                                                 const std::string& path) {
  put(renderedScrollPositions, path, position);
  touchRecency(path);
  scheduleWrite();
}

void NoteSessionState::setMetadataExpanded(bool expanded, const std::string& path) {
  put(metadataExpandedStates, path, expanded);
  touchRecency(path);
  scheduleWrite();
}

// Despite its name, keeps a dismissal whose signature equals the one given; a stored signature
// that differs is removed, and only then is a write scheduled.
void NoteSessionState::clearFullPaneTimerDismissal(const std::string& path,
                                                   const std::string& signature) {
  const auto stored = lookup(fullPaneTimerDismissalSignatures, path);
  if (!stored || *stored == signature) return;
  take(fullPaneTimerDismissalSignatures, path);
  scheduleWrite();
}

// The values are looked up before forgetNote erases them. The key is the content hash, not the
// path, so a later note with the same content can claim them; a second deletion with the same hash
// replaces the first tombstone.
void NoteSessionState::recordDeletion(const std::string& path, const std::string& contentHash) {
  TombstonedState tombstone{
      .recordedAt = clock_->now(),
      .editorSelection = lookup(editorSelections, path),
      .editorScrollOffset = lookup(editorScrollOffsets, path),
      .renderedScrollPosition = lookup(renderedScrollPositions, path),
      .metadataExpanded = lookup(metadataExpandedStates, path),
      .fullPaneTimerDismissalSignature = lookup(fullPaneTimerDismissalSignatures, path),
  };
  const bool isEmpty = !tombstone.editorSelection && !tombstone.editorScrollOffset &&
                       !tombstone.renderedScrollPosition && !tombstone.metadataExpanded &&
                       !tombstone.fullPaneTimerDismissalSignature;
  if (isEmpty) {
    forgetNote(path);
    dropTimersOf(path);
  } else {
    tombstones.modify([&](auto& map) { map.insert_or_assign(contentHash, std::move(tombstone)); });
    forgetNote(path);
  }
  scheduleWrite();
}

// Leaves the timers alone and schedules no write; both are up to the caller.
void NoteSessionState::forgetNote(const std::string& path) {
  take(editorSelections, path);
  take(editorScrollOffsets, path);
  take(renderedScrollPositions, path);
  take(metadataExpandedStates, path);
  take(fullPaneTimerDismissalSignatures, path);
  std::erase(recencyOrder_, path);
}

std::optional<NoteSessionState::TombstonedState> NoteSessionState::takeTombstone(
    const std::string& contentHash) {
  const kf::Date now = clock_->now();
  auto kept = tombstones.get();
  // Expired entries go before the search, so a tombstone aged exactly tombstoneLifetime is no
  // longer given back.
  std::erase_if(kept, [&](const auto& entry) {
    return now.secondsSinceReference - entry.second.recordedAt.secondsSinceReference >=
           tombstoneLifetime;
  });
  std::optional<TombstonedState> taken;
  if (const auto found = kept.find(contentHash); found != kept.end()) {
    taken = std::move(found->second);
    kept.erase(found);
  }
  // Purge and removal were done on a copy, so the property is modified once; the taken tombstone
  // cannot be claimed twice.
  tombstones.modify([&](auto& map) { map = std::move(kept); });
  return taken;
}

// Puts back only the values the tombstone holds; for an absent one, whatever `path` already has
// stays.
void NoteSessionState::restoreTombstone(const TombstonedState& state, const std::string& path) {
  if (state.editorSelection) put(editorSelections, path, *state.editorSelection);
  if (state.editorScrollOffset) put(editorScrollOffsets, path, *state.editorScrollOffset);
  if (state.renderedScrollPosition) {
    put(renderedScrollPositions, path, *state.renderedScrollPosition);
  }
  if (state.metadataExpanded) put(metadataExpandedStates, path, *state.metadataExpanded);
  if (state.fullPaneTimerDismissalSignature) {
    put(fullPaneTimerDismissalSignatures, path, *state.fullPaneTimerDismissalSignature);
  }
  scheduleWrite();
}

void NoteSessionState::renameNote(const std::string& oldPath, const std::string& newPath) {
  // A value already stored under the new path is overwritten, but only where the old path had one.
  const auto move = [&](auto& property) {
    if (auto value = take(property, oldPath)) put(property, newPath, std::move(*value));
  };
  move(editorSelections);
  move(editorScrollOffsets);
  move(renderedScrollPositions);
  move(metadataExpandedStates);
  move(fullPaneTimerDismissalSignatures);
  const auto moveTimers = [&](auto& property) {
    auto map = property.get();
    bool moved = false;
    for (auto it = map.begin(); it != map.end();) {
      if (it->first.vaultPath != oldPath) {
        ++it;
        continue;
      }
      // `it` steps on before its node is extracted, as extraction invalidates iterators to that
      // node. Extracting also makes the key writable, so the path changes while the rest of the
      // key stays. A timer already under the resulting key is replaced.
      auto node = map.extract(it++);
      node.key().vaultPath = newPath;
      map.insert_or_assign(node.key(), node.mapped());
      moved = true;
    }
    if (moved) property.set(std::move(map));
  };
  moveTimers(timerStartDates);
  moveTimers(timerPausedElapsed);
  if (const auto found = std::find(recencyOrder_.begin(), recencyOrder_.end(), oldPath);
      found != recencyOrder_.end()) {
    *found = newPath;
  }
  scheduleWrite();
}

void NoteSessionState::noteRenamed(const std::string& oldPath, const std::string& newPath) {
  if (oldPath != newPath) renameNote(oldPath, newPath);
}

// Normalized to NFC so that equal paths give equal bytes as map keys; a rename that changes only
// the normalization ends in noteRenamed as no change.
void NoteSessionState::noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) {
  noteRenamed(kf::toUtf8(kf::nfc(oldPath)), kf::toUtf8(kf::nfc(newPath)));
}

void NoteSessionState::dropTimersOf(const std::string& path) {
  const auto other = [&](const TimerKey& key) { return key.vaultPath != path; };
  keepTimers(timerStartDates, other);
  keepTimers(timerPausedElapsed, other);
}

// Fits a stored selection to a text that may have become shorter. With textLength 10, {8, 5}
// becomes {8, 2}, while {12, 0} and {15, 3} both become {10, 0}, kept once. The result is never
// empty.
NoteSessionState::Selection NoteSessionState::sanitizedSelection(
    const std::optional<Selection>& stored, int64_t textLength) {
  Selection out;
  for (const Range& range : stored.value_or(Selection{})) {
    // The location is clamped first because the length is measured from it to the end of the text.
    const int64_t location = std::max<int64_t>(0, std::min(range.location, textLength));
    const int64_t length = std::max<int64_t>(0, std::min(textLength - location, range.length));
    const Range fitted{.location = location, .length = length};
    if (std::find(out.begin(), out.end(), fitted) == out.end()) out.push_back(fitted);
  }
  if (out.empty()) out.push_back(Range{});
  return out;
}

}  // namespace kestrow::editor
