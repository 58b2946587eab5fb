#include "core/resolution/handlers/DirectiveHandlers.h"

// The dispatch to the directive handlers for plain ints (tests and benchmarks); the handlers
// themselves are compiled in DirectiveHandlersInt<Group>.cpp.
namespace kestrow::resolution::ResolutionCore {

template void dispatchDirective(const DirectiveCall<int>&, HandlerContext<int>&,
                                ResolutionResult<int>&);

}  // namespace kestrow::resolution::ResolutionCore
