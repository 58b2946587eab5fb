/*
 * Runs notes that contain removals and checks which entry each of them takes out, what state and
 * reference the directive gets, and what later directives then see. Most tests go through run and
 * read the returned Result; one uses HandlerRig to read the ledger. Directives take effect from
 * top to bottom, so an earlier removal changes what a later line can find. Several tests repeat
 * their notes with both search settings, which must agree.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/handlers/RemovalResolver.h"
#include "tests/core/resolution/DirectiveFixture.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using namespace resolution::testing;

TEST(ResolveRemoval, removalWithoutTextIsAmbiguousIgnoredAndRemovesNothing) {
  const Result result = run({task(0, u"buy milk"), removal(1, u"")});
  // The state is ambiguous, yet the reference is an orphan with no candidates. A real tie differs:
  // it lists the entries that tied.
  EXPECT_EQ(result.actionLineStates.at(1), ActionLineState::ambiguous);
  EXPECT_FALSE(result.completionResults.at(1));
  EXPECT_EQ(result.primaryRefs.at(1), Ref::orphan());
  EXPECT_EQ(result.statuses.at(1), idleDirective);
  // Stricter than checking a flag: the task must not get a status entry at all.
  EXPECT_FALSE(result.statuses.contains(0));
}

TEST(ResolveRemoval, removesTheOneItemOfItsTargetTypeItsWordsName) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    ActionLineState state;
    Ref ref;
    // Defaults to the last entry; the row whose removal stands first passes 0.
    int directive = entries.back().id;
  };
  // Without an inner prefix a removal looks for tasks, so bullet 0 is passed over although it
  // holds "milk" too. Words may match the start of a longer word: "buy milk" fits "buy milk today"
  // and "buy milkshake" equally well, and that tie removes neither.
  const Case cases[] = {
      {"tasks without an inner prefix",
       {bullet(0, u"buy milk"), task(1, u"buy milk now"), removal(2, u"milk")},
       ActionLineState::matched,
       Ref::resolved(1)},
      {"the type its inner prefix names",
       {bullet(0, u"buy milk"), task(1, u"buy milk now"), removal(2, u"milk", ItemType::bullet)},
       ActionLineState::matched,
       Ref::resolved(0)},
      {"a completed task is still removable",
       {task(0, u"buy milk"), completion(1, u"milk"), removal(2, u"milk")},
       ActionLineState::matched,
       Ref::resolved(0)},
      {"a tie removes nothing",
       {task(0, u"buy milk today"), task(1, u"buy milkshake"), removal(2, u"buy milk")},
       ActionLineState::ambiguous,
       Ref::ambiguous({0, 1})},
      {"nothing above the directive",
       {removal(0, u"milk"), task(1, u"buy milk")},
       ActionLineState::noMatch,
       Ref::orphan(),
       0},
      {"nothing above the nearest rule",
       {task(0, u"buy milk"), rule(1), removal(2, u"milk")},
       ActionLineState::noMatch,
       Ref::orphan()},
      // The negated directive counts as removed by the negating line.
      {"a directive kind is negated instead",
       {task(0, u"buy milk"), completion(1, u"milk"), removal(2, u"milk", ItemType::completion)},
       ActionLineState::matched,
       Ref::resolved(1)},
  };
  for (const auto& c : cases) {
    for (const auto& options : bothSearches()) {
      SCOPED_TRACE(::testing::Message() << c.name << (options.useIndex ? ", indexed" : ""));
      const Result result = run(c.entries, options);
      const int directive = c.directive;
      EXPECT_EQ(result.actionLineStates.at(directive), c.state);
      EXPECT_EQ(result.primaryRefs.at(directive), c.ref);
      if (const auto target = c.ref.resolvedTarget()) {
        EXPECT_TRUE(result.statuses.at(*target).isRemoved);
        EXPECT_EQ(result.statuses.at(*target).removedByLine, directive);
        EXPECT_EQ(result.statuses.at(directive), firedDirective);
      } else {
        EXPECT_EQ(result.statuses.at(directive), idleDirective);
        // A miss or a tie must not mark anything in the note, not just leave the expected item
        // alone.
        for (const auto& [id, status] : result.statuses) EXPECT_FALSE(status.isRemoved) << id;
      }
      // The removal shows in statuses only; it must not trigger an edit event.
      for (const auto& event : result.editEvents) EXPECT_NE(event.triggerLine, directive);
    }
  }
}

TEST(ResolveRemoval, aRemovedItemIsNoLongerATarget) {
  const Result result =
      run({task(0, u"buy milk"), task(1, u"buy milk today"), removal(2, u"buy milk"),
           removal(3, u"buy milk"), removal(4, u"buy milk")});
  EXPECT_EQ(result.primaryRefs.at(2), Ref::resolved(0));
  EXPECT_EQ(result.primaryRefs.at(3), Ref::resolved(1));
  EXPECT_EQ(result.actionLineStates.at(4), ActionLineState::noMatch);
  // A block removal takes members already removed too; the upper removing line is kept.
  const Result twice =
      run({inBlock(task(0, u"buy milk"), u"list"), inBlock(task(1, u"call bob"), u"list"),
           removal(2, u"milk"), asBlock(removal(3, u"list"))});
  EXPECT_EQ(twice.statuses.at(0), removedBy(2));
  EXPECT_EQ(twice.statuses.at(1), removedBy(3));
}

TEST(ResolveRemoval, ruleRemovalLooksAcrossAllRulesAndJoinsTheSegmentsBelowIt) {
  for (const auto& options : bothSearches()) {
    SCOPED_TRACE(options.useIndex);
    // Barrier -1: a rule above another rule can be named.
    const Result across = run({rule(0, u"first"), task(1, u"buy milk"), rule(2, u"second"),
                               removal(3, u"first", ItemType::horizontalRule)},
                              options);
    EXPECT_EQ(across.primaryRefs.at(3), Ref::resolved(0));
    EXPECT_EQ(across.statuses.at(0), removedBy(3));

    const std::vector<Entry> note{task(0, u"buy milk"), rule(1, u"break"),
                                  removal(2, u"break", ItemType::horizontalRule),
                                  completion(3, u"milk"), move(4, u"milk", ItemType::task)};
    const Result joined = run(note, options);
    EXPECT_EQ(joined.actionLineStates.at(2), ActionLineState::matched);
    EXPECT_EQ(joined.primaryRefs.at(3), Ref::resolved(0));
    EXPECT_EQ(joined.statuses.at(0), completedBy(3));
    EXPECT_EQ(joined.primaryRefs.at(4), Ref::resolved(0));

    // The same note without the removal keeps the rule as a barrier.
    std::vector<Entry> kept = note;
    // Words that fit no rule turn the removal into a miss while the line stays in place, so the
    // rest of the note keeps its numbering.
    kept[2].content = u"nothing";
    const Result barred = run(kept, options);
    EXPECT_EQ(barred.actionLineStates.at(3), ActionLineState::noMatch);
    EXPECT_EQ(barred.actionLineStates.at(4), ActionLineState::noMatch);
  }
  // A bare rule has no words to be named by.
  const Result bare = run({rule(0), removal(1, u"rule", ItemType::horizontalRule)});
  EXPECT_EQ(bare.actionLineStates.at(1), ActionLineState::noMatch);
}

TEST(ResolveRemoval, ruleRemovalIsNotedInTheLedgerUnderItsLine) {
  HandlerRig rig({task(0, u"a"), rule(1, u"break"), removal(2, u"break", ItemType::horizontalRule),
                  removal(3, u"nothing", ItemType::horizontalRule)});
  rig.resolveAll();
  EXPECT_EQ(rig.ledger.rulesRemovedBy.at(2), (std::vector<int64_t>{1}));
  EXPECT_FALSE(rig.ledger.rulesRemovedBy.contains(3));
}

TEST(ResolveRemoval, readsTheClauseAsTextFirstAndElseAsALocation) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    Ref ref;
    bool clauseAsPayload;
  };
  // In the first row the words and clause together spell the text of task 2, ignoring case and
  // accents, so it wins over task 1 in section "Home". The clause is tried as a section only when
  // no text holds it. In the last row the rule hides the one literal match and no heading is
  // called "home", so the result is an orphan.
  const Case cases[] = {
      {"an item whose own text holds the clause",
       {heading(0, u"Home"), task(1, u"call anna"), task(2, u"Call Anna @ Home"),
        withClause(removal(3, u"call ANNA"), u"hóme")},
       Ref::resolved(2),
       true},
      {"no such item: the clause names a section",
       {heading(0, u"Home"), task(1, u"call anna"), heading(2, u"Work"), task(3, u"call anna"),
        withClause(removal(4, u"call anna"), u"home")},
       Ref::resolved(1),
       false},
      {"a location lifts the rule barrier",
       {heading(0, u"Errands"), task(1, u"buy milk"), rule(2),
        withClause(removal(3, u"milk"), u"errands")},
       Ref::resolved(1),
       false},
      {"the literal reading stays below the barrier",
       {task(0, u"call anna @ home"), rule(1), withClause(removal(2, u"call anna"), u"home")},
       Ref::orphan(),
       false},
  };
  for (const auto& c : cases) {
    for (const auto& options : bothSearches()) {
      SCOPED_TRACE(::testing::Message() << c.name << (options.useIndex ? ", indexed" : ""));
      const Result result = run(c.entries, options);
      const int directive = c.entries.back().id;
      EXPECT_EQ(result.primaryRefs.at(directive), c.ref);
      EXPECT_EQ(result.clauseAsPayloadLines.contains(directive), c.clauseAsPayload);
    }
  }
}

TEST(ResolveRemoval, doubledPrefixRemovesEveryMemberOfTheNamedBlock) {
  const std::vector<Entry> entries{
      inBlock(task(0, u"milk"), u"Groceries"), inBlock(task(1, u"eggs"), u"Groceries"),
      inBlock(task(2, u"rent"), u"Bills"),     heading(3, u"Later"),
      asBlock(removal(4, u"groceries")),       inBlock(task(5, u"bread"), u"Groceries"),
      asBlock(removal(6, u"groceries"))};
  const Result result = run(entries);
  // Three tasks are removed, but the reference holds a single id, that of the block's first
  // member.
  EXPECT_EQ(result.primaryRefs.at(4), Ref::resolved(0));
  for (const int id : {0, 1, 5}) EXPECT_EQ(result.statuses.at(id), removedBy(4)) << id;
  EXPECT_FALSE(result.statuses.contains(2));
  // No live member is left in the window of the second one.
  EXPECT_EQ(result.actionLineStates.at(6), ActionLineState::noMatch);

  // The block is itself called "Trip @ Rome", so "trip" plus the clause spells its name and the
  // clause counts as text, not as a location.
  const Result literal = run(
      {inBlock(task(0, u"a"), u"Trip @ Rome"), withClause(asBlock(removal(1, u"trip")), u"rome")});
  EXPECT_EQ(literal.primaryRefs.at(1), Ref::resolved(0));
  EXPECT_TRUE(literal.clauseAsPayloadLines.contains(1));

  // A block-scoped removal of headings removes the headings only, never their sections.
  const Result headings = run({inBlock(heading(0, u"Later"), u"Old"), task(1, u"pay rent"),
                               asBlock(removal(2, u"old", ItemType::heading))});
  EXPECT_EQ(headings.statuses.at(0), removedBy(2));
  EXPECT_FALSE(headings.statuses.contains(1));
}

// Around the 256-candidate limit both ways of searching remove the same task, and a task a
// write-to created after the pools were built is found in the tail.
TEST(ResolveRemoval, searchesLargeWindowsAndTheWrittenTailAlike) {
  for (const int filler : {255, 256, 257, 600}) {
    std::vector<Entry> entries{heading(0, u"Inbox")};
    for (int i = 1; i <= filler; ++i) {
      entries.push_back(task(i, u"task number " + kf::toUtf16(std::to_string(i))));
    }
    // First line after the fillers. With 255 fillers the oat milk task is 256, the write-to 257
    // and the removals 258 and 259. The written task goes by the id of its write-to, so the last
    // removal must resolve to 257.
    const int64_t next = filler + 1;
    entries.push_back(task(next, u"buy oat milk"));
    entries.push_back(writeTo(next + 1, u"call bob", ItemType::task, u"inbox"));
    entries.push_back(removal(next + 2, u"oat"));
    entries.push_back(removal(next + 3, u"call bob"));
    for (const auto& options : bothSearches()) {
      SCOPED_TRACE(::testing::Message() << filler << (options.useIndex ? ", indexed" : ""));
      const Result result = run(entries, options);
      EXPECT_EQ(result.primaryRefs.at(static_cast<int>(next + 2)),
                Ref::resolved(static_cast<int>(next)));
      EXPECT_EQ(result.primaryRefs.at(static_cast<int>(next + 3)),
                Ref::resolved(static_cast<int>(next + 1)));
    }
  }
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
