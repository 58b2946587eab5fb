/*
 * Builds small notes out of directive entries and runs the directive handlers over them with their
 * inner state exposed. The builders return plain entries that wrappers such as the block and
 * clause ones change and pass on, so calls nest. A test either gives the entries to a complete run
 * and reads its result, or gives them to the rig, which prepares pools, rule lines and headings
 * once and then dispatches each directive in turn. In the rig, the handlers share one result and
 * one negation ledger, so a directive works on what the directives before it left there.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/handlers/DirectiveHandlers.h"
#include "core/resolution/handlers/NegationLedger.h"
#include "core/resolution/handlers/SectionOverrides.h"
#include "core/resolution/run/CandidatePools.h"
#include "core/resolution/run/DisplayText.h"
#include "core/resolution/run/ResolutionRun.h"
#include "core/resolution/run/RunHelpers.h"
#include "tests/core/resolution/ResolutionFixture.h"

// Notes with directives for the handler tests: short builders whose ids are their lines, and a
// rig that runs the handlers the way a run does but keeps the negation ledger in reach.
namespace kestrow::resolution::testing {

using markup::DirectiveScope;
using markup::ItemType;
using Result = ResolutionResult<int>;
using Ref = CoreResolution<int>;

inline Entry bullet(int64_t line, kf::Text text) {
  return item(line, ItemType::bullet, std::move(text));
}

// A labelled rule: only a labelled one can be named by a removal.
inline Entry rule(int64_t line, kf::Text label = u"") {
  return item(line, ItemType::horizontalRule, std::move(label));
}

// The name serves as both block name and group id, so entries wrapped with the same name share a
// group. The group id has to be copied first, because the next statement moves the string away.
inline Entry inBlock(Entry entry, kf::Text name) {
  entry.blockGroupId = name;
  entry.setBlockName(std::move(name));
  return entry;
}

// Without a target the directive carries no item type at all, which differs from naming the task
// type explicitly.
inline Entry removal(int64_t line, kf::Text words, std::optional<ItemType> target = std::nullopt) {
  Entry entry = item(line, ItemType::removal, std::move(words));
  entry.completionTarget = target;
  return entry;
}

inline Entry completion(int64_t line, kf::Text words) {
  return item(line, ItemType::completion, std::move(words));
}

// The target has no default, so each test states it, passing nullopt for none. A missing
// destination stays nullopt rather than becoming an empty text.
inline Entry move(int64_t line, kf::Text words, std::optional<ItemType> target,
                  std::optional<kf::Text> destination = std::nullopt) {
  Entry entry = item(line, ItemType::move, std::move(words));
  entry.completionTarget = target;
  entry.setDestination(std::move(destination));
  return entry;
}

inline Entry writeTo(int64_t line, kf::Text words, std::optional<ItemType> target,
                     std::optional<kf::Text> destination = std::nullopt) {
  Entry entry = item(line, ItemType::writeTo, std::move(words));
  entry.completionTarget = target;
  entry.setDestination(std::move(destination));
  return entry;
}

inline Entry withClause(Entry entry, kf::Text clause) {
  entry.setScopeLocation(std::move(clause));
  return entry;
}

inline Entry asBlock(Entry entry) {
  entry.directiveScope = DirectiveScope::block;
  return entry;
}

inline Result run(const std::vector<Entry>& entries, ResolutionCore::RunOptions<int> options = {}) {
  return ResolutionCore::resolve(entries, options);
}

// Both ways a run may search (bisected prefix and indexes, or plain scans) must decide alike.
inline std::vector<ResolutionCore::RunOptions<int>> bothSearches() {
  return {{.useIndexCaches = false, .useIndex = false}, {.useIndexCaches = true, .useIndex = true}};
}

inline NodeStatus removedBy(int64_t line) { return {.isRemoved = true, .removedByLine = line}; }
inline NodeStatus completedBy(int64_t line) {
  return {.isCompleted = true, .completedByLine = line};
}
// A directive's own line is ignored whether it fired or not; the completed flag is what tells the
// two states apart.
inline const NodeStatus firedDirective{.isCompleted = true, .isIgnored = true};
inline const NodeStatus idleDirective{.isIgnored = true};

inline SectionOverride under(kf::Text text, int64_t line) {
  return {.heading = std::move(text), .line = line};
}

// The handlers over line-ordered entries, in line order, with a negation ledger the test can
// read. Barriers, sections and locations are computed as a run computes them.
class HandlerRig {
 public:
  // Members are initialized in declaration order, not in the order written here. The pools read
  // the stored entries, the display transform and the words memo and are handed the public result,
  // so those four must be declared before them.
  explicit HandlerRig(std::vector<Entry> entries)
      : entries_(std::move(entries)),
        displayText_(ResolutionCore::makeDisplayText(false, displayTextMemo_)),
        pools_(ResolutionCore::buildCandidatePools(entries_, displayText_, wordsMemo_, result)),
        ruleLines_(ResolutionCore::detail::ruleLinesOf(entries_)),
        headingAbove_(ResolutionCore::makeHeadingAbove(headingBox_, entries_)) {}

  ResolutionCore::NegationLedger<int> ledger;
  Result result;

  // Entries are expected in line order already, since nothing here sorts them. A second call would
  // dispatch again onto the same result and ledger rather than start afresh.
  void resolveAll() {
    ResolutionCore::HandlerContext<int> context{
        .entries = entries_,
        .candidatesByType = pools_.candidatesByType,
        .blockCandidatesByType = pools_.blockCandidatesByType,
        .indexedCounts = pools_.indexedCounts,
        .ruleLines = ruleLines_,
        .displayText = displayText_,
        .displayTextMemo = displayTextMemo_,
        .wordsMemo = wordsMemo_,
        .headingAbove = headingAbove_,
        .prefixMapping = markup::PrefixMapping::defaultMapping(),
        .ledger = &ledger};
    // Entries that are not action directives are skipped as callers but stay in the context as
    // what directives can name.
    for (const auto& entry : entries_) {
      if (!isActionDirective(entry.type)) continue;
      const SectionOverride section = ResolutionCore::enclosingHeading(entry, entries_);
      std::optional<ResolutionCore::CurrentSection> current;
      if (section.line) current = ResolutionCore::CurrentSection{*section.line, *section.heading};
      // A rule above normally bounds how far up a directive searches. A removal that names a rule
      // must be able to reach those very lines, so it gets -1 in place of a barrier.
      const bool ruleRemoval =
          entry.type == ItemType::removal && entry.completionTarget == ItemType::horizontalRule;
      ResolutionCore::DirectiveCall<int> call{
          .entry = entry,
          .barrierLine = ruleRemoval ? -1 : ResolutionCore::ruleLineAbove(entry.line, ruleLines_),
          .section = current};
      // The location stays unset for a directive without a clause, so the handler can tell no
      // clause from a parsed one.
      if (entry.scopeLocation()) {
        call.location = markup::DirectiveLocation::parse(*entry.scopeLocation(),
                                                         markup::PrefixMapping::defaultMapping());
      }
      ResolutionCore::dispatchDirective(call, context, result);
    }
  }

  // The lines of the writes on `item`'s override stack, in order.
  [[nodiscard]] std::vector<int64_t> stackLines(int item) const {
    // An item without an override stack yields an empty list, so a test can compare directly
    // without checking for presence.
    std::vector<int64_t> lines;
    if (const auto stack = ledger.overrideStacks.find(item); stack != ledger.overrideStacks.end()) {
      for (const auto& write : stack->second) lines.push_back(write.line);
    }
    return lines;
  }

 private:
  // The entries are owned here because the context hands them to the handlers on every dispatch;
  // the indexes in the pools refer to positions in this vector.
  std::vector<Entry> entries_;
  ResolutionCore::DisplayTextMemo displayTextMemo_;
  ResolutionCore::TextTransform displayText_;
  ResolutionCore::WordsMemo wordsMemo_;
  ResolutionCore::CandidatePools pools_;
  std::vector<int64_t> ruleLines_;
  // Must stay declared before the heading lookup, which is made from it.
  ResolutionCore::HeadingListBox headingBox_;
  ResolutionCore::HeadingAbove headingAbove_;
};

}  // namespace kestrow::resolution::testing
