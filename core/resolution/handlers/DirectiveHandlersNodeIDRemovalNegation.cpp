#include <cstdint>

#include "core/document/NodeID.h"
#include "core/resolution/handlers/RemovalResolver.h"

// A removal's negation of an earlier directive, compiled once for the tree's node ids (the document
// path); DirectiveHandlersNodeIDRemoval.cpp calls it.
namespace kestrow::resolution::ResolutionCore {

template void resolveRemovalNegation(const DirectiveCall<document::NodeID>&, markup::ItemType,
                                     HandlerContext<document::NodeID>&,
                                     ResolutionResult<document::NodeID>&);

}  // namespace kestrow::resolution::ResolutionCore
