/*
 * Emits the `int` versions of the helpers declared `extern` in the included header, for the run
 * over plain ints to link against.
 */
#include "core/resolution/run/ResolutionRunInstances.h"

// The run's helpers, compiled once for plain integers (the tests and benchmarks): apart from
// `resolve` itself so that the two halves of the run build in parallel.
namespace kestrow::resolution::ResolutionCore {

// The `extern` declaration does not stop this line from emitting code, but it has to come before
// it in the same file, which the include at the top ensures.
template CandidatePools buildCandidatePools(const std::vector<ResolutionEntry<int>>&,
                                            const TextTransform&, WordsMemo&,
                                            ResolutionResult<int>&);
template ResolutionResult<int> decisionsOf(const ResolutionResult<int>&);
template ResolutionResult<int> segmentSeed(const ResolutionResult<int>&, const IncrementalSegment&,
                                           const std::vector<ResolutionEntry<int>>&);
template ResolutionResult<int> segmentSeed(ResolutionResult<int>&&, const IncrementalSegment&,
                                           const std::vector<ResolutionEntry<int>>&,
                                           const std::unordered_set<int>*);
template void rewindDecisionsFrom(int64_t, const std::vector<ResolutionEntry<int>>&,
                                  ResolutionResult<int>&);
// Only the identity narrows to `int`; the second argument stays `int64_t`, as in the other
// versions.
template void retractDirective(const int&, int64_t, const ResolutionResult<int>&, RetractMode,
                               ResolutionResult<int>&);

namespace detail {

template std::set<int64_t> seedMaterializedConvergence(const std::vector<ResolutionEntry<int>>&,
                                                       const ResolutionResult<int>&,
                                                       std::set<int64_t>, ResolutionResult<int>&);
// The input set holds `int64_t` and the returned one holds `int`, so here the two sets cannot be
// mistaken for each other.
template std::unordered_set<int> convergenceApplyScope(const std::set<int64_t>&,
                                                       const MaintainedDirectiveStructures<int>&,
                                                       const ResolutionResult<int>&,
                                                       const ResolutionResult<int>&);

}  // namespace detail

}  // namespace kestrow::resolution::ResolutionCore
