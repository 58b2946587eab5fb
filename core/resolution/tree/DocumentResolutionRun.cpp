#include "core/resolution/tree/DocumentResolutionRun.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/document/NodeRef.h"
#include "core/resolution/incremental/ConvergenceClosure.h"

namespace kestrow::resolution {

namespace {

using document::NodeRef;

std::optional<kf::Text> scopeLocationText(const document::ItemNode& item) {
  for (const NodeRef& ref : item.references()) {
    if (const auto* clause = std::get_if<NodeRef::Kind::ScopeLocation>(&ref.kind.value)) {
      return clause->text;
    }
  }
  return std::nullopt;
}

// The block fields of an entry, boxed once per block so that its lines share them: the name
// in a box of rare fields that the block's lines which set no other rare field share.
struct EntryBlockFields {
  EntryRareBox rare;
  kf::BoxedOptional<kf::Text> blockGroupId;
  bool compositeBlockInner = false;
};

// The entry's text: the item's raw text itself, shared with the item's content and never copied.
kf::SharedText contentOf(const document::ItemNode& item) { return item.sharedRawText(); }

DocumentEntry entryOf(const document::ItemNode& item, EntryBlockFields block,
                      kf::SharedText content) {
  std::optional<kf::Text> destination = destinationText(item);
  std::optional<kf::Text> scopeLocation = scopeLocationText(item);
  const std::optional<std::vector<kf::Text>>& directiveWords = item.cachedDirectiveWords();
  // Boxed once with the block's name, or the block's box kept where the item adds nothing.
  if (destination || scopeLocation || directiveWords) {
    block.rare = EntryRareFields{.blockName = block.rare->blockName,
                                 .destination = std::move(destination),
                                 .cachedDirectiveWords = directiveWords,
                                 .scopeLocation = std::move(scopeLocation)};
  }
  return {.id = item.id(),
          .line = entryLine(item.range().start.line),
          .type = item.type(),
          .completionTarget = item.completionTarget(),
          .directiveScope = item.directiveScope(),
          .compositeBlockInner = block.compositeBlockInner,
          .blockGroupId = std::move(block.blockGroupId),
          .content = std::move(content),
          .cachedWords = item.cachedFuzzyWords(),
          .rare = std::move(block.rare)};
}

}  // namespace

std::optional<kf::Text> destinationText(const document::ItemNode& item) {
  for (const NodeRef& ref : item.references()) {
    if (const auto* move = std::get_if<NodeRef::Kind::Move>(&ref.kind.value)) {
      return move->destination;
    }
    if (const auto* writeTo = std::get_if<NodeRef::Kind::WriteToDestination>(&ref.kind.value)) {
      return writeTo->text;
    }
  }
  return std::nullopt;
}

DocumentEntry makeEntry(const document::ItemNode& item, const ResolutionInputNodeContext& context) {
  return entryOf(item,
                 {.rare = EntryRareFields{.blockName = context.blockName},
                  .blockGroupId = context.blockGroupId,
                  .compositeBlockInner = context.compositeBlockInner},
                 contentOf(item));
}

namespace {

// On a long note the items lie far apart in memory and outside the caches, and each entry reads
// an item and several things it points to: the walk asks for the item of the node a few nodes
// ahead, and, once that has arrived, for its content, its text box and its line data.
constexpr std::size_t itemAhead = 8;
constexpr std::size_t partsAhead = 4;

void prefetchItem(const document::Node& node) {
  if (const auto* item = node.item()) {
    const char* at = reinterpret_cast<const char*>(item);
    for (std::size_t line = 0; line < sizeof(document::ItemNode); line += 64) {
      __builtin_prefetch(at + line);
    }
  }
}

void prefetchItemParts(const document::Node& node) {
  if (const auto* item = node.item()) {
    __builtin_prefetch(&item->content());
    __builtin_prefetch(&item->references());
  }
}

// Calls `visit(item, fields)` for every item that gives an entry, in the tree's order (that of
// `DocumentNode::forEachItem`).
template <class Visit>
void forEachEntryItem(const document::DocumentNode& document, Visit&& visit) {
  const std::vector<document::Node>& children = document.children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (i + itemAhead < children.size()) prefetchItem(children[i + itemAhead]);
    if (i + partsAhead < children.size()) prefetchItemParts(children[i + partsAhead]);
    const document::Node& node = children[i];
    if (auto* item = node.item()) {
      visit(*item, EntryBlockFields{});
      continue;
    }
    const auto* block = node.block();
    auto context = ResolutionInputNodeContext::of(block);
    const EntryBlockFields fields{
        .rare = EntryRareFields{.blockName = std::move(context.blockName)},
        .blockGroupId = std::move(context.blockGroupId),
        .compositeBlockInner = context.compositeBlockInner};
    for (const auto& inner : block->innerItems()) visit(*inner, fields);
  }
}

// Counted first: the entries are large, and growing the vector would move every one of them
// several times over on a long note.
std::size_t entryCount(const document::DocumentNode& document) {
  std::size_t count = 0;
  for (const document::Node& node : document.children()) {
    count += node.item() != nullptr ? 1 : node.block()->innerItems().size();
  }
  return count;
}

bool byLine(const DocumentEntry& a, const DocumentEntry& b) { return a.line < b.line; }

// `values` in the order `order` gives their positions.
template <class T>
std::vector<T> permuted(std::vector<T>& values, const std::vector<std::size_t>& order) {
  std::vector<T> out;
  out.reserve(values.size());
  for (const std::size_t i : order) out.push_back(std::move(values[i]));
  return out;
}

}  // namespace

