#include "core/resolution/tree/ResolutionApplication.h"

#include <cstddef>
#include <variant>
#include <vector>

#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/MainThread.h"

namespace kestrow::resolution {

namespace {

using document::ItemNode;
using document::NodeRef;

// Writes `target` into the first reference `select` picks, through one change notification,
// only when it differs from what the reference holds.
template <class Select, class Write>
void setTarget(ItemNode& item, const NodeRef::Resolution& target, Select select, Write write) {
  const NodeRef* reference = select(item.references());
  if (reference == nullptr || reference->target == target) return;
  item.modifyReferences([&](std::vector<NodeRef>& references) { write(references, target); });
}

// Whether `held` is what `nodeResolution(verdict)` gives, found without building that value: a
// reference mostly holds its verdict already, and an ambiguous verdict's list would be copied
// only to be compared.
bool holdsVerdict(const NodeRef::Resolution& held,
                  const CoreResolution<document::NodeID>& verdict) {
  using Verdict = CoreResolution<document::NodeID>;
  using Held = NodeRef::Resolution;
  if (const auto* one = std::get_if<Verdict::Resolved>(&verdict.value)) {
    const auto* heldOne = std::get_if<Held::Resolved>(&held.value);
    return heldOne != nullptr && heldOne->id == one->target;
  }
  if (const auto* several = std::get_if<Verdict::Ambiguous>(&verdict.value)) {
    const auto* heldSeveral = std::get_if<Held::Ambiguous>(&held.value);
    return heldSeveral != nullptr && heldSeveral->ids == several->targets;
  }
  return std::holds_alternative<Held::Orphan>(held.value);
}

// Writes the verdict into the first reference `select` picks, as `setTarget` does, building the
// reference's value only when it differs.
template <class Select, class Write>
void setVerdict(ItemNode& item, const CoreResolution<document::NodeID>& verdict, Select select,
                Write write) {
  const NodeRef* reference = select(item.references());
  if (reference == nullptr || holdsVerdict(reference->target, verdict)) return;
  const NodeRef::Resolution target = nodeResolution(verdict);
  item.modifyReferences([&](std::vector<NodeRef>& references) { write(references, target); });
}

bool inside(const ResolutionCore::IncrementalSegment& segment, int64_t line) {
  return segment.lowerBarrier < line && line < segment.upperRule;
}

// Whether `applyResolution(*row.item, result)` may write anything into an item that held no
// status: unless the result holds a status, words or a verdict for it, every write it makes is
// equal to what the item holds, and so silent.
bool mayChange(const TreeItemRow& row, const DocumentResult& result) {
  if (result.statuses.contains(row.id)) return true;
  if (!result.wordsToCache.empty() && result.wordsToCache.contains(row.id)) return true;
  if (!result.directiveWordsToCache.empty() && result.directiveWordsToCache.contains(row.id)) {
    return true;
  }
  return result.primaryRefs.contains(row.id) || result.destRefs.contains(row.id);
}

// `applyResolution` for a caller that checked the thread once for many items.
void applyToItem(ItemNode& item, const DocumentResult& result) {
  const document::NodeID id = item.id();
  NodeStatus status;
  if (const auto found = result.statuses.find(id); found != result.statuses.end()) {
    status = found->second;
  }
  // The setters notify only when the value differs, and an equal write leaves the item as it
  // is: most items keep every field, and are written nothing.
  if (item.isCompleted() != status.isCompleted) item.setIsCompleted(status.isCompleted);
  if (item.isRemoved() != status.isRemoved) item.setIsRemoved(status.isRemoved);
  if (item.isIgnored() != status.isIgnored) item.setIsIgnored(status.isIgnored);
  if (item.removedByLine() != status.removedByLine) item.setRemovedByLine(status.removedByLine);
  if (item.completedByLine() != status.completedByLine) {
    item.setCompletedByLine(status.completedByLine);
  }

  // A resolve of an unchanged note computes no words: an empty map is not hashed into for every
  // item of the note.
  if (!result.wordsToCache.empty()) {
    if (const auto words = result.wordsToCache.find(id); words != result.wordsToCache.end()) {
      item.setCachedFuzzyWords(words->second);
    }
  }
  if (!result.directiveWordsToCache.empty()) {
    if (const auto words = result.directiveWordsToCache.find(id);
        words != result.directiveWordsToCache.end()) {
      item.setCachedDirectiveWords(words->second);
    }
  }
  // Only a reference takes a verdict: most items hold none, and are not looked up.
  if (item.references().empty()) return;
  if (const auto verdict = result.primaryRefs.find(id); verdict != result.primaryRefs.end()) {
    setVerdict(item, verdict->second, document::primaryReference,
               [](std::vector<NodeRef>& references, const NodeRef::Resolution& value) {
                 document::setPrimaryTarget(references, value);
               });
  }
  if (const auto verdict = result.destRefs.find(id); verdict != result.destRefs.end()) {
    setVerdict(item, verdict->second, document::destinationReference,
               [](std::vector<NodeRef>& references, const NodeRef::Resolution& value) {
                 document::setDestinationTarget(references, value);
               });
  }
}

// The apply of every item of `items`, in their order, reading only the items it may change.
void applyToRows(const DocumentResult& result, const TreeItemRows& items) {
  auto holder = items.statusHolders.begin();
  for (std::size_t position = 0; position < items.rows.size(); ++position) {
    const TreeItemRow& row = items.rows[position];
    const bool heldStatus = holder != items.statusHolders.end() && *holder == position;
    if (heldStatus) ++holder;
    if (heldStatus || mayChange(row, result)) applyToItem(*row.item, result);
  }
}

// How many items ahead the apply over a scope asks for an item's fields.
constexpr std::size_t applyReadAhead = 8;

// The apply of the items `scope` names. A scope after a line-count edit names every item whose
// status is stamped on a moved line, scattered over the whole tree: the items are looked up
// first, in a loop short enough for the lookups' loads to overlap, and each is asked for some
// items ahead of its write, instead of every lookup and write waiting on memory in turn.
void applyToScope(const DocumentResult& result, const document::DocumentNode& document,
                  const std::unordered_set<document::NodeID>& scope) {
  std::vector<ItemNode*> items;
  items.reserve(scope.size());
  for (const document::NodeID id : scope) {
    if (ItemNode* item = document.item(id)) items.push_back(item);
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i + applyReadAhead < items.size()) {
      const ItemNode& ahead = *items[i + applyReadAhead];
      __builtin_prefetch(&ahead);
      ahead.prefetchLineFields();
    }
    applyToItem(*items[i], result);
  }
}

}  // namespace

