/*
 * Emits the one compiled copy, for `document::NodeID`, of the five templates instantiated below,
 * which other files reach through the extern declarations of the header. The template bodies have
 * to be visible here, and they arrive through that header's own includes. Including it also puts
 * each extern declaration ahead of its definition, the order the language requires when both
 * appear in one translation unit.
 */
#include "core/resolution/tree/ResolvePipelineInstances.h"

// The directive and pool structures, the verdict references and the convergence merge.
namespace kestrow::resolution::ResolutionCore {

template MaintainedDirectiveStructures<document::NodeID> maintainDirectiveStructures<
    document::NodeID>(Prior<MaintainedDirectiveStructures<document::NodeID>>,
                      const std::vector<ResolutionEntry<document::NodeID>>&,
                      const std::unordered_set<document::NodeID>*, bool,
                      std::span<const ResolutionEntry<document::NodeID>>);

template MaintainedPoolStructures<document::NodeID> maintainPoolStructures<document::NodeID>(
    Prior<MaintainedPoolStructures<document::NodeID>>,
    const std::vector<ResolutionEntry<document::NodeID>>&,
    const std::unordered_set<document::NodeID>*, bool, PoolWords<document::NodeID>&,
    std::span<const ResolutionEntry<document::NodeID>>, WordsMemo*);

template MaintainedVerdictRefs<document::NodeID> buildVerdictRefs<document::NodeID>(
    const std::unordered_map<document::NodeID, CoreResolution<document::NodeID>>&,
    const MaintainedDirectiveStructures<document::NodeID>*,
    const search::FuzzyCandidateIndex<document::NodeID>*);

// Must stay identical to its extern declaration, parameter for parameter; each instantiation here
// may appear in one source file only.
template MaintainedVerdictRefs<document::NodeID> updateVerdictRefs<document::NodeID>(
    MaintainedVerdictRefs<document::NodeID>,
    const std::unordered_map<document::NodeID, CoreResolution<document::NodeID>>&,
    const std::unordered_map<document::NodeID, CoreResolution<document::NodeID>>&,
    const MaintainedDirectiveStructures<document::NodeID>*,
    const search::FuzzyCandidateIndex<document::NodeID>*);

template ResolutionResult<document::NodeID> mergeConvergence(
    const ResolutionResult<document::NodeID>&, const ResolutionResult<document::NodeID>&);

}  // namespace kestrow::resolution::ResolutionCore
