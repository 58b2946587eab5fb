#include <cstdint>

#include "core/resolution/handlers/CompletionResolver.h"

// The completion handler's fuzzy searches for one task or one named block of tasks, compiled
// once for 64-bit integers (the preview path); DirectiveHandlersInt64Completion.cpp calls them.
// Both are compiled in one file: each builds the location verdicts of its clause, and with one
// caller of their constructor g++ 12 inlines it and reports its optional heading clause as
// maybe used uninitialized (a false positive) at -O1.
// The two share a file: compiled apart, each makes g++ 12 at -O1 report the heading clause of its
// location verdicts as maybe used uninitialized (a false positive); together they compile clean.
namespace kestrow::resolution::ResolutionCore {

template void detail::resolveCompletionBlock(const DirectiveCall<int64_t>&, kf::TextView, int64_t,
                                             HandlerContext<int64_t>&, ResolutionResult<int64_t>&);
template void detail::resolveCompletionItem(const DirectiveCall<int64_t>&, kf::TextView, int64_t,
                                            HandlerContext<int64_t>&, ResolutionResult<int64_t>&);

}  // namespace kestrow::resolution::ResolutionCore
