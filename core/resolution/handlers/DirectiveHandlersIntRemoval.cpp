#include "core/resolution/handlers/DirectiveHandlers.h"

// The removal handler, compiled once for plain integers (the tests' and tools' path). Its two
// costly parts are compiled in files of their own so that the three build in parallel and none of
// them is slow: the fuzzy item and block searches (DirectiveHandlersIntRemovalSearch.cpp) and the
// negation of earlier directives (DirectiveHandlersIntRemovalNegation.cpp).
namespace kestrow::resolution::ResolutionCore {

extern template void resolveRemovalNegation(const DirectiveCall<int>&, markup::ItemType,
                                            HandlerContext<int>&, ResolutionResult<int>&);
extern template void detail::resolveRemovalBlock(const DirectiveCall<int>&, markup::ItemType,
                                                 kf::TextView, int64_t, HandlerContext<int>&,
                                                 ResolutionResult<int>&);
extern template void detail::resolveRemovalItem(const DirectiveCall<int>&, markup::ItemType,
                                                kf::TextView, int64_t, HandlerContext<int>&,
                                                ResolutionResult<int>&);

template void resolveRemoval(const DirectiveCall<int>&, HandlerContext<int>&,
                             ResolutionResult<int>&);

}  // namespace kestrow::resolution::ResolutionCore
