#include "core/resolution/handlers/DirectiveHandlers.h"

// The dispatch to the directive handlers for the tree's node ids (the document path); the handlers
// themselves are compiled in DirectiveHandlersNodeID<Group>.cpp.
namespace kestrow::resolution::ResolutionCore {

template void dispatchDirective(const DirectiveCall<document::NodeID>&,
                                HandlerContext<document::NodeID>&,
                                ResolutionResult<document::NodeID>&);

}  // namespace kestrow::resolution::ResolutionCore
