#pragma once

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

}  // namespace kestrow::resolution::ResolutionCore
