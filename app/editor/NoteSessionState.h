#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/NoteRenameParticipant.h"
#include "platform/base/Clock.h"
#include "platform/base/Date.h"
#include "platform/base/Debouncer.h"
#include "platform/base/Observable.h"

namespace kestrow::editor {

// How each note was left: editor selection and scroll, rendered pane anchor, metadata expansion,
// dismissed full-pane timer and the running state of its timers. Remembers at most 200 notes
// (least recently used dropped first) and keeps the state in "note-session-state.json" in the
// application support folder, rewritten 1.5 s after the last change.
//
// One instance per process (`shared`), handed to every window: instances writing the same file
// would each overwrite the other's changes. Main thread only.
class NoteSessionState : public NoteRenameParticipant,
                         public std::enable_shared_from_this<NoteSessionState> {
 public:
  // One selected range, in UTF-16 code units of the note text.
  struct Range {
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const Range&) const = default;
  };
  using Selection = std::vector<Range>;

  // A timer item: a timer whose line or text changes is a different timer.
  struct TimerKey {
    std::string vaultPath;
    int64_t lineNumber = 0;
    std::string content;
    bool operator==(const TimerKey&) const = default;
    auto operator<=>(const TimerKey&) const = default;
  };

  struct RenderedScrollPosition {
    // The source line whose row anchors the position; -1 when no row qualifies.
    int64_t lineNumber = -1;
    // Points from the anchor row's top edge (with line -1, the scroll offset itself).
    double offsetWithinAnchor = 0;
    bool operator==(const RenderedScrollPosition&) const = default;
  };

  // The per-note state of a note that left the vault; never holds timers, never written.
  struct TombstonedState {
    kf::Date recordedAt;
    std::optional<Selection> editorSelection;
    std::optional<double> editorScrollOffset;
    std::optional<RenderedScrollPosition> renderedScrollPosition;
    std::optional<bool> metadataExpanded;
    std::optional<std::string> fullPaneTimerDismissalSignature;
    bool operator==(const TombstonedState&) const = default;
  };

  static constexpr size_t rememberedNotes = 200;
  static constexpr double tombstoneLifetime = 1800;
  static constexpr double writeDelay = 1.5;
  static constexpr double timerMaximumAge = 86400;
  static constexpr int64_t schemaVersion = 3;
  static constexpr std::string_view fileName = "note-session-state.json";

  // The process's instance, made (and its file read) on first use.
  static std::shared_ptr<NoteSessionState> shared();

  // A state that reads and writes `snapshotFile` (nothing when absent), read once here. `clock`
  // gives "now" to deletions, tombstones and the timer age check of loading; it must outlive
  // the state.
  static std::shared_ptr<NoteSessionState> create(std::optional<std::filesystem::path> snapshotFile,
                                                  const kf::Clock& clock = kf::systemClock());
  // The file in the application support folder, creating the folder; nothing (logged) when it
  // cannot be created.
  static std::optional<std::filesystem::path> snapshotFileURL();

  // A released state never writes: its waiting write is dropped.
  ~NoteSessionState() override;
  NoteSessionState(const NoteSessionState&) = delete;
  NoteSessionState& operator=(const NoteSessionState&) = delete;

  // Observable members. Direct writers run touchRecency and scheduleWrite themselves.
  kf::Property<std::map<std::string, Selection>> editorSelections;
  kf::Property<std::map<std::string, double>> editorScrollOffsets;
  kf::Property<std::map<TimerKey, kf::Date>> timerStartDates;
  kf::Property<std::map<TimerKey, double>> timerPausedElapsed;
  kf::Property<std::map<std::string, RenderedScrollPosition>> renderedScrollPositions;
  kf::Property<std::map<std::string, bool>> metadataExpandedStates;
  kf::Property<std::map<std::string, std::string>> fullPaneTimerDismissalSignatures;
  // Keyed by the note's first-4-KB content hash (bytes).
  kf::Property<std::map<std::string, TombstonedState>> tombstones;

  // Told after a note's timers changed through the timer operations.
  std::function<void(const std::string& vaultPath)> onTimerStateChanged;

  [[nodiscard]] const std::vector<std::string>& recencyOrder() const { return recencyOrder_; }
  [[nodiscard]] const std::optional<std::filesystem::path>& snapshotURL() const {
    return snapshotURL_;
  }

