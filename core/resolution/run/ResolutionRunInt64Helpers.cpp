/*
 * Emits the `int64_t` versions of the helpers that the included header declares `extern`, which is
 * where the linker finds them for the 64-bit run.
 */
#include "core/resolution/run/ResolutionRunInstances.h"

// The run's helpers, compiled once for 64-bit integers (the preview path): apart from `resolve`
// itself so that the two halves of the run build in parallel.
namespace kestrow::resolution::ResolutionCore {

// The identity type is deduced from the entries and the result, so both have to name `int64_t`; a
// mixed pair matches no template and fails to compile.
template CandidatePools buildCandidatePools(const std::vector<ResolutionEntry<int64_t>>&,
                                            const TextTransform&, WordsMemo&,
                                            ResolutionResult<int64_t>&);
template ResolutionResult<int64_t> decisionsOf(const ResolutionResult<int64_t>&);
template ResolutionResult<int64_t> segmentSeed(const ResolutionResult<int64_t>&,
                                               const IncrementalSegment&,
                                               const std::vector<ResolutionEntry<int64_t>>&);
// Each overload needs its own line, since instantiating the const-reference form emits nothing for
// this one.
template ResolutionResult<int64_t> segmentSeed(ResolutionResult<int64_t>&&,
                                               const IncrementalSegment&,
                                               const std::vector<ResolutionEntry<int64_t>>&,
                                               const std::unordered_set<int64_t>*);
template void rewindDecisionsFrom(int64_t, const std::vector<ResolutionEntry<int64_t>>&,
                                  ResolutionResult<int64_t>&);
template void retractDirective(const int64_t&, int64_t, const ResolutionResult<int64_t>&,
                               RetractMode, ResolutionResult<int64_t>&);

namespace detail {

// These two stand inside `detail` because an explicit instantiation with an unqualified name has
// to be written in the namespace the template belongs to.
template std::set<int64_t> seedMaterializedConvergence(const std::vector<ResolutionEntry<int64_t>>&,
                                                       const ResolutionResult<int64_t>&,
                                                       std::set<int64_t>,
                                                       ResolutionResult<int64_t>&);
template std::unordered_set<int64_t> convergenceApplyScope(
    const std::set<int64_t>&, const MaintainedDirectiveStructures<int64_t>&,
    const ResolutionResult<int64_t>&, const ResolutionResult<int64_t>&);

}  // namespace detail

}  // namespace kestrow::resolution::ResolutionCore
