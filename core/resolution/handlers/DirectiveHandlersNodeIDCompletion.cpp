#include "core/resolution/handlers/DirectiveHandlers.h"

// The completion handler, compiled once for the tree's node ids (the document path). Its costly
// part, the fuzzy task and block searches, is compiled in a file of its own
// (DirectiveHandlersNodeIDCompletionSearch.cpp) so that the two build in parallel.
namespace kestrow::resolution::ResolutionCore {

extern template void detail::resolveCompletionBlock(const DirectiveCall<document::NodeID>&,
                                                    kf::TextView, int64_t,
                                                    HandlerContext<document::NodeID>&,
                                                    ResolutionResult<document::NodeID>&);
extern template void detail::resolveCompletionItem(const DirectiveCall<document::NodeID>&,
                                                   kf::TextView, int64_t,
                                                   HandlerContext<document::NodeID>&,
                                                   ResolutionResult<document::NodeID>&);

template void resolveCompletion(const DirectiveCall<document::NodeID>&,
                                HandlerContext<document::NodeID>&,
                                ResolutionResult<document::NodeID>&);

}  // namespace kestrow::resolution::ResolutionCore
