/*
 * Checks the reversible operations through which a negated directive loses its effects, and
 * negateDirective, which is built on them. An operation changes the run's result, its rule lines
 * and its ledger together, and its inverse applied to the state it left has to bring the old state
 * back. The first tests apply single operations, then a seeded generator builds random journals
 * and undoes them from the end. The later tests negate directives, and then negate the negations,
 * where what was recorded under the negating line is taken back. A last table covers which earlier
 * directives a removal may negate.
 */
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/handlers/NegationJournal.h"
#include "tests/core/resolution/ResolutionFixture.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using markup::DirectiveScope;
using markup::ItemType;
using testing::Entry;
using testing::item;
using Ledger = NegationLedger<int>;
using Op = Ledger::Op;
using Result = ResolutionResult<int>;
using Journal = std::vector<Op>;
using Stacks = std::unordered_map<int, std::vector<Ledger::OverrideWrite>>;

SectionOverride under(const char16_t* heading, int64_t line) {
  return {.heading = kf::Text(heading), .line = line};
}

// Override writes compared by their fields (the ledger's types are not comparable).
bool sameStacks(const Stacks& a, const Stacks& b) {
  // With equal sizes, finding each id of a in b proves that the ids are the same, so no second
  // pass from b is needed. An id with an empty stack still counts, so {1: []} differs from an
  // empty map.
  if (a.size() != b.size()) return false;
  for (const auto& [id, stack] : a) {
    const auto other = b.find(id);
    if (other == b.end() || other->second.size() != stack.size()) return false;
    // Position matters as well as content: two writes of the same line in swapped order are a
    // different stack, because the last one is in force.
    for (size_t i = 0; i < stack.size(); ++i) {
      if (stack[i].line != other->second[i].line || !(stack[i].value == other->second[i].value))
        return false;
    }
  }
  return true;
}

// Lists the lines from the bottom of the stack to the top. The id must have a stack, even an empty
// one, since at() throws otherwise.
std::vector<int64_t> stackLines(const Ledger& ledger, int id) {
  std::vector<int64_t> lines;
  for (const auto& write : ledger.overrideStacks.at(id)) lines.push_back(write.line);
  return lines;
}

// What a run holds at a moment: the result, the rule lines and the ledger.
struct RunState {
  Result result;
  std::vector<int64_t> ruleLines;
  Ledger ledger;

  void apply(const Op& op) { applyLedgerOp(op, ledger, ruleLines, result); }

  // A write made by directive line `line`, recorded the way the handlers record it.
  void writeOverride(int id, int64_t line, SectionOverride value) {
    // The value is copied into the result before it is moved into the ledger; the other order
    // would store a moved-from value. The new value is in force at once, whatever its line, so
    // callers write in ascending line order or sort afterwards as JournalGenerator::state() does.
    result.sectionOverrides[id] = value;
    ledger.recordOverrideWrite(id, line, std::move(value));
  }
};

// --- single operations -------------------------------------------------------------------

TEST(NegationJournal, invertingSwapsStatesAndFlipsPresence) {
  const Op stamp = Ledger::RemovedStamp{.id = 4, .before = {}, .after = {.on = true, .byLine = 9}};
  const auto back = std::get<Ledger::RemovedStamp>(inverted<int>(stamp));
  EXPECT_TRUE(back.before.on);
  EXPECT_EQ(back.before.byLine, 9);
  EXPECT_FALSE(back.after.on);
  EXPECT_EQ(back.id, 4);

  // A rule line is either there or not, so this operation has no before and after to swap; the
  // inverse flips the one flag.
  const Op rule = Ledger::RuleLine{.line = 7, .present = true};
  const auto flipped = std::get<Ledger::RuleLine>(inverted<int>(rule));
  EXPECT_EQ(flipped.line, 7);
  EXPECT_FALSE(flipped.present);
  // Twice inverted is the operation itself.
  EXPECT_TRUE(std::get<Ledger::RuleLine>(inverted<int>(inverted<int>(rule))).present);
}

