#include "core/resolution/handlers/DirectiveHandlers.h"

// The move and write-to handlers, compiled once for 64-bit integers (the preview path); one
// identity type and handler group per file so that the instantiations build in parallel.
namespace kestrow::resolution::ResolutionCore {

template void resolveMove(const DirectiveCall<int64_t>&, HandlerContext<int64_t>&,
                          ResolutionResult<int64_t>&);
template void resolveWriteTo(const DirectiveCall<int64_t>&, HandlerContext<int64_t>&,
                             ResolutionResult<int64_t>&);

}  // namespace kestrow::resolution::ResolutionCore
