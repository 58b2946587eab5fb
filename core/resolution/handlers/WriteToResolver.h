#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/resolution/handlers/ResultMutators.h"
#include "core/resolution/run/CandidatePools.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/run/WindowCandidates.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/CoreResolution.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "platform/base/Text.h"

// Write-to directives: a line that creates one new item (its text, of the type of its inner
// prefix, plain text without one) under the heading its " @ " destination names. Resolving it
// finds that heading and makes the written item a candidate for the directives below it.
namespace kestrow::resolution::ResolutionCore {

// The type of the item a write-to writes.
template <ResolutionIdentity ID>
markup::ItemType writtenType(const ResolutionEntry<ID>& entry) {
  return entry.completionTarget.value_or(markup::ItemType::plainText);
}

namespace detail {

// Makes the item a matched write-to writes visible to the directives below it. Within the run
// the write-to line stands for the item, so the candidate refers to the directive's own entry
// and lies on its line; it joins the tail of its type's list, which every handler scans beyond
// the line-ordered prefix. Plain text is never a candidate, and an empty text names nothing.
template <ResolutionIdentity ID>
void registerWrittenItem(const ResolutionEntry<ID>& entry, markup::ItemType type,
                         HandlerContext<ID>& context) {
  if (type == markup::ItemType::plainText || entry.content.empty()) return;
  const auto& entries = context.entries;
  const auto sameItem = [&](const ResolutionEntry<ID>& e) { return e.id == entry.id; };
  // The entries are in line order and an identity stands once in them, so the entry is looked
  // for among those on its own line; a scan of the whole list stays as the fallback for a list
  // out of order. Scanning every time made a note's write-tos cost its length each.
  const auto lineStart =
      std::partition_point(entries.begin(), entries.end(),
                           [&](const ResolutionEntry<ID>& e) { return e.line < entry.line; });
  auto own = std::find_if(lineStart, entries.end(), [&](const ResolutionEntry<ID>& e) {
    return e.line != entry.line || sameItem(e);
  });
  if (own == entries.end() || !sameItem(*own)) {
    own = std::find_if(entries.begin(), entries.end(), sameItem);
  }
  if (own == entries.end()) return;
  std::vector<Candidate>& list = context.candidatesByType[type];
  // The lists come sized to their candidates: doubled for one written item, a long note's list
  // would hold as much again in unused room for the rest of the run. Growing by an eighth keeps
  // appends amortised constant.
  if (list.size() == list.capacity()) list.reserve(list.size() + list.size() / 8 + 1);
  list.push_back({.entryIndex = static_cast<int64_t>(own - entries.begin()),
                  .words = displayWords(entry.content, context.displayText, context.wordsMemo),
                  .displayWords = std::nullopt});
}

}  // namespace detail

// Resolves one write-to directive into `result`: its destination heading among the headings
// between the rule barrier and the directive (removed ones included). Without a destination the
// line is ambiguous; an ambiguous or unknown destination leaves the line ambiguous or noMatch.
// Either way the write-to resolution says what would be written and where: the matched heading
// and the written type, or, unmatched, the directive's own section and the write-to type. Only
// a matched write-to registers its item. The directive's own status is left alone: a write-to
// is not marked completed when it resolves.
template <ResolutionIdentity ID>
void resolveWriteTo(const DirectiveCall<ID>& call, HandlerContext<ID>& context,
                    ResolutionResult<ID>& result) {
  const ResolutionEntry<ID>& entry = call.entry;
  DestinationLookup<ID> lookup{.state = ActionLineState::ambiguous};
  if (entry.destination()) {
    lookup = resolveDestinationHeading(*entry.destination(), call.barrierLine, call.line(), context,
                                       result);
    result.destRefs[entry.id] = lookup.heading ? CoreResolution<ID>::resolved(lookup.heading->id)
                                               : CoreResolution<ID>::orphan();
  }
  const bool matched = lookup.heading != nullptr;
  recordActionLineState(lookup.state, entry.line, false, result);
  const markup::ItemType type = writtenType(entry);
  WriteToResolution resolution{.matched = matched,
                               .resolvedType = matched ? type : markup::ItemType::writeTo};
  if (matched) {
    resolution.destinationHeading = lookup.heading->content;
    resolution.destinationHeadingLine = lookup.heading->line;
    result.primaryRefs[entry.id] = CoreResolution<ID>::resolved(lookup.heading->id);
  } else {
    if (call.section) {
      resolution.destinationHeading = call.section->heading;
      resolution.destinationHeadingLine = call.section->line;
    }
    result.primaryRefs[entry.id] = CoreResolution<ID>::orphan();
  }
  result.writeToResolutions[entry.id] = std::move(resolution);
  if (matched) detail::registerWrittenItem(entry, type, context);
}

}  // namespace kestrow::resolution::ResolutionCore
