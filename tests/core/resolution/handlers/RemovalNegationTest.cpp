/*
 * Checks removals that name an earlier directive instead of an item: the directive's effects must
 * go, its line must read negated and the removal must point at it. Notes are vectors of Entry
 * handed to run, which returns one Result with statuses, line states and references; the last test
 * drives HandlerRig to look at the ledger as well. Above cuts a Result down for comparing whole
 * runs with ==. In these notes an entry's id equals its line, and the tests convert one to the
 * other freely.
 */
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/PrefixMapping.h"
#include "core/resolution/handlers/RemovalNegation.h"
#include "tests/core/resolution/DirectiveFixture.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using namespace resolution::testing;

// A removal taking back the directives of `kind` its words name.
Entry negation(int64_t line, kf::Text words, ItemType kind) {
  return removal(line, std::move(words), kind);
}

// `words` behind the default prefix character of `type`, as a nested inner prefix is written.
kf::Text prefixed(ItemType type, kf::TextView words) {
  // Precondition: the default mapping has a character for `type`, as the result is dereferenced at
  // once. For completion and "milk" this gives "- milk".
  return *markup::PrefixMapping::defaultMapping().prefixCharacterForType(type) + u" " +
         kf::Text(words);
}

// The part of a result that concerns the lines above `line`: what a directive below them must
// leave as it found it once it is itself taken back.
struct Above {
  std::unordered_map<int, NodeStatus> statuses;
  std::map<int64_t, ActionLineState> states;
  std::map<int64_t, bool> completionResults;
  std::set<int64_t> clauseLines;
  std::unordered_map<int, SectionOverride> sectionOverrides;
  std::map<int64_t, ResolverMoveMatch> moveMatches;
  std::vector<ResolverEditEvent> editEvents;
  std::unordered_map<int, WriteToResolution> writeTos;
  // Compares member by member, so a field added here joins the comparison by itself. The maps and
  // the set compare by content, editEvents by order too.
  bool operator==(const Above&) const = default;

  // The filtered parts keep entries strictly before `line`. Given the first negation's line, they
  // leave out that negation and whatever follows it.
  static Above of(const Result& result, int64_t line) {
    Above above;
    // A status whose flags were all taken back reads as no status.
    for (const auto& [id, status] : result.statuses) {
      if (id < line && status != NodeStatus{}) above.statuses[id] = status;
    }
    for (const auto& [at, state] : result.actionLineStates) {
      if (at < line) above.states[at] = state;
    }
    for (const auto& [at, done] : result.completionResults) {
      if (at < line) above.completionResults[at] = done;
    }
    for (const int64_t at : result.clauseAsPayloadLines) {
      if (at < line) above.clauseLines.insert(at);
    }
    // These four are copied whole, without the cut at `line`. Two results therefore compare equal
    // only if the negations left no extra override, move match, edit event or write-to behind.
    above.sectionOverrides = result.sectionOverrides;
    above.moveMatches = result.moveMatches;
    above.editEvents = result.editEvents;
    above.writeTos = result.writeToResolutions;
    return above;
  }
};

TEST(RemovalNegation, negatingACompletionReopensItsTaskAndPointsAtTheCompletion) {
  for (const auto& options : bothSearches()) {
    SCOPED_TRACE(options.useIndex);
    const Result result = run(
        {task(0, u"buy milk"), completion(1, u"milk"), negation(2, u"milk", ItemType::completion)},
        options);
    // The task must still have a status entry, or `at` would throw; its completion fields are
    // empty again.
    EXPECT_FALSE(result.statuses.at(0).isCompleted);
    EXPECT_EQ(result.statuses.at(0).completedByLine, std::nullopt);
    EXPECT_EQ(result.actionLineStates.at(1), ActionLineState::negated);
    // A negated directive no longer reports success, and it carries a removal stamp with the
    // negating line, just as a removed item does.
    EXPECT_FALSE(result.completionResults.at(1));
    EXPECT_TRUE(result.statuses.at(1).isRemoved);
    EXPECT_EQ(result.statuses.at(1).removedByLine, 2);
    EXPECT_EQ(result.actionLineStates.at(2), ActionLineState::matched);
    EXPECT_TRUE(result.completionResults.at(2));
    EXPECT_EQ(result.primaryRefs.at(2), Ref::resolved(1));
    EXPECT_EQ(result.statuses.at(2), firedDirective);
    EXPECT_FALSE(result.clauseAsPayloadLines.contains(2));
  }
}

