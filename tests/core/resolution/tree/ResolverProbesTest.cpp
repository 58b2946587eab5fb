/*
 * Tests the probes that compare two resolver results, hash an item's input and ask what kinds of
 * directives a document holds. Most tests are tables of cases: a case either edits a copy of one
 * base result or gives a note that is built into a tree, and one loop then runs the probes over
 * it. The block test goes a step further and changes an inner item after the tree is built. The
 * expected values of a case are independent of the other cases, since each iteration makes its own
 * result or document.
 */
#include <optional>
#include <unordered_set>

#include <gtest/gtest.h>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParsedLine.h"
#include "core/resolution/incremental/ResolutionFingerprint.h"
#include "core/resolution/tree/ResolverProbes.h"
#include "core/resolution/values/ResolverOutput.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution {
namespace resolver_probes_test {

using document::NodeID;
using markup::DirectiveScope;
using markup::ItemType;
using IDs = std::unordered_set<NodeID>;

// These are namespace-scope constants, so the edit lambdas below can name them without a capture.
// That matters because only a lambda without captures converts to the plain function pointer in
// the case table.
constexpr NodeID a{1};
constexpr NodeID b{2};
constexpr NodeID c{3};

// Statuses and overrides for three items, with everything else of the result filled in, so a
// case that changes only the other fields shows they are not compared.
DocumentResult baseResult() {
  DocumentResult result;
  // The status of b is present but default, which lets a case tell a missing entry from one
  // holding default values. c has a status and no override, so adding even a default override to
  // it must count as a change.
  result.statuses = {{a, NodeStatus{.isCompleted = true, .completedByLine = 4}},
                     {b, NodeStatus{}},
                     {c, NodeStatus{.isIgnored = true}}};
  result.sectionOverrides = {{a, SectionOverride{.heading = u"Later", .line = 6}},
                             {b, SectionOverride{}}};
  result.actionLineStates = {{4, ActionLineState::matched}};
  result.completionResults = {{4, true}};
  result.moveMatches = {{5, ResolverMoveMatch{.matchedLine = 1, .matchedContent = u"x"}}};
  result.editEvents = {{.triggerLine = 4, .primaryLine = 1}};
  return result;
}

TEST(ResolverProbes, statusDiffNamesExactlyTheItemsWhoseStatusOrOverrideMoved) {
  struct Case {
    const char* name;
    // Edits the copy in place. The loop passes a fresh copy of the base result each time, so edits
    // do not add up from case to case.
    void (*edit)(DocumentResult&);
    IDs changed;
  };
  const Case cases[] = {
      {.name = "unchanged", .edit = [](DocumentResult&) {}, .changed = {}},
      {.name = "only action-line states, matches and events",
       .edit =
           [](DocumentResult& r) {
             // Every field other than statuses and sectionOverrides is changed here, and the
             // expected set is still empty.
             r.actionLineStates = {{4, ActionLineState::noMatch}, {7, ActionLineState::ambiguous}};
             r.completionResults.clear();
             r.moveMatches.clear();
             r.editEvents.clear();
             r.clauseAsPayloadLines = {5};
           },
       .changed = {}},
      {.name = "gains removedByLine only",
       .edit = [](DocumentResult& r) { r.statuses[c].removedByLine = 9; },
       .changed = {c}},
      {.name = "status dropped",
       .edit = [](DocumentResult& r) { r.statuses.erase(a); },
       .changed = {a}},
      // An absent status is not the same as a default one.
      {.name = "default status dropped",
       .edit = [](DocumentResult& r) { r.statuses.erase(b); },
       .changed = {b}},
      {.name = "status added",
       .edit = [](DocumentResult& r) { r.statuses[NodeID{8}] = NodeStatus{}; },
       .changed = {NodeID{8}}},
      {.name = "override heading",
       .edit = [](DocumentResult& r) { r.sectionOverrides[a].heading = u"Soon"; },
       .changed = {a}},
      {.name = "override line only",
       .edit = [](DocumentResult& r) { r.sectionOverrides[a].line = 7; },
       .changed = {a}},
      {.name = "override added for an unchanged status",
       .edit = [](DocumentResult& r) { r.sectionOverrides[c] = SectionOverride{}; },
       .changed = {c}},
      {.name = "all overrides dropped",
       .edit = [](DocumentResult& r) { r.sectionOverrides.clear(); },
       .changed = {a, b}},
      {.name = "everything emptied",
       .edit = [](DocumentResult& r) { r = {}; },
       .changed = {a, b, c}},
  };
  // The comparison runs in both directions, because an ID held by just one side must be named
  // whichever side that is. With "status added", item 8 is only in the second argument at first
  // and only in the first argument after the swap, and both calls must return {8}.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const DocumentResult before = baseResult();
    DocumentResult after = before;
    k.edit(after);
    EXPECT_EQ(changedStatusIDs(before, after), k.changed);
    EXPECT_EQ(changedStatusIDs(after, before), k.changed);
  }
  // Two empty results have nothing to differ in, so the set is empty.
  EXPECT_TRUE(changedStatusIDs({}, {}).empty());
}

