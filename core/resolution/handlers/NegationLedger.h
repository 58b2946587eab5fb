#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionIdentity.h"
#include "core/resolution/values/ResolverOutput.h"

namespace kestrow::resolution::ResolutionCore {

// What a run must remember so that a removal aimed at a directive kind can take back what an
// earlier directive did, and so that negating that removal can bring it back: the section
// overrides each directive line wrote, the rules each removal took out of the rule-line list,
// and the elementary operations each negation applied. One per run, shared by reference
// between the handlers that receive it, dropped with the run; it reaches the result only
// through the operations negation applies. Not locked: a run and its ledger live on one thread.
template <ResolutionIdentity ID>
class NegationLedger {
 public:
  // One section-override write and the directive line that made it.
  struct OverrideWrite {
    int64_t line = 0;
    SectionOverride value;
  };

  // An item's removed (or completed) flag with the directive line recorded with it.
  struct StampValue {
    bool on = false;
    std::optional<int64_t> byLine;
  };

  // A directive line's action-line state and completion result.
  struct VerdictValue {
    ActionLineState state = ActionLineState::noMatch;
    bool completed = false;
  };

  // The elementary operations a negation applies. Each carries enough to be inverted: the
  // stamps, the verdict and the move match their state before and after, the rest a presence
  // flag.
  struct RemovedStamp {
    ID id{};
    StampValue before;
    StampValue after;
  };
  struct CompletedStamp {
    ID id{};
    StampValue before;
    StampValue after;
  };
  struct Verdict {
    int64_t line = 0;
    VerdictValue before;
    VerdictValue after;
  };
  // One entry of an item's override stack.
  struct OverrideWriteOp {
    ID id{};
    OverrideWrite write;
    bool present = false;
  };
  struct MoveMatch {
    int64_t line = 0;
    std::optional<ResolverMoveMatch> before;
    std::optional<ResolverMoveMatch> after;
  };
  // Membership of one line in the run's rule-line list.
  struct RuleLine {
    int64_t line = 0;
    bool present = false;
  };
  // A group of edit events of the result.
  struct EditEvents {
    std::vector<ResolverEditEvent> events;
    bool present = false;
  };
  using Op = std::variant<RemovedStamp, CompletedStamp, Verdict, OverrideWriteOp, MoveMatch,
                          RuleLine, EditEvents>;

  // Per item, every override write made for it in this run, in the order made; the last one is
  // in force. Directives run in ascending line order, so a stack ascends by `line`.
  std::unordered_map<ID, std::vector<OverrideWrite>> overrideStacks;
  // Per removal line, the rule lines it took out of the rule-line list, in the order taken.
  std::unordered_map<int64_t, std::vector<int64_t>> rulesRemovedBy;
  // Per negating removal line, the operations its negation applied, in application order.
  std::unordered_map<int64_t, std::vector<Op>> records;

  // Appends a section-override write made by directive line `line` to `item`'s stack.
  void recordOverrideWrite(const ID& item, int64_t line, SectionOverride value) {
    overrideStacks[item].push_back({.line = line, .value = std::move(value)});
  }

  // Notes that the removal on `removalLine` took the rule on `ruleLine` out of the list.
  void recordRuleRemoved(int64_t removalLine, int64_t ruleLine) {
    rulesRemovedBy[removalLine].push_back(ruleLine);
  }

  // Stores the journal of the negation on `negatingLine`, replacing an earlier one.
  void recordNegation(int64_t negatingLine, std::vector<Op> journal) {
    records[negatingLine] = std::move(journal);
  }
};

// Whether a removal with this inner type negates a directive instead of removing an item.
constexpr bool targetsDirectiveKind(std::optional<markup::ItemType> target) {
  return target && isActionDirective(*target);
}

// Whether a run over `entries` can negate anything, and so needs a ledger: some removal names a
// directive kind. A convergence run never gets one (it is decided by the driver, not here).
template <ResolutionIdentity ID>
bool needsNegationLedger(const std::vector<ResolutionEntry<ID>>& entries) {
  for (const auto& entry : entries) {
    if (entry.type == markup::ItemType::removal && targetsDirectiveKind(entry.completionTarget)) {
      return true;
    }
  }
  return false;
}

}  // namespace kestrow::resolution::ResolutionCore
