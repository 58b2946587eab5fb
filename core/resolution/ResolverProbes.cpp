/*
 * Compares two results node by node, and scans a document's items for the directives that decide
 * which kind of run suits it. Both scans classify items with the same two predicates and keep no
 * state between calls.
 */
#include "core/resolution/ResolverProbes.h"

#include <unordered_map>

#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParsedLine.h"

namespace kestrow::resolution {

namespace {

using markup::ItemType;

// Adds every key present in only one of the maps or mapped to unequal values in the two.
template <class Value>
void addChangedKeys(const std::unordered_map<document::NodeID, Value>& a,
                    const std::unordered_map<document::NodeID, Value>& b,
                    std::unordered_set<document::NodeID>& changed) {
  // With a = {1: x, 2: y} and b = {2: z, 3: w}, this loop adds 1 and 2, and the next adds 3.
  for (const auto& [id, value] : a) {
    const auto other = b.find(id);
    if (other == b.end() || !(other->second == value)) changed.insert(id);
  }
  // Keys in both were settled above; only the ones missing from `a` remain.
  for (const auto& [id, value] : b) {
    if (!a.contains(id)) changed.insert(id);
  }
}

bool isMoveOrWriteTo(ItemType type) { return type == ItemType::move || type == ItemType::writeTo; }

// Together with `isMoveOrWriteTo`, this matches the same entries as `isConvergenceConstruct`.
bool isRuleRemoval(const document::ItemNode& item) {
  return item.type() == ItemType::removal && item.completionTarget() == ItemType::horizontalRule;
}

}  // namespace

// A node whose status is equal in both results is still reported when its section override
// differs.
std::unordered_set<document::NodeID> changedStatusIDs(const DocumentResult& oldResult,
                                                      const DocumentResult& newResult) {
  std::unordered_set<document::NodeID> changed;
  addChangedKeys(oldResult.statuses, newResult.statuses, changed);
  addChangedKeys(oldResult.sectionOverrides, newResult.sectionOverrides, changed);
  return changed;
}

bool isSegmentEligible(const document::DocumentNode& document) {
  bool eligible = true;
  document.forEachItem([&](const document::ItemNode& item) {
    // The assignment below overwrites the flag, so without this guard a later harmless item would
    // undo an earlier refusal.
    if (!eligible) return;
    eligible = item.directiveScope() != markup::DirectiveScope::block &&
               !isMoveOrWriteTo(item.type()) && !isRuleRemoval(item);
  });
  return eligible;
}

// A rule removal plus a move targeting a task gives true; adding a removal of anything else gives
// false.
bool hasOnlyTaskAndRuleDirectives(const document::DocumentNode& document) {
  bool found = false;
  bool disqualified = false;
  document.forEachItem([&](const document::ItemNode& item) {
    if (disqualified) return;
    if (item.directiveScope() == markup::DirectiveScope::block) {
      disqualified = true;
    } else if (item.type() == ItemType::removal) {
      (isRuleRemoval(item) ? found : disqualified) = true;
    } else if (isMoveOrWriteTo(item.type())) {
      (item.completionTarget() == ItemType::task ? found : disqualified) = true;
    }
  });
  // Unlike `isSegmentEligible`, a document without such directives gives false.
  return found && !disqualified;
}

}  // namespace kestrow::resolution
