#include "core/resolution/handlers/DirectiveHandlers.h"

// The dispatch to the directive handlers for 64-bit integers (the preview path); the handlers
// themselves are compiled in DirectiveHandlersInt64<Group>.cpp.
namespace kestrow::resolution::ResolutionCore {

template void dispatchDirective(const DirectiveCall<int64_t>&, HandlerContext<int64_t>&,
                                ResolutionResult<int64_t>&);

}  // namespace kestrow::resolution::ResolutionCore