// Each note holds one directive of a kind, below it a removal negating it and a second one
// negating that removal. Once negated, the directive's effects are gone; negated twice, every
// line above the first negation reads as in the note without either.
TEST(RemovalNegation, doubleNegationRestoresTheFirstDirectiveExactly) {
  struct Case {
    const char* name;
    std::vector<Entry> note;
    // Line of the directive under test, used as its id too. It is spelled out because the
    // directive need not come last: the heading case has a task below it.
    int64_t directive;
    Entry first;
    Entry second;
    // The directive with its effects replaced by a line that does nothing.
    std::vector<Entry> withoutDirective;
  };
  const Entry inbox = heading(0, u"Inbox");
  const Entry milk = task(1, u"buy milk");
  const Entry later = heading(2, u"Later");
  const Entry idle = item(3, ItemType::comment, u"nothing");
  const Case cases[] = {
      {"completion",
       {inbox, milk, later, completion(3, u"milk")},
       3,
       negation(4, u"milk", ItemType::completion),
       negation(5, prefixed(ItemType::completion, u"milk"), ItemType::removal),
       {inbox, milk, later, idle}},
      {"removal of a task",
       {inbox, milk, later, removal(3, u"milk")},
       3,
       negation(4, u"milk", ItemType::removal),
       negation(5, u"milk", ItemType::removal),
       {inbox, milk, later, idle}},
      {"removal of a heading",
       {inbox, milk, later, task(3, u"call bob"), removal(4, u"later", ItemType::heading),
        task(5, u"pay rent")},
       4,
       negation(6, prefixed(ItemType::heading, u"later"), ItemType::removal),
       negation(7, prefixed(ItemType::removal, u"later"), ItemType::removal),
       {inbox, milk, later, task(3, u"call bob"), item(4, ItemType::comment, u"x"),
        task(5, u"pay rent")}},
      // What the negation changes for directives below it is checked elsewhere.
      {"removal of a rule",
       {milk, rule(2, u"break"), removal(3, u"break", ItemType::horizontalRule)},
       3,
       negation(4, u"break", ItemType::removal),
       negation(5, u"break", ItemType::removal),
       {milk, rule(2, u"break"), idle}},
      {"move",
       {inbox, milk, later, move(3, u"milk", ItemType::task, u"later")},
       3,
       negation(4, u"milk later", ItemType::move),
       negation(5, prefixed(ItemType::move, u"milk"), ItemType::removal),
       {inbox, milk, later, idle}},
      {"write-to",
       {inbox, milk, later, writeTo(3, u"pay rent", ItemType::task, u"later")},
       3,
       negation(4, u"rent", ItemType::writeTo),
       negation(5, u"rent", ItemType::removal),
       {inbox, milk, later, idle}},
  };
  for (const auto& c : cases) {
    // Runs with both settings, so the undo must also hold when a completion deletes its task.
    for (const bool deletes : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (deletes ? ", deleting" : ""));
      const RunOptions<int> options{.completionDeletesTask = deletes};
      const int64_t directive = c.directive;
      const Result base = run(c.note, options);
      // The later stages prove nothing unless the directive took effect in the first place, so the
      // test stops here if it did not.
      ASSERT_EQ(base.actionLineStates.at(directive), ActionLineState::matched);

      std::vector<Entry> once = c.note;
      once.push_back(c.first);
      const Result negated = run(once, options);
      EXPECT_EQ(negated.actionLineStates.at(directive), ActionLineState::negated);
      EXPECT_EQ(negated.primaryRefs.at(c.first.id), Ref::resolved(static_cast<int>(directive)));
      // What the directive did to the items is gone (a write-to's written item stays).
      if (c.note.back().type != ItemType::writeTo) {
        // The yardstick is the same note with an idle line in the directive's place, so the lines
        // below it keep their numbers.
        Above expected = Above::of(run(c.withoutDirective, options), c.first.line);
        Above got = Above::of(negated, c.first.line);
        // The directive's own line is bound to differ, being a negated directive on one side and a
        // comment on the other. Dropping it from both sides leaves its effect on the other lines
        // to be compared.
        for (auto* above : {&expected, &got}) {
          above->statuses.erase(static_cast<int>(directive));
          above->states.erase(directive);
          above->completionResults.erase(directive);
        }
        EXPECT_TRUE(got == expected);
      }

      std::vector<Entry> twice = once;
      twice.push_back(c.second);
      const Result restored = run(twice, options);
      // Cut at the first negation, because its line and those below it do not exist in the base
      // note.
      EXPECT_TRUE(Above::of(restored, c.first.line) == Above::of(base, c.first.line));
      EXPECT_EQ(restored.actionLineStates.at(c.first.line), ActionLineState::negated);
      EXPECT_EQ(restored.statuses.at(c.first.id).removedByLine, c.second.line);
      EXPECT_EQ(restored.primaryRefs.at(c.second.id), Ref::resolved(c.first.id));

      // A third negation takes the first negation's effect back again.
      std::vector<Entry> thrice = twice;
      thrice.push_back(negation(c.second.line + 1, prefixed(ItemType::removal, c.second.content),
                                ItemType::removal));
      const Result again = run(thrice, options);
      // Three negations must read like one: with the second out of force, the first acts on the
      // directive again.
      EXPECT_TRUE(Above::of(again, c.first.line) == Above::of(negated, c.first.line));
      EXPECT_EQ(again.actionLineStates.at(c.first.line), ActionLineState::matched);
      EXPECT_EQ(again.actionLineStates.at(c.second.line), ActionLineState::negated);
    }
  }
}

