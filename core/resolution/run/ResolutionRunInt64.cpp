#include "core/resolution/run/ResolutionRunInstances.h"

// The run, compiled once for 64-bit integers (the preview path); one identity type per file so that
// the instantiations build in parallel.
namespace kestrow::resolution::ResolutionCore {

template ResolutionResult<int64_t> resolve(const std::vector<ResolutionEntry<int64_t>>&,
                                           const RunOptions<int64_t>&);

}  // namespace kestrow::resolution::ResolutionCore