TEST(NegationJournal, aStampKeepsOnlyTheSmallestDirectiveLine) {
  struct Case {
    const char* name;
    NodeStatus start;
    // The value the stamp asks for. What the item ends up with also depends on start: a start of 5
    // with a request for 9 stays 5, and a start of 9 with a request for 5 becomes 5.
    Ledger::StampValue after;
    NodeStatus expected;
  };
  const Case cases[] = {
      {.name = "a later remover does not replace the earlier one",
       .start = {.isRemoved = true, .removedByLine = 5},
       .after = {.on = true, .byLine = 9},
       .expected = {.isRemoved = true, .removedByLine = 5}},
      {.name = "an earlier remover replaces a later one",
       .start = {.isRemoved = true, .removedByLine = 9},
       .after = {.on = true, .byLine = 5},
       .expected = {.isRemoved = true, .removedByLine = 5}},
      {.name = "clearing drops the remover line altogether",
       .start = {.isRemoved = true, .isIgnored = true, .removedByLine = 5},
       .after = {.on = false, .byLine = 5},
       .expected = {.isIgnored = true}},
      {.name = "a flag set without a line keeps the one it had",
       .start = {.isRemoved = true, .removedByLine = 5},
       .after = {.on = true},
       .expected = {.isRemoved = true, .removedByLine = 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunState removed;
    removed.result.statuses[1] = c.start;
    // The before part is left empty although the item already has a status. Applying works from
    // the status it finds and the after value, and doesn't compare before with the present state.
    removed.apply(Ledger::RemovedStamp{.id = 1, .before = {}, .after = c.after});
    EXPECT_EQ(removed.result.statuses[1], c.expected);

    // The completed flag follows the same rule on its own fields.
    const auto mirror = [](const NodeStatus& s) {
      // Carries the removal pair over to the completion pair and keeps isIgnored, so "removed by
      // 5" becomes "completed by 5". The removal fields stay at their defaults, which also proves
      // that a completion stamp leaves them alone.
      return NodeStatus{
          .isCompleted = s.isRemoved, .isIgnored = s.isIgnored, .completedByLine = s.removedByLine};
    };
    RunState completed;
    completed.result.statuses[1] = mirror(c.start);
    completed.apply(Ledger::CompletedStamp{.id = 1, .before = {}, .after = c.after});
    EXPECT_EQ(completed.result.statuses[1], mirror(c.expected));
  }
}

TEST(NegationJournal, aStampOnAnItemWithoutStatusCreatesIt) {
  // The statuses start out empty, so the entry read with at(3) must come from the stamp. Its other
  // flags keep their defaults.
  RunState state;
  state.apply(Ledger::CompletedStamp{.id = 3, .before = {}, .after = {.on = true, .byLine = 2}});
  EXPECT_EQ(state.result.statuses.at(3), (NodeStatus{.isCompleted = true, .completedByLine = 2}));
}

TEST(NegationJournal, aVerdictSetsStateAndCompletionButNotTheClauseFlag) {
  RunState state;
  // The flag is seeded by hand because the Verdict operation has no field for it. It has to
  // outlive the change from matched to negated, so that undoing the verdict gives back the full
  // record of the line.
  state.result.clauseAsPayloadLines = {4};
  state.apply(Ledger::Verdict{.line = 4,
                              .before = {.state = ActionLineState::matched, .completed = true},
                              .after = {.state = ActionLineState::negated, .completed = false}});
  EXPECT_EQ(state.result.actionLineStates.at(4), ActionLineState::negated);
  EXPECT_FALSE(state.result.completionResults.at(4));
  EXPECT_TRUE(state.result.clauseAsPayloadLines.contains(4));
}

TEST(NegationJournal, overrideWritesKeepTheStackOrderedAndTheTopInForce) {
  RunState state;
  state.writeOverride(1, 3, under(u"A", 0));
  state.writeOverride(1, 8, under(u"B", 5));
  state.writeOverride(1, 8, under(u"C", 6));

  // Withdrawing line 8 takes both of its writes; the write of line 3 is in force again.
  state.apply(Ledger::OverrideWriteOp{.id = 1, .write = {.line = 8}, .present = false});
  // The operation carried a line and no value: a withdrawal matches by line alone, which is why B
  // and C go together and [3] remains.
  EXPECT_EQ(stackLines(state.ledger, 1), (std::vector<int64_t>{3}));
  EXPECT_EQ(state.result.sectionOverrides.at(1), under(u"A", 0));

  // A write goes back among the others by line.
  state.apply(Ledger::OverrideWriteOp{
      .id = 1, .write = {.line = 1, .value = under(u"Z", 0)}, .present = true});
  state.apply(Ledger::OverrideWriteOp{
      .id = 1, .write = {.line = 5, .value = under(u"Y", 4)}, .present = true});
  EXPECT_EQ(stackLines(state.ledger, 1), (std::vector<int64_t>{1, 3, 5}));
  EXPECT_EQ(state.result.sectionOverrides.at(1), under(u"Y", 4));

  // An emptied stack stays in the ledger; the item loses its override.
  for (const int64_t line : {1, 3, 5}) {
    state.apply(Ledger::OverrideWriteOp{.id = 1, .write = {.line = line}, .present = false});
  }
  EXPECT_TRUE(state.ledger.overrideStacks.at(1).empty());
  EXPECT_FALSE(state.result.sectionOverrides.contains(1));
}

TEST(NegationJournal, moveMatchesAndRuleLinesFollowTheOperation) {
  RunState state;
  state.ruleLines = {3, 10};
  const ResolverMoveMatch match{.matchedLine = 2, .matchedContent = u"milk"};
  state.apply(Ledger::MoveMatch{.line = 6, .before = std::nullopt, .after = match});
  EXPECT_EQ(state.result.moveMatches.at(6), match);
  state.apply(Ledger::MoveMatch{.line = 6, .before = match, .after = std::nullopt});
  EXPECT_FALSE(state.result.moveMatches.contains(6));

  state.apply(Ledger::RuleLine{.line = 7, .present = true});
  state.apply(Ledger::RuleLine{.line = 10, .present = true});  // already there: no duplicate
  state.apply(Ledger::RuleLine{.line = 1, .present = true});
  EXPECT_EQ(state.ruleLines, (std::vector<int64_t>{1, 3, 7, 10}));
  state.apply(Ledger::RuleLine{.line = 3, .present = false});
  EXPECT_EQ(state.ruleLines, (std::vector<int64_t>{1, 7, 10}));
}

TEST(NegationJournal, insertedEditEventsKeepTheListOrderedAfterEqualOnes) {
  RunState state;
  state.result.editEvents = {{.triggerLine = 2, .primaryLine = 1},
                             {.triggerLine = 5, .primaryLine = 3},
                             {.triggerLine = 9, .primaryLine = 0}};
  state.apply(Ledger::EditEvents{.events = {{.triggerLine = 5, .primaryLine = 3},
                                            {.triggerLine = 5, .primaryLine = 1},
                                            {.triggerLine = 12, .primaryLine = 11}},
                                 .present = true});
  // Events are ordered by trigger line and then by primary line. The new (5, 1) therefore goes
  // before the (5, 3) that was there, the new (5, 3) beside its equal, and (12, 11) to the end.
  const std::vector<ResolverEditEvent> expected = {
      {.triggerLine = 2, .primaryLine = 1}, {.triggerLine = 5, .primaryLine = 1},
      {.triggerLine = 5, .primaryLine = 3}, {.triggerLine = 5, .primaryLine = 3},
      {.triggerLine = 9, .primaryLine = 0}, {.triggerLine = 12, .primaryLine = 11}};
  EXPECT_EQ(state.result.editEvents, expected);

  // Withdrawing removes every equal event, duplicates included.
  state.apply(
      Ledger::EditEvents{.events = {{.triggerLine = 5, .primaryLine = 3}}, .present = false});
  // Six events less the two equal (5, 3) ones. Undoing an insertion therefore also takes an equal
  // event that was there before it, so the generator below inserts only events that the list
  // doesn't hold yet.
  EXPECT_EQ(state.result.editEvents.size(), 4u);
  EXPECT_EQ(std::count(state.result.editEvents.begin(), state.result.editEvents.end(),
                       ResolverEditEvent{.triggerLine = 5, .primaryLine = 3}),
            0);
}

// --- journals undone ----------------------------------------------------------------------

// Random run states and operations consistent with them (each `before` is the state the
// operation finds), the way negation produces them.
class JournalGenerator {
 public:
  // The seed is the sole source of randomness, so a failing seed shown in the trace can be run
  // again by itself.
  explicit JournalGenerator(uint32_t seed) : random_(seed) {}

  RunState state() {
    RunState state;
    for (int id = 0; id < 8; ++id) {
      // About one id in five gets no status, so the code under test also meets items that are
      // missing from the map.
      if (chance(20)) continue;
      NodeStatus status{.isIgnored = chance(30)};
      if (chance(40)) status = {.isRemoved = true, .removedByLine = below(20)};
      if (chance(40)) {
        status.isCompleted = true;
        // A set flag comes with its line, here and for removals. stamp() relies on this when it
        // dereferences the line of a flag that is on.
        status.completedByLine = below(20);
      }
      state.result.statuses[id] = status;
    }
    for (int64_t line = 0; line < 20; ++line) {
      if (chance(30)) {
        const auto verdict = static_cast<ActionLineState>(below(4));
        state.result.actionLineStates[line] = verdict;
        // Both maps get an entry for the same lines, because journal() picks a line from
        // actionLineStates and reads its completion with at().
        state.result.completionResults[line] = verdict == ActionLineState::matched;
      }
      if (chance(15)) state.result.moveMatches[line] = {.matchedLine = below(20)};
      // The loop runs upwards, so the rule lines come out sorted and unique, as the operations
      // expect them.
      if (chance(20)) state.ruleLines.push_back(line);
      if (chance(25)) {
        // Counting down to zero inclusive gives one to three events per chosen line. Their primary
        // lines are random and may repeat.
        for (int64_t n = below(3); n >= 0; --n) {
          state.result.editEvents.push_back({.triggerLine = line, .primaryLine = below(20)});
        }
      }
    }
    // A withdrawn event goes back to its sorted place. From an unsorted list the undone run would
    // hold the same events in another order and compare unequal.
    std::sort(state.result.editEvents.begin(), state.result.editEvents.end());
    for (int n = 0; n < 10; ++n) {
      state.writeOverride(static_cast<int>(below(8)), below(20), under(u"H", below(20)));
    }
    for (auto& [id, stack] : state.ledger.overrideStacks) {
      std::stable_sort(stack.begin(), stack.end(),
                       [](const auto& a, const auto& b) { return a.line < b.line; });
      state.result.sectionOverrides[id] = stack.back().value;
    }
    return state;
  }

  // Applies `count` random operations to `state`, returning them in the order applied.
  Journal journal(RunState& state, int count) {
    Journal journal;
    // A round may add nothing, for example when no item has a status to stamp, so the number of
    // recorded operations can differ from count.
    for (int n = 0; n < count; ++n) {
      switch (below(7)) {
        case 0:
        case 1:
          stamp(state, journal);
          break;
        case 2:
          // pickFrom() needs at least one entry: on an empty map it would ask for a number below
          // 0, which the distribution doesn't allow.
          if (state.result.actionLineStates.empty()) break;
          {
            // These are references into the map that the operation is about to change. The
            // operation copies the old verdict into before while it is built, ahead of that
            // change.
            const auto& [line, verdict] = *pickFrom(state.result.actionLineStates);
            const bool completed = state.result.completionResults.at(line);
            applyAndJournal<int>(Ledger::Verdict{.line = line,
                                                 .before = {verdict, completed},
                                                 .after = {ActionLineState::negated, chance(50)}},
                                 state.ledger, state.ruleLines, state.result, journal);
          }
          break;
        case 3:
          // Goes by the directive's line and not by item, and takes the journal itself instead of
          // being given a ready operation. The line is random, so it may well have written no
          // override.
          retractOverrideWrites(below(20), state.ledger, state.ruleLines, state.result, journal);
          break;
        case 4: {
          const int64_t line = below(20);
          const auto current = state.result.moveMatches.find(line);
          Ledger::MoveMatch op{.line = line};
          // Without a match on the line, before stays empty. Together with the coin toss below
          // this covers setting, replacing and erasing a match, as well as an operation that
          // changes nothing.
          if (current != state.result.moveMatches.end()) op.before = current->second;
          if (chance(50)) op.after = ResolverMoveMatch{.matchedLine = below(20)};
          applyAndJournal<int>(op, state.ledger, state.ruleLines, state.result, journal);
          break;
        }
        case 5: {
          const int64_t line = below(20);
          // The operation always switches the line's presence. Inserting a line that is already
          // there would change nothing, yet its inverse would remove the line, and the undone run
          // would lack a rule it started with.
          const bool present = std::find(state.ruleLines.begin(), state.ruleLines.end(), line) !=
                               state.ruleLines.end();
          applyAndJournal<int>(Ledger::RuleLine{.line = line, .present = !present}, state.ledger,
                               state.ruleLines, state.result, journal);
          break;
        }
        default:
          editEvents(state, journal);
          break;
      }
    }
    return journal;
  }

 private:
  bool chance(int percent) { return below(100) < percent; }
  // Yields 0 to bound - 1, so bound must be at least 1. chance(30) is true for the 30 values 0 to
  // 29 out of 100.
  int64_t below(int64_t bound) {
    return std::uniform_int_distribution<int64_t>(0, bound - 1)(random_);
  }
  template <class Map>
  typename Map::const_iterator pickFrom(const Map& map) {
    return std::next(map.begin(), below(static_cast<int64_t>(map.size())));
  }

  // Clears a set stamp, or sets one with a line no smaller than the one it has: negation only
  // ever clears or removes a directive not yet removed.
  void stamp(RunState& state, Journal& journal) {
    // Only items with a status: a stamp creates a missing one, which its inverse leaves behind.
    if (state.result.statuses.empty()) return;
    const auto& [itemId, status] = *pickFrom(state.result.statuses);
    const NodeStatus current = status;
    const bool removal = chance(50);
    const bool on = removal ? current.isRemoved : current.isCompleted;
    const auto byLine = removal ? current.removedByLine : current.completedByLine;
    const Ledger::StampValue before{.on = on, .byLine = byLine};
    // Left as it is, this value clears the flag, which happens in about 70 percent of the cases
    // where the flag is on.
    Ledger::StampValue after;
    if (!on) after = {.on = true, .byLine = below(20)};
    // The new line must not be smaller, because a stamp keeps the smallest line. From 5 to 7 the
    // item stays at 5, and the inverse, asking for 5, leaves it there. From 5 to 3 it would become
    // 3, and the inverse could not raise it to 5 again.
    if (on && chance(30)) after = {.on = true, .byLine = *byLine + below(5)};
    if (removal) {
      applyAndJournal<int>(Ledger::RemovedStamp{.id = itemId, .before = before, .after = after},
                           state.ledger, state.ruleLines, state.result, journal);
    } else {
      applyAndJournal<int>(Ledger::CompletedStamp{.id = itemId, .before = before, .after = after},
                           state.ledger, state.ruleLines, state.result, journal);
    }
  }

  // Withdraws the events of one trigger line, or inserts events the list does not hold.
  void editEvents(RunState& state, Journal& journal) {
    Ledger::EditEvents op{.present = chance(50)};
    const int64_t trigger = below(20);
    auto& events = state.result.editEvents;
    if (op.present) {
      for (int64_t n = below(3); n >= 0; --n) {
        const ResolverEditEvent event{.triggerLine = trigger, .primaryLine = 20 + below(5)};
        if (std::find(events.begin(), events.end(), event) == events.end()) {
          op.events.push_back(event);
        }
      }
    } else {
      // Copies duplicates too. Withdrawing removes all equal events at once, so the operation
      // needs each copy to put the same number back.
      std::copy_if(events.begin(), events.end(), std::back_inserter(op.events),
                   [&](const auto& event) { return event.triggerLine == trigger; });
    }
    if (!op.events.empty()) {
      applyAndJournal<int>(op, state.ledger, state.ruleLines, state.result, journal);
    }
  }

  std::mt19937 random_;
};

TEST(NegationJournal, undoingAJournalFromItsLastOperationRestoresTheRunExactly) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    JournalGenerator generator(seed);
    RunState state = generator.state();
    // Full copies taken before any operation runs. The stacks are copied separately because the
    // ledger can't be compared as a whole.
    const Result result = state.result;
    const std::vector<int64_t> ruleLines = state.ruleLines;
    const Stacks stacks = state.ledger.overrideStacks;

    // Gives 1 to 12 rounds: seed 11 makes 12 and seed 12 makes 1.
    const Journal journal = generator.journal(state, 1 + static_cast<int>(seed % 12));
    // Each before value describes the state its own operation found, so the undoing has to start
    // at the end. If a stamp was set and later cleared, undoing the setting first and the clearing
    // second would leave it set.
    for (auto op = journal.rbegin(); op != journal.rend(); ++op) state.apply(inverted<int>(*op));

    EXPECT_EQ(state.result, result);
    EXPECT_EQ(state.ruleLines, ruleLines);
    EXPECT_TRUE(sameStacks(state.ledger.overrideStacks, stacks));
  }
}

