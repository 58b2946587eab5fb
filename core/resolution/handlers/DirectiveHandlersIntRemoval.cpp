#include "core/resolution/handlers/DirectiveHandlers.h"

// The removal handler (with its negation of earlier verdicts), compiled once for plain ints (tests
// and benchmarks); one identity type and handler group per file so that the instantiations build in
// parallel.
namespace kestrow::resolution::ResolutionCore {

template void resolveRemoval(const DirectiveCall<int>&, HandlerContext<int>&,
                             ResolutionResult<int>&);

}  // namespace kestrow::resolution::ResolutionCore
