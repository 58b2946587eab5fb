#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/resolution/handlers/CompletionPoolMemo.h"
#include "core/resolution/incremental/IncrementalSegment.h"
#include "core/resolution/incremental/WordLineLists.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/IdLineMap.h"
#include "core/resolution/values/LineChunkedMap.h"
#include "core/resolution/values/ResolutionIdentity.h"
#include "core/resolution/values/ResolutionResult.h"
#include "platform/base/Text.h"

// The state the document tree's resolver carries from one run to the next so that an edit can
// be answered by a segment or a convergence run. A run reads these values and never changes
// the caller's copies; what it builds anew it returns.
namespace kestrow::resolution::ResolutionCore {

// Where the lines and the entry positions go. Lines: those before `fromLine` stay, those from
// `firstMovedLine` on move by `lineDelta`; the lines between were taken out and no structure may
// still name them. Positions: likewise with `firstReplaced`, `firstKept` and `positionDelta`.
struct LineShift {
  int64_t fromLine = 0;
  int64_t firstMovedLine = 0;
  int64_t lineDelta = 0;
  int64_t firstReplaced = 0;
  int64_t firstKept = 0;
  int64_t positionDelta = 0;

  [[nodiscard]] int64_t line(int64_t line) const {
    return line >= firstMovedLine ? line + lineDelta : line;
  }
  [[nodiscard]] int64_t position(int64_t position) const {
    return position >= firstKept ? position + positionDelta : position;
  }
  [[nodiscard]] bool removedLine(int64_t line) const {
    return line >= fromLine && line < firstMovedLine;
  }
  [[nodiscard]] bool removedPosition(int64_t position) const {
    return position >= firstReplaced && position < firstKept;
  }
};

// Asks for a convergence run: only the completion directives the edit can affect are resolved
// again, starting from `prior`.
template <ResolutionIdentity ID>
struct ConvergenceInput {
  ResolutionResult<ID> prior;
  // The lines the edit touched; the closure keeps those that hold a completion directive.
  std::set<int64_t> changedDirectiveLines;
  // The items whose candidate data the edit changed.
  std::unordered_set<ID> changedCandidateIDs;

  bool operator==(const ConvergenceInput&) const = default;
};

// The previous run's candidate pools.
template <ResolutionIdentity ID>
struct MaintainedPoolStructures {
  CandidatesByType candidatesByType;
  BlockCandidatesByType blockCandidatesByType;
  std::vector<int64_t> ruleLines;  // ascending
  // What segment runs' completions found of the task candidates (checked against the lists on
  // use, so any change to them is safe).
  CompletionPoolMemo completionPoolMemo;

  bool operator==(const MaintainedPoolStructures&) const = default;
};

// Indexes over the note's completion directives.
template <ResolutionIdentity ID>
struct MaintainedDirectiveStructures {
  // A directive's first word to the lines of the directives whose words start with it.
  WordLineLists linkByQ0;
  // Keyed by line in chunks: a change of the line count moves the chunks below it, not each
  // directive's key.
  LineChunkedMap<std::vector<kf::Text>> dirWordsByLine;
  LineChunkedMap<ID> dirIdByLine;
  // Each directive's line; the lines lie in one list, so that moving them is one walk.
  IdLineMap<ID> lineByDirId;
  // A directive's words joined with U+0000 (exactWordsKey) to the lines of directives with exactly
  // those words.
  WordLineLists exactLinesByWords;
  // When set the indexes are not trusted: the closure rebuilds them from the entries and a
  // convergence run does not take the overlay form.
  bool hasConstructs = false;

  bool operator==(const MaintainedDirectiveStructures&) const = default;
};

// Reverse references of the previous verdicts.
template <ResolutionIdentity ID>
struct MaintainedVerdictRefs {
  // An item to the directives whose previous primary reference names it (resolved or among the
  // ambiguous targets).
  std::unordered_map<ID, std::vector<ID>> refsByCandidate;
  std::unordered_map<kf::Text, std::vector<int64_t>> unpinnedLinkByQ0;
  std::unordered_set<int64_t> unpinnedLines;

  bool operator==(const MaintainedVerdictRefs&) const = default;
};

// A previous structure handed to an upkeep step, which returns the structure brought up to date.
// Borrowed, it is copied when it has to be patched; given (an owned value), it is patched in
// place, which spares the copy. Made only at the call; neither copied nor moved.
template <class T>
class Prior {
 public:
  Prior(std::nullptr_t) {}                           // NOLINT: absent, as a null pointer reads
  Prior(const T* borrowed) : borrowed_(borrowed) {}  // NOLINT: the usual way of passing one
  Prior(std::optional<T>&& owned) : owned_(std::move(owned)) {  // NOLINT
    if (owned_) borrowed_ = &*owned_;
  }
  Prior(const Prior&) = delete;
  Prior& operator=(const Prior&) = delete;

  explicit operator bool() const { return borrowed_ != nullptr; }
  const T& operator*() const { return *borrowed_; }
  const T* operator->() const { return borrowed_; }

  // The value to patch: the given one, else a copy of the borrowed one. Once only.
  T take() {
    if (owned_) return std::move(*owned_);
    return *borrowed_;
  }

 private:
  std::optional<T> owned_;
  const T* borrowed_ = nullptr;
};

}  // namespace kestrow::resolution::ResolutionCore
