#include "core/resolution/handlers/DirectiveHandlers.h"

// The move and write-to handlers, compiled once for the tree's node ids (the document path); one
// identity type and handler group per file so that the instantiations build in parallel.
namespace kestrow::resolution::ResolutionCore {

template void resolveMove(const DirectiveCall<document::NodeID>&, HandlerContext<document::NodeID>&,
                          ResolutionResult<document::NodeID>&);
template void resolveWriteTo(const DirectiveCall<document::NodeID>&,
                             HandlerContext<document::NodeID>&,
                             ResolutionResult<document::NodeID>&);

}  // namespace kestrow::resolution::ResolutionCore
