#include "core/resolution/handlers/DirectiveHandlers.h"

// The removal handler, compiled once for the tree's node ids (the document path). Its two costly
// parts are compiled in files of their own so that the three build in parallel and none of them is
// slow: the fuzzy item and block searches (DirectiveHandlersNodeIDRemovalSearch.cpp) and the
// negation of earlier directives (DirectiveHandlersNodeIDRemovalNegation.cpp).
namespace kestrow::resolution::ResolutionCore {

extern template void resolveRemovalNegation(const DirectiveCall<document::NodeID>&,
                                            markup::ItemType, HandlerContext<document::NodeID>&,
                                            ResolutionResult<document::NodeID>&);
extern template void detail::resolveRemovalBlock(const DirectiveCall<document::NodeID>&,
                                                 markup::ItemType, kf::TextView, int64_t,
                                                 HandlerContext<document::NodeID>&,
                                                 ResolutionResult<document::NodeID>&);
extern template void detail::resolveRemovalItem(const DirectiveCall<document::NodeID>&,
                                                markup::ItemType, kf::TextView, int64_t,
                                                HandlerContext<document::NodeID>&,
                                                ResolutionResult<document::NodeID>&);

template void resolveRemoval(const DirectiveCall<document::NodeID>&,
                             HandlerContext<document::NodeID>&,
                             ResolutionResult<document::NodeID>&);

}  // namespace kestrow::resolution::ResolutionCore
