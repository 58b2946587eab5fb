#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/resolution/run/RunOptions.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "core/resolution/tree/StructuralFlagsScan.h"
#include "core/resolution/tree/TreeItemRows.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
class ItemNode;
}  // namespace kestrow::document

// The document tree's side of a resolution run: entries read from the tree, and the core run
// over them with the switches the document resolver always uses.
namespace kestrow::resolution {

// A move's or write-to's destination: the text of the item's first move or write-to
// destination reference; absent without one, and for a move that names none. Main thread.
std::optional<kf::Text> destinationText(const document::ItemNode& item);

// The entry of `item` in the block `context` (the top-level context for a top-level item):
// its identity, start line, type, raw content, directive fields, destination, block context,
// cached word lists and location clause; no display text. The raw content is the item's own
// shared text (see `ItemNode::sharedRawText`), never a copy. Main thread.
DocumentEntry makeEntry(const document::ItemNode& item, const ResolutionInputNodeContext& context);

// One entry per item of `document`, ascending by line: top-level items and the inner items of
// blocks (carrying the block's name, group id and composite flag); blocks give none of their
// own. Words come only from the items' caches and no display text is set: find directives are
// applied to the entries by the caller. Main thread.
std::vector<DocumentEntry> documentEntries(const document::DocumentNode& document);

// The entries of `documentEntries` and, beside each, what a display pass reads of its item, all
// gathered in one walk of the tree: a second walk of a long note reads every node again.
struct DocumentEntriesWithTexts {
  std::vector<DocumentEntry> entries;
  // The item's raw text, which holds the entry's content text and its item's content.
  std::vector<kf::SharedText> contentOwners;
  // The section heading cached on the item, borrowed from the tree; null when it has none.
  std::vector<const kf::Text*> sectionHeadings;
  // The items in the tree's order; left empty by `documentEntriesWithTexts`.
  TreeItemRows items;
  // The entries folded in as they were made; absent from `documentEntriesWithTexts`, and when
  // the entries had to be put in line order after the walk.
  std::optional<StructuralFlagsFold<document::NodeID>> flags;
};
DocumentEntriesWithTexts documentEntriesWithTexts(const document::DocumentNode& document);
// The same, with `items` read and `flags` folded in the same walk, for the full resolve that
// applies its result to the tree. Each entry shares its item's text, so a resolve copies no
// text.
DocumentEntriesWithTexts documentEntriesWithItems(document::DocumentNode& document);

// The maintained structures a document run reads, borrowed; each may be absent.
struct DocumentCoreStructures {
  const DocumentTaskIndex* taskIndex = nullptr;
  const DocumentDirectiveStructures* directiveStructures = nullptr;
  const DocumentPoolStructures* poolStructures = nullptr;
};

// The options of the core run for `input`: entries already sorted, comment lines ignored, index
// caches on, a convergence input answered by the convergence closure and merged by the caller
// (overlay form), core phases forwarded to `timer` as `coreSetup` and `coreMatch`. The options
// borrow from `input` and `structures`, which must outlive them.
ResolutionCore::RunOptions<document::NodeID> documentRunOptions(
    const OffMainResolveInput& input, const DocumentCoreStructures& structures,
    const ResolvePhaseTimer& timer = {});

// Runs the resolution core over the input's entries (with its spine edit laid over them). Any
// thread; touches no node.
DocumentResult runDocumentCore(const OffMainResolveInput& input,
                               const DocumentCoreStructures& structures = {},
                               const ResolvePhaseTimer& timer = {});

// A full resolve of `document`'s entries with no prior state. Main thread (it reads the tree).
DocumentResult resolveDocumentEntries(const document::DocumentNode& document,
                                      ResolveSettings settings = {});

}  // namespace kestrow::resolution
