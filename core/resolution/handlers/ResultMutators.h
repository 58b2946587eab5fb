#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/markup/DirectiveLocation.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "core/resolution/values/RunFunctions.h"
#include "platform/base/CaseFold.h"

namespace kestrow::resolution::ResolutionCore {

// Records the verdict of directive line `line`: its state, whether it counts as matched, and
// whether its " @ " clause was read as part of the target's text (the flag false takes the line
// out of the clause set).
template <ResolutionIdentity ID>
void recordActionLineState(ActionLineState state, int64_t line, bool clauseAsPayload,
                           ResolutionResult<ID>& result) {
  result.actionLineStates[line] = state;
  result.completionResults[line] = state == ActionLineState::matched;
  if (clauseAsPayload) {
    result.clauseAsPayloadLines.insert(line);
  } else {
    result.clauseAsPayloadLines.erase(line);
  }
}

namespace detail {

inline void keepSmallerLine(std::optional<int64_t>& current, int64_t line) {
  current = current ? std::min(*current, line) : line;
}

}  // namespace detail

// Marks `item` removed by `directiveLine`. When several directives remove an item the smallest
// line is kept, whatever order they come in.
template <ResolutionIdentity ID>
void stampRemoved(const ID& item, int64_t directiveLine,
                  typename ResolutionResult<ID>::Statuses& statuses) {
  NodeStatus& status = statuses[item];
  status.isRemoved = true;
  detail::keepSmallerLine(status.removedByLine, directiveLine);
}

// Marks `item` completed by `directiveLine`, keeping the smallest completing line.
template <ResolutionIdentity ID>
void stampCompleted(const ID& item, int64_t directiveLine,
                    typename ResolutionResult<ID>::Statuses& statuses) {
  NodeStatus& status = statuses[item];
  status.isCompleted = true;
  detail::keepSmallerLine(status.completedByLine, directiveLine);
}

// Whether `entry` lies inside a directive's location clause. A clause naming a type and a block
// tests the entry's own block; any other clause tests the heading of the entry's section. Names
// are compared the way the user reads them: case-insensitive containment in the user's locale.
template <ResolutionIdentity ID>
bool locationAdmits(const std::optional<markup::DirectiveLocation>& location,
                    const ResolutionEntry<ID>& entry, const HeadingAbove& headingAbove) {
  if (!location) return true;
  if (location->blockName && location->type) {
    return entry.type == *location->type &&
           kf::localizedCiContains(entry.blockName().value_or(kf::Text()), *location->blockName);
  }
  const std::optional<kf::Text> heading = headingAbove(entry.line);
  if (!heading) return false;
  return kf::localizedCiContains(*heading, location->heading.value_or(location->rawText));
}

}  // namespace kestrow::resolution::ResolutionCore
