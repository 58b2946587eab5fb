#include "core/resolution/handlers/DirectiveHandlers.h"

// The completion handler, compiled once for 64-bit integers (the preview path). Its costly part,
// the fuzzy task and block searches, is compiled in a file of its own
// (DirectiveHandlersInt64CompletionSearch.cpp) so that the two build in parallel.
namespace kestrow::resolution::ResolutionCore {

extern template void detail::resolveCompletionBlock(const DirectiveCall<int64_t>&, kf::TextView,
                                                    int64_t, HandlerContext<int64_t>&,
                                                    ResolutionResult<int64_t>&);
extern template void detail::resolveCompletionItem(const DirectiveCall<int64_t>&, kf::TextView,
                                                   int64_t, HandlerContext<int64_t>&,
                                                   ResolutionResult<int64_t>&);

template void resolveCompletion(const DirectiveCall<int64_t>&, HandlerContext<int64_t>&,
                                ResolutionResult<int64_t>&);

}  // namespace kestrow::resolution::ResolutionCore