// --- negating directives ------------------------------------------------------------------

Entry directive(int64_t line, ItemType type, std::optional<ItemType> target = std::nullopt,
                DirectiveScope scope = DirectiveScope::item) {
  // The words are the same for each directive. The tests hand the entry to be negated straight to
  // negateDirective, so nothing has to find it by its text.
  Entry entry = item(line, type, u"words");
  entry.completionTarget = target;
  entry.directiveScope = scope;
  return entry;
}

// A directive line as a run leaves it: ignored, matched.
void fired(RunState& state, const Entry& entry) {
  // The status goes by the entry's id and the verdict by its line; in these tests both are the
  // same number.
  state.result.statuses[entry.id].isIgnored = true;
  recordActionLineState(ActionLineState::matched, entry.line, false, state.result);
}

TEST(NegateDirective, takesBackACompletionAndRecordsTheNegation) {
  RunState state;
  const Entry completion = directive(5, ItemType::completion);
  fired(state, completion);
  stampCompleted<int>(1, 5, state.result.statuses);
  state.result.statuses[2] = {.isCompleted = true, .completedByLine = 3};  // another completer
  state.result.editEvents = {{.triggerLine = 3, .primaryLine = 2},
                             {.triggerLine = 5, .primaryLine = 1}};

  negateDirective(completion, true, state.ledger, state.ruleLines, state.result,
                  ItemType::completion, 8, 8);

  const Result& r = state.result;
  EXPECT_EQ(r.statuses.at(1), NodeStatus{});
  EXPECT_EQ(r.statuses.at(2), (NodeStatus{.isCompleted = true, .completedByLine = 3}));
  EXPECT_EQ(r.editEvents, (std::vector<ResolverEditEvent>{{.triggerLine = 3, .primaryLine = 2}}));
  EXPECT_EQ(r.statuses.at(5),
            (NodeStatus{.isRemoved = true, .isIgnored = true, .removedByLine = 8}));
  EXPECT_EQ(r.actionLineStates.at(5), ActionLineState::negated);
  EXPECT_FALSE(r.completionResults.at(5));
  // The negating line: matched with its clause flag, completed, pointing at the negated line.
  EXPECT_EQ(r.actionLineStates.at(8), ActionLineState::matched);
  EXPECT_TRUE(r.completionResults.at(8));
  EXPECT_TRUE(r.clauseAsPayloadLines.contains(8));
  EXPECT_TRUE(r.statuses.at(8).isCompleted);
  EXPECT_EQ(r.primaryRefs.at(8), CoreResolution<int>::resolved(5));
  EXPECT_EQ(state.ledger.records.at(8).size(), 4u);  // stamp, events, own removal, verdict
}

