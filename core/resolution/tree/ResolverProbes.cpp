/*
 * Answers questions about results and notes without changing them: which items differ between two
 * results, and which kinds of directive a note holds. The two document probes never both give
 * true, since a directive that satisfies `hasOnlyTaskAndRuleDirectives` makes `isSegmentEligible`
 * false; both can be false.
 */
#include "core/resolution/tree/ResolverProbes.h"

#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParsedLine.h"
#include "core/resolution/tree/ResolvePipeline.h"

namespace kestrow::resolution {

namespace {

using markup::ItemType;

bool isMoveOrWriteTo(ItemType type) { return type == ItemType::move || type == ItemType::writeTo; }

bool isRuleRemoval(const document::ItemNode& item) {
  return item.type() == ItemType::removal && item.completionTarget() == ItemType::horizontalRule;
}

}  // namespace

std::unordered_set<document::NodeID> changedStatusIDs(const DocumentResult& oldResult,
                                                      const DocumentResult& newResult) {
  std::unordered_set<document::NodeID> changed;
  // Both comparisons add to one set, so an item that differs in status and in section override
  // appears once.
  detail::addChangedKeys(oldResult.statuses, newResult.statuses, changed);
  detail::addChangedKeys(oldResult.sectionOverrides, newResult.sectionOverrides, changed);
  return changed;
}

bool isSegmentEligible(const document::DocumentNode& document) {
  bool eligible = true;
  document.forEachItem([&](const document::ItemNode& item) {
    // Keeps a false answer: without it, a later harmless item would set `eligible` back to true. A
    // note without items is eligible.
    if (!eligible) return;
    eligible = item.directiveScope() != markup::DirectiveScope::block &&
               !isMoveOrWriteTo(item.type()) && !isRuleRemoval(item);
  });
  return eligible;
}

bool hasOnlyTaskAndRuleDirectives(const document::DocumentNode& document) {
  bool found = false;
  bool disqualified = false;
  document.forEachItem([&](const document::ItemNode& item) {
    if (disqualified) return;
    // Tested first, so even a rule removal disqualifies the note when its scope is block.
    if (item.directiveScope() == markup::DirectiveScope::block) {
      disqualified = true;
    } else if (item.type() == ItemType::removal) {
      (isRuleRemoval(item) ? found : disqualified) = true;
    } else if (isMoveOrWriteTo(item.type())) {
      (item.completionTarget() == ItemType::task ? found : disqualified) = true;
    }
  });
  // Needs at least one qualifying directive, so a note of plain items gives false.
  return found && !disqualified;
}

}  // namespace kestrow::resolution
