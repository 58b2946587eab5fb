#pragma once

#include <optional>

#include "core/markup/PrefixMapping.h"
#include "core/resolution/display/EntryDisplayEnricher.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "core/resolution/tree/StructuralFlagsScan.h"
#include "core/resolution/tree/TreeItemRows.h"

namespace kestrow::document {
class DocumentNode;
}  // namespace kestrow::document

// The first phase of every full resolve of a document tree: the tree read into line-ordered
// entries, the note's find directives collected and the display text they give each item set on
// the entries. Later phases work on the returned value only.
namespace kestrow::resolution {

// One entry per item of `document` (see `documentEntries`), with `displayContent` set wherever
// the note's active find directives rewrite an item (through the shared display memo), and the
// find lines whose " @ " clause is search text. Words are only carried over from the items'
// caches; nothing is tokenised. Reports the `extract` phase to `timer` when one is given.
// Main thread: it reads the tree.
[[nodiscard]] ExtractedSpine extractSpine(const document::DocumentNode& document,
                                          bool inlineFormattingDisabled,
                                          const markup::PrefixMapping& prefixMapping,
                                          const ResolvePhaseTimer& timer = {});

// The spine `extractSpine` gives, and what the same walk read for the rest of the same resolve:
// the tree's items for the apply (see TreeItemRows) and the entries' structural flags, folded
// (absent when the walk could not fold them). Main thread.
struct SpineWithItems {
  ExtractedSpine spine;
  TreeItemRows items;
  std::optional<StructuralFlagsFold<document::NodeID>> flags;
};
[[nodiscard]] SpineWithItems extractSpineWithItems(document::DocumentNode& document,
                                                   bool inlineFormattingDisabled,
                                                   const markup::PrefixMapping& prefixMapping,
                                                   const ResolvePhaseTimer& timer = {});

// Line -> the section heading cached on the item of that line, for every item (top-level or
// inside a block) that has one and that a find directive may rewrite (see
// ResolutionEntryDisplayEnricher::isEligible; an inner line of a composite block is kept).
// Main thread.
[[nodiscard]] ResolutionEntryDisplayEnricher::SectionHeadings documentSectionHeadings(
    const document::DocumentNode& document);

}  // namespace kestrow::resolution