TEST(NegateDirective, onlyTheSmallestRemoverLineIsTakenBack) {
  // Item 1 was removed by the removals on lines 5 and 9; its status names line 5.
  for (const int64_t negatedLine : {5, 9}) {
    SCOPED_TRACE(negatedLine);
    RunState state;
    const Entry removal = directive(negatedLine, ItemType::removal, ItemType::task);
    fired(state, removal);
    state.result.statuses[1] = {.isRemoved = true, .removedByLine = 5};
    negateDirective(removal, false, state.ledger, state.ruleLines, state.result, ItemType::removal,
                    12, 12);
    const NodeStatus expected =
        negatedLine == 5 ? NodeStatus{} : NodeStatus{.isRemoved = true, .removedByLine = 5};
    EXPECT_EQ(state.result.statuses.at(1), expected);
  }
}

TEST(NegateDirective, aNegatedRemovalPutsBackItsRulesAndOverrides) {
  RunState state;
  state.ruleLines = {2, 11};
  const Entry removal = directive(9, ItemType::removal, ItemType::horizontalRule);
  fired(state, removal);
  // It took the rules on 6 and 11 (11 since put back by another way) and re-sectioned item 3.
  state.ledger.recordRuleRemoved(9, 6);
  state.ledger.recordRuleRemoved(9, 11);
  state.result.statuses[6] = {.isRemoved = true, .removedByLine = 9};
  state.writeOverride(3, 4, under(u"Moved", 1));
  state.writeOverride(3, 9, under(u"Shop", 0));

  negateDirective(removal, false, state.ledger, state.ruleLines, state.result, ItemType::removal,
                  14, 14);

  EXPECT_EQ(state.ruleLines, (std::vector<int64_t>{2, 6, 11}));
  EXPECT_EQ(state.result.statuses.at(6), NodeStatus{});
  EXPECT_EQ(stackLines(state.ledger, 3), (std::vector<int64_t>{4}));
  EXPECT_EQ(state.result.sectionOverrides.at(3), under(u"Moved", 1));
}

