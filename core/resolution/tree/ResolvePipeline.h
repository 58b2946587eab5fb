#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/document/NodeID.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "core/resolution/tree/TreeItemRows.h"
#include "core/resolution/values/LineChunkedMap.h"
#include "core/resolution/values/ResolverOutput.h"

namespace kestrow::document {
class DocumentNode;
}  // namespace kestrow::document

// The run and the finish of one resolve of a document. The run turns a prepared input into a
// result: it brings the carried structures up to date, runs the resolution core and works out
// which items the finish must write. It reads values only, so it may run on any thread, and a
// newer resolve can cancel it. The finish completes the result against the state the previous
// resolve left, writes it into the tree and returns what the next resolve starts from; it
// belongs to the main thread.
namespace kestrow::resolution {

using DocumentIDSet = std::unordered_set<document::NodeID>;
using DocumentWords = std::unordered_map<document::NodeID, markup::SharedWordList>;
using DocumentDirectiveWords = std::unordered_map<document::NodeID, std::vector<kf::Text>>;

namespace detail {

// Adds to `out` every key present in only one of two maps, or mapped to unequal values in them.
template <class Map>
void addChangedKeys(const Map& first, const Map& second, DocumentIDSet& out) {
  for (const auto& [key, value] : first) {
    const auto other = second.find(key);
    if (other == second.end() || !(other->second == value)) out.insert(key);
  }
  for (const auto& [key, value] : second) {
    if (!first.contains(key)) out.insert(key);
  }
}

}  // namespace detail

// Answers true once the run's result is no longer wanted. Called on the run's thread.
using CancellationProbe = std::function<bool()>;

// The items whose resolution differs between two results: a status, a primary reference or a
// destination reference added, dropped or changed (ambiguous targets compare in order), and
// every item the current result computed words for.
[[nodiscard]] DocumentIDSet changedResolutionIDs(const DocumentResult& prior,
                                                 const DocumentResult& current);

// What a segment run may change of the result it starts from, kept before the run takes that
// result over. The run takes back and decides again the records of the entries between the
// segment's barrier and its closing rule; whatever else it changes is a status its directives
// stamp, which then names a directive line inside the segment (a status keeps its smallest
// stamping line, so a stamp that changes a status leaves its own line there). So the statuses
// kept are those of the segment's entries and those stamped from inside it; the references are
// those of the segment's entries. Absent values are kept as absent.
struct SegmentPriorRecords {
  ResolutionCore::IncrementalSegment segment;
  // In the order they were kept; an item both in the segment and stamped from inside it may be
  // kept twice, with the same value.
  std::vector<std::pair<document::NodeID, std::optional<NodeStatus>>> statuses;
  std::vector<std::pair<document::NodeID, std::optional<CoreResolution<document::NodeID>>>>
      primaryRefs;
  std::vector<std::pair<document::NodeID, std::optional<CoreResolution<document::NodeID>>>>
      destRefs;
  // Every status of the prior result, sharing its storage: the run's result shares with it
  // every shard the run did not write, so only the others are searched for new stamps.
  DocumentResult::Statuses everyStatus;
};

// The records of `prior` a segment run over `segment` may change; `entries` ascend by line.
// With `stampLines` (those of `prior`) the statuses stamped from inside are looked up there
// instead of among every status. With `changedIDs`, the items whose entries changed since
// `prior` (which the caller adds to the apply scope whatever the records say), references are
// kept only for the action directives: only a directive holds references, and an entry that
// stopped being one is among the changed items.
[[nodiscard]] SegmentPriorRecords segmentPriorRecords(
    const DocumentResult& prior, const ResolutionCore::IncrementalSegment& segment,
    const std::vector<DocumentEntry>& entries, const StampLines* stampLines = nullptr,
    const DocumentIDSet* changedIDs = nullptr);

// The stamp lines of `statuses`, exactly.
[[nodiscard]] StampLines stampLinesOf(const DocumentResult::Statuses& statuses);

// Brings the stamp lines of a result up to date with the result that replaced it, given every
// item whose status may differ between the two (`changed`): their stamps in `statuses` (the new
// result's) are added. Stamps that are gone stay until the lines hold twice as many as the
// statuses, when they are worked out afresh.
void updateStampLines(StampLines& stampLines, const DocumentResult::Statuses& statuses,
                      const DocumentIDSet& changed);

// What `changedResolutionIDs` gives for a segment run's result against the result it started
// from, read from the records kept of that result instead of the whole of it: statuses and
// references compared for the kept keys, and every status stamped from inside the segment that
// was not kept.
[[nodiscard]] DocumentIDSet changedSegmentIDs(const SegmentPriorRecords& prior,
                                              const DocumentResult& current);

// The items the finish must write after a run that produced `result`; absent means every item.
// An overlay convergence result names them itself (joined with the changed items and the items
// words were computed for), or else each of its affected directive lines contributes its
// directive and the single targets the directive had before and has now. Any other result is
// compared with the result it started from (the convergence prior, else the segment seed); with
// neither it was a full run.
[[nodiscard]] std::optional<DocumentIDSet> computeApplyScope(
    const DocumentResult& result, const LineChunkedMap<document::NodeID>& dirIdByLine,
    const DocumentResult* convergencePrior, const DocumentResult* priorSeed,
    const DocumentIDSet* maintainedChangedIDs);

// Runs `input`: maintains the task index, the directive structures and the candidate pools
// (reported as `maintain`), runs the core (`coreSetup`, `coreMatch`, `core`) and computes the
// apply scope (`scope`). Answers nothing when `isCancelled` answers true during matching or
// once the core is done; a cancelled run leaves nothing behind. Any thread; touches no node.
[[nodiscard]] std::optional<OffMainResolveResult> resolveOffMain(
    OffMainResolveInput input, const CancellationProbe& isCancelled = {},
    const ResolvePhaseTimer& timer = {});

// The same run without cancellation, on the calling thread.
[[nodiscard]] OffMainResolveResult runPipeline(OffMainResolveInput input,
                                               const ResolvePhaseTimer& timer = {});

// `entries` with the word lists of `wordsToCache` and `directiveWordsToCache` cached on the
// entries they were computed for. The entries at `changedPositions` (those the run was told
// changed; positions past the end are passed over) are looked at first, then with `segment` (the
// run's) the segment's entries, and the rest only when some list was computed for an entry
// outside them.
[[nodiscard]] std::vector<DocumentEntry> refreshCachedWords(
    std::vector<DocumentEntry> entries, const DocumentWords& wordsToCache,
    const DocumentDirectiveWords& directiveWordsToCache,
    const ResolutionCore::IncrementalSegment* segment = nullptr,
    std::span<const std::size_t> changedPositions = {});

// What a finished resolve gives its caller: the published output, the state to hand to the
// next resolve, and the run's apply scope, through which it wrote the tree (absent when it wrote
// every item of its segment, or of the whole note without one).
struct FinishedResolve {
  ResolverOutput<document::NodeID> output;
  IncrementalResolveState state;
  std::optional<DocumentIDSet> applyScope;
};

// The state a run leaves for the next resolve, made as finishResolve makes it but with the tree
// left alone: for a caller that does not apply the run and keeps its state for the next one.
// Main thread.
[[nodiscard]] IncrementalResolveState finishedState(OffMainResolveResult run,
                                                    const IncrementalResolveState* prior);

// Finishes a run: a convergence result is merged into the previous complete result, the verdict
// references follow it, the entries get the spine edit and the computed words, the result is
// written into `document` (the apply scope's items, else the segment's, else every item;
// reported as `apply`), and the new state describes the complete note. A convergence result
// without a previous state is taken as it is. `items`, the tree's items read with the run's
// input (see ApplyTarget), spares the apply of every item from reading each. Main thread.
[[nodiscard]] FinishedResolve finishResolve(OffMainResolveResult run,
                                            document::DocumentNode& document,
                                            const IncrementalResolveState* prior,
                                            const ResolvePhaseTimer& timer = {},
                                            const TreeItemRows* items = nullptr);

}  // namespace kestrow::resolution
