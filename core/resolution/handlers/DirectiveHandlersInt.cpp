#include "core/resolution/handlers/DirectiveHandlers.h"

// Every directive handler, compiled once for plain ints (tests and benchmarks); one identity type
// per file so that the instantiations build in parallel.
namespace kestrow::resolution::ResolutionCore {

template void dispatchDirective(const DirectiveCall<int>&, HandlerContext<int>&,
                                ResolutionResult<int>&);

}  // namespace kestrow::resolution::ResolutionCore
