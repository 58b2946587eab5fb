/*
 * Small queries over find directives: the engine itself picks the lines for the payload question,
 * while the marker and heading checks only scan what they are given.
 */
#include "core/resolution/display/FindDirectiveCollection.h"

#include "core/search/FindReplaceEngine.h"

namespace kestrow::resolution::ResolutionEntryDisplayEnricher {

namespace detail {

std::set<int64_t> clauseAsPayloadLines(
    const std::vector<search::FindReplaceEngine::NoteLineItem>& items,
    const markup::PrefixMapping& prefixMapping, bool inlineFormattingDisabled) {
  return search::FindReplaceEngine::payloadReadingFindLines(items, prefixMapping,
                                                            inlineFormattingDisabled);
}

// The spaces on both sides are part of the match: "a @ b" passes, "a@b" and "@ b" do not.
bool hasClauseMarker(kf::TextView findContent) {
  // A plain, case-sensitive test: the engine decides what the clause means.
  return findContent.find(u" @ ") != kf::TextView::npos;
}

}  // namespace detail

// A heading that is present but empty still counts; an empty list gives false.
bool anyLocationHeading(const std::vector<markup::FindDirective>& directives) {
  return std::any_of(directives.begin(), directives.end(),
                     [](const markup::FindDirective& d) { return d.locationHeading.has_value(); });
}

}  // namespace kestrow::resolution::ResolutionEntryDisplayEnricher