std::vector<DocumentEntry> documentEntries(const document::DocumentNode& document) {
  std::vector<DocumentEntry> entries;
  entries.reserve(entryCount(document));
  forEachEntryItem(document, [&](const document::ItemNode& item, const EntryBlockFields& fields) {
    entries.push_back(entryOf(item, fields, contentOf(item)));
  });
  // The walk yields line order already; the sort keeps the run's bisections sound should a
  // tree ever hold its nodes otherwise. It is only paid for then.
  if (!std::is_sorted(entries.begin(), entries.end(), byLine)) {
    stableSortByLine(entries);
  }
  return entries;
}

namespace {

enum class ItemRows { skipped, kept };

DocumentEntriesWithTexts gatherEntries(const document::DocumentNode& document, ItemRows rows) {
  DocumentEntriesWithTexts out;
  const std::size_t count = entryCount(document);
  out.entries.reserve(count);
  out.contentOwners.reserve(count);
  out.sectionHeadings.reserve(count);
  if (rows == ItemRows::kept) {
    out.items.rows.reserve(count);
    out.items.revision = document.revision();
    out.flags.emplace();
  }
  forEachEntryItem(document, [&](document::ItemNode& item, const EntryBlockFields& fields) {
    out.entries.push_back(entryOf(item, fields, contentOf(item)));
    out.contentOwners.push_back(item.sharedRawText());
    const auto& heading = item.cachedSectionHeading();
    out.sectionHeadings.push_back(heading ? &*heading : nullptr);
    // Read while the node and the entry are at hand: neither the flags nor the apply need come
    // back to them.
    if (rows == ItemRows::kept) {
      out.items.add(item);
      out.flags->add(out.entries.back(), out.entries.size() - 1);
    }
  });
  // As in `documentEntries`, with the texts kept beside their entries. The rows keep the
  // tree's order, which is the apply's.
  if (!std::is_sorted(out.entries.begin(), out.entries.end(), byLine)) {
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return byLine(out.entries[a], out.entries[b]);
    });
    out.entries = permuted(out.entries, order);
    out.contentOwners = permuted(out.contentOwners, order);
    out.sectionHeadings = permuted(out.sectionHeadings, order);
    out.flags.reset();
  }
  return out;
}

}  // namespace

DocumentEntriesWithTexts documentEntriesWithTexts(const document::DocumentNode& document) {
  return gatherEntries(document, ItemRows::skipped);
}

DocumentEntriesWithTexts documentEntriesWithItems(document::DocumentNode& document) {
  return gatherEntries(document, ItemRows::kept);
}

ResolutionCore::RunOptions<document::NodeID> documentRunOptions(
    const OffMainResolveInput& input, const DocumentCoreStructures& structures,
    const ResolvePhaseTimer& timer) {
  assert(!input.pendingLineMove && "the prior seed and structures are in the note's lines");
  assert(!input.pendingHeadingClosure && "the segment of the changed headings is closed");
  ResolutionCore::RunOptions<document::NodeID> options{
      .findClauseAsPayloadLines = input.findClauseAsPayloadLines,
      .completionDeletesTask = input.completionDeletesTask,
      .inlineFormattingDisabled = input.inlineFormattingDisabled,
      .prefixMapping = &input.prefixMapping,
      .incrementalSegment = input.incrementalSegment,
      .priorSeed = input.priorSeed ? &*input.priorSeed : nullptr,
      .convergence = input.convergence ? &*input.convergence : nullptr,
      .overlay = input.convergence.has_value(),
      .priorTaskIndex = structures.taskIndex,
      .priorDirectiveStructures = structures.directiveStructures,
      .priorPoolStructures = structures.poolStructures,
      .priorVerdictRefs = input.priorVerdictRefs ? &*input.priorVerdictRefs : nullptr,
      .spineEdit = input.spineEdit,
      .alreadySorted = true,
      .useIndexCaches = true,
      .useIndex = true,
      .ignoreComments = true,
      .phaseTimer = corePhaseTimer(timer)};
  if (input.convergence) {
    options.convergenceClosure = ResolutionCore::makeConvergenceClosure<document::NodeID>();
  }
  return options;
}

DocumentResult runDocumentCore(const OffMainResolveInput& input,
                               const DocumentCoreStructures& structures,
                               const ResolvePhaseTimer& timer) {
  return ResolutionCore::resolve(input.entries, documentRunOptions(input, structures, timer));
}

DocumentResult resolveDocumentEntries(const document::DocumentNode& document,
                                      ResolveSettings settings) {
  const OffMainResolveInput input =
      makeFullResolveInput({.entries = documentEntries(document)}, std::move(settings));
  return runDocumentCore(input);
}

}  // namespace kestrow::resolution
