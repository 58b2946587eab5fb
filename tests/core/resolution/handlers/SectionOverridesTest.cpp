#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/handlers/SectionOverrides.h"
#include "tests/core/resolution/DirectiveFixture.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using namespace resolution::testing;

TEST(EnclosingHeading, isTheLastHeadingAboveUntilARuleEndsItsSection) {
  const std::vector<Entry> entries{task(0, u"a"), heading(1, u"Inbox"),
                                   task(2, u"b"), heading(3, u"Later"),
                                   rule(4),       task(5, u"c")};
  struct Case {
    int64_t line;
    SectionOverride section;
  };
  const Case cases[] = {
      {.line = 0, .section = {}},
      {.line = 1, .section = {}},  // a heading does not govern itself
      {.line = 2, .section = under(u"Inbox", 1)},
      {.line = 3, .section = under(u"Inbox", 1)},
      {.line = 4, .section = under(u"Later", 3)},
      {.line = 5, .section = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(enclosingHeading(entries[static_cast<size_t>(c.line)], entries), c.section);
  }
  // An entry that is not in the note gets the section the note ends in.
  EXPECT_EQ(enclosingHeading(task(99, u"elsewhere"), entries), SectionOverride{});
}

// A heading on line 3 with items on lines 4 and 5, its removal on line 6 and an item on line 7
// still under it, with what stands above the heading varying.
TEST(HeadingRemoval, removesItsItemsAboveTheRemovalAndReSectionsThoseBelow) {
  struct Case {
    const char* name;
    std::vector<Entry> above;
    std::optional<SectionOverride> itemSevenUnder;
  };
  const Case cases[] = {
      {"an earlier heading", {heading(1, u"Inbox")}, under(u"Inbox", 1)},
      {"no heading above", {task(1, u"buy milk")}, SectionOverride{}},
      {"the earlier heading removed before",
       {heading(0, u"Inbox"), heading(1, u"Today"), removal(2, u"today", ItemType::heading)},
       under(u"Inbox", 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Entry> entries = c.above;
    for (Entry e : {heading(3, u"Later"), task(4, u"pay rent"), bullet(5, u"fix bike"),
                    removal(6, u"later", ItemType::heading), task(7, u"call bob")}) {
      entries.push_back(std::move(e));
    }
    const Result result = run(entries);
    EXPECT_EQ(result.actionLineStates.at(6), ActionLineState::matched);
    EXPECT_EQ(result.primaryRefs.at(6), Ref::resolved(3));
    EXPECT_EQ(result.statuses.at(6), firedDirective);
    for (const int id : {3, 4, 5}) EXPECT_EQ(result.statuses.at(id), removedBy(6)) << id;
    EXPECT_FALSE(result.statuses.contains(7));
    EXPECT_EQ(result.sectionOverrides.at(7), *c.itemSevenUnder);
    EXPECT_FALSE(result.sectionOverrides.contains(4));
    // Re-sectioning is not a move: no move match and no edit event.
    EXPECT_TRUE(result.moveMatches.empty());
    EXPECT_TRUE(result.editEvents.empty());
  }
}

TEST(HeadingRemoval, leavesHeadingsDirectivesAndCommentsAloneButTakesRulesAndFindLines) {
  const Result result =
      run({heading(0, u"Later"), task(1, u"pay rent"), item(2, ItemType::comment, u"why"),
           completion(3, u"nothing here"), item(4, ItemType::find, u"rent"), heading(5, u"Sub"),
           task(6, u"x"), removal(7, u"later", ItemType::heading)});
  EXPECT_EQ(result.statuses.at(0), removedBy(7));
  EXPECT_EQ(result.statuses.at(1), removedBy(7));
  EXPECT_FALSE(result.statuses.contains(2));
  EXPECT_EQ(result.statuses.at(3), idleDirective);
  EXPECT_EQ(result.statuses.at(4),
            (NodeStatus{.isRemoved = true, .isIgnored = true, .removedByLine = 7}));
  // The next heading opens its own section, which stays.
  EXPECT_FALSE(result.statuses.contains(5));
  EXPECT_FALSE(result.statuses.contains(6));

  const Result ruled =
      run({heading(0, u"Later"), task(1, u"pay rent"), rule(2, u"break"), task(3, u"call bob"),
           // Its clause lets it reach above the rule.
           withClause(removal(4, u"later", ItemType::heading), u"later")});
  EXPECT_EQ(ruled.statuses.at(1), removedBy(4));
  EXPECT_EQ(ruled.statuses.at(2), removedBy(4));
  // After the rule the task stood under no heading: it is no member of the section.
  EXPECT_FALSE(ruled.statuses.contains(3));
  EXPECT_TRUE(ruled.sectionOverrides.empty());
}

TEST(HeadingRemoval, matchesItsSectionByHeadingTextAndLine) {
  // Two headings with the same text: only the removed one's section goes.
  std::vector<Entry> entries{heading(0, u"Later"),
                             task(1, u"pay rent"),
                             heading(2, u"Later"),
                             task(3, u"call bob"),
                             removal(4, u"later", ItemType::heading),
                             task(5, u"fix bike")};
  Result direct;
  stampRemoved(2, 4, direct.statuses);
  applyHeadingRemoval(entries[2], 4, 4, entries, static_cast<NegationLedger<int>*>(nullptr),
                      direct);
  EXPECT_FALSE(direct.statuses.contains(1));
  EXPECT_EQ(direct.statuses.at(3), removedBy(4));
  EXPECT_EQ(direct.sectionOverrides.at(5), under(u"Later", 0));
}

TEST(HeadingRemoval, stacksItsOverrideWritesInTheLedgerUnderTheRemovalLine) {
  const std::vector<Entry> entries{heading(0, u"Inbox"), heading(1, u"Later"),
                                   task(2, u"a"),        removal(3, u"later", ItemType::heading),
                                   task(4, u"b"),        bullet(5, u"c")};
  NegationLedger<int> ledger;
  ledger.recordOverrideWrite(4, 1, under(u"Elsewhere", 9));
  // The removal pass stamps the heading before it takes its section apart.
  Result result;
  stampRemoved(1, 3, result.statuses);
  applyHeadingRemoval(entries[1], 3, 3, entries, &ledger, result);
  ASSERT_EQ(ledger.overrideStacks.at(4).size(), 2u);
  EXPECT_EQ(ledger.overrideStacks.at(4).back().line, 3);
  EXPECT_EQ(ledger.overrideStacks.at(4).back().value, under(u"Inbox", 0));
  EXPECT_EQ(ledger.overrideStacks.at(5).size(), 1u);
  EXPECT_EQ(result.sectionOverrides.at(4), under(u"Inbox", 0));
  EXPECT_EQ(result.statuses.at(2), removedBy(3));

  // Without a ledger only the result holds the overrides.
  Result plain;
  stampRemoved(1, 3, plain.statuses);
  applyHeadingRemoval(entries[1], 3, 3, entries, static_cast<NegationLedger<int>*>(nullptr), plain);
  EXPECT_EQ(plain.sectionOverrides, result.sectionOverrides);
  EXPECT_EQ(plain.statuses, result.statuses);
}

TEST(SectionOverride, theLaterWriteIsInForceAndBothStayOnTheStack) {
  NegationLedger<int> ledger;
  Result result;
  writeSectionOverride(7, under(u"Later", 2), &ledger, 4, result);
  writeSectionOverride(7, SectionOverride{}, &ledger, 9, result);
  EXPECT_EQ(result.sectionOverrides.at(7), SectionOverride{});
  ASSERT_EQ(ledger.overrideStacks.at(7).size(), 2u);
  EXPECT_EQ(ledger.overrideStacks.at(7).front().value, under(u"Later", 2));
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
