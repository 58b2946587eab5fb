#include "core/resolution/run/ResolutionRunInstances.h"

// The run, compiled once for plain ints (tests and benchmarks); one identity type per file so that
// the instantiations build in parallel.
namespace kestrow::resolution::ResolutionCore {

template ResolutionResult<int> resolve(const std::vector<ResolutionEntry<int>>&,
                                       const RunOptions<int>&);

}  // namespace kestrow::resolution::ResolutionCore
