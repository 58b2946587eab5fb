#include "core/resolution/tree/SpineExtraction.h"

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/resolution/display/FindDirectiveCollection.h"
#include "core/resolution/display/ResolutionDisplayMemo.h"
#include "core/resolution/tree/DocumentResolutionRun.h"

namespace kestrow::resolution {

namespace {

void addSectionHeading(const document::ItemNode& item,
                       ResolutionEntryDisplayEnricher::SectionHeadings& headings) {
  // The display pass reads the heading of an item only when a directive may rewrite it: the
  // other lines (paragraphs, directives, comments) would cost a copy of the heading each.
  if (!ResolutionEntryDisplayEnricher::isEligible(item.type(), item.content().rawText, false)) {
    return;
  }
  if (const auto& heading = item.cachedSectionHeading()) {
    headings.emplace(item.range().start.line, *heading);
  }
}

}  // namespace

ResolutionEntryDisplayEnricher::SectionHeadings documentSectionHeadings(
    const document::DocumentNode& document) {
  ResolutionEntryDisplayEnricher::SectionHeadings headings;
  // About one heading per line: growing the table step by step would rehash every line again
  // at each step, and on a long note the table is far larger than the caches.
  headings.reserve(document.children().size());
  for (const document::Node& node : document.children()) {
    if (const auto* item = node.item()) {
      addSectionHeading(*item, headings);
      continue;
    }
    for (const auto& inner : node.block()->innerItems()) addSectionHeading(*inner, headings);
  }
  return headings;
}

namespace {

// The spine of the entries `read` took from the tree, timed from `clock`'s start.
ExtractedSpine spineOf(DocumentEntriesWithTexts& read, bool inlineFormattingDisabled,
                       const markup::PrefixMapping& prefixMapping, ResolvePhaseClock& clock) {
  namespace Enricher = ResolutionEntryDisplayEnricher;
  ExtractedSpine spine{.entries = std::move(read.entries)};
  Enricher::FindCollection finds =
      Enricher::collectFindDirectives(spine.entries, prefixMapping, inlineFormattingDisabled);
  if (!finds.directives.empty()) {
    // Only a heading clause reads the section of an item.
    std::span<const kf::Text* const> headings;
    if (Enricher::anyLocationHeading(finds.directives)) headings = read.sectionHeadings;
    // The memo's keys share the tree's texts (the pass checks each owner's text against its
    // entry's content before sharing it).
    Enricher::applyFindDirectivesByEntry(spine.entries, finds.directives, headings, prefixMapping,
                                         inlineFormattingDisabled, read.contentOwners);
  }
  spine.findClauseAsPayloadLines = std::move(finds.findClauseAsPayloadLines);
  clock.report(ResolvePhase::extract);
  return spine;
}

}  // namespace

ExtractedSpine extractSpine(const document::DocumentNode& document, bool inlineFormattingDisabled,
                            const markup::PrefixMapping& prefixMapping,
                            const ResolvePhaseTimer& timer) {
  ResolvePhaseClock clock(timer);
  DocumentEntriesWithTexts read = documentEntriesWithTexts(document);
  return spineOf(read, inlineFormattingDisabled, prefixMapping, clock);
}

SpineWithItems extractSpineWithItems(document::DocumentNode& document,
                                     bool inlineFormattingDisabled,
                                     const markup::PrefixMapping& prefixMapping,
                                     const ResolvePhaseTimer& timer) {
  ResolvePhaseClock clock(timer);
  DocumentEntriesWithTexts read = documentEntriesWithItems(document);
  ExtractedSpine spine = spineOf(read, inlineFormattingDisabled, prefixMapping, clock);
  return {
      .spine = std::move(spine), .items = std::move(read.items), .flags = std::move(read.flags)};
}

}  // namespace kestrow::resolution
