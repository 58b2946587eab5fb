#include <cstdint>

#include "core/resolution/handlers/RemovalResolver.h"

// A removal's negation of an earlier directive, compiled once for plain integers (the tests' and
// tools' path); DirectiveHandlersIntRemoval.cpp calls it.
namespace kestrow::resolution::ResolutionCore {

template void resolveRemovalNegation(const DirectiveCall<int>&, markup::ItemType,
                                     HandlerContext<int>&, ResolutionResult<int>&);

}  // namespace kestrow::resolution::ResolutionCore
