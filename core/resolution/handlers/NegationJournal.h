#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/markup/ParsedLine.h"
#include "core/resolution/handlers/NegationLedger.h"
#include "core/resolution/handlers/ResultMutators.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"

// Taking back what a directive did, and bringing it back. A negation never writes the result
// directly: every change is an operation of the ledger that carries its state before and after
// (or a presence flag), applied and kept in the order applied. Negating the negating removal
// later applies the inverses of that journal from last to first, which restores the negated
// directive's effects exactly.
//
// Operations read missing map entries as absent; a status written before it exists is created
// as the default status first. Everything runs on the thread of the run that owns the ledger,
// the rule-line list and the result.
namespace kestrow::resolution::ResolutionCore {

// The inverse of a ledger operation: the stamps, the verdict and the move match swap their
// states, the override write, the rule line and the edit events flip their presence.
template <ResolutionIdentity ID>
typename NegationLedger<ID>::Op inverted(typename NegationLedger<ID>::Op op) {
  std::visit(
      [](auto& change) {
        if constexpr (requires { change.present; }) {
          change.present = !change.present;
        } else {
          std::swap(change.before, change.after);
        }
      },
      op);
  return op;
}

namespace detail {

template <ResolutionIdentity ID>
struct LedgerOpApplier {
  using Ledger = NegationLedger<ID>;

  Ledger& ledger;
  std::vector<int64_t>& ruleLines;
  ResolutionResult<ID>& result;

  // The flag follows `after`; a set flag keeps the smaller of the two directive lines (a status
  // names only its smallest remover or completer), a cleared flag names none.
  static void stamp(bool& flag, std::optional<int64_t>& byLine,
                    const typename Ledger::StampValue& after) {
    flag = after.on;
    if (!after.on) {
      byLine.reset();
    } else if (after.byLine) {
      byLine = byLine ? std::min(*byLine, *after.byLine) : *after.byLine;
    }
  }

  void operator()(const typename Ledger::RemovedStamp& op) const {
    NodeStatus& status = result.statuses[op.id];
    stamp(status.isRemoved, status.removedByLine, op.after);
  }

  void operator()(const typename Ledger::CompletedStamp& op) const {
    NodeStatus& status = result.statuses[op.id];
    stamp(status.isCompleted, status.completedByLine, op.after);
  }

  void operator()(const typename Ledger::Verdict& op) const {
    result.actionLineStates[op.line] = op.after.state;
    result.completionResults[op.line] = op.after.completed;
  }

  // A write put back goes in front of the writes of the same line that are already back: a
  // journal withdraws all writes of a line at its first operation and is undone from its last,
  // so putting each in front rebuilds the stack in its original order.
  void operator()(const typename Ledger::OverrideWriteOp& op) const {
    auto& stack = ledger.overrideStacks[op.id];
    if (op.present) {
      const auto before = std::find_if(stack.begin(), stack.end(), [&](const auto& write) {
        return write.line >= op.write.line;
      });
      stack.insert(before, op.write);
    } else {
      std::erase_if(stack, [&](const auto& write) { return write.line == op.write.line; });
    }
    if (stack.empty()) {
      result.sectionOverrides.erase(op.id);
    } else {
      result.sectionOverrides[op.id] = stack.back().value;
    }
  }

  void operator()(const typename Ledger::MoveMatch& op) const {
    if (op.after) {
      result.moveMatches[op.line] = *op.after;
    } else {
      result.moveMatches.erase(op.line);
    }
  }

  void operator()(const typename Ledger::RuleLine& op) const {
    const auto at = std::lower_bound(ruleLines.begin(), ruleLines.end(), op.line);
    if (!op.present) {
      std::erase(ruleLines, op.line);
    } else if (at == ruleLines.end() || *at != op.line) {
      ruleLines.insert(at, op.line);
    }
  }