  // Reads the file and merges it in; a missing file is no failure, a bad one is logged.
  void load();
  // Writes 1.5 s after the last call (nothing without a file).
  void scheduleWrite();
  // Writes the state now, atomically; failures are logged and the old file stays.
  void persist();
  // Runs a waiting write at once (the quit flush).
  [[nodiscard]] kf::Task<void> flushPendingWrite();

  void touchRecency(const std::string& path);
  void pruneToCapacity();

  // Each always notifies, touches the note and schedules a write. An empty selection is stored
  // as a caret at 0.
  void setEditorSelection(Selection ranges, const std::string& path);
  void setEditorScrollOffset(double offset, const std::string& path);
  void setRenderedScrollPosition(RenderedScrollPosition position, const std::string& path);
  void setMetadataExpanded(bool expanded, const std::string& path);
  // Ends a dismissal whose signature differs from the note's current `signature`.
  void clearFullPaneTimerDismissal(const std::string& path, const std::string& signature);

  void recordDeletion(const std::string& path, const std::string& contentHash);
  // Removes the per-note state and recency of `path`; its timers stay.
  void forgetNote(const std::string& path);
  // Expires old tombstones, then removes and returns the one under `contentHash`.
  std::optional<TombstonedState> takeTombstone(const std::string& contentHash);
  void restoreTombstone(const TombstonedState& state, const std::string& path);
  void renameNote(const std::string& oldPath, const std::string& newPath);
  // The rename notification: nothing when both paths are equal.
  void noteRenamed(const std::string& oldPath, const std::string& newPath);
  // The same for vault paths, keyed in NFC as every entry is.
  void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) override;

  // Timers. `now` comes from the caller's clock; `line` absent means every timer of the note.
  [[nodiscard]] std::optional<kf::Date> effectiveTimerStartDate(const TimerKey& key,
                                                                kf::Date now) const;
  kf::Date ensureTimerStarted(const TimerKey& key, kf::Date now);
  void setTimerStartDate(const TimerKey& key, kf::Date date);
  int64_t restartTimers(const std::string& path, std::optional<int64_t> line, kf::Date now);
  int64_t pauseTimers(const std::string& path, std::optional<int64_t> line, kf::Date now);
  int64_t startTimers(const std::string& path, std::optional<int64_t> line, kf::Date now);
  // Sorted by line, then by text.
  [[nodiscard]] std::vector<TimerKey> trackedTimerKeys(const std::string& path,
                                                       std::optional<int64_t> line) const;
  void pruneTimers(const std::string& path, const std::set<TimerKey>& keeping);

  // Merges an accepted file's content (see NoteSessionStateFile.h for the decoding).
  struct Snapshot;
  void applySnapshot(const Snapshot& snapshot);
  [[nodiscard]] Snapshot makeSnapshot() const;

  // The stored selection fitted to a text of `textLength` UTF-16 units; never empty.
  [[nodiscard]] static Selection sanitizedSelection(const std::optional<Selection>& stored,
                                                    int64_t textLength);

 private:
  NoteSessionState(std::optional<std::filesystem::path> snapshotFile, const kf::Clock& clock);
  void dropTimersOf(const std::string& path);
  void timersChanged(const std::string& path, bool touch);

  std::vector<std::string> recencyOrder_;
  std::optional<std::filesystem::path> snapshotURL_;
  const kf::Clock* clock_;
  kf::Debouncer writeDebouncer_{writeDelay};
};

// The file's content, decoded.
struct NoteSessionState::Snapshot {
  struct SelectionEntry {
    std::string vaultPath;
    std::optional<Selection> ranges;
    bool operator==(const SelectionEntry&) const = default;
  };
  struct TimerEntry {
    TimerKey key;
    kf::Date startDate;
    bool operator==(const TimerEntry&) const = default;
  };
  struct TimerPauseEntry {
    TimerKey key;
    double elapsed = 0;
    bool operator==(const TimerPauseEntry&) const = default;
  };

  int64_t schemaVersion = NoteSessionState::schemaVersion;
  std::vector<SelectionEntry> editorSelections;
  std::vector<std::pair<std::string, double>> editorScrollOffsets;
  std::vector<std::pair<std::string, RenderedScrollPosition>> renderedScrollPositions;
  std::vector<std::pair<std::string, bool>> metadataExpandedStates;
  std::vector<TimerEntry> timerStartDates;
  std::vector<TimerPauseEntry> timerPausedElapsed;
  std::vector<std::pair<std::string, std::string>> fullPaneTimerDismissalSignatures;
  std::vector<std::string> recencyOrder;

  bool operator==(const Snapshot&) const = default;
};

}  // namespace kestrow::editor
