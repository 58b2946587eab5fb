#include "core/resolution/handlers/DirectiveHandlers.h"

// Every directive handler, compiled once for 64-bit integers (the preview path); one identity type
// per file so that the instantiations build in parallel.
namespace kestrow::resolution::ResolutionCore {

template void dispatchDirective(const DirectiveCall<int64_t>&, HandlerContext<int64_t>&,
                                ResolutionResult<int64_t>&);

}  // namespace kestrow::resolution::ResolutionCore
