#include "core/resolution/handlers/DirectiveHandlers.h"

// The completion handler, compiled once for plain ints (tests and benchmarks); one identity type
// and handler group per file so that the instantiations build in parallel.
namespace kestrow::resolution::ResolutionCore {

template void resolveCompletion(const DirectiveCall<int>&, HandlerContext<int>&,
                                ResolutionResult<int>&);

}  // namespace kestrow::resolution::ResolutionCore