TEST(NegateDirective, aNegatedMoveLosesItsMatchOverridesAndEvents) {
  RunState state;
  const Entry move = directive(7, ItemType::move, ItemType::task);
  fired(state, move);
  state.result.moveMatches[7] = {.matchedLine = 2, .matchedContent = u"milk"};
  state.result.editEvents = {{.triggerLine = 7, .primaryLine = 2}};
  // One move can write to several items. The match names item 2 alone, so the override on item 4
  // can be found only through the line of its write.
  state.writeOverride(2, 7, under(u"Later", 10));
  state.writeOverride(4, 7, under(u"Later", 10));

  negateDirective(move, false, state.ledger, state.ruleLines, state.result, ItemType::move, 9, 9);

  EXPECT_TRUE(state.result.moveMatches.empty());
  EXPECT_TRUE(state.result.editEvents.empty());
  EXPECT_TRUE(state.result.sectionOverrides.empty());
  EXPECT_TRUE(state.ledger.overrideStacks.at(2).empty());
}

TEST(NegateDirective, aWriteToOnlyLosesItsOwnVerdictAndStamps) {
  RunState state;
  const Entry writeTo = directive(4, ItemType::writeTo, ItemType::task);
  fired(state, writeTo);
  state.result.writeToResolutions[4] = {.matched = true, .resolvedType = ItemType::task};
  negateDirective(writeTo, false, state.ledger, state.ruleLines, state.result, ItemType::writeTo, 6,
                  6);
  // The resolution is still marked as matched after the negation. That the write-to no longer
  // counts shows in its verdict and in the removal stamp on its own line.
  EXPECT_TRUE(state.result.writeToResolutions.contains(4));
  EXPECT_EQ(state.result.actionLineStates.at(4), ActionLineState::negated);
  EXPECT_TRUE(state.result.statuses.at(4).isRemoved);
}