TEST(RemovalNegation, takesBackOnlyTheStampsOfTheNegatedLine) {
  const std::vector<Entry> note{
      inBlock(task(0, u"buy milk"), u"list"), inBlock(task(1, u"call bob"), u"list"),
      item(2, ItemType::comment, u"a"),       item(3, ItemType::comment, u"b"),
      item(4, ItemType::comment, u"c"),       removal(5, u"milk"),
      item(6, ItemType::comment, u"d"),       item(7, ItemType::comment, u"e"),
      item(8, ItemType::comment, u"f"),       asBlock(removal(9, u"list"))};
  const Result both = run(note);
  EXPECT_EQ(both.statuses.at(0), removedBy(5));
  EXPECT_EQ(both.statuses.at(1), removedBy(9));

  // The status names line 5 only: negating 5 clears the flag although line 9 removed it too.
  std::vector<Entry> fifth = note;
  fifth.push_back(negation(10, u"milk", ItemType::removal));
  const Result withoutFifth = run(fifth);
  EXPECT_EQ(withoutFifth.primaryRefs.at(10), Ref::resolved(5));
  EXPECT_EQ(withoutFifth.statuses.at(0), NodeStatus{});
  EXPECT_EQ(withoutFifth.statuses.at(1), removedBy(9));

  std::vector<Entry> ninth = note;
  ninth.push_back(asBlock(negation(10, u"list", ItemType::removal)));
  const Result withoutNinth = run(ninth);
  EXPECT_EQ(withoutNinth.primaryRefs.at(10), Ref::resolved(9));
  EXPECT_EQ(withoutNinth.statuses.at(0), removedBy(5));
  EXPECT_EQ(withoutNinth.statuses.at(1), NodeStatus{});
}

