#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/resolution/values/CoreResolution.h"
#include "core/resolution/values/ResolutionIdentity.h"
#include "core/resolution/values/ResolverOutput.h"
#include "core/markup/SharedWordList.h"
#include "platform/base/Text.h"

namespace kestrow::resolution {

// Everything one resolution run produces. A value-initialised result is the empty result:
// every map, set and list empty, the three convergence fields absent.
template <ResolutionIdentity ID>
struct ResolutionResult {
  // Copies share it by shards of items: a run that writes a status copies only its shard.
  using Statuses = IdShardedMap<ID, NodeStatus>;

  // The eight published fields (see `output`).
  Statuses statuses;
  // Copies (the published output, a borrowed seed) share these by runs of lines: a run that
  // writes a directive line's verdict copies only that line's run.
  LineChunkedMap<ActionLineState> actionLineStates;
  // True exactly for the lines whose state is matched; kept in step by recordActionLineState.
  LineChunkedMap<bool> completionResults;
  std::set<int64_t> clauseAsPayloadLines;
  // Shared by shards, as statuses are.
  SparseIdMap<ID, SectionOverride> sectionOverrides;
  std::map<int64_t, ResolverMoveMatch> moveMatches;
  SparseIdMap<ID, WriteToResolution> writeToResolutions;
  std::vector<ResolverEditEvent> editEvents;

  // Keyed by the directive's own id; they feed the next incremental run.
  std::unordered_map<ID, CoreResolution<ID>> primaryRefs;
  std::unordered_map<ID, CoreResolution<ID>> destRefs;
  // Words computed in this run because the entry held none; they go back into the document.
  // Shared with the candidates that were built with them.
  using WordsToCache = std::unordered_map<ID, markup::SharedWordList>;
  using DirectiveWordsToCache = std::unordered_map<ID, std::vector<kf::Text>>;
  WordsToCache wordsToCache;
  DirectiveWordsToCache directiveWordsToCache;
  // Absent in a full run.
  std::optional<std::set<int64_t>> convergenceAffectedLines;
  std::optional<std::unordered_set<ID>> convergenceApplyScopeIDs;
  std::optional<std::unordered_set<ID>> convergenceClearedKeys;

  bool operator==(const ResolutionResult&) const = default;

  // The published part of the result, unchanged.
  [[nodiscard]] ResolverOutput<ID> output() const {
    return {.statuses = statuses,
            .actionLineStates = actionLineStates,
            .clauseAsPayloadLines = clauseAsPayloadLines,
            .sectionOverrides = sectionOverrides,
            .moveMatches = moveMatches,
            .completionResults = completionResults,
            .editEvents = editEvents,
            .writeToResolutions = writeToResolutions};
  }
};

}  // namespace kestrow::resolution
