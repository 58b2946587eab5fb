#include <cstdint>

#include "core/resolution/handlers/CompletionResolver.h"

// The completion handler's fuzzy searches for one task or one named block of tasks, compiled
// once for plain integers (the tests' and tools' path); DirectiveHandlersIntCompletion.cpp calls
// them. The two share a file: compiled apart, each makes g++ 12 at -O1 report the heading clause of
// its location verdicts as maybe used uninitialized (a false positive); together they compile
// clean.
namespace kestrow::resolution::ResolutionCore {

template void detail::resolveCompletionBlock(const DirectiveCall<int>&, kf::TextView, int64_t,
                                             HandlerContext<int>&, ResolutionResult<int>&);
template void detail::resolveCompletionItem(const DirectiveCall<int>&, kf::TextView, int64_t,
                                            HandlerContext<int>&, ResolutionResult<int>&);

}  // namespace kestrow::resolution::ResolutionCore
