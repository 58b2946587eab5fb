#include <cstdint>

#include "core/resolution/handlers/RemovalResolver.h"

// The removal handler's fuzzy searches for one item or one named block, compiled once for
// plain integers (the tests' and tools' path); DirectiveHandlersIntRemoval.cpp calls them.
namespace kestrow::resolution::ResolutionCore {

template void detail::resolveRemovalBlock(const DirectiveCall<int>&, markup::ItemType, kf::TextView,
                                          int64_t, HandlerContext<int>&, ResolutionResult<int>&);
template void detail::resolveRemovalItem(const DirectiveCall<int>&, markup::ItemType, kf::TextView,
                                         int64_t, HandlerContext<int>&, ResolutionResult<int>&);

}  // namespace kestrow::resolution::ResolutionCore
