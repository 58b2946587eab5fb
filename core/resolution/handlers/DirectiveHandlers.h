#pragma once

#include <cstdint>

#include "core/document/NodeID.h"
#include "core/markup/ItemType.h"
#include "core/resolution/handlers/CompletionResolver.h"
#include "core/resolution/handlers/MoveResolver.h"
#include "core/resolution/handlers/RemovalResolver.h"
#include "core/resolution/handlers/WriteToResolver.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/values/ResolutionResult.h"

// The one place where a run hands a directive to the handler of its kind. Each handler records
// one verdict for its own line, its primary reference and the statuses of what it acts on;
// handlers run strictly in line order, so each sees what the ones above it did.
namespace kestrow::resolution::ResolutionCore {

// The handlers themselves are compiled once in the library as well, one handler group per file
// (handlers/DirectiveHandlers<Identity><Group>.cpp), so no single file compiles all of them.
extern template void resolveCompletion(const DirectiveCall<document::NodeID>&,
                                       HandlerContext<document::NodeID>&,
                                       ResolutionResult<document::NodeID>&);
extern template void resolveCompletion(const DirectiveCall<int64_t>&, HandlerContext<int64_t>&,
                                       ResolutionResult<int64_t>&);
extern template void resolveCompletion(const DirectiveCall<int>&, HandlerContext<int>&,
                                       ResolutionResult<int>&);
extern template void resolveRemoval(const DirectiveCall<document::NodeID>&,
                                    HandlerContext<document::NodeID>&,
                                    ResolutionResult<document::NodeID>&);
extern template void resolveRemoval(const DirectiveCall<int64_t>&, HandlerContext<int64_t>&,
                                    ResolutionResult<int64_t>&);
extern template void resolveRemoval(const DirectiveCall<int>&, HandlerContext<int>&,
                                    ResolutionResult<int>&);
extern template void resolveMove(const DirectiveCall<document::NodeID>&,
                                 HandlerContext<document::NodeID>&,
                                 ResolutionResult<document::NodeID>&);
extern template void resolveMove(const DirectiveCall<int64_t>&, HandlerContext<int64_t>&,
                                 ResolutionResult<int64_t>&);
extern template void resolveMove(const DirectiveCall<int>&, HandlerContext<int>&,
                                 ResolutionResult<int>&);
extern template void resolveWriteTo(const DirectiveCall<document::NodeID>&,
                                    HandlerContext<document::NodeID>&,
                                    ResolutionResult<document::NodeID>&);
extern template void resolveWriteTo(const DirectiveCall<int64_t>&, HandlerContext<int64_t>&,
                                    ResolutionResult<int64_t>&);
extern template void resolveWriteTo(const DirectiveCall<int>&, HandlerContext<int>&,
                                    ResolutionResult<int>&);

// Sends an action directive to its handler; other entries are not directives and are ignored.
template <ResolutionIdentity ID>
void dispatchDirective(const DirectiveCall<ID>& call, HandlerContext<ID>& context,
                       ResolutionResult<ID>& result) {
  switch (call.entry.type) {
    case markup::ItemType::completion:
      resolveCompletion(call, context, result);
      break;
    case markup::ItemType::removal:
      resolveRemoval(call, context, result);
      break;
    case markup::ItemType::move:
      resolveMove(call, context, result);
      break;
    case markup::ItemType::writeTo:
      resolveWriteTo(call, context, result);
      break;
    default:
      break;
  }
}

// Compiled once in the library (handlers/DirectiveHandlers<Identity>.cpp) for the identities in
// use.
extern template void dispatchDirective(const DirectiveCall<document::NodeID>&,
                                       HandlerContext<document::NodeID>&,
                                       ResolutionResult<document::NodeID>&);
extern template void dispatchDirective(const DirectiveCall<int64_t>&, HandlerContext<int64_t>&,
                                       ResolutionResult<int64_t>&);
extern template void dispatchDirective(const DirectiveCall<int>&, HandlerContext<int>&,
                                       ResolutionResult<int>&);

}  // namespace kestrow::resolution::ResolutionCore