  // Inserted events go after the equal ones, so the list stays ordered by trigger line, then
  // primary line.
  void operator()(const typename Ledger::EditEvents& op) const {
    auto& events = result.editEvents;
    if (!op.present) {
      std::erase_if(events, [&](const ResolverEditEvent& event) {
        return std::find(op.events.begin(), op.events.end(), event) != op.events.end();
      });
      return;
    }
    for (const ResolverEditEvent& event : op.events) {
      events.insert(std::upper_bound(events.begin(), events.end(), event), event);
    }
  }
};

}  // namespace detail

// Performs one operation on the result, the ledger's override stacks or the ascending rule-line
// list.
template <ResolutionIdentity ID>
void applyLedgerOp(const typename NegationLedger<ID>::Op& op, NegationLedger<ID>& ledger,
                   std::vector<int64_t>& ruleLines, ResolutionResult<ID>& result) {
  std::visit(detail::LedgerOpApplier<ID>{ledger, ruleLines, result}, op);
}

// Applies `op` and appends it to `journal`.
template <ResolutionIdentity ID>
void applyAndJournal(typename NegationLedger<ID>::Op op, NegationLedger<ID>& ledger,
                     std::vector<int64_t>& ruleLines, ResolutionResult<ID>& result,
                     std::vector<typename NegationLedger<ID>::Op>& journal) {
  applyLedgerOp(op, ledger, ruleLines, result);
  journal.push_back(std::move(op));
}

// Withdraws every section-override write made by `directiveLine`, journaling one operation per
// write found. Two writes of the line on one stack both go at the first operation; the second
// still stands in the journal so that undoing it puts both back.
template <ResolutionIdentity ID>
void retractOverrideWrites(int64_t directiveLine, NegationLedger<ID>& ledger,
                           std::vector<int64_t>& ruleLines, ResolutionResult<ID>& result,
                           std::vector<typename NegationLedger<ID>::Op>& journal) {
  using Ledger = NegationLedger<ID>;
  std::vector<typename Ledger::OverrideWriteOp> found;
  for (const auto& [item, stack] : ledger.overrideStacks) {
    for (const auto& write : stack) {
      if (write.line == directiveLine) found.push_back({.id = item, .write = write});
    }
  }
  for (auto& op : found) applyAndJournal<ID>(std::move(op), ledger, ruleLines, result, journal);
}

namespace detail {

// The edit events a directive line triggered, in their order, as one withdrawal; nothing when
// it triggered none.
template <ResolutionIdentity ID>
void retractEditEvents(int64_t line, NegationLedger<ID>& ledger, std::vector<int64_t>& ruleLines,
                       ResolutionResult<ID>& result,
                       std::vector<typename NegationLedger<ID>::Op>& journal) {
  typename NegationLedger<ID>::EditEvents op;
  for (const auto& event : result.editEvents) {
    if (event.triggerLine == line) op.events.push_back(event);
  }
  if (!op.events.empty()) applyAndJournal<ID>(std::move(op), ledger, ruleLines, result, journal);
}

// Takes back, from the result as it stands, what the directive on `line` of `kind` did: the
// stamps it set, and by kind its edit events, the rules it took out, its override writes and
// its move match.
template <ResolutionIdentity ID>
void undoFromState(int64_t line, markup::ItemType kind, NegationLedger<ID>& ledger,
                   std::vector<int64_t>& ruleLines, ResolutionResult<ID>& result,
                   std::vector<typename NegationLedger<ID>::Op>& journal) {
  using Ledger = NegationLedger<ID>;
  using markup::ItemType;
  const typename Ledger::StampValue set{.on = true, .byLine = line};
  std::vector<typename Ledger::Op> stamps;
  for (const auto& [item, status] : result.statuses) {
    if (status.completedByLine == line) {
      stamps.push_back(typename Ledger::CompletedStamp{.id = item, .before = set, .after = {}});
    }
    if (status.removedByLine == line) {
      stamps.push_back(typename Ledger::RemovedStamp{.id = item, .before = set, .after = {}});
    }
  }
  for (auto& op : stamps) applyAndJournal<ID>(std::move(op), ledger, ruleLines, result, journal);

  switch (kind) {
    case ItemType::completion:
      retractEditEvents(line, ledger, ruleLines, result, journal);
      break;
    case ItemType::removal:
      if (const auto rules = ledger.rulesRemovedBy.find(line);
          rules != ledger.rulesRemovedBy.end()) {
        for (const int64_t rule : rules->second) {
          applyAndJournal<ID>(typename Ledger::RuleLine{.line = rule, .present = true}, ledger,
                              ruleLines, result, journal);
        }
      }
      retractOverrideWrites(line, ledger, ruleLines, result, journal);
      break;
    case ItemType::move:
      retractOverrideWrites(line, ledger, ruleLines, result, journal);
      if (const auto match = result.moveMatches.find(line); match != result.moveMatches.end()) {
        applyAndJournal<ID>(typename Ledger::MoveMatch{.line = line, .before = match->second},
                            ledger, ruleLines, result, journal);
      }
      retractEditEvents(line, ledger, ruleLines, result, journal);
      break;
    default:
      break;
  }
}

}  // namespace detail

// Negates `negated`, a directive of type `kind`, on behalf of the removal `negatingItem` on
// `negatingLine`. When the negated line is itself a negating removal its journal is undone,
// which brings back the directive it had negated; otherwise the negated directive's effects are
// taken back from the result. Either way the negated directive's item is then removed by the
// negating line and its verdict becomes negated, all of it journaled under the negating line
// (replacing an earlier journal there). Finally the negating line is matched (with
// `clauseAsPayload`), its item completed and its reference pointed at the negated directive;
// those three are not journaled, since undoing this negation negates the negating line itself.
template <ResolutionIdentity ID>
void negateDirective(const ResolutionEntry<ID>& negated, bool clauseAsPayload,
                     NegationLedger<ID>& ledger, std::vector<int64_t>& ruleLines,
                     ResolutionResult<ID>& result, markup::ItemType kind, int64_t negatingLine,
                     const ID& negatingItem) {
  using Ledger = NegationLedger<ID>;
  const int64_t line = negated.line;
  std::vector<typename Ledger::Op> journal;
  if (const auto earlier = ledger.records.find(line); earlier != ledger.records.end()) {
    const std::vector<typename Ledger::Op>& undone = earlier->second;
    for (auto op = undone.rbegin(); op != undone.rend(); ++op) {
      applyAndJournal<ID>(inverted<ID>(*op), ledger, ruleLines, result, journal);
    }
  } else {
    detail::undoFromState(line, kind, ledger, ruleLines, result, journal);
  }

  typename Ledger::StampValue removedBefore;
  if (const auto status = result.statuses.find(negated.id); status != result.statuses.end()) {
    removedBefore = {.on = status->second.isRemoved, .byLine = status->second.removedByLine};
  }
  applyAndJournal<ID>(
      typename Ledger::RemovedStamp{
          .id = negated.id, .before = removedBefore, .after = {.on = true, .byLine = negatingLine}},
      ledger, ruleLines, result, journal);

  // The line is in force when it is negated, so it was matched whatever its record says now.
  const auto completed = result.completionResults.find(line);
  const bool wasCompleted = completed == result.completionResults.end() || completed->second;
  applyAndJournal<ID>(
      typename Ledger::Verdict{
          .line = line,
          .before = {.state = ActionLineState::matched, .completed = wasCompleted},
          .after = {.state = ActionLineState::negated, .completed = false}},
      ledger, ruleLines, result, journal);

  ledger.recordNegation(negatingLine, std::move(journal));
  recordActionLineState(ActionLineState::matched, negatingLine, clauseAsPayload, result);
  result.statuses[negatingItem].isCompleted = true;
  result.primaryRefs[negatingItem] = CoreResolution<ID>::resolved(negated.id);
}

// The inner type prefix a negating removal carries after its own (the type of directive it
// names), with the block form when that prefix is doubled.
struct NegationFilter {
  markup::ItemType type = markup::ItemType::task;
  markup::DirectiveScope scope = markup::DirectiveScope::item;

  bool operator==(const NegationFilter&) const = default;
};

// Whether an earlier directive of `kind` has the shape a negating removal of `scope` and
// `filter` asks for. A completion is negated only by a removal of its own scope, a block-scoped
// removal negates only block-scoped directives, and a nested inner prefix must name the
// directive's own inner type (and, except for a write-to, whose text always writes one item,
// its scope).
template <ResolutionIdentity ID>
bool negationShapeMatches(const ResolutionEntry<ID>& candidate, markup::ItemType kind,
                          markup::DirectiveScope scope,
                          const std::optional<NegationFilter>& filter) {
  using markup::DirectiveScope;
  if (kind == markup::ItemType::completion) return candidate.directiveScope == scope;
  if (scope == DirectiveScope::block) return candidate.directiveScope == DirectiveScope::block;
  if (!filter) return true;
  if (candidate.completionTarget != filter->type) return false;
  return kind == markup::ItemType::writeTo || candidate.directiveScope == filter->scope;
}

}  // namespace kestrow::resolution::ResolutionCore