// Which earlier directive a negating removal takes back, if any. Each note ends with the
// negating removal, whose verdict and reference are checked; a negated line reads negated.
TEST(RemovalNegation, choosesOnlyADirectiveInForceOfTheShapeItNames) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    ActionLineState state;
    Ref ref;
    bool clauseAsPayload = false;
    // The lines whose state ends negated.
    std::set<int64_t> negated = {};
    // Members are initialized in order of declaration, so `entries` is ready here. The row whose
    // removal is not the last entry passes 1 instead.
    int64_t removalLine = entries.back().line;
  };
  const Entry milk = task(0, u"buy milk");
  const Case cases[] = {
      {"a completion that matched nothing",
       {milk, completion(1, u"bread"), negation(2, u"bread", ItemType::completion)},
       ActionLineState::noMatch,
       Ref::orphan()},
      {"a completion already negated",
       {milk, completion(1, u"milk"), negation(2, u"milk", ItemType::completion),
        negation(3, u"milk", ItemType::completion)},
       ActionLineState::noMatch,
       Ref::orphan(),
       false,
       {1}},
      {"a directive below the removal",
       {milk, negation(1, u"milk", ItemType::completion), completion(2, u"milk")},
       ActionLineState::noMatch,
       Ref::orphan(),
       false,
       {},
       1},
      {"a single removal passes over a block completion",
       {inBlock(milk, u"list"), asBlock(completion(1, u"list")),
        negation(2, u"list", ItemType::completion)},
       ActionLineState::noMatch,
       Ref::orphan()},
      {"a block removal negates a block completion",
       {inBlock(milk, u"list"), asBlock(completion(1, u"list")),
        asBlock(negation(2, u"list", ItemType::completion))},
       ActionLineState::matched,
       Ref::resolved(1)},
      {"a block removal passes over single removals",
       {milk, removal(1, u"milk"), asBlock(negation(2, u"milk", ItemType::removal))},
       ActionLineState::noMatch,
       Ref::orphan()},
      {"two alike directives tie",
       {milk, bullet(1, u"milk"), removal(2, u"milk", ItemType::bullet), removal(3, u"milk"),
        negation(4, u"milk", ItemType::removal)},
       ActionLineState::ambiguous,
       Ref::ambiguous({2, 3})},
      {"the nested inner prefix singles one out",
       {milk, bullet(1, u"milk"), removal(2, u"milk", ItemType::bullet), removal(3, u"milk"),
        negation(4, prefixed(ItemType::bullet, u"milk"), ItemType::removal)},
       ActionLineState::matched,
       Ref::resolved(2)},
      {"a nested inner prefix of another type",
       {milk, removal(1, u"milk"),
        negation(2, prefixed(ItemType::bullet, u"milk"), ItemType::removal)},
       ActionLineState::noMatch,
       Ref::orphan()},
      {"the destination is part of a move's words",
       {milk, heading(1, u"Later"), heading(2, u"Soon"), move(3, u"milk", ItemType::task, u"later"),
        move(4, u"milk", ItemType::task, u"soon"), negation(5, u"milk later", ItemType::move)},
       ActionLineState::matched,
       Ref::resolved(3)},
      {"a write-to names its written item's type with a single prefix",
       {heading(0, u"Later"), writeTo(1, u"pay rent", ItemType::bullet, u"later"),
        writeTo(2, u"pay rent", ItemType::task, u"later"),
        negation(3, prefixed(ItemType::task, u"rent"), ItemType::writeTo)},
       ActionLineState::matched,
       Ref::resolved(2)},
      {"the nearest rule bars the directives above it",
       {milk, completion(1, u"milk"), rule(2), negation(3, u"milk", ItemType::completion)},
       ActionLineState::noMatch,
       Ref::orphan()},
      {"a location clause lifts the rule barrier",
       {heading(0, u"Inbox"), task(1, u"buy milk"), completion(2, u"milk"), rule(3),
        withClause(negation(4, u"milk", ItemType::completion), u"inbox")},
       ActionLineState::matched,
       Ref::resolved(2)},
      {"a location clause leaves out directives outside its section",
       {heading(0, u"Inbox"), task(1, u"buy milk"), heading(2, u"Later"), completion(3, u"milk"),
        withClause(negation(4, u"milk", ItemType::completion), u"inbox")},
       ActionLineState::noMatch,
       Ref::orphan()},
      {"the clause read as part of the directive's own text",
       {task(0, u"call anna @ home"), withClause(completion(1, u"call anna"), u"home"),
        withClause(negation(2, u"call anna", ItemType::completion), u"home")},
       ActionLineState::matched,
       Ref::resolved(1),
       true},
      {"the clause read as part of a removal's own text, in any case",
       {task(0, u"call anna @ home"), withClause(removal(1, u"call anna"), u"home"),
        withClause(negation(2, u"Call Anna", ItemType::removal), u"Home")},
       ActionLineState::matched,
       Ref::resolved(1),
       true},
  };
  for (const auto& c : cases) {
    // Indexed and plain search must reach the same verdict.
    for (const auto& options : bothSearches()) {
      SCOPED_TRACE(::testing::Message() << c.name << (options.useIndex ? ", indexed" : ""));
      const Result result = run(c.entries, options);
      const int64_t line = c.removalLine;
      const int id = static_cast<int>(line);
      EXPECT_EQ(result.actionLineStates.at(line), c.state);
      EXPECT_EQ(result.completionResults.at(line), c.state == ActionLineState::matched);
      EXPECT_EQ(result.primaryRefs.at(id), c.ref);
      EXPECT_EQ(result.clauseAsPayloadLines.contains(line), c.clauseAsPayload);
      std::set<int64_t> negated = c.negated;
      if (const auto target = c.ref.resolvedTarget()) {
        negated.insert(*target);
        EXPECT_EQ(result.statuses.at(id), firedDirective);
      } else {
        // Ties and misses leave the removal's own status alone.
        EXPECT_EQ(result.statuses.at(id), idleDirective);
      }
      std::set<int64_t> got;
      // Collects negated lines over the whole note, so a directive negated by mistake fails the
      // test as well as one that was missed.
      for (const auto& [at, state] : result.actionLineStates) {
        if (state == ActionLineState::negated) got.insert(at);
      }
      EXPECT_EQ(got, negated);
    }
  }
}

TEST(RemovalNegation, aNegatedRuleRemovalPutsTheBarrierBackForTheDirectivesBelow) {
  HandlerRig rig({task(0, u"buy milk"), rule(1, u"break"),
                  removal(2, u"break", ItemType::horizontalRule),
                  negation(3, u"break", ItemType::removal), completion(4, u"milk")});
  rig.resolveAll();
  EXPECT_EQ(rig.result.actionLineStates.at(2), ActionLineState::negated);
  EXPECT_EQ(rig.result.statuses.at(1), NodeStatus{});
  EXPECT_EQ(rig.result.actionLineStates.at(4), ActionLineState::noMatch);
  // Guards the `at` below. The negation must leave a record of its own under its line, and not an
  // empty one.
  ASSERT_TRUE(rig.ledger.records.contains(3));
  EXPECT_FALSE(rig.ledger.records.at(3).empty());
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
