#pragma once

#include <cstdint>
#include <unordered_set>

#include "core/document/NodeID.h"
#include "core/resolution/incremental/ResolutionFingerprint.h"
#include "core/resolution/tree/DocumentResolverState.h"

namespace kestrow::document {
class DocumentNode;
class ItemNode;
}  // namespace kestrow::document

// Read-only questions the sync engine asks about a note around a resolve, to decide how much
// resolving and redrawing an edit needs. None of them changes the tree.
namespace kestrow::resolution {

// The items whose status or section override was added, dropped or changed between two
// results; nothing else of the results is compared (action-line states, move matches… may
// differ freely). Symmetric in its two arguments. Any thread.
std::unordered_set<document::NodeID> changedStatusIDs(const DocumentResult& oldResult,
                                                      const DocumentResult& newResult);

// What `item` contributes to its resolution entry in the block `context`: equal inputs give
// equal words within one process run only; never store them. Main thread: reads the node.
inline uint64_t resolutionInputHash(const document::ItemNode& item,
                                    const ResolutionInputNodeContext& context) {
  return resolutionSubhash(item, context);
}

// Whether a resolve may be limited to the segment between two barriers: no item (top-level or
// inside a block) is block-scoped, a move, a write-to or a removal of horizontal rules, since
// each of those reaches across barriers. An empty note is eligible. Main thread: reads the tree.
bool isSegmentEligible(const document::DocumentNode& document);

// Whether the note's structure-changing directives are all task moves, task write-tos and
// removals of horizontal rules, and there is at least one. A block-scoped directive or any other
// removal, move or write-to answers false; completions and finds neither qualify nor spoil.
// Main thread: reads the tree.
bool hasOnlyTaskAndRuleDirectives(const document::DocumentNode& document);

}  // namespace kestrow::resolution
