#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include <sigc++/connection.h>

#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/spelling/SpellCheckEngine.h"
#include "app/editor/spelling/SpellingLineLengths.h"
#include "app/editor/spelling/SpellingResultCache.h"
#include "core/document/EditClassifier.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/PerfRecorder.h"
#include "platform/base/SharedText.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}
namespace kestrow::document {
class DocumentNode;
}

namespace kestrow::editor {

// What a line of the note asks of the checker, worked out from the synced tree whenever the line's
// chunk is checked: the dispatcher keeps no target a line. Eight bytes: a check starts before the
// end of its line, which is never longer than the largest offset, so that offset is free to name
// the target that checks nothing.
class SpellingTarget {
 public:
  struct Unchecked {};
  // Check the `length` code units of the line from column `offset` (the whole line when the
  // tree does not describe it exactly, prefix included).
  struct Check {
    uint32_t offset = 0;
    uint32_t length = 0;
    bool operator==(const Check&) const = default;
  };

  SpellingTarget(Unchecked) {}  // NOLINT(google-explicit-constructor)
  SpellingTarget(Check check)   // NOLINT(google-explicit-constructor)
      : offset_(check.offset), length_(check.length) {
    assert(check.offset != noCheck && "a check starts before the end of its line");
  }

  // None for a line not checked.
  [[nodiscard]] std::optional<Check> check() const {
    if (offset_ == noCheck) return std::nullopt;
    return Check{.offset = offset_, .length = length_};
  }

  bool operator==(const SpellingTarget&) const = default;

 private:
  static constexpr uint32_t noCheck = std::numeric_limits<uint32_t>::max();

  uint32_t offset_ = noCheck;
  uint32_t length_ = 0;
};

// The target of line `lineIndex` (0-based) whose text is `line`: the item starting there, if it
// is of a checked type with text, located at the end of the line; the whole line when the item's
// text is not found there. A line too long for a target's offsets is not checked.
[[nodiscard]] SpellingTarget spellingTargetOfLine(const document::DocumentNode& document,
                                                  int64_t lineIndex, kf::TextView line);

struct SpellingMarkDispatcherOptions {
  // Whether marks are wanted; default: unless "spellCheckDisabled" is true in `settings`.
  std::function<bool()> isEnabledProvider;
  // The settings store whose changes are followed; default: the application's store.
  kf::Defaults* settings = nullptr;
  // Monotonic nanoseconds that time the 32 ms and 8 ms budgets; default: uptime.
  std::function<int64_t()> budgetClock;
};

// Keeps the editor page's spelling marks up to date with the open note. Updates are coalesced for
// 50 ms; lines are grouped in chunks of 128; results are cached by checked text; after an edit
// only the chunks of touched lines are checked again, and lines that only moved keep the marks
// the page moved with them, unsent; the viewport's chunks are checked at once for at most 32 ms,
// the rest in slices of 8 ms with 2 ms pauses; a chunk's op is sent only when it differs from the
// last one sent. Main thread only; there are no locks.
class SpellingMarkDispatcher : public std::enable_shared_from_this<SpellingMarkDispatcher> {
 public:
  using Options = SpellingMarkDispatcherOptions;

  struct PerfStats {
    int64_t flushes = 0;
    kf::PerfTally classify;
    kf::PerfTally lineSplit;
    kf::PerfTally syncBatch;
    kf::PerfTally bgScan;
    kf::PerfTally engineCheck;
    kf::PerfTally patch;
    kf::PerfTally opCheck;
    kf::PerfTally opDiff;
    kf::PerfTally pushBridge;
    int64_t cacheHits = 0;
    int64_t cacheMisses = 0;
    int64_t chunksChecked = 0;
    int64_t marksPushed = 0;
    int64_t inertFlushes = 0;
    int64_t patchedLines = 0;
    // Flushes whose lines moved and that re-targeted only the lines the edits changed.
    int64_t shiftedFlushes = 0;
    // Chunks whose op a moving flush took from the last ops instead of checking their lines.
    int64_t chunksCarried = 0;
    bool operator==(const PerfStats&) const = default;
  };

  static constexpr int64_t chunkSize = 128;
  static constexpr int64_t syncBudgetNs = 32'000'000;
  static constexpr int64_t sliceBudgetNs = 8'000'000;
  static constexpr double debounceSeconds = 0.05;
  // How long a note just loaded waits for the page's first paint before its first pass.
  static constexpr double paintWaitSeconds = 1.0;
  static constexpr double slicePauseSeconds = 0.002;
  // The op that clears every mark of the page.
  static constexpr double clearAllToLine = 1'000'000'000;

