/*
 * Exercises applyToTree(), which writes the verdicts of a resolve onto the items of a document:
 * status flags and lines, reference targets and word caches. Some tests run a full resolve, others
 * fill a DocumentResult by hand so that one kind of verdict can be checked alone. Besides the
 * values they pin down how quiet the step is: a SignalCounter attached before an apply shows that
 * unchanged items send nothing. The target argument narrows the items written, by segment or by an
 * explicit set of ids.
 */
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "core/resolution/tree/ResolutionApplication.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution {
namespace {

using document::ItemNode;
using document::NodeID;
using document::NodeRef;

// Counts every signal of the fields the apply step may write, per item.
class SignalCounter {
 public:
  explicit SignalCounter(const document::DocumentNode& document) {
    document.forEachItem([&](ItemNode& item) {
      // Creating the entry here gives silent items a count of 0, so of() finds them too. The slots
      // keep this reference, which stays valid because std::map does not move its elements when
      // more are added.
      int& count = counts_[item.id().raw];
      const auto bump = [&count] { ++count; };
      connections_.push_back(item.isCompletedChanged().connect(bump));
      connections_.push_back(item.isRemovedChanged().connect(bump));
      connections_.push_back(item.isIgnoredChanged().connect(bump));
      connections_.push_back(item.referencesChanged().connect(bump));
      connections_.push_back(item.contentChanged().connect(bump));
      connections_.push_back(item.displayContentChanged().connect(bump));
    });
  }
  // The slots write into this object's map. A copy would share the connections, so destroying it
  // would silence the original, while its own counts stood still.
  SignalCounter(const SignalCounter&) = delete;
  SignalCounter& operator=(const SignalCounter&) = delete;
  // The items outlive the counter in these tests; a slot left connected would write into a map
  // that is gone.
  ~SignalCounter() {
    for (auto& connection : connections_) connection.disconnect();
  }

  [[nodiscard]] int of(const ItemNode& item) const { return counts_.at(item.id().raw); }
  // Counts add up over the counter's whole life, so a test that applies again compares with the
  // sum so far.
  [[nodiscard]] int total() const {
    int sum = 0;
    for (const auto& [id, count] : counts_) sum += count;
    return sum;
  }