TEST(ResolverProbes, inputHashIgnoresIndentationButNotTheLine) {
  const auto flat = document::testing::build(u"# H\n* buy milk");
  const auto indented = document::testing::build(u"# H\n    * buy milk");
  const auto lower = document::testing::build(u"# H\n\n* buy milk");
  // Also checks that resolutionInputHash and resolutionSubhash agree for the same item and an
  // empty second argument. EXPECT is used because ASSERT returns void and would not compile in a
  // lambda that returns a hash.
  const auto hashOfLast = [](const document::DocumentNode& d) {
    const auto& item = *d.children().back().item();
    EXPECT_EQ(resolutionInputHash(item, {}), resolutionSubhash(item, {}));
    return resolutionInputHash(item, {});
  };
  // Without this check the equality below could hold merely because the four spaces gave no indent
  // level at all.
  ASSERT_NE(indented->children().back().item()->indentLevel(), 0);
  EXPECT_EQ(hashOfLast(*flat), hashOfLast(*indented));
  EXPECT_NE(hashOfLast(*flat), hashOfLast(*lower));
}

TEST(ResolverProbes, segmentAndTaskAndRuleQuestionsOverNotes) {
  struct Case {
    const char16_t* note;
    bool segmentEligible;
    bool onlyTaskAndRule;
  };
  // The second answer needs a directive that qualifies, not just the absence of one that spoils
  // it: the empty note gives false. A task move, a rule removal and a typed task write-to qualify,
  // while a bullet removal or an untyped write-to does not. No row expects both answers to be
  // true.
  const Case cases[] = {
      {.note = u"", .segmentEligible = true, .onlyTaskAndRule = false},
      {.note = u"+ a\n* b\n# H", .segmentEligible = true, .onlyTaskAndRule = false},
      {.note = u"+ a\n- a\n- * b", .segmentEligible = true, .onlyTaskAndRule = false},
      {.note = u"++ G\n+ a\n++\n-- G", .segmentEligible = false, .onlyTaskAndRule = false},
      {.note = u"+ a\n# Later\n> + a @ Later", .segmentEligible = false, .onlyTaskAndRule = true},
      {.note = u"+ a\n> + a @ Later\n_ * b", .segmentEligible = false, .onlyTaskAndRule = false},
      // The disqualifier counts whichever comes first.
      {.note = u"_ * b\n> + a @ Later", .segmentEligible = false, .onlyTaskAndRule = false},
      {.note = u"~ end\n_ ~ end", .segmentEligible = false, .onlyTaskAndRule = true},
      {.note = u"+ a\n_ + a", .segmentEligible = true, .onlyTaskAndRule = false},
      {.note = u". + call bob", .segmentEligible = false, .onlyTaskAndRule = true},
      {.note = u". call bob", .segmentEligible = false, .onlyTaskAndRule = false},
      {.note = u"> * b @ Later", .segmentEligible = false, .onlyTaskAndRule = false},
      {.note = u"_ ++ G", .segmentEligible = false, .onlyTaskAndRule = false},
      // Completions and finds neither qualify nor spoil.
      {.note = u"> + a @ L\n- a\n, a | b\n~\n_ ~ x",
       .segmentEligible = false,
       .onlyTaskAndRule = true},
      {.note = u", a | b\n- a", .segmentEligible = true, .onlyTaskAndRule = false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(kf::toUtf8(k.note));
    const auto document = document::testing::build(k.note);
    EXPECT_EQ(isSegmentEligible(*document), k.segmentEligible);
    EXPECT_EQ(hasOnlyTaskAndRuleDirectives(*document), k.onlyTaskAndRule);
  }
}

// Block grouping keeps directive lines out of blocks, so an inner item is turned into one by
// hand: both questions look at inner items as at top-level ones.
TEST(ResolverProbes, directivesInsideBlocksCount) {
  // The rows are initialised by position, so the order of the fields matters, above all that of
  // the two adjacent bools.
  struct Case {
    const char* name;
    const char16_t* before;
    ItemType type;
    std::optional<ItemType> target;
    DirectiveScope scope;
    bool segmentEligible;
    bool onlyTaskAndRule;
  };
  // A block-scoped completion loses segment eligibility, though the item completions in the table
  // above keep it. In the last two rows the move before the block already qualifies, so they show
  // whether the inner item spoils that answer.
  const Case cases[] = {
      {"plain task", u"", ItemType::task, {}, DirectiveScope::item, true, false},
      {"task move", u"", ItemType::move, ItemType::task, DirectiveScope::item, false, true},
      {"rule removal", u"", ItemType::removal, ItemType::horizontalRule, DirectiveScope::item,
       false, true},
      {"block completion", u"", ItemType::completion, {}, DirectiveScope::block, false, false},
      {"bullet removal after a task move", u"> + x @ L\n", ItemType::removal, ItemType::bullet,
       DirectiveScope::item, false, false},
      {"completion after a task move",
       u"> + x @ L\n",
       ItemType::completion,
       {},
       DirectiveScope::item,
       false,
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The block is put last, so children().back() finds it whether or not a line comes before it.
    const auto document =
        document::testing::build(kf::Text(k.before) + u"++ Groceries\n+ a\n+ b\n++");
    const auto* block = document->children().back().block();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->innerItems().size(), 2u);
    // The last inner item is "+ b". Its type, target and scope are all set for every row, so
    // nothing from the parsed task remains in those three fields.
    document::ItemNode& inner = *block->innerItems().back();
    inner.setType(k.type);
    inner.setCompletionTarget(k.target);
    inner.setDirectiveScope(k.scope);
    EXPECT_EQ(isSegmentEligible(*document), k.segmentEligible);
    EXPECT_EQ(hasOnlyTaskAndRuleDirectives(*document), k.onlyTaskAndRule);
  }
}

}  // namespace resolver_probes_test
}  // namespace kestrow::resolution
