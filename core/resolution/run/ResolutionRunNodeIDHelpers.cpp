/*
 * Emits the `document::NodeID` versions of the helpers declared `extern` in the included header,
 * for the run over the document's nodes to link against.
 */
#include "core/resolution/run/ResolutionRunInstances.h"

// The run's helpers, compiled once for the tree's node ids (the document path): apart from
// `resolve` itself so that the two halves of the run build in parallel.
namespace kestrow::resolution::ResolutionCore {

// The template's body must be visible here, not just its declaration, because this line is what
// generates the code.
template CandidatePools buildCandidatePools(const std::vector<ResolutionEntry<document::NodeID>>&,
                                            const TextTransform&, WordsMemo&,
                                            ResolutionResult<document::NodeID>&);
template ResolutionResult<document::NodeID> decisionsOf(const ResolutionResult<document::NodeID>&);
template ResolutionResult<document::NodeID> segmentSeed(
    const ResolutionResult<document::NodeID>&, const IncrementalSegment&,
    const std::vector<ResolutionEntry<document::NodeID>>&);
// The set of identities has the same element type as the entries and the result, so a node id can
// be looked up in it without conversion.
template ResolutionResult<document::NodeID> segmentSeed(
    ResolutionResult<document::NodeID>&&, const IncrementalSegment&,
    const std::vector<ResolutionEntry<document::NodeID>>&,
    const std::unordered_set<document::NodeID>*);
template void rewindDecisionsFrom(int64_t, const std::vector<ResolutionEntry<document::NodeID>>&,
                                  ResolutionResult<document::NodeID>&);
template void retractDirective(const document::NodeID&, int64_t,
                               const ResolutionResult<document::NodeID>&, RetractMode,
                               ResolutionResult<document::NodeID>&);

namespace detail {

template std::set<int64_t> seedMaterializedConvergence(
    const std::vector<ResolutionEntry<document::NodeID>>&,
    const ResolutionResult<document::NodeID>&, std::set<int64_t>,
    ResolutionResult<document::NodeID>&);
// Returning an `unordered_set` of node ids requires a hash and an equality for `document::NodeID`
// to be visible at this point.
template std::unordered_set<document::NodeID> convergenceApplyScope(
    const std::set<int64_t>&, const MaintainedDirectiveStructures<document::NodeID>&,
    const ResolutionResult<document::NodeID>&, const ResolutionResult<document::NodeID>&);

}  // namespace detail

}  // namespace kestrow::resolution::ResolutionCore
