/*
 * Builds small notes out of headings, tasks, rules, removals and move directives, resolves them,
 * and checks the records that a move leaves behind. Most tests call run() and read the returned
 * result, where maps keyed by the move's line hold its verdict and references, and
 * sectionOverrides is keyed by the moved item. The stacking test drives a HandlerRig instead,
 * because it also has to look into the ledger. Three of the tests repeat with each option set of
 * bothSearches(), so that the indexed and the plain search are held to the same outcome.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/handlers/MoveResolver.h"
#include "tests/core/resolution/DirectiveFixture.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using namespace resolution::testing;
using Kind = ResolverMoveMatch::Kind;

TEST(ResolveMove, movesTheNamedItemUnderTheDestinationHeading) {
  for (const auto& options : bothSearches()) {
    SCOPED_TRACE(options.useIndex);
    const Result result = run({heading(0, u"Today"), task(1, u"buy milk"), heading(2, u"Later"),
                               move(3, u"milk", ItemType::task, u"later")},
                              options);
    EXPECT_EQ(result.actionLineStates.at(3), ActionLineState::matched);
    EXPECT_TRUE(result.completionResults.at(3));
    EXPECT_EQ(result.sectionOverrides,
              (std::unordered_map<int, SectionOverride>{{1, under(u"Later", 2)}}));
    EXPECT_EQ(result.moveMatches.at(3), (ResolverMoveMatch{.kind = Kind::itemMove,
                                                           .matchedLine = 1,
                                                           .matchedContent = u"buy milk",
                                                           .destinationHeading = u"Later",
                                                           .destinationHeadingLine = 2}));
    EXPECT_EQ(result.editEvents, (std::vector<ResolverEditEvent>{{3, 1}}));
    EXPECT_EQ(result.primaryRefs.at(3), Ref::resolved(1));
    EXPECT_EQ(result.destRefs.at(3), Ref::resolved(2));
    EXPECT_EQ(result.statuses.at(3), firedDirective);
    // A move changes no status of what it moves.
    EXPECT_FALSE(result.statuses.contains(1));
  }
}

// What a move line ends with when it cannot move anything: nothing is moved, matched or stamped.
TEST(ResolveMove, movesNothingWhenItsTypeOrDestinationOrTargetFails) {
  // An empty destRef means that destRefs must hold no entry for the move, while Ref::orphan()
  // means that there is an entry which points at nothing. The two are checked differently below.
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    ActionLineState state;
    std::optional<Ref> destRef;
    Ref primaryRef = Ref::orphan();
  };
  // The texts overlap on purpose: "later" fits both headings, "tonight" fits heading 1 alone, and
  // "buy mil" begins both tasks. One note can therefore serve the unique, the tied and the missing
  // lookups.
  const std::vector<Entry> note{heading(0, u"Later today"), heading(1, u"Later tonight"),
                                task(2, u"buy milk"), task(3, u"buy milkshake")};
  // Works on a fresh copy of the note, so the cases don't see each other's directive. The
  // directive lands behind ids 0 to 3, which is why it carries id 4 in each case and the checks
  // can use at(4).
  const auto with = [&](Entry directive) {
    std::vector<Entry> entries = note;
    entries.push_back(std::move(directive));
    return entries;
  };
  // The expected references show how far a move gets before it gives up. Without an inner type it
  // stops before the destination, so destRefs has no entry although "later today" names heading 0.
  // A failed destination leaves both references orphaned, and a tie between headings shows in the
  // state alone. Once "tonight" has resolved to heading 1, that reference stays even if the target
  // then fails. Tied targets are listed in the reference, here 2 and 3.
  const Case cases[] = {
      {"no inner type prefix", with(move(4, u"buy milk", std::nullopt, u"later today")),
       ActionLineState::noMatch, std::nullopt},
      {"a destination naming two headings", with(move(4, u"buy milk", ItemType::task, u"later")),
       ActionLineState::ambiguous, Ref::orphan()},
      {"a destination naming no heading", with(move(4, u"buy milk", ItemType::task, u"someday")),
       ActionLineState::noMatch, Ref::orphan()},
      {"a destination without words", with(move(4, u"buy milk", ItemType::task, u" - ")),
       ActionLineState::noMatch, Ref::orphan()},
      {"nothing to move", with(move(4, u"", ItemType::task, u"tonight")),
       ActionLineState::ambiguous, Ref::resolved(1)},
      {"two items tie", with(move(4, u"buy mil", ItemType::task, u"tonight")),
       ActionLineState::ambiguous, Ref::resolved(1), Ref::ambiguous({2, 3})},
      {"nothing of the type", with(move(4, u"buy milk", ItemType::bullet, u"tonight")),
       ActionLineState::noMatch, Ref::resolved(1)},
  };
  for (const auto& c : cases) {
    for (const auto& options : bothSearches()) {
      SCOPED_TRACE(::testing::Message() << c.name << (options.useIndex ? ", indexed" : ""));
      const Result result = run(c.entries, options);
      EXPECT_EQ(result.actionLineStates.at(4), c.state);
      EXPECT_EQ(result.primaryRefs.at(4), c.primaryRef);
      if (c.destRef) {
        EXPECT_EQ(result.destRefs.at(4), *c.destRef);
      } else {
        EXPECT_FALSE(result.destRefs.contains(4));
      }
      EXPECT_TRUE(result.sectionOverrides.empty());
      EXPECT_TRUE(result.moveMatches.empty());
      EXPECT_TRUE(result.editEvents.empty());
      // Comparing the whole map proves that no task or heading received a status; the directive's
      // own idle status is the single entry.
      EXPECT_EQ(result.statuses, (Result::Statuses{{4, idleDirective}}));
    }
  }
}

TEST(ResolveMove, withoutDestinationJoinsItsOwnSection) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    int moved;
    SectionOverride section;
  };
  const Case cases[] = {
      {"under a heading",
       {task(0, u"buy milk"), heading(1, u"Later"), move(2, u"milk", ItemType::task)},
       0,
       under(u"Later", 1)},
      {"above the first heading", {task(0, u"buy milk"), move(1, u"milk", ItemType::task)}, 0, {}},
      {"after a rule below a heading",
       {heading(0, u"Later"), rule(1), task(2, u"buy milk"), move(3, u"milk", ItemType::task)},
       2,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = run(c.entries);
    // The move has to be the last entry of each case, since its id is taken from there to look up
    // the match.
    const int directive = c.entries.back().id;
    EXPECT_EQ(result.sectionOverrides.at(c.moved), c.section);
    EXPECT_EQ(result.moveMatches.at(directive).destinationHeading, c.section.heading);
    EXPECT_EQ(result.moveMatches.at(directive).destinationHeadingLine, c.section.line);
    EXPECT_FALSE(result.destRefs.contains(directive));
  }
}

TEST(ResolveMove, searchesOnlyBetweenTheRuleAboveAndItself) {
  // A heading or an item above the nearest rule is out of reach; so is one below the move.
  const Result aboveRule = run({heading(0, u"Later"), rule(1), task(2, u"buy milk"),
                                move(3, u"milk", ItemType::task, u"later")});
  EXPECT_EQ(aboveRule.actionLineStates.at(3), ActionLineState::noMatch);
  EXPECT_EQ(aboveRule.destRefs.at(3), Ref::orphan());

  const Result below =
      run({heading(0, u"Later"), move(1, u"milk", ItemType::task, u"later"), task(2, u"buy milk")});
  EXPECT_EQ(below.actionLineStates.at(1), ActionLineState::noMatch);
  EXPECT_EQ(below.destRefs.at(1), Ref::resolved(0));
}

TEST(ResolveMove, aRemovedHeadingIsStillADestinationButARemovedItemIsNoTarget) {
  const Result result =
      run({heading(0, u"Later"), task(1, u"buy milk"), removal(2, u"later", ItemType::heading),
           move(3, u"milk", ItemType::task, u"later")});
  EXPECT_EQ(result.statuses.at(0), removedBy(2));
  // The heading removal took the task under it, so there is nothing left to move.
  EXPECT_EQ(result.actionLineStates.at(3), ActionLineState::noMatch);
  EXPECT_EQ(result.destRefs.at(3), Ref::resolved(0));

  // The task now comes after the removal of its heading and so survives it. The removed heading 0
  // still serves as the destination.
  const Result kept = run({heading(0, u"Later"), removal(1, u"later", ItemType::heading),
                           task(2, u"buy milk"), move(3, u"milk", ItemType::task, u"later")});
  EXPECT_EQ(kept.actionLineStates.at(3), ActionLineState::matched);
  EXPECT_EQ(kept.sectionOverrides.at(2), under(u"Later", 0));
}

TEST(ResolveMove, doubledPrefixMovesEveryMemberOfTheNamedBlock) {
  const Result result = run({heading(0, u"Later"), inBlock(task(1, u"milk"), u"Groceries"),
                             inBlock(task(2, u"eggs"), u"Groceries"), removal(3, u"eggs"),
                             asBlock(move(4, u"groceries", ItemType::task, u"later")),
                             inBlock(task(5, u"bread"), u"Groceries")});
  EXPECT_EQ(result.actionLineStates.at(4), ActionLineState::matched);
  for (const int id : {1, 2, 5}) EXPECT_EQ(result.sectionOverrides.at(id), under(u"Later", 0));
  EXPECT_EQ(result.moveMatches.at(4), (ResolverMoveMatch{.kind = Kind::blockMove,
                                                         .matchedLine = 1,
                                                         .matchedContent = u"Groceries",
                                                         .destinationHeading = u"Later",
                                                         .destinationHeadingLine = 0}));
  EXPECT_EQ(result.primaryRefs.at(4), Ref::resolved(1));
  EXPECT_EQ(result.editEvents, (std::vector<ResolverEditEvent>{{4, 1}}));

  // A block none of whose members is live in the window is no candidate.
  const Result gone =
      run({heading(0, u"Later"), inBlock(task(1, u"milk"), u"Groceries"),
           asBlock(removal(2, u"groceries")), asBlock(move(3, u"groceries", ItemType::task))});
  EXPECT_EQ(gone.actionLineStates.at(3), ActionLineState::noMatch);
}

TEST(ResolveMove, theLaterOfTwoMovesIsInForceWithBothWritesOnTheStack) {
  // Both moves name item 1, so an item that has been moved once can still be found by a later
  // move. Ids jump from 6 to 9, so the expected stack {4, 9} holds directive lines and not
  // positions in this vector.
  const std::vector<Entry> entries{heading(0, u"Today"),
                                   task(1, u"buy milk"),
                                   heading(2, u"Later"),
                                   heading(3, u"Someday"),
                                   move(4, u"milk", ItemType::task, u"later"),
                                   task(5, u"pay rent"),
                                   removal(6, u"nothing", ItemType::completion),
                                   move(9, u"milk", ItemType::task, u"someday")};
  HandlerRig rig(entries);
  rig.resolveAll();
  EXPECT_EQ(rig.stackLines(1), (std::vector<int64_t>{4, 9}));
  EXPECT_EQ(rig.ledger.overrideStacks.at(1).front().value, under(u"Later", 2));
  EXPECT_EQ(rig.result.sectionOverrides.at(1), under(u"Someday", 3));
  EXPECT_EQ(rig.result.moveMatches.size(), 2u);

  // A run over the same note agrees (its ledger is its own).
  const Result result = run(entries);
  EXPECT_EQ(result.sectionOverrides, rig.result.sectionOverrides);
  EXPECT_EQ(result.editEvents, (std::vector<ResolverEditEvent>{{4, 1}, {9, 1}}));
}

// Around the 256-candidate limit both ways of searching move the same item, and a task a
// write-to created above the move can be moved although it lies outside the ordered prefix.
TEST(ResolveMove, searchesLargeWindowsAndTheWrittenTailAlike) {
  // Together with "buy oat milk" the fillers make 256, 257 and 601 tasks, before the write-to adds
  // its own: at the limit, just past it and far beyond it.
  for (const int filler : {255, 256, 600}) {
    std::vector<Entry> entries{heading(0, u"Inbox")};
    for (int i = 1; i <= filler; ++i) {
      entries.push_back(task(i, u"task number " + kf::toUtf16(std::to_string(i))));
    }
    // Ids follow the position. With 255 fillers, "buy oat milk" is 256, the write-to 257, heading
    // "Later" 258 and the two moves 259 and 260.
    const int next = filler + 1;
    entries.push_back(task(next, u"buy oat milk"));
    entries.push_back(writeTo(next + 1, u"call bob", ItemType::task, u"inbox"));
    entries.push_back(heading(next + 2, u"Later"));
    entries.push_back(move(next + 3, u"oat", ItemType::task, u"later"));
    entries.push_back(move(next + 4, u"call bob", ItemType::task, u"later"));
    for (const auto& options : bothSearches()) {
      SCOPED_TRACE(::testing::Message() << filler << (options.useIndex ? ", indexed" : ""));
      const Result result = run(entries, options);
      EXPECT_EQ(result.primaryRefs.at(next + 3), Ref::resolved(next));
      // The created task has no line of its own in the note; it is found and overridden under the
      // id of the write-to, next + 1.
      EXPECT_EQ(result.primaryRefs.at(next + 4), Ref::resolved(next + 1));
      EXPECT_EQ(result.sectionOverrides.at(next + 1), under(u"Later", next + 2));
    }
  }
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
