#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/document/NodeID.h"
#include "core/resolution/incremental/IncrementalInputs.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/run/RunHelpers.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "core/resolution/values/RunFunctions.h"
#include "platform/base/Text.h"

namespace kestrow::markup {
class PrefixMapping;
}

// What a resolution run is given and what it calls back, and the run's entry point. The run
// itself is compiled once in the library (run/ResolutionRun<Identity>.cpp) for the identities the
// program uses; include run/ResolutionRun.h only to run it over another identity type.
namespace kestrow::resolution::ResolutionCore {

enum class RunPhase : uint8_t { setup, match };

// Told how long each phase took, in milliseconds of the monotonic clock. Called on the run's
// thread; without one the clock is never read.
using PhaseTimer = std::function<void(double milliseconds, RunPhase phase)>;

// What the convergence closure is asked: which completion directives an edit can affect.
// Everything is borrowed for the duration of the call.
template <ResolutionIdentity ID>
struct ClosureRequest {
  const std::vector<ResolutionEntry<ID>>& entries;
  const ResolutionResult<ID>& prior;
  const std::set<int64_t>& changedDirectiveLines;
  const std::unordered_set<ID>& changedCandidateIDs;
  const std::vector<int64_t>& ruleLines;
  const TaskIndex<ID>* taskIndex = nullptr;
  const MaintainedDirectiveStructures<ID>* directiveStructures = nullptr;
  const MaintainedVerdictRefs<ID>* verdictRefs = nullptr;
  // Directive words the closure computes go back into the document through here.
  std::unordered_map<ID, std::vector<kf::Text>>& directiveWordsToCache;
  const TextTransform& displayText;
};

// The affected directive lines, or nothing when the closure gives up (the run then goes on as a
// full run).
template <ResolutionIdentity ID>
using ConvergenceClosure = std::function<std::optional<std::set<int64_t>>(ClosureRequest<ID>&)>;

// What a run is given besides its entries. Every prior input is optional and borrowed; its
// absence means the run computes the thing itself.
template <ResolutionIdentity ID>
struct RunOptions {
  // Find lines whose " @ " clause is search text; joined into the result's clause lines.
  std::set<int64_t> findClauseAsPayloadLines;
  bool completionDeletesTask = false;
  bool inlineFormattingDisabled = false;
  // For location clauses; the default mapping when absent.
  const markup::PrefixMapping* prefixMapping = nullptr;
  // A segment run, together with `priorSeed`.
  std::optional<IncrementalSegment> incrementalSegment;
  const ResolutionResult<ID>* priorSeed = nullptr;
  // The same result as `priorSeed`, given up by the caller: a segment run takes its maps over
  // instead of copying them, leaving it valid but unspecified.
  ResolutionResult<ID>* handedOverPriorSeed = nullptr;
  // With a handed-over seed: the items whose entries changed since that result, when known.
  const std::unordered_set<ID>* changedIDs = nullptr;
  // A convergence run. Without a closure the change cannot be bounded and the run is full.
  const ConvergenceInput<ID>* convergence = nullptr;
  ConvergenceClosure<ID> convergenceClosure;
  // The caller merges a convergence result into its previous one instead of taking a copy.
  bool overlay = false;
  const TaskIndex<ID>* priorTaskIndex = nullptr;
  const MaintainedDirectiveStructures<ID>* priorDirectiveStructures = nullptr;
  const MaintainedPoolStructures<ID>* priorPoolStructures = nullptr;
  // The same structures as `priorPoolStructures`, lent: the run works on their candidate lists
  // in place instead of on a copy (a write-to appends to them) and, however it ends, gives them
  // back as it found them. Read in place of `priorPoolStructures` when set.
  MaintainedPoolStructures<ID>* lentPoolStructures = nullptr;
  const MaintainedVerdictRefs<ID>* priorVerdictRefs = nullptr;
  // The section headings of `entries`, kept from an earlier run over the same headings (or
  // empty, to be filled): lent, the run fills what it needs in place, so that what it folded and
  // filed is there for the next run. Without one the run keeps its own for its duration.
  HeadingListBox* headingBox = nullptr;
  // One entry that an edit replaced; read in place of entries[position].
  std::optional<SpineEdit<ID>> spineEdit;
  // The caller guarantees ascending lines; otherwise the run sorts a copy.
  bool alreadySorted = false;
  bool useIndexCaches = false;
  bool useIndex = false;
  bool ignoreComments = false;
  PhaseTimer phaseTimer;
  // Asked once every 256 entries of the matching phase; when it answers true matching stops and
  // the run returns what it has so far, which the caller must drop.
  std::function<bool()> isCancelled;
};

// Resolves a note's directives; see run/ResolutionRun.h for what each kind of run does.
template <ResolutionIdentity ID>
ResolutionResult<ID> resolve(const std::vector<ResolutionEntry<ID>>& givenEntries,
                             const RunOptions<ID>& options);

extern template ResolutionResult<document::NodeID> resolve(
    const std::vector<ResolutionEntry<document::NodeID>>&, const RunOptions<document::NodeID>&);
extern template ResolutionResult<int64_t> resolve(const std::vector<ResolutionEntry<int64_t>>&,
                                                  const RunOptions<int64_t>&);
extern template ResolutionResult<int> resolve(const std::vector<ResolutionEntry<int>>&,
                                              const RunOptions<int>&);

}  // namespace kestrow::resolution::ResolutionCore