  // `bridge` must outlive the dispatcher.
  static std::shared_ptr<SpellingMarkDispatcher> create(EditorBridgeCommands& bridge,
                                                        std::shared_ptr<SpellCheckEngine> engine,
                                                        Options options = {});
  ~SpellingMarkDispatcher();
  SpellingMarkDispatcher(const SpellingMarkDispatcher&) = delete;
  SpellingMarkDispatcher& operator=(const SpellingMarkDispatcher&) = delete;

  // Once the page is ready: follows settings and dictionary changes from now on.
  void start();
  // A synced document and its text; `touched` is absent when the caller cannot say what changed
  // (the next flush then classifies the whole text). Flushes 50 ms after the last update.
  void update(std::shared_ptr<const document::DocumentNode> document, kf::SharedText text,
              std::optional<document::TouchedCategories> touched);
  // The visible lines (1-based, inclusive) as the page last reported them; used by the next pass.
  void setViewportFromLine(std::optional<int64_t> line) { viewportFromLine_ = line; }
  void setViewportToLine(std::optional<int64_t> line) { viewportToLine_ = line; }
  // The editor's whole document was replaced: forgets the note's lines and clears the page's
  // marks; the result cache and the last synced document stay.
  void reset();
  // A note was just loaded into the page: its first pass waits until `pagePainted` (or at most
  // `paintWaitSeconds`), so that the checking does not hold back the note's first frames.
  void holdUntilPainted();
  // The page painted what it was given.
  void pagePainted();

  [[nodiscard]] int64_t updateCount() const { return updateCount_; }
  [[nodiscard]] int64_t dispatchCount() const { return dispatchCount_; }
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }
  [[nodiscard]] const PerfStats& perfStats() const { return perfStats_; }
  [[nodiscard]] std::size_t cacheSize() const { return cache_.size(); }
  [[nodiscard]] bool isScanning() const { return checkTask_ && !checkTask_.isFinished(); }

 private:
  enum class OpOutcome { failed, unchanged, op };
  struct ChunkOp {
    OpOutcome outcome = OpOutcome::failed;
    SpellingMarkOp op;
  };

  SpellingMarkDispatcher(EditorBridgeCommands& bridge, std::shared_ptr<SpellCheckEngine> engine,
                         Options options);

  [[nodiscard]] bool isEnabled() const;
  [[nodiscard]] int64_t now() const { return budgetClock_(); }
  void flush();
  // Flushes `delay` seconds from now unless another update or flush comes first.
  void scheduleFlush(double delay);
  void forgetTargetsAndClear();
  [[nodiscard]] bool isCachedDocument(const document::DocumentNode* document) const;
  void classifyFully(const std::shared_ptr<const document::DocumentNode>& document,
                     const kf::SharedText& text);
  [[nodiscard]] bool patch(const std::set<int64_t>& touchedLines, const kf::SharedText& text);
  // Lines were added or removed: re-targets the lines between the texts' common head and tail,
  // moves the targets of the others, and renumbers the last ops into what the page shows once
  // it has moved its marks with their lines, so that only the chunks of new lines are checked
  // again, and those whose replaced lines kept their marks are sent only when the marks change.
  // False when the cached lines do not describe `before`.
  [[nodiscard]] bool shift(const kf::SharedText& before, const kf::SharedText& after);
  void resetChunkStartOffsets();
  [[nodiscard]] std::optional<int64_t> chunkStartOffset(int64_t chunk);
  [[nodiscard]] int64_t lineCount() const;
  // What the cached lines add up to, counted afresh (`cachedTextSize_` keeps it).
  [[nodiscard]] int64_t describedTextSize() const;
  [[nodiscard]] int64_t chunkLineEnd(int64_t chunk) const;
  // Whether the lines of `chunk` can be checked now: the synced tree is the one the cached lines
  // were classified with, and no edit was applied to it since the last flush.
  [[nodiscard]] bool canCheckChunk(int64_t chunk);
  // The marks of `text`, the checked text of `line` in the last synced text.
  [[nodiscard]] std::span<const kf::Range> rangesOf(kf::TextView text, int64_t line);
  // The checked text of `line`, which starts at `lineStart` in the last synced text, and where it
  // starts in the line, as the synced tree targets the line; none when the line is not checked.
  // The text lasts until the next call.
  struct CheckedText {
    kf::TextView text;
    int64_t column = 0;
  };
  [[nodiscard]] std::optional<CheckedText> checkedTextAt(int64_t line, int64_t lineStart);
  [[nodiscard]] ChunkOp opOfChunk(int64_t chunk);
  void push(const std::vector<SpellingMarkOp>& ops);
  // Whether the page's marks of old lines [first, last], the first starting at `firstStart`, are
  // known and all end by `changedStart`, where an edit that starts no earlier changed the text:
  // the page keeps such marks on their lines and columns, as a mark takes in no text typed at
  // its ends.
  [[nodiscard]] bool replacedMarksEndBefore(int64_t first, int64_t last, int64_t firstStart,
                                            int64_t changedStart) const;
  // Whether the page shows just what `op` would: its lines' marks were sent and are its spans.
  [[nodiscard]] bool knowsSentOp(const SpellingMarkOp& op) const;
  void rememberSent(const std::vector<SpellingMarkOp>& ops);
  void forgetSent();
  void dispatchPass(bool full);
  kf::Task<void> backgroundScan(std::vector<int64_t> chunks, bool full);
  void pruneCache();
  void clearAllMarks();
  void settingsChanged();
  void dictionaryChanged();
  void cancelCheckTask();

