#include <cstdint>

#include "core/document/NodeID.h"
#include "core/resolution/handlers/CompletionResolver.h"

// The completion handler's fuzzy searches for one task or one named block of tasks, compiled
// once for the tree's node ids (the document path); DirectiveHandlersNodeIDCompletion.cpp calls
// them. The two share a file: compiled apart, each makes g++ 12 at -O1 report the heading clause of
// its location verdicts as maybe used uninitialized (a false positive); together they compile
// clean.
namespace kestrow::resolution::ResolutionCore {

template void detail::resolveCompletionBlock(const DirectiveCall<document::NodeID>&, kf::TextView,
                                             int64_t, HandlerContext<document::NodeID>&,
                                             ResolutionResult<document::NodeID>&);
template void detail::resolveCompletionItem(const DirectiveCall<document::NodeID>&, kf::TextView,
                                            int64_t, HandlerContext<document::NodeID>&,
                                            ResolutionResult<document::NodeID>&);

}  // namespace kestrow::resolution::ResolutionCore
