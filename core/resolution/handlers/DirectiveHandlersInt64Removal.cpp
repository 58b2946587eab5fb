#include "core/resolution/handlers/DirectiveHandlers.h"

// The removal handler, compiled once for 64-bit integers (the preview path). Its two costly parts
// are compiled in files of their own so that the three build in parallel and none of them is slow:
// the fuzzy item and block searches (DirectiveHandlersInt64RemovalSearch.cpp) and the
// negation of earlier directives (DirectiveHandlersInt64RemovalNegation.cpp).
namespace kestrow::resolution::ResolutionCore {

extern template void resolveRemovalNegation(const DirectiveCall<int64_t>&, markup::ItemType,
                                            HandlerContext<int64_t>&, ResolutionResult<int64_t>&);
extern template void detail::resolveRemovalBlock(const DirectiveCall<int64_t>&, markup::ItemType,
                                                 kf::TextView, int64_t, HandlerContext<int64_t>&,
                                                 ResolutionResult<int64_t>&);
extern template void detail::resolveRemovalItem(const DirectiveCall<int64_t>&, markup::ItemType,
                                                kf::TextView, int64_t, HandlerContext<int64_t>&,
                                                ResolutionResult<int64_t>&);

template void resolveRemoval(const DirectiveCall<int64_t>&, HandlerContext<int64_t>&,
                             ResolutionResult<int64_t>&);

}  // namespace kestrow::resolution::ResolutionCore