// D completes a task and triggers an event; N1 negates D, N2 negates N1, N3 negates N2.
TEST(NegateDirective, negationsOfNegationsAlternateExactly) {
  RunState state;
  const Entry d = directive(3, ItemType::completion);
  const Entry n1 = directive(5, ItemType::removal, ItemType::completion);
  const Entry n2 = directive(7, ItemType::removal, ItemType::removal);
  const Entry n3 = directive(9, ItemType::removal, ItemType::removal);
  // The four directives are marked as ignored before the first snapshot, so this flag can't show
  // up as a difference in the later comparisons.
  for (const Entry* e : {&d, &n1, &n2, &n3}) state.result.statuses[e->id].isIgnored = true;
  recordActionLineState(ActionLineState::matched, d.line, false, state.result);
  stampCompleted<int>(1, d.line, state.result.statuses);
  state.result.editEvents = {{.triggerLine = 3, .primaryLine = 1}};
  const Result dInForce = state.result;

  negateDirective(d, false, state.ledger, state.ruleLines, state.result, ItemType::completion,
                  n1.line, n1.id);
  const Result dNegated = state.result;
  EXPECT_FALSE(dNegated.statuses.at(1).isCompleted);

  negateDirective(n1, false, state.ledger, state.ruleLines, state.result, ItemType::removal,
                  n2.line, n2.id);
  // D's effects are back as they were; only N1 and N2's own records differ.
  const Result& r = state.result;
  EXPECT_EQ(r.statuses.at(1), dInForce.statuses.at(1));
  EXPECT_EQ(r.statuses.at(d.id), dInForce.statuses.at(d.id));
  EXPECT_EQ(r.actionLineStates.at(d.line), ActionLineState::matched);
  EXPECT_TRUE(r.completionResults.at(d.line));
  EXPECT_EQ(r.editEvents, dInForce.editEvents);
  EXPECT_EQ(r.actionLineStates.at(n1.line), ActionLineState::negated);
  EXPECT_EQ(r.statuses.at(n1.id).removedByLine, n2.line);

  // Taking back what N2 did puts N1 in force again, so D must look just as it did after the first
  // negation. An odd number of negations leaves D negated, an even number leaves it in force.
  negateDirective(n2, false, state.ledger, state.ruleLines, state.result, ItemType::removal,
                  n3.line, n3.id);
  EXPECT_EQ(state.result.statuses.at(1), dNegated.statuses.at(1));
  EXPECT_EQ(state.result.statuses.at(d.id), dNegated.statuses.at(d.id));
  EXPECT_EQ(state.result.actionLineStates.at(d.line), ActionLineState::negated);
  EXPECT_EQ(state.result.actionLineStates.at(n1.line), ActionLineState::matched);
  EXPECT_FALSE(state.result.statuses.at(n1.id).isRemoved);
  EXPECT_EQ(state.result.editEvents, dNegated.editEvents);
}

