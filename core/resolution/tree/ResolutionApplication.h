#pragma once

#include <optional>
#include <unordered_set>

#include "core/document/NodeID.h"
#include "core/document/NodeRef.h"
#include "core/resolution/incremental/IncrementalInputs.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "core/resolution/tree/TreeItemRows.h"
#include "core/resolution/values/CoreResolution.h"

namespace kestrow::document {
class DocumentNode;
class ItemNode;
}  // namespace kestrow::document

// The last step of a resolve: writing a result computed off the tree back into the tree's item
// nodes. Everything here mutates observable nodes and belongs to the main thread. A node is
// told only of what really changed, so a resolve that leaves an item as it was is silent for it.
namespace kestrow::resolution {

// Which items a result is written to. The apply scope wins: with one, exactly its ids (an id
// no longer in the tree is skipped). Without one, every item, or with a segment only the items
// strictly between its two lines.
//
// `items`, when given with neither a scope nor a segment and read at the tree's current
// revision, stands for the tree's items: the apply then reads only the nodes the result may
// change (those named by the result, those that held a status) and writes exactly what a walk
// of every item writes, in the same order.
struct ApplyTarget {
  std::optional<ResolutionCore::IncrementalSegment> segment;
  const std::unordered_set<document::NodeID>* applyScope = nullptr;  // borrowed; may be null
  const TreeItemRows* items = nullptr;                               // borrowed; may be null
};

// A directive's verdict in the tree's form: the same targets in the same order.
document::NodeRef::Resolution nodeResolution(const CoreResolution<document::NodeID>& verdict);

// Writes `target` into the first primary reference (completion, removal, move, write-to) of
// `item`, or into its first destination reference. Nothing happens without such a reference or
// when it already holds `target`; otherwise `referencesChanged` fires once and the item's
// emitted line is rebuilt on the next save.
void setPrimaryTarget(document::ItemNode& item, const document::NodeRef::Resolution& target);
void setDestinationTarget(document::ItemNode& item, const document::NodeRef::Resolution& target);

// Writes one item's part of `result`: its status flags (all false, no lines, when the result has
// no status for it), the word lists computed for it, and its reference targets. Words and
// targets the result holds nothing for are kept.
void applyResolution(document::ItemNode& item, const DocumentResult& result);

// Whether `item` holds what `applyResolution(item, result)` would write of its status flags, its
// stamping lines and its reference targets (the word lists aside: they are a cache of the
// item's words, which a reader cuts again when they are missing).
[[nodiscard]] bool holdsResolution(const document::ItemNode& item, const DocumentResult& result);

// Writes `result` into the items of `document` that `target` selects, and reports the phase
// `apply` to `timer`.
void applyToTree(const DocumentResult& result, document::DocumentNode& document,
                 const ApplyTarget& target = {}, const ResolvePhaseTimer& timer = {});

}  // namespace kestrow::resolution
