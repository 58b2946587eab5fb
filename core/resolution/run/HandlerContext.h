#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/markup/DirectiveLocation.h"
#include "core/resolution/handlers/CompletionPoolMemo.h"
#include "core/resolution/handlers/NegationLedger.h"
#include "core/resolution/run/CandidateIndexCache.h"
#include "core/resolution/run/CandidatePools.h"
#include "core/resolution/run/DisplayText.h"
#include "core/resolution/run/ExactNameIndexCache.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "core/resolution/values/RunFunctions.h"
#include "core/search/FuzzyCandidateIndex.h"
#include "platform/base/Text.h"

namespace kestrow::markup {
class PrefixMapping;
}

namespace kestrow::resolution::ResolutionCore {

struct HeadingListBox;
class TailIndexes;

// The fuzzy index of a note's task candidates keyed by item identity, kept between runs.
template <ResolutionIdentity ID>
using TaskIndex = search::FuzzyCandidateIndex<ID>;

// The named blocks of one type that have members, ordered by their first member, with their last
// member: the blocks reaching into a window of lines are found by bisection. Members are named by
// position in the run's entries, which ascend by line, so positions order as lines do.
struct BlockSpans {
  struct Span {
    int64_t first = 0;         // the least position of a member in the run's entries
    int64_t last = 0;          // the greatest
    std::size_t position = 0;  // in the run's block list of the type
  };
  std::vector<Span> spans;
  // Whether the last members rise with the first ones (blocks of one type do not nest), so that
  // the spans reaching above a line are a suffix; otherwise a window is scanned.
  bool lastLinesRise = true;
};

// What one run lends every directive handler. Everything is borrowed from the run and lives
// as long as it; the handlers of a run are called one after another on the run's thread.
// Mutable members are the ones a handler may change besides the result: a write-to appends the
// item it writes to the pools, a rule removal takes a rule out of `ruleLines`, and the caches,
// memos and ledger fill up.
template <ResolutionIdentity ID>
struct HandlerContext {
  using Statuses = typename ResolutionResult<ID>::Statuses;

  const std::vector<ResolutionEntry<ID>>& entries;
  CandidatesByType& candidatesByType;
  const BlockCandidatesByType& blockCandidatesByType;
  // The number of candidates per type when the pools were built: the line-ordered prefix.
  const IndexedCounts& indexedCounts;
  std::vector<int64_t>& ruleLines;
  // Permission to bisect the line-ordered prefix and to use the indexes; verdicts are the same
  // either way.
  bool useIndex = false;
  CandidateIndexCache* candidateIndexCache = nullptr;
  ExactNameIndexCache* exactNameIndexCache = nullptr;
  // Indexes over the candidates the run appends past the covered prefix; null where the tail is
  // always scanned.
  TailIndexes* tailIndexes = nullptr;
  const TaskIndex<ID>* priorTaskIndex = nullptr;
  const TextTransform& displayText;
  DisplayTextMemo& displayTextMemo;
  WordsMemo& wordsMemo;
  const HeadingAbove& headingAbove;
  // The run's heading list behind `headingAbove`, for handlers that tell sections apart by
  // their heading's position; null where `headingAbove` stands on anything else.
  HeadingListBox* headingBox = nullptr;
  const markup::PrefixMapping& prefixMapping;
  bool completionDeletesTask = false;
  bool inlineFormattingDisabled = false;
  NegationLedger<ID>* ledger = nullptr;
  // Only in an overlay convergence run: the previous statuses, and the items whose previous
  // status no longer counts (see `effectiveStatus`).
  const Statuses* priorStatuses = nullptr;
  const std::unordered_set<ID>* applyScope = nullptr;
  // Built per type on first use (the block lists do not change during a run).
  std::unordered_map<markup::ItemType, BlockSpans> blockSpans = {};
  // Kept with the pools between runs, for the completions' windows; null where the run does not
  // keep it.
  CompletionPoolMemo* completionPoolMemo = nullptr;
};

// The heading a directive stands under while the drivers walk the note: the last heading above
// it, none above the first heading or after a horizontal rule.
struct CurrentSection {
  int64_t line = 0;
  kf::Text heading;

  bool operator==(const CurrentSection&) const = default;
};

// One directive as the drivers hand it to its handler.
template <ResolutionIdentity ID>
struct DirectiveCall {
  const ResolutionEntry<ID>& entry;
  // The nearest rule line above the directive still in the rule-line list, or -1.
  int64_t barrierLine = -1;
  // The parsed " @ " clause of the entry's `scopeLocation`.
  std::optional<markup::DirectiveLocation> location;
  // Read by moves and write-tos.
  std::optional<CurrentSection> section;

  [[nodiscard]] int64_t line() const { return entry.line; }
};

}  // namespace kestrow::resolution::ResolutionCore
