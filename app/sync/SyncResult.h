#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/sync/NoteRenderEditEvent.h"
#include "app/sync/SplicedLines.h"
#include "core/document/EditClassifier.h"
#include "core/document/ItemNode.h"
#include "core/markup/ProcessedItem.h"
#include "core/resolution/values/LineChunkedMap.h"
#include "core/resolution/values/ResolverOutput.h"
#include "core/search/FootnotePairing.h"
#include "platform/base/SharedList.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
}  // namespace kestrow::document

namespace kestrow::sync {

// What the edits recorded since a note's last resolve gate amount to: the line of the first one,
// and whether every one of them hit that line and changed only its content in place.
struct PendingEdit {
  // A window of whole lines replaced in place in the tree: the old lines `fromLine`…`toLine`
  // became `insertedLines` lines.
  struct LineEdit {
    int64_t fromLine = 0;
    int64_t toLine = 0;
    int64_t insertedLines = 0;

    [[nodiscard]] int64_t removedLines() const { return toLine - fromLine + 1; }
    // The change in the note's line count; every node below the edit moved by it.
    [[nodiscard]] int64_t delta() const { return insertedLines - removedLines(); }
    // The one window that does what this edit and then `next` (whose lines are those this edit
    // left) do: from the first line either replaced to the last line either replaced or put in,
    // in the lines before this edit. Lines between two windows apart are replaced by themselves.
    [[nodiscard]] LineEdit then(const LineEdit& next) const {
      const int64_t first = std::min(fromLine, next.fromLine);
      // The last line of the union, in the lines between the two edits.
      const int64_t last = std::max(fromLine + insertedLines - 1, next.toLine);
      return {.fromLine = first,
              .toLine = last - delta(),
              .insertedLines = last + next.delta() - first + 1};
    }
    bool operator==(const LineEdit&) const = default;
  };

  // How many lines that neither edit changed a composed window may hold (see `composed`).
  static constexpr int64_t composedGapLines = 256;

  int64_t editLine = 0;
  bool structureStable = false;
  // The edits since the gate as one window: set while a windowed edit is among them and they
  // compose into one (see `composed`).
  std::optional<LineEdit> lineEdit;

  // The window the edits amount to: `lineEdit`, or the line edited in place by every one of
  // them; none when they do not fit one window.
  [[nodiscard]] std::optional<LineEdit> window() const {
    if (lineEdit) return lineEdit;
    if (structureStable)
      return LineEdit{.fromLine = editLine, .toLine = editLine, .insertedLines = 1};
    return std::nullopt;
  }

  // `first` then `next` as one window, unless it would hold more than `composedGapLines` lines
  // that neither changed: two edits far apart are better resolved as what they are (the full
  // route) than by remaking every row between them.
  [[nodiscard]] static std::optional<LineEdit> composed(const LineEdit& first,
                                                        const LineEdit& next) {
    const LineEdit window = first.then(next);
    const auto size = [](const LineEdit& edit) {
      return std::max(edit.removedLines(), edit.insertedLines);
    };
    if (size(window) > size(first) + size(next) + composedGapLines) return std::nullopt;
    return window;
  }

  bool operator==(const PendingEdit&) const = default;
};

// The match of one move directive line, as the resolver reports it.
using MoveMatch = resolution::ResolverMoveMatch;

// The settings that change what a resolve produces.
struct ResolveConfigKey {
  bool inlineFormattingDisabled = false;
  bool completionDeletesTask = false;

  bool operator==(const ResolveConfigKey&) const = default;
};

// What an edit allows before a note is resolved.
struct ResolveGate {
  document::TouchedCategories touched;
  std::optional<PendingEdit> pending;
  ResolveConfigKey currentResolveConfig;
  bool hasPriorResolverOutput = false;
  bool reuseEligible = false;
  bool incrementalEligible = false;
  // Not eligible, yet a single content edit of a resolved note with its stored state: the
  // incremental resolver takes it and itself falls back to a full resolve wherever its
  // constrained routes cannot vouch for the edit (a write-to, a move or a removal reaching past
  // the segment), so the answer is the full resolve's.
  bool constrainedIncremental = false;
  // A line-count change that is the one edit since the stored state of the same note was
  // resolved: the resolver moves that state with the lines instead of starting afresh.
  bool lineCountIncremental = false;
  bool hasCachedSeed = false;
  std::optional<std::vector<uint64_t>> f1PatchedSubhashes;
  // In place of `f1PatchedSubhashes` when the gate was asked for patches only: the rows whose
  // subhash the touched lines changed, with their new subhash, in the order they were found.
  std::optional<std::vector<std::pair<std::size_t, uint64_t>>> f1SubhashPatches;
  // How many fingerprints the engine had stored when the gate read the one its patches are
  // patches of: they are written into the stored fingerprint only while no other has been
  // stored since.
  uint64_t f1PatchedStore = 0;
  uint64_t epoch = 0;
  // The window took in lines edited in place since the stored rows (`touched` then lists none):
  // the tree changed the items shown on them, which no longer read as they were shown.
  bool windowTookEditsInPlace = false;

  bool operator==(const ResolveGate&) const = default;
};

// A note's parsed, resolved and projected state after one sync.
struct SyncResult {
  // Shared, by runs of lines, with the resolver's output they were taken from.
  resolution::LineChunkedMap<bool> completionResults;
  resolution::LineChunkedMap<resolution::ActionLineState> actionLineStates;
  std::set<int64_t> clauseAsPayloadLines;
  std::map<int64_t, MoveMatch> moveMatches;
  // The projected items in document order; unchanged items are the document's own objects.
  // Both lists are shared with the engine, which keeps them for the next run of the note.
  kf::SharedList<document::ItemPtr> nodes;
  bool nodesChanged = false;
  kf::SharedList<markup::ProcessedItem> processedItems;
  std::vector<NoteRenderEditEvent> editEvents;
  std::vector<search::FootnotePair> footnotePairs;
  // The live document the run resolved (the engine keeps changing it with later edits).
  std::shared_ptr<document::DocumentNode> document;
  int64_t nodesHash = 0;
  int64_t renderStructureFold = 0;
  document::TouchedCategories touched;
  bool noteLinkStateUnchanged = false;
  // The note's links were resolved again by this run, so any link's row may draw otherwise;
  // false only where the run knows it left every link's resolution as it was.
  bool noteLinksMayHaveChanged = true;
  // The lines of the items whose resolution (removed, completed, ignored) this run may have
  // changed, where the run can tell: none when it reused the last resolution. Absent when any
  // item's may have changed.
  std::optional<std::set<int64_t>> resolutionChangedLines;
  // Where the run spliced the last run's rows around a line-count edit, the one edit since; the
  // lines of `resolutionChangedLines` are then those after the edit.
  std::optional<SplicedLines> splicedLines;
  // Whether the splice retitled a section: a heading among its lines came, went or changed, and
  // the rows below them up to the next section read another heading (they are among the rows it
  // made again). A reader that judges the rows by their sections reads them all again.
  bool sectionsRetitled = false;
};

}  // namespace kestrow::sync
