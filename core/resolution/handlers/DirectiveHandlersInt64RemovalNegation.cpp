#include <cstdint>

#include "core/resolution/handlers/RemovalResolver.h"

// A removal's negation of an earlier directive, compiled once for 64-bit integers (the preview
// path); DirectiveHandlersInt64Removal.cpp calls it.
namespace kestrow::resolution::ResolutionCore {

template void resolveRemovalNegation(const DirectiveCall<int64_t>&, markup::ItemType,
                                     HandlerContext<int64_t>&, ResolutionResult<int64_t>&);

}  // namespace kestrow::resolution::ResolutionCore