// A move that wrote two overrides of the same line onto one item: undoing and redoing its
// negation keeps the later write in force.
TEST(NegateDirective, repeatedNegationKeepsTheOrderOfWritesOfOneLine) {
  RunState state;
  const Entry move = directive(4, ItemType::move, ItemType::task);
  fired(state, move);
  state.writeOverride(1, 4, under(u"First", 0));
  state.writeOverride(1, 4, under(u"Second", 2));
  const Stacks original = state.ledger.overrideStacks;

  negateDirective(move, false, state.ledger, state.ruleLines, state.result, ItemType::move, 6, 6);
  EXPECT_FALSE(state.result.sectionOverrides.contains(1));
  negateDirective(directive(6, ItemType::removal, ItemType::move), false, state.ledger,
                  state.ruleLines, state.result, ItemType::removal, 8, 8);
  EXPECT_TRUE(sameStacks(state.ledger.overrideStacks, original));
  EXPECT_EQ(state.result.sectionOverrides.at(1), under(u"Second", 2));
  negateDirective(directive(8, ItemType::removal, ItemType::removal), false, state.ledger,
                  state.ruleLines, state.result, ItemType::removal, 10, 10);
  negateDirective(directive(10, ItemType::removal, ItemType::removal), false, state.ledger,
                  state.ruleLines, state.result, ItemType::removal, 12, 12);
  EXPECT_TRUE(sameStacks(state.ledger.overrideStacks, original));
  EXPECT_EQ(state.result.sectionOverrides.at(1), under(u"Second", 2));
}