 private:
  std::map<uint64_t, int> counts_;
  std::vector<sigc::connection> connections_;
};

// Compares the first line of each item's range, so a later line of a longer item is not found. The
// caller has to name a line on which an item starts, as the result is a reference.
ItemNode& onLine(const document::DocumentNode& document, int64_t line) {
  ItemNode* found = nullptr;
  document.forEachItem([&](ItemNode& item) {
    if (item.range().start.line == line) found = &item;
  });
  EXPECT_NE(found, nullptr) << "no item on line " << line;
  return *found;
}

NodeRef::Resolution resolvedTo(NodeID id) {
  return {.value = NodeRef::Resolution::Resolved{.id = id}};
}

// For items that carry a primary reference, such as directives; a plain bullet has none to look
// at.
const NodeRef::Resolution& primaryTarget(const ItemNode& item) {
  return document::primaryReference(item.references())->target;
}

constexpr char16_t shoppingNote[] = u"+ buy milk\n+ call bob\n- milk\n* plain\n- bob";

TEST(ResolutionApplication, writesStatusesLinesAndTargetsOfAFullResolve) {
  const auto doc = document::testing::build(shoppingNote);
  const DocumentResult result = resolveDocumentEntries(*doc);
  applyToTree(result, *doc);

  const ItemNode& milk = onLine(*doc, 0);
  EXPECT_TRUE(milk.isCompleted());
  EXPECT_EQ(milk.completedByLine(), 2);
  EXPECT_FALSE(milk.isRemoved());
  EXPECT_EQ(milk.removedByLine(), std::nullopt);
  EXPECT_TRUE(onLine(*doc, 1).isCompleted());
  EXPECT_EQ(onLine(*doc, 1).completedByLine(), 4);
  EXPECT_FALSE(onLine(*doc, 3).isCompleted());
  const ItemNode& directive = onLine(*doc, 2);
  EXPECT_TRUE(directive.isIgnored());
  EXPECT_EQ(primaryTarget(directive), resolvedTo(milk.id()));
  EXPECT_EQ(primaryTarget(onLine(*doc, 4)), resolvedTo(onLine(*doc, 1).id()));
  // Words the run computed are kept on the items for the next extraction.
  EXPECT_FALSE(result.wordsToCache.empty());
  for (const auto& [id, words] : result.wordsToCache) {
    EXPECT_EQ(doc->item(id)->cachedFuzzyWords(), words);
  }
  for (const auto& [id, words] : result.directiveWordsToCache) {
    EXPECT_EQ(doc->item(id)->cachedDirectiveWords(), words);
  }
}

TEST(ResolutionApplication, staysSilentForItemsWhoseResolutionDidNotChange) {
  const auto doc = document::testing::build(shoppingNote);
  DocumentResult result = resolveDocumentEntries(*doc);
  applyToTree(result, *doc);

  // Attached after the first apply, whose changes would otherwise be counted. The second apply
  // then finds the values already in place.
  SignalCounter signals(*doc);
  applyToTree(result, *doc);
  EXPECT_EQ(signals.total(), 0);

  // Only the item whose status changed hears of it, once per changed flag.
  const ItemNode& bob = onLine(*doc, 1);
  // An item missing from the statuses is treated as having the default one, so bob goes from
  // completed to open. That flips one flag; the completing line is cleared too, but the counter
  // listens to no signal for it.
  result.statuses.erase(bob.id());
  applyToTree(result, *doc);
  EXPECT_EQ(signals.of(bob), 1);
  EXPECT_FALSE(bob.isCompleted());
  EXPECT_EQ(bob.completedByLine(), std::nullopt);
  EXPECT_EQ(signals.total(), 1);

  // A directive whose verdict changed hears of its references once; the others stay quiet.
  const ItemNode& bobDirective = onLine(*doc, 4);
  // The counter is not reset: bob's earlier signal stays in the total, and the directive's turn
  // from resolved to orphan brings it to 2.
  result.primaryRefs[bobDirective.id()] = CoreResolution<NodeID>::orphan();
  applyToTree(result, *doc);
  EXPECT_EQ(signals.of(bobDirective), 1);
  EXPECT_EQ(primaryTarget(bobDirective),
            NodeRef::Resolution{.value = NodeRef::Resolution::Orphan{}});
  EXPECT_EQ(signals.total(), 2);
}

TEST(ResolutionApplication, clearsTheStatusOfAnItemTheResultNoLongerNames) {
  const auto doc = document::testing::build(u"+ task\n* bullet");
  ItemNode& task = onLine(*doc, 0);
  // Every status field is set by hand first, so the defaults expected below can come from nothing
  // but the apply of an empty result.
  task.setIsCompleted(true);
  task.setIsRemoved(true);
  task.setIsIgnored(true);
  task.setRemovedByLine(5);
  task.setCompletedByLine(6);

  applyToTree(DocumentResult{}, *doc);
  EXPECT_FALSE(task.isCompleted());
  EXPECT_FALSE(task.isRemoved());
  EXPECT_FALSE(task.isIgnored());
  EXPECT_EQ(task.removedByLine(), std::nullopt);
  EXPECT_EQ(task.completedByLine(), std::nullopt);
}

// Every item of the note holds the status "completed by line 99" in the result.
DocumentResult allCompleted(const document::DocumentNode& document) {
  DocumentResult result;
  document.forEachItem([&](ItemNode& item) {
    // With a status for every item, the target passed to the apply alone decides which of them end
    // up completed.
    result.statuses[item.id()] = {.isCompleted = true, .completedByLine = 99};
  });
  return result;
}

// Lines come in the order in which forEachItem visits the items; the expected lists are written in
// that order.
std::vector<int64_t> completedLines(const document::DocumentNode& document) {
  std::vector<int64_t> lines;
  document.forEachItem([&](ItemNode& item) {
    if (item.isCompleted()) lines.push_back(item.range().start.line);
  });
  return lines;
}

TEST(ResolutionApplication, touchesOnlyTheItemsTheSegmentOrApplyScopeSelects) {
  // Items on lines 0 to 21, lines 12 and 13 inside a block.
  kf::Text note;
  for (int line = 0; line < 22; ++line) {
    note += line == 11 ? u"++ Block" : line == 14 ? u"++" : u"* item";
    note += u'\n';
  }
  // Each part builds its own document, since marks left by one apply would show up in the next
  // part's list.
  const auto build = [&] { return document::testing::build(note); };

  {
    SCOPED_TRACE("segment: both bounds exclusive, block items included");
    const auto doc = build();
    applyToTree(allCompleted(*doc), *doc, {.segment = {{.lowerBarrier = 10, .upperRule = 20}}});
    EXPECT_EQ(completedLines(*doc), (std::vector<int64_t>{12, 13, 15, 16, 17, 18, 19}));
  }
  {
    SCOPED_TRACE("apply scope wins over the segment; a missing id is skipped");
    const auto doc = build();
    const std::unordered_set<NodeID> scope{onLine(*doc, 3).id(), onLine(*doc, 13).id(),
                                           NodeID{999'999}};
    applyToTree(allCompleted(*doc), *doc,
                {.segment = {{.lowerBarrier = 10, .upperRule = 20}}, .applyScope = &scope});
    EXPECT_EQ(completedLines(*doc), (std::vector<int64_t>{3, 13}));
  }
  {
    SCOPED_TRACE("an empty apply scope applies nothing");
    const auto doc = build();
    SignalCounter signals(*doc);
    // An empty set is not the same as no set: it selects nothing, while leaving the pointer out
    // lifts the restriction, as the last part shows.
    const std::unordered_set<NodeID> scope;
    applyToTree(allCompleted(*doc), *doc, {.applyScope = &scope});
    EXPECT_EQ(signals.total(), 0);
  }
  {
    SCOPED_TRACE("without segment or scope, every item");
    const auto doc = build();
    applyToTree(allCompleted(*doc), *doc);
    EXPECT_EQ(completedLines(*doc).size(), 20U);
  }
}

TEST(ResolutionApplication, writesReferenceTargetsOnlyWhereTheItemHasSuchAReference) {
  const auto doc = document::testing::build(u"# Later\n+ task\n. task @ Later\n- task\n* x");
  const ItemNode& heading = onLine(*doc, 0);
  const ItemNode& task = onLine(*doc, 1);
  ItemNode& move = onLine(*doc, 2);
  ItemNode& completion = onLine(*doc, 3);
  const ItemNode& bullet = onLine(*doc, 4);
  ASSERT_NE(document::destinationReference(move.references()), nullptr);
  ASSERT_EQ(document::destinationReference(completion.references()), nullptr);

  DocumentResult result;
  result.primaryRefs[move.id()] = CoreResolution<NodeID>::orphan();
  result.destRefs[move.id()] = CoreResolution<NodeID>::resolved(heading.id());
  // The ids are expected back in the order given here, bullet before task.
  result.primaryRefs[completion.id()] = CoreResolution<NodeID>::ambiguous({bullet.id(), task.id()});
  // The completion has no destination, so this verdict has nowhere to go and has to be passed over
  // without adding a reference. The same holds for the bullet's primary verdict below.
  result.destRefs[completion.id()] = CoreResolution<NodeID>::resolved(task.id());
  result.primaryRefs[bullet.id()] = CoreResolution<NodeID>::resolved(task.id());

  // A copy taken before the apply, so it does not follow changes to the item.
  const auto referencesBefore = completion.references();
  SignalCounter signals(*doc);
  applyToTree(result, *doc);

  EXPECT_EQ(primaryTarget(move), NodeRef::Resolution{.value = NodeRef::Resolution::Orphan{}});
  EXPECT_EQ(document::destinationReference(move.references())->target, resolvedTo(heading.id()));
  EXPECT_EQ(primaryTarget(completion), (NodeRef::Resolution{.value = NodeRef::Resolution::Ambiguous{
                                                                .ids = {bullet.id(), task.id()}}}));
  // The completion's other references (none is a destination) are untouched.
  EXPECT_EQ(completion.references().size(), referencesBefore.size());
  EXPECT_TRUE(bullet.references().empty());
  EXPECT_EQ(signals.of(bullet), 0);
  // One notification per reference written.
  EXPECT_EQ(signals.of(move), 2);
  // One, not two: the destination verdict was passed over without a signal.
  EXPECT_EQ(signals.of(completion), 1);
}

// The item writes a line it holds: the line as read (while marked as unchanged since) or the
// line last made for it.
bool holdsWrittenLine(const ItemNode& item) {
  return item.writesSourceLine() || item.cachedEmitLine().has_value();
}

TEST(ResolutionApplication, rebuildsTheSavedLineOfAnItemWhoseTargetChanged) {
  const auto doc = document::testing::build(u"+ buy milk\n- milk\n+ tea\n- tea");
  const auto mapping = markup::PrefixMapping::defaultMapping();
  // The text written before the apply is also what the note has to give afterwards: a new target
  // makes the directive drop its held line but does not change what that line says.
  const kf::Text saved = doc->noteText(mapping);
  ItemNode& milkDirective = onLine(*doc, 1);
  ItemNode& teaDirective = onLine(*doc, 3);
  ASSERT_TRUE(holdsWrittenLine(milkDirective));
  ASSERT_TRUE(holdsWrittenLine(teaDirective));

  DocumentResult result;
  result.primaryRefs[milkDirective.id()] = CoreResolution<NodeID>::resolved(onLine(*doc, 0).id());
  // The tea directive's target is already the one it holds: nothing to rebuild.
  result.primaryRefs[teaDirective.id()] = CoreResolution<NodeID>::orphan();
  // The tea directive gets the orphan target first, and the note is written again so that it holds
  // a line made with that target. The apply then brings the same orphan and has no reason to drop
  // the line.
  setPrimaryTarget(teaDirective, {.value = NodeRef::Resolution::Orphan{}});
  (void)doc->noteText(mapping);
  ASSERT_TRUE(holdsWrittenLine(teaDirective));

  applyToTree(result, *doc);
  // The apply drops the line without making a new one; that happens in the noteText call below.
  EXPECT_FALSE(holdsWrittenLine(milkDirective));
  EXPECT_TRUE(holdsWrittenLine(teaDirective));
  EXPECT_EQ(doc->noteText(mapping), saved);
}

TEST(ResolutionApplication, replacesWordCachesOnlyForTheItemsTheResultHoldsWordsFor) {
  const auto doc = document::testing::build(u"+ one\n+ two\n- one");
  ItemNode& one = onLine(*doc, 0);
  ItemNode& two = onLine(*doc, 1);
  ItemNode& directive = onLine(*doc, 2);
  // The word kept appears in neither item's text, so a cache that the apply cleared or computed
  // afresh would show.
  two.setCachedFuzzyWords(std::vector<kf::Text>{u"kept"});
  directive.setCachedDirectiveWords(std::vector<kf::Text>{u"kept"});

  DocumentResult result;
  result.wordsToCache[one.id()] = {u"one"};
  // An empty list is a value and has to be stored as such, unlike the unset cache of an item whose
  // words are not known. The item is a task, so the id in the map decides about the write, not the
  // kind of item.
  result.directiveWordsToCache[one.id()] = {};
  applyToTree(result, *doc);

  EXPECT_EQ(one.cachedFuzzyWords(), std::vector<kf::Text>{u"one"});
  EXPECT_EQ(one.cachedDirectiveWords(), std::vector<kf::Text>{});
  EXPECT_EQ(two.cachedFuzzyWords(), std::vector<kf::Text>{u"kept"});
  EXPECT_EQ(directive.cachedDirectiveWords(), std::vector<kf::Text>{u"kept"});
  // Still unset, because the result holds no fuzzy words for the directive.
  EXPECT_EQ(directive.cachedFuzzyWords(), std::nullopt);
}

TEST(ResolutionApplication, reportsTheApplyPhaseOnceWhateverItApplies) {
  const auto doc = document::testing::build(shoppingNote);
  const std::unordered_set<NodeID> none;
  // The first target selects every item and the second selects none. The phase is reported in both
  // cases, so a listener can expect one report per apply even when nothing is written.
  for (const ApplyTarget& target : {ApplyTarget{}, ApplyTarget{.applyScope = &none}}) {
    // Fresh for each target, so a report missing in one round cannot be made up for by the other.
    std::vector<ResolvePhase> phases;
    applyToTree(DocumentResult{}, *doc, target, [&](double milliseconds, ResolvePhase phase) {
      EXPECT_GE(milliseconds, 0.0);
      phases.push_back(phase);
    });
    EXPECT_EQ(phases, std::vector<ResolvePhase>{ResolvePhase::apply});
  }
}

}  // namespace
}  // namespace kestrow::resolution
