#include "core/resolution/handlers/DirectiveHandlers.h"

// The completion handler, compiled once for plain ints (tests and benchmarks). Its costly part, the
// fuzzy task and block searches, is compiled in a file of its own
// (DirectiveHandlersIntCompletionSearch.cpp) so that the two build in parallel.
namespace kestrow::resolution::ResolutionCore {

extern template void detail::resolveCompletionBlock(const DirectiveCall<int>&, kf::TextView,
                                                    int64_t, HandlerContext<int>&,
                                                    ResolutionResult<int>&);
extern template void detail::resolveCompletionItem(const DirectiveCall<int>&, kf::TextView, int64_t,
                                                   HandlerContext<int>&, ResolutionResult<int>&);

template void resolveCompletion(const DirectiveCall<int>&, HandlerContext<int>&,
                                ResolutionResult<int>&);

}  // namespace kestrow::resolution::ResolutionCore
