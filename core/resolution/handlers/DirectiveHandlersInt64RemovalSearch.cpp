#include <cstdint>

#include "core/resolution/handlers/RemovalResolver.h"

// The removal handler's fuzzy searches for one item or one named block, compiled once for
// 64-bit integers (the preview path); DirectiveHandlersInt64Removal.cpp calls them.
namespace kestrow::resolution::ResolutionCore {

template void detail::resolveRemovalBlock(const DirectiveCall<int64_t>&, markup::ItemType,
                                          kf::TextView, int64_t, HandlerContext<int64_t>&,
                                          ResolutionResult<int64_t>&);
template void detail::resolveRemovalItem(const DirectiveCall<int64_t>&, markup::ItemType,
                                         kf::TextView, int64_t, HandlerContext<int64_t>&,
                                         ResolutionResult<int64_t>&);

}  // namespace kestrow::resolution::ResolutionCore
