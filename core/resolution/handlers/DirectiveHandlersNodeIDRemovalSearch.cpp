#include <cstdint>

#include "core/document/NodeID.h"
#include "core/resolution/handlers/RemovalResolver.h"

// The removal handler's fuzzy searches for one item or one named block, compiled once for
// the tree's node ids (the document path); DirectiveHandlersNodeIDRemoval.cpp calls them.
namespace kestrow::resolution::ResolutionCore {

template void detail::resolveRemovalBlock(const DirectiveCall<document::NodeID>&, markup::ItemType,
                                          kf::TextView, int64_t, HandlerContext<document::NodeID>&,
                                          ResolutionResult<document::NodeID>&);
template void detail::resolveRemovalItem(const DirectiveCall<document::NodeID>&, markup::ItemType,
                                         kf::TextView, int64_t, HandlerContext<document::NodeID>&,
                                         ResolutionResult<document::NodeID>&);

}  // namespace kestrow::resolution::ResolutionCore