NodeRef::Resolution nodeResolution(const CoreResolution<document::NodeID>& verdict) {
  using Verdict = CoreResolution<document::NodeID>;
  if (const auto* one = std::get_if<Verdict::Resolved>(&verdict.value)) {
    return {.value = NodeRef::Resolution::Resolved{.id = one->target}};
  }
  if (const auto* several = std::get_if<Verdict::Ambiguous>(&verdict.value)) {
    return {.value = NodeRef::Resolution::Ambiguous{.ids = several->targets}};
  }
  return {.value = NodeRef::Resolution::Orphan{}};
}

void setPrimaryTarget(ItemNode& item, const NodeRef::Resolution& target) {
  setTarget(item, target, document::primaryReference,
            [](std::vector<NodeRef>& references, const NodeRef::Resolution& value) {
              document::setPrimaryTarget(references, value);
            });
}

void setDestinationTarget(ItemNode& item, const NodeRef::Resolution& target) {
  setTarget(item, target, document::destinationReference,
            [](std::vector<NodeRef>& references, const NodeRef::Resolution& value) {
              document::setDestinationTarget(references, value);
            });
}

void applyResolution(ItemNode& item, const DocumentResult& result) {
  kf::assertMain();
  applyToItem(item, result);
}

bool holdsResolution(const ItemNode& item, const DocumentResult& result) {
  NodeStatus status;
  if (const auto found = result.statuses.find(item.id()); found != result.statuses.end()) {
    status = found->second;
  }
  if (item.isCompleted() != status.isCompleted || item.isRemoved() != status.isRemoved ||
      item.isIgnored() != status.isIgnored || item.removedByLine() != status.removedByLine ||
      item.completedByLine() != status.completedByLine) {
    return false;
  }
  const auto holds = [&](const auto& verdicts, auto select) {
    const auto verdict = verdicts.find(item.id());
    const NodeRef* reference = select(item.references());
    return verdict == verdicts.end() || reference == nullptr ||
           holdsVerdict(reference->target, verdict->second);
  };
  return holds(result.primaryRefs, document::primaryReference) &&
         holds(result.destRefs, document::destinationReference);
}

void applyToTree(const DocumentResult& result, document::DocumentNode& document,
                 const ApplyTarget& target, const ResolvePhaseTimer& timer) {
  kf::assertMain();
  ResolvePhaseClock clock(timer);
  if (target.applyScope != nullptr) {
    applyToScope(result, document, *target.applyScope);
  } else if (!target.segment && target.items != nullptr &&
             target.items->revision == document.revision()) {
    applyToRows(result, *target.items);
  } else {
    document.forEachItem([&](ItemNode& item) {
      if (!target.segment || inside(*target.segment, item.range().start.line)) {
        applyToItem(item, result);
      }
    });
  }
  clock.report(ResolvePhase::apply);
}

}  // namespace kestrow::resolution