  EditorBridgeCommands& bridge_;
  std::shared_ptr<SpellCheckEngine> engine_;
  std::function<bool()> isEnabledProvider_;
  kf::Defaults& settings_;
  std::function<int64_t()> budgetClock_;

  int64_t updateCount_ = 0;
  int64_t dispatchCount_ = 0;
  bool hasStarted_ = false;
  std::optional<int64_t> viewportFromLine_;
  std::optional<int64_t> viewportToLine_;
  std::shared_ptr<const document::DocumentNode> pendingDoc_;
  std::optional<kf::SharedText> pendingText_;
  kf::TaskHandle debounceTask_;
  bool heldForPaint_ = false;
  std::shared_ptr<const document::DocumentNode> lastSyncedDoc_;
  // Read by lines, never whole: an edited text shares the units of the text it was edited from.
  std::optional<kf::SharedText> lastSyncedText_;
  // The units of the line `checkedTextAt` answered last, when they lie in more than one run of
  // the synced text.
  kf::Text checkedScratch_;
  // The targets of the lines of the chunk checked last, each worked out on its first reading in
  // the flush generation `generation`: a pass reads a chunk's lines twice (its results warmed,
  // then its op), and nothing changes the tree or the text between but a flush. A flush that
  // patches lines in place keeps the other lines' targets.
  struct ChunkTargets {
    int64_t chunk = -1;
    int64_t generation = -1;
    std::vector<std::optional<SpellingTarget>> targets;
  };
  ChunkTargets chunkTargets_;
  std::optional<uint64_t> lastSyncedSequence_;
  document::TouchedCategories pendingTouched_;
  bool pendingProvenanceValid_ = true;
  bool pendingForceFull_ = false;
  kf::TaskHandle checkTask_;
  // What the page shows, as far as the ops sent tell: the marks sent, in the order of their
  // lines and on the lines they stand on now, and the lines (0-based, in whole chunks, sorted and
  // apart) whose marks were sent. A line outside those shows what this cannot say.
  struct LineSpan {
    int64_t from = 0;
    int64_t to = 0;
  };
  // A mark sent, on the line (1-based) it stands on now: 12 bytes where the op's span takes 24, as
  // no line number or column of a note reaches two billion.
  struct SentMark {
    int32_t line = 0;
    int32_t from = 0;
    int32_t to = 0;

    SentMark() = default;
    SentMark(const SpellingMarkSpan& span)  // NOLINT(google-explicit-constructor)
        : line(static_cast<int32_t>(span.line)),
          from(static_cast<int32_t>(span.from)),
          to(static_cast<int32_t>(span.to)) {}
    bool operator==(const SpellingMarkSpan& span) const {
      return static_cast<double>(line) == span.line && static_cast<double>(from) == span.from &&
             static_cast<double>(to) == span.to;
    }
  };
  std::vector<SentMark> sentSpans_;
  std::vector<LineSpan> sentLines_;
  // The cached lines: each line's length in units; empty when no text is classified. What a
  // line checks is worked out from the synced tree when its chunk is checked, where a target a
  // line would take 8 bytes a line.
  SpellingLineLengths cachedLineLengths_;
  // The size of the text the cached lines describe: their lengths and the newlines between.
  int64_t cachedTextSize_ = 0;
  std::vector<std::optional<int64_t>> cachedChunkStartOffsets_;
  // Identity only: a weak reference, so a dropped document's address reused by another never
  // passes for it.
  std::weak_ptr<const document::DocumentNode> cachedDocIdentity_;
  std::set<int64_t> dirtyChunks_;
  bool clearedAll_ = true;
  // Looked up by views into the synced text. A new entry's key shares the item's boxed raw text
  // when that is the text checked (most lines), and is a copy of its own otherwise.
  SpellingResultCache cache_;
  int64_t cacheGeneration_ = 0;
  sigc::connection settingsConnection_;
  kf::ObserverToken dictionaryObserver_;
  std::optional<bool> wasEnabled_;
  PerfStats perfStats_;
};

}  // namespace kestrow::editor