TEST(NegationShape, decidesWhichEarlierDirectivesANegatingRemovalCanMean) {
  using S = DirectiveScope;
  struct Case {
    const char* name;
    ItemType kind;
    std::optional<ItemType> candidateTarget;
    S candidateScope;
    S removalScope;
    // An empty filter leaves just the scope rules: a removal of item scope then accepts a move of
    // either scope, while one of block scope still passes over item moves.
    std::optional<NegationFilter> filter;
    bool fits;
  };
  const NegationFilter taskItem{.type = ItemType::task, .scope = S::item};
  const NegationFilter taskBlock{.type = ItemType::task, .scope = S::block};
  // Completions compare the two scopes and ignore the filter. For moves and removals a filter must
  // agree with the inner type and the scope, and a candidate without an inner type can't satisfy
  // it. For a write-to just the type is compared: taskBlock accepts one of item scope, though it
  // refuses a move of the same shape.
  const Case cases[] = {
      {"completion of the same scope", ItemType::completion, {}, S::block, S::block, {}, true},
      {"completion of another scope", ItemType::completion, {}, S::item, S::block, {}, false},
      {"completion ignores a filter", ItemType::completion, {}, S::item, S::item, taskBlock, true},
      {"block removal negates block moves",
       ItemType::move,
       ItemType::task,
       S::block,
       S::block,
       {},
       true},
      {"block removal skips item moves",
       ItemType::move,
       ItemType::task,
       S::item,
       S::block,
       {},
       false},
      {"no filter takes any shape", ItemType::move, {}, S::block, S::item, {}, true},
      {"filter on the inner type", ItemType::removal, ItemType::task, S::item, S::item, taskItem,
       true},
      {"filter on another type", ItemType::removal, ItemType::heading, S::item, S::item, taskItem,
       false},
      {"filter needs an inner type", ItemType::removal, {}, S::item, S::item, taskItem, false},
      {"filter on the scope", ItemType::move, ItemType::task, S::item, S::item, taskBlock, false},
      {"write-to ignores the filter's scope", ItemType::writeTo, ItemType::task, S::item, S::item,
       taskBlock, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entry candidate = directive(2, c.kind, c.candidateTarget, c.candidateScope);
    // The kind is passed both in the candidate and as the kind looked for, so the table tests the
    // shape alone and has no case where the two kinds differ.
    EXPECT_EQ(negationShapeMatches(candidate, c.kind, c.removalScope, c.filter), c.fits);
  }
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
