/*
 * Makes every file that includes it link against one compiled copy of these templates for
 * `document::NodeID` instead of instantiating them implicitly. Each extern declaration needs
 * exactly one matching explicit instantiation in the program; without it, a call that was not
 * inlined fails at link time. The signatures repeat those of the templates, so a parameter changed
 * in a template has to be changed here and at its instantiation together, or the stale line
 * matches no template and does not compile.
 */
#pragma once

#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/document/NodeID.h"
#include "core/resolution/incremental/DirectiveStructureMaintenance.h"
#include "core/resolution/incremental/IncrementalSeeds.h"
#include "core/resolution/incremental/PoolStructures.h"
#include "core/resolution/incremental/TaskIndexMaintenance.h"
#include "core/resolution/incremental/VerdictRefs.h"
#include "core/resolution/run/CandidatePools.h"

// The maintained structures of the document path, compiled once for the tree's node ids in
// ResolvePipelineInstancesTaskIndex.cpp and ResolvePipelineInstancesStructures.cpp (the pools'
// candidate builder in ResolutionRunNodeIDHelpers.cpp): the off-main pipeline calls each of them,
// and compiled inside it they (with the task index they build) made the pipeline's file the
// slowest of the engine.
namespace kestrow::resolution::ResolutionCore {

extern template TaskIndex<document::NodeID> maintainTaskIndex<document::NodeID>(
    Prior<TaskIndex<document::NodeID>>, const std::vector<ResolutionEntry<document::NodeID>>&,
    const std::unordered_set<document::NodeID>*, bool,
    std::span<const ResolutionEntry<document::NodeID>>, WordsMemo*);

extern template MaintainedDirectiveStructures<document::NodeID> maintainDirectiveStructures<
    document::NodeID>(Prior<MaintainedDirectiveStructures<document::NodeID>>,
                      const std::vector<ResolutionEntry<document::NodeID>>&,
                      const std::unordered_set<document::NodeID>*, bool,
                      std::span<const ResolutionEntry<document::NodeID>>);

extern template MaintainedPoolStructures<document::NodeID> maintainPoolStructures<document::NodeID>(
    Prior<MaintainedPoolStructures<document::NodeID>>,
    const std::vector<ResolutionEntry<document::NodeID>>&,
    const std::unordered_set<document::NodeID>*, bool, PoolWords<document::NodeID>&,
    std::span<const ResolutionEntry<document::NodeID>>, WordsMemo*);

extern template MaintainedVerdictRefs<document::NodeID> buildVerdictRefs<document::NodeID>(
    const std::unordered_map<document::NodeID, CoreResolution<document::NodeID>>&,
    const MaintainedDirectiveStructures<document::NodeID>*,
    const search::FuzzyCandidateIndex<document::NodeID>*);

// Takes the earlier references by value, so a caller that is done with them can move them in,
// while `buildVerdictRefs` starts without any. The two resolution maps have the same type: the
// compiler accepts them in either order, so a swap at a call goes unnoticed.
extern template MaintainedVerdictRefs<document::NodeID> updateVerdictRefs<document::NodeID>(
    MaintainedVerdictRefs<document::NodeID>,
    const std::unordered_map<document::NodeID, CoreResolution<document::NodeID>>&,
    const std::unordered_map<document::NodeID, CoreResolution<document::NodeID>>&,
    const MaintainedDirectiveStructures<document::NodeID>*,
    const search::FuzzyCandidateIndex<document::NodeID>*);

// `document::NodeID` is not spelled after the name because it can be deduced from the parameter
// types.
extern template ResolutionResult<document::NodeID> mergeConvergence(
    const ResolutionResult<document::NodeID>&, const ResolutionResult<document::NodeID>&);

extern template ResolutionResult<document::NodeID> decisionsOf(
    const ResolutionResult<document::NodeID>&);

// The memo and the result come in by non-const reference, so a call can change both besides
// returning the pools.
extern template CandidatePools buildCandidatePools(
    const std::vector<ResolutionEntry<document::NodeID>>&, const TextTransform&, WordsMemo&,
    ResolutionResult<document::NodeID>&);

}  // namespace kestrow::resolution::ResolutionCore
