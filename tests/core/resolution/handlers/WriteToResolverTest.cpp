/*
 * Runs short notes holding a write-to directive through the whole resolution and checks the state,
 * refs and written item recorded for it. The result maps are read by line number, because in these
 * notes an entry's id equals its line. A later completion, removal or move serves as the probe:
 * whether it finds the written words shows whether the item became a candidate. The remaining
 * tests narrow this to the directive's own status, the reach of the written item and the reach of
 * the destination clause.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/handlers/WriteToResolver.h"
#include "tests/core/resolution/DirectiveFixture.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using namespace resolution::testing;

// Each note ends with the write-to on line 4 and a completion of its words on line 5, which
// tells whether the written item became a candidate.
TEST(ResolveWriteTo, recordsWhatItWritesWhereAndRegistersOnlyAMatchedNamedItem) {
  struct Case {
    const char* name;
    Entry directive;
    ActionLineState state;
    // Empty means that no destination ref is recorded at all, as when the directive has no clause.
    // A clause that fails to pick one heading still records an orphan ref.
    std::optional<Ref> destRef;
    WriteToResolution resolution;
    // A match alone does not make a candidate: the plain text and empty text cases match their
    // heading and still leave this false.
    bool registered = false;
  };
  const std::vector<Entry> note{heading(0, u"Later today"), heading(1, u"Later tonight"),
                                task(2, u"pay rent"), heading(3, u"Inbox")};
  const WriteToResolution ownSection{.matched = false,
                                     .resolvedType = ItemType::writeTo,
                                     .destinationHeading = u"Inbox",
                                     .destinationHeadingLine = 3};
  const Case cases[] = {
      {"no destination", writeTo(4, u"buy milk", ItemType::task), ActionLineState::ambiguous,
       std::nullopt, ownSection},
      {"a destination naming two headings", writeTo(4, u"buy milk", ItemType::task, u"later"),
       ActionLineState::ambiguous, Ref::orphan(), ownSection},
      {"a destination naming no heading", writeTo(4, u"buy milk", ItemType::task, u"someday"),
       ActionLineState::noMatch, Ref::orphan(), ownSection},
      {"a task",
       writeTo(4, u"buy milk", ItemType::task, u"tonight"),
       ActionLineState::matched,
       Ref::resolved(1),
       {.matched = true,
        .resolvedType = ItemType::task,
        .destinationHeading = u"Later tonight",
        .destinationHeadingLine = 1},
       true},
      {"plain text without an inner prefix",
       writeTo(4, u"buy milk", std::nullopt, u"tonight"),
       ActionLineState::matched,
       Ref::resolved(1),
       {.matched = true,
        .resolvedType = ItemType::plainText,
        .destinationHeading = u"Later tonight",
        .destinationHeadingLine = 1}},
      {"no text",
       writeTo(4, u"", ItemType::task, u"tonight"),
       ActionLineState::matched,
       Ref::resolved(1),
       {.matched = true,
        .resolvedType = ItemType::task,
        .destinationHeading = u"Later tonight",
        .destinationHeadingLine = 1}},
      {"a doubled prefix, which changes nothing",
       asBlock(writeTo(4, u"buy milk", ItemType::task, u"inbox")),
       ActionLineState::matched,
       Ref::resolved(3),
       {.matched = true,
        .resolvedType = ItemType::task,
        .destinationHeading = u"Inbox",
        .destinationHeadingLine = 3},
       true},
  };
  for (const auto& c : cases) {
    // The expectations are the same with and without the index, so a difference between the two
    // searches fails here.
    for (const auto& options : bothSearches()) {
      SCOPED_TRACE(::testing::Message() << c.name << (options.useIndex ? ", indexed" : ""));
      std::vector<Entry> entries = note;
      entries.push_back(c.directive);
      entries.push_back(completion(5, u"buy milk"));
      const Result result = run(entries, options);
      EXPECT_EQ(result.actionLineStates.at(4), c.state);
      EXPECT_EQ(result.completionResults.at(4), c.state == ActionLineState::matched);
      EXPECT_EQ(result.writeToResolutions.at(4), c.resolution);
      if (c.destRef) {
        EXPECT_EQ(result.destRefs.at(4), *c.destRef);
        // The primary ref repeats the destination only when that resolved to a heading; otherwise
        // it is an orphan.
        EXPECT_EQ(result.primaryRefs.at(4),
                  c.destRef->resolvedTarget() ? *c.destRef : Ref::orphan());
      } else {
        EXPECT_FALSE(result.destRefs.contains(4));
        EXPECT_EQ(result.primaryRefs.at(4), Ref::orphan());
      }
      // The written item stands on the write-to's own line: completing it stamps that line.
      if (c.registered) {
        EXPECT_EQ(result.primaryRefs.at(5), Ref::resolved(4));
        // The line stays ignored as a directive while it also carries the completion of its item.
        EXPECT_EQ(result.statuses.at(4),
                  (NodeStatus{.isCompleted = true, .isIgnored = true, .completedByLine = 5}));
      } else {
        EXPECT_EQ(result.actionLineStates.at(5), ActionLineState::noMatch);
        EXPECT_EQ(result.statuses.at(4), idleDirective);
      }
      // The destination lives in the write-to resolution alone, so writing under another heading
      // counts neither as a re-sectioning nor as a move.
      EXPECT_TRUE(result.sectionOverrides.empty());
      EXPECT_TRUE(result.moveMatches.empty());
    }
  }
}

TEST(ResolveWriteTo, neverMarksItselfCompleted) {
  const Result result =
      run({heading(0, u"Inbox"), writeTo(1, u"buy milk", ItemType::task, u"inbox")});
  EXPECT_EQ(result.actionLineStates.at(1), ActionLineState::matched);
  EXPECT_EQ(result.statuses, (Result::Statuses{{1, idleDirective}}));
  EXPECT_TRUE(result.editEvents.empty());
}

TEST(ResolveWriteTo, theWrittenItemIsSeenOnlyBelowItAndAboveTheNextRule) {
  const Result result =
      run({heading(0, u"Inbox"), completion(1, u"buy milk"),
           writeTo(2, u"buy milk", ItemType::task, u"inbox"), rule(3), completion(4, u"buy milk")});
  EXPECT_EQ(result.actionLineStates.at(1), ActionLineState::noMatch);
  EXPECT_EQ(result.actionLineStates.at(4), ActionLineState::noMatch);

  // A removal and a move below it reach it too; the removal is what the move then misses.
  const Result acted =
      run({heading(0, u"Inbox"), heading(1, u"Later"),
           writeTo(2, u"buy milk", ItemType::bullet, u"inbox"),
           move(3, u"milk", ItemType::bullet, u"later"), removal(4, u"milk", ItemType::bullet),
           move(5, u"milk", ItemType::bullet, u"later")});
  EXPECT_EQ(acted.sectionOverrides.at(2), under(u"Later", 1));
  EXPECT_EQ(acted.statuses.at(2),
            (NodeStatus{.isRemoved = true, .isIgnored = true, .removedByLine = 4}));
  EXPECT_EQ(acted.actionLineStates.at(5), ActionLineState::noMatch);
}

TEST(ResolveWriteTo, aHeadingAboveTheNearestRuleIsNoDestination) {
  const Result result =
      run({heading(0, u"Inbox"), rule(1), writeTo(2, u"buy milk", ItemType::task, u"inbox")});
  EXPECT_EQ(result.actionLineStates.at(2), ActionLineState::noMatch);
  // After the rule the directive's own section has no heading.
  EXPECT_EQ(result.writeToResolutions.at(2), (WriteToResolution{.matched = false}));
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
