#include "core/resolution/handlers/DirectiveHandlers.h"

// The move and write-to handlers, compiled once for plain ints (tests and benchmarks); one identity
// type and handler group per file so that the instantiations build in parallel.
namespace kestrow::resolution::ResolutionCore {

template void resolveMove(const DirectiveCall<int>&, HandlerContext<int>&, ResolutionResult<int>&);
template void resolveWriteTo(const DirectiveCall<int>&, HandlerContext<int>&,
                             ResolutionResult<int>&);

}  // namespace kestrow::resolution::ResolutionCore
