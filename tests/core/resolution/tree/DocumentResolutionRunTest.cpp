/*
 * Tests how note text becomes resolution entries and how a run over those entries gives its
 * verdicts. Text is built into a document tree, the tree is read into entries in line order, and
 * the entries go either straight into the core or through a full-resolve input. One group of tests
 * holds entries against the tree, including which texts and block values share storage. The others
 * compare runs that must agree, such as node against integer identities or shuffled against sorted
 * entries, and end with a partial run that starts from an earlier result. Line numbers in the
 * expectations count from 0 and include lines that give no entry.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/handlers/NegationLedger.h"
#include "core/resolution/incremental/ConvergenceClosure.h"
#include "core/resolution/incremental/VerdictRefs.h"
#include "core/resolution/run/CurrentSectionWalk.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution {
namespace {

using document::NodeID;
using markup::ItemType;
using resolution::CoreResolution;

// The tree is a temporary that is gone when this returns, so callers get entries that must stand
// without it. Tests that also need the items or blocks build the tree themselves and keep it.
std::vector<DocumentEntry> entriesOf(kf::TextView text) {
  return documentEntries(*document::testing::build(text));
}

// The reference points into the vector passed in, so that vector must outlive it and must not grow
// or be reordered while it is in use.
const DocumentEntry& onLine(const std::vector<DocumentEntry>& entries, int64_t line) {
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const DocumentEntry& e) { return e.line == line; });
  EXPECT_NE(found, entries.end());
  return *found;
}

// The same result with each integer identity read as the node id of that raw value.
DocumentResult asNodeIDs(const ResolutionResult<int>& result) {
  // Undoes the narrowing in withIntIDs. The round trip is exact only while raw ids fit in an int,
  // since a larger one would come back as a different node id.
  const auto id = [](int raw) { return NodeID{static_cast<uint64_t>(raw)}; };
  // Rebuilds a verdict for the other identity type: one target, several targets in their order, or
  // orphan for whatever is neither of these.
  const auto ref = [&](const CoreResolution<int>& r) {
    using Ref = CoreResolution<int>;
    if (const auto* one = std::get_if<Ref::Resolved>(&r.value)) {
      return CoreResolution<NodeID>::resolved(id(one->target));
    }
    if (const auto* several = std::get_if<Ref::Ambiguous>(&r.value)) {
      std::vector<NodeID> targets;
      for (const int t : several->targets) targets.push_back(id(t));
      return CoreResolution<NodeID>::ambiguous(std::move(targets));
    }
    return CoreResolution<NodeID>::orphan();
  };
  // Maps keyed by identity are rebuilt key by key, while results keyed by line number can be taken
  // over as they are. A field left out here keeps its default value, so a new result field that
  // takes part in equality has to be added too.
  DocumentResult mapped;
  for (const auto& [k, v] : result.statuses) mapped.statuses[id(k)] = v;
  mapped.actionLineStates = result.actionLineStates;
  mapped.completionResults = result.completionResults;
  mapped.clauseAsPayloadLines = result.clauseAsPayloadLines;
  for (const auto& [k, v] : result.sectionOverrides) mapped.sectionOverrides[id(k)] = v;
  mapped.moveMatches = result.moveMatches;
  for (const auto& [k, v] : result.writeToResolutions) mapped.writeToResolutions[id(k)] = v;
  mapped.editEvents = result.editEvents;
  for (const auto& [k, v] : result.primaryRefs) mapped.primaryRefs[id(k)] = ref(v);
  for (const auto& [k, v] : result.destRefs) mapped.destRefs[id(k)] = ref(v);
  for (const auto& [k, v] : result.wordsToCache) mapped.wordsToCache[id(k)] = v;
  for (const auto& [k, v] : result.directiveWordsToCache) mapped.directiveWordsToCache[id(k)] = v;
  return mapped;
}

// Carries over the other entry fields unchanged, so that a difference between the two runs can
// come only from the identity type. The order is kept as well, because callers pass the outcome
// with alreadySorted set.
std::vector<ResolutionEntry<int>> withIntIDs(const std::vector<DocumentEntry>& entries) {
  std::vector<ResolutionEntry<int>> converted;
  for (const auto& e : entries) {
    converted.push_back({.id = static_cast<int>(e.id.raw),
                         .line = e.line,
                         .type = e.type,
                         .completionTarget = e.completionTarget,
                         .directiveScope = e.directiveScope,
                         .compositeBlockInner = e.compositeBlockInner,
                         .blockGroupId = e.blockGroupId,
                         .content = e.content,
                         .cachedWords = e.cachedWords,
                         .rare = e.rare});
  }
  return converted;
}

TEST(DocumentResolutionRun, readsEntriesWithTheirBlockContextFromTheTree) {
  const auto doc = document::testing::build(
      u"# Shop\n++ Groceries\n+ eggs\n++\n``swift\nlet x\n``\n> + task @ Later\n"
      u". note @ Inbox\n- milk @ Shopping\n+ after block");
  const auto entries = documentEntries(*doc);
  // Eleven lines give seven entries: 0, 2, 5, 7, 8, 9 and 10. The lines that open and close the
  // two blocks (1, 3, 4 and 6) have no entry of their own.
  ASSERT_EQ(entries.size(), 7U);
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const auto& a, const auto& b) { return a.line < b.line; }));

  const auto& eggs = onLine(entries, 2);
  EXPECT_EQ(eggs.blockName(), kf::Text(u"Groceries"));
  EXPECT_TRUE(eggs.blockGroupId.has_value());
  EXPECT_FALSE(eggs.compositeBlockInner);
  // A line of the fenced block is marked as composite inner content and has no block name, whereas
  // a line of the named list block above is the reverse.
  const auto& code = onLine(entries, 5);
  EXPECT_EQ(code.blockName(), std::nullopt);
  EXPECT_TRUE(code.compositeBlockInner);
  EXPECT_EQ(onLine(entries, 7).destination(), kf::Text(u"Later"));
  EXPECT_EQ(onLine(entries, 8).destination(), kf::Text(u"Inbox"));
  // The same "@" suffix is read by line type: on the move and the "." line it is a destination, on
  // this completion it is the place to search, and destination stays empty.
  EXPECT_EQ(onLine(entries, 9).scopeLocation(), kf::Text(u"Shopping"));
  EXPECT_EQ(onLine(entries, 9).destination(), std::nullopt);
  const auto& after = onLine(entries, 10);
  EXPECT_EQ(after.blockName(), std::nullopt);
  EXPECT_EQ(after.blockGroupId, std::nullopt);

  // The block context the fingerprint compares, from the block itself.
  const auto* block = doc->children()[1].block();
  // Child 0 is the heading, so child 1 is the Groceries block that holds the eggs line.
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(ResolutionInputNodeContext::of(block),
            (ResolutionInputNodeContext{.blockName = eggs.blockName(),
                                        .compositeBlockInner = false,
                                        .blockGroupId = eggs.blockGroupId}));
  EXPECT_EQ(ResolutionInputNodeContext::of(nullptr), ResolutionInputNodeContext{});
  // An empty name is not the same as no name, so a context with an empty name must not compare
  // equal to that of a line outside blocks.
  EXPECT_NE(ResolutionInputNodeContext{.blockName = u""}, ResolutionInputNodeContext{});
}

// The lines of a block hold its name and group id as one shared value, each entry still equal
// to the one read from its item alone; giving one line another name leaves the others' alone.
TEST(DocumentResolutionRun, theLinesOfABlockShareItsNameAndGroupYetStayTheirOwnValues) {
  const auto doc = document::testing::build(
      u"++ A block name long enough to live on the heap\n+ one\n+ two\n+ three\n++\n"
      u"++ A block name long enough to live on the heap\n+ four\n++\n+ loose");
  auto entries = documentEntries(*doc);
  ASSERT_EQ(entries.size(), 5U);
  const auto& first = entries[0];
  ASSERT_TRUE(first.blockName().has_value());
  for (const std::size_t k : {1UL, 2UL}) {
    EXPECT_TRUE(entries[k].blockName().sharesWith(first.blockName()));
    EXPECT_TRUE(entries[k].blockGroupId.sharesWith(first.blockGroupId));
  }
  // Another block of the same name: equal name, its own group.
  EXPECT_EQ(entries[3].blockName(), first.blockName());
  // The group id, not the name, tells two blocks apart, so lines of equally named blocks must not
  // be taken for one group.
  EXPECT_NE(entries[3].blockGroupId, first.blockGroupId);
  EXPECT_FALSE(entries[4].blockName().has_value());

  // k runs through the entries while the tree is walked in document order, entering a block where
  // it stands. Top-level items are read with an empty context, inner ones with that of their
  // block. The check after the loop proves that no entry was left over.
  std::size_t k = 0;
  for (const document::Node& node : doc->children()) {
    if (const auto* item = node.item()) {
      EXPECT_EQ(entries[k++], makeEntry(*item, {}));
      continue;
    }
    const auto context = ResolutionInputNodeContext::of(node.block());
    for (const auto& inner : node.block()->innerItems()) {
      EXPECT_EQ(entries[k++], makeEntry(*inner, context));
    }
  }
  EXPECT_EQ(k, entries.size());

  // These changes come last because the comparisons above need the entries as they were read.
  // Entry 1 loses the shared name but keeps the group, entry 2 loses the group but keeps the name,
  // and entry 0 must notice neither.
  entries[1].setBlockName(kf::Text(u"Renamed"));
  entries[2].blockGroupId.reset();
  EXPECT_EQ(entries[0].blockName(), kf::Text(u"A block name long enough to live on the heap"));
  EXPECT_EQ(entries[2].blockName(), entries[0].blockName());
  EXPECT_TRUE(entries[0].blockGroupId.has_value());
  EXPECT_EQ(entries[1].blockGroupId, entries[0].blockGroupId);
}

// Mixes short and long texts, lines inside and outside a block, and one text that occurs twice.
// The first line stands outside the block, so index 0 means the same item among the flattened
// items and among the root's children, which the swap case below relies on.
constexpr kf::TextView sharedTextsNote =
    u"+ buy milk\n++ Errands\n+ post the letters before noon\n+ a\n++\n- buy milk @ Shop\n"
    u"+ a line long enough for its text to live on the heap\n";

// Entries share their items' raw texts instead of copying them: every walk of the unchanged
// tree, as a tree to write or as a const one, and the walk of a deep copy read the same texts.
TEST(DocumentResolutionRun, entriesOfAnUnchangedTreeShareTheTextsOfItsItems) {
  const auto doc = document::testing::build(sharedTextsNote);
  const std::vector<document::ItemNode*> items = doc->flattenedItems();
  ASSERT_EQ(items.size(), 5U);
  const std::vector<DocumentEntry> first = documentEntriesWithItems(*doc).entries;
  // The deep copy in the last walk is destroyed as soon as this list is built, yet its texts are
  // read below, so the entries must keep them alive by themselves.
  const std::vector<std::vector<DocumentEntry>> walks = {
      documentEntriesWithItems(*doc).entries, documentEntriesWithTexts(*doc).entries,
      documentEntries(*doc), documentEntriesWithItems(*doc->deepCopy()).entries};
  for (std::size_t w = 0; w < walks.size(); ++w) {
    SCOPED_TRACE(w);
    // Equality comes first: it covers the fields other than the text, and stops the test before a
    // walk of another length is indexed.
    ASSERT_EQ(walks[w], first);
    for (std::size_t k = 0; k < items.size(); ++k) {
      SCOPED_TRACE(k);
      const kf::SharedText& content = walks[w][k].content;
      EXPECT_EQ(content, items[k]->content().rawText);
      EXPECT_TRUE(content.sharesWith(first[k].content));
      EXPECT_TRUE(content.sharesWith(items[k]->sharedContent().rawText()));
    }
  }
}

// After each way an item's content changes, in the tree or in a copy of it, its entry holds the
// new text; the other items' entries keep sharing their texts, and the texts equal those of the
// note rebuilt from its text.
TEST(DocumentResolutionRun, anEntryHoldsTheNewTextAfterItsItemsContentChanges) {
  using document::DocumentNode;
  using document::ItemNode;
  // The change returns a tree because the one to read afterwards is not always the one passed in:
  // the deep copy case leaves the original alone and returns its copy.
  struct Case {
    const char* name;
    // Changes the item at `index` of the tree it is given; returns the tree to read.
    std::function<DocumentNode&(DocumentNode&, std::size_t)> change;
    kf::Text text;
  };
  // Turns an edit of one item into a change of a tree. The edit is captured by value because the
  // returned lambda outlives this call, and the return type is spelled out so that the tree comes
  // back by reference.
  const auto onItem = [](std::function<void(ItemNode&)> edit) {
    return [edit](DocumentNode& doc, std::size_t index) -> DocumentNode& {
      edit(*doc.flattenedItems()[index]);
      return doc;
    };
  };
  // Owns the deep copy beyond the lambda that makes it, since the loop goes on reading the tree
  // through the returned reference.
  std::unique_ptr<DocumentNode> copy;
  const std::vector<Case> cases = {
      {.name = "replaced",
       .change = onItem([](ItemNode& item) { item.setContent({.rawText = u"buy bread"}); }),
       .text = u"buy bread"},
      {.name = "edited in place",
       .change = onItem([](ItemNode& item) {
         // Here the text is written through a reference instead of being handed over whole, so the
         // entry must not go on showing a text shared before the edit.
         item.modifyContent(
             [](formatting::InlineContent& content) { content.rawText = u"buy bread"; });
       }),
       .text = u"buy bread"},
      {.name = "re-parsed",
       .change = onItem([](ItemNode& item) {
         // The type stays task, as the line was before, so that the note written out below reads
         // back with the same kind of line.
         item.applyEdit({.rawText = u"buy bread"}, ItemType::task, std::nullopt, {}, {},
                        std::nullopt, markup::DirectiveScope::item, true);
       }),
       .text = u"buy bread"},
      {.name = "emptied",
       .change = onItem([](ItemNode& item) { item.setContent({}); }),
       .text = u""},
      {.name = "swapped for a copy with another content",
       .change = [](DocumentNode& doc, std::size_t index) -> DocumentNode& {
         // Indexes the root's children and not the flattened items, which fits only while the
         // index names a top-level item that no block precedes.
         doc.modifyChildren([&](std::vector<document::Node>& children) {
           children[index] = children[index].item()->withContent({.rawText = u"buy bread"});
         });
         return doc;
       },
       .text = u"buy bread"},
      {.name = "edited in a deep copy",
       .change = [&copy](DocumentNode& doc, std::size_t index) -> DocumentNode& {
         copy = doc.deepCopy();
         copy->flattenedItems()[index]->setContent({.rawText = u"buy bread"});
         return *copy;
       },
       .text = u"buy bread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each case keeps one change from reaching the next.
    const auto doc = document::testing::build(sharedTextsNote);
    const std::vector<DocumentEntry> before = documentEntriesWithItems(*doc).entries;
    DocumentNode& changed = c.change(*doc, 0);
    const std::vector<DocumentEntry> after = documentEntriesWithItems(changed).entries;
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0].content, c.text);
    // Equal text is not enough: the changed entry must have left the old storage, while the loop
    // below requires the untouched entries to have stayed in theirs, even across a deep copy.
    EXPECT_FALSE(after[0].content.sharesWith(before[0].content));
    for (std::size_t k = 1; k < after.size(); ++k) {
      EXPECT_TRUE(after[k].content.sharesWith(before[k].content)) << k;
    }
    // The tree left behind by a copy keeps its text.
    if (&changed != doc.get()) {
      // Reached only by the deep copy case, where the address of the returned tree differs from
      // that of the original.
      EXPECT_EQ(documentEntries(*doc), before);
    }

    // A task emptied of its text is written as a bare prefix, which reads back as another line.
    if (c.text.empty()) continue;
    // Goes through the written note and back, which would show a tree whose entries hold the new
    // text while its note text still has the old one.
    const auto rebuilt = documentEntries(
        *document::testing::build(changed.noteText(markup::PrefixMapping::defaultMapping())));
    ASSERT_EQ(rebuilt.size(), after.size());
    for (std::size_t k = 0; k < after.size(); ++k) EXPECT_EQ(rebuilt[k].content, after[k].content);
  }
}

TEST(DocumentResolutionRun, givesTheVerdictsOfTheGenericRunOverIntegerIdentities) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const auto entries = entriesOf(document::testing::generatedNote(seed, 10, 60));
    // Both runs get the same entries. This one goes through the document's input and its options,
    // the other calls the core directly with the options spelled out, so the test also pins which
    // options a document run amounts to.
    const DocumentResult tree = runDocumentCore(makeFullResolveInput({.entries = entries}, {}));
    const auto generic = ResolutionCore::resolve(
        withIntIDs(entries), ResolutionCore::RunOptions<int>{.alreadySorted = true,
                                                             .useIndexCaches = true,
                                                             .useIndex = true,
                                                             .ignoreComments = true});
    EXPECT_EQ(tree, asNodeIDs(generic));
  }
  // A note where completions match, tie and miss, across a rule.
  const auto doc = document::testing::build(
      u"# Shop\n+ buy milk\n+ call bob\n+ call bobby\n- milk\n- bob\n~\n- milk\n/ aside\n$ k=v");
  const DocumentResult tree = resolveDocumentEntries(*doc);
  const auto entries = documentEntries(*doc);
  EXPECT_EQ(tree.actionLineStates,
            (std::map<int64_t, ActionLineState>{{4, ActionLineState::matched},
                                                {5, ActionLineState::ambiguous},
                                                {7, ActionLineState::noMatch}}));
  EXPECT_TRUE(tree.statuses.at(onLine(entries, 8).id).isIgnored);  // comments, on documents
  // Leaves the index options at their defaults, unlike the generated notes above, and must still
  // reach the same result.
  EXPECT_EQ(tree, asNodeIDs(ResolutionCore::resolve(
                      withIntIDs(entries), ResolutionCore::RunOptions<int>{
                                               .alreadySorted = true, .ignoreComments = true})));
}

TEST(DocumentResolutionRun, unsortedEntriesResolveAsTheSortedOnes) {
  const auto entries =
      entriesOf(u"+ buy milk\n+ call bob\n~\n+ fix bike\n- bike\n- milk\n# Later\n- bob\n+ bob");
  const auto input = makeFullResolveInput({.entries = entries}, {});
  auto shuffled = entries;
  // The fixed seed makes a failure repeatable.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  // Should the shuffle happen to leave the order as it was, the comparison below would prove
  // nothing, so the test stops here.
  ASSERT_NE(shuffled, entries);
  auto options = documentRunOptions(input, {});
  // The flag is a promise that entries come in line order, which the shuffled ones break. Clearing
  // it makes the run restore the order itself.
  options.alreadySorted = false;
  EXPECT_EQ(ResolutionCore::resolve(shuffled, options), runDocumentCore(input));
}

TEST(DocumentResolutionRun, aRemovalOfWriteTosAloneAsksForTheNegationLedger) {
  struct Case {
    const char* note;
    bool ledger;
  };
  // Removing a "." line or a completion asks for the ledger. Removing a task, a bare text or a
  // rule does not.
  const Case cases[] = {
      {.note = "+ a\n. + a\n_ . a", .ledger = true}, {.note = "+ a\n- a\n_ - a", .ledger = true},
      {.note = "+ a\n_ + a", .ledger = false},       {.note = "+ a\n_ a", .ledger = false},
      {.note = "~\n_ ~ rule", .ledger = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // The answer is read from the entries alone, before any resolution has run.
    EXPECT_EQ(ResolutionCore::needsNegationLedger(entriesOf(kf::toUtf16(c.note))), c.ledger);
  }
}

TEST(DocumentResolutionRun, aMoveRightAfterARuleStandsInNoSection) {
  struct Case {
    const char* note;
    std::optional<int64_t> headingLine;
  };
  const Case cases[] = {
      {.note = "# Plan\n~\n> + task @ Later", .headingLine = std::nullopt},
      {.note = "# Plan\n+ task\n> + task @ Later", .headingLine = 0},
      {.note = "~\n# Plan\n> + task @ Later", .headingLine = 1},
      {.note = "> + task @ Later", .headingLine = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    const auto entries = entriesOf(kf::toUtf16(c.note));
    std::optional<ResolutionCore::CurrentSection> section;
    for (const auto& entry : entries) {
      // The move itself is fed in before the loop stops, so the expectation also covers that a
      // move leaves the current section as it is.
      ResolutionCore::followSection(section, entry);
      if (entry.type == ItemType::move) break;
    }
    EXPECT_EQ(section ? std::optional<int64_t>(section->line) : std::nullopt, c.headingLine);
  }
}

TEST(DocumentResolutionRun, reportsTheCoreStepsAsCorePhases) {
  std::vector<ResolvePhase> phases;
  const ResolvePhaseTimer timer = [&](double milliseconds, ResolvePhase phase) {
    EXPECT_GE(milliseconds, 0.0);
    phases.push_back(phase);
  };
  runDocumentCore(makeFullResolveInput({.entries = entriesOf(u"+ a\n- a")}, {}), {}, timer);
  EXPECT_EQ(phases, (std::vector<ResolvePhase>{ResolvePhase::coreSetup, ResolvePhase::coreMatch}));
  // With no timer given, the core's timer is empty too, so callers can test it before measuring.
  EXPECT_FALSE(corePhaseTimer({}));

  // The recorder is shared with the run above, so its phases are dropped before the clock is
  // checked by itself.
  phases.clear();
  ResolvePhaseClock clock(timer);
  clock.report(ResolvePhase::maintain);
  clock.report(ResolvePhase::scope);
  EXPECT_EQ(phases, (std::vector<ResolvePhase>{ResolvePhase::maintain, ResolvePhase::scope}));
}

TEST(DocumentResolutionRun, aFullResolveInputCarriesNoPriors) {
  const auto input =
      makeFullResolveInput({.entries = entriesOf(u"+ a"), .findClauseAsPayloadLines = {3}},
                           {.completionDeletesTask = true, .inlineFormattingDisabled = true});
  EXPECT_EQ(input.extractRoute, ExtractRoute::full);
  EXPECT_EQ(input.findClauseAsPayloadLines, (std::set<int64_t>{3}));
  EXPECT_TRUE(input.completionDeletesTask && input.inlineFormattingDisabled);
  // A full input starts with none of these. A partial run has to fill in what it needs, as the
  // convergence test below does with convergence and priorVerdictRefs.
  EXPECT_FALSE(input.incrementalSegment || input.priorSeed || input.convergence ||
               input.priorTaskIndex || input.maintainedChangedIDs ||
               input.priorDirectiveStructures || input.priorPoolStructures || input.spineEdit ||
               input.priorVerdictRefs);
  EXPECT_TRUE(input.changedEntries.empty());
}

// The maintained structures of a note, as the resolver keeps them between runs.
struct Maintained {
  DocumentDirectiveStructures directives;
  DocumentTaskIndex taskIndex;

  // One scan yields both structures, so they describe the same state of the entries. The memos and
  // the word map serve that scan and end with the constructor.
  explicit Maintained(const std::vector<DocumentEntry>& entries) {
    ResolutionCore::DisplayTextMemo displayMemo;
    ResolutionCore::WordsMemo wordsMemo;
    std::unordered_map<NodeID, std::vector<kf::Text>> words;
    auto scan = ResolutionCore::scanForClosure(
        entries, ResolutionCore::makeDisplayText(false, displayMemo), wordsMemo, words);
    directives = std::move(scan.structures);
    taskIndex = DocumentTaskIndex(std::move(scan.tasks));
  }
};

TEST(DocumentResolutionRun, convergencePutsTheDirectiveAndItsOldAndNewTargetsInTheApplyScope) {
  auto entries = entriesOf(u"+ buy milk\n+ buy milk later\n+ call bob\n- buy milk\n- bob");
  const NodeID t1 = onLine(entries, 0).id;
  const NodeID t2 = onLine(entries, 1).id;
  const NodeID d = onLine(entries, 3).id;
  const DocumentResult prior = runDocumentCore(makeFullResolveInput({.entries = entries}, {}));
  ASSERT_EQ(prior.primaryRefs.at(d), CoreResolution<NodeID>::resolved(t1));

  entries[0].content = u"sell bread";
  const Maintained maintained(entries);
  auto input = makeFullResolveInput({.entries = entries}, {});
  input.convergence = DocumentConvergenceInput{.prior = prior, .changedCandidateIDs = {t1}};
  // Made from the old verdicts, which still tie the directive to t1. That link leads from the
  // changed task to the directive that has to be resolved again.
  input.priorVerdictRefs = ResolutionCore::buildVerdictRefs(
      prior.primaryRefs, &maintained.directives, &maintained.taskIndex);
  // The structures are passed by address, so they must live until the run is over.
  const DocumentResult partial = runDocumentCore(
      input, {.taskIndex = &maintained.taskIndex, .directiveStructures = &maintained.directives});

  EXPECT_EQ(partial.primaryRefs.at(d), CoreResolution<NodeID>::resolved(t2));
  EXPECT_EQ(partial.convergenceAffectedLines, (std::set<int64_t>{3}));
  // The old target t1 belongs here as well as the new one: it no longer has this completion, and
  // its state must be applied again just like that of t2.
  EXPECT_EQ(partial.convergenceApplyScopeIDs, (std::unordered_set<NodeID>{d, t1, t2}));
  // Only what was resolved again: the directive on line 4 is not in the partial result.
  EXPECT_FALSE(partial.primaryRefs.contains(onLine(entries, 4).id));
}

}  // namespace
}  // namespace kestrow::resolution
