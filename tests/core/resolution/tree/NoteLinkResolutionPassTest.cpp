/*
 * Runs the note link pass over single contents and over built documents, with a fake index that
 * answers the lookups and logs what it was asked and given. Small tables of spans and note texts
 * drive the tests, and helpers pull the link spans back out of the items. The checks cover the
 * answers written into the spans, the findings the pass returns, the outgoing set it records for
 * the note, and the items that are left alone. The last tests give a partial pass the findings of
 * an earlier one and compare it with a full pass over the same text.
 */
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/resolution/tree/NoteLinkResolutionPass.h"
#include "tests/core/resolution/tree/FakeNoteLinkIndex.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution {
namespace {

using document::DocumentNode;
using document::ItemNode;
using formatting::InlineContent;
using formatting::InlineEmbedSpan;
using formatting::InlineSegment;
using formatting::NoteLinkResolution;
using formatting::NoteLinkSpan;
using testing::FakeNoteLinkIndex;

// The path of the note being resolved. The pass records outgoing links under it, and a link with a
// fragment but no target resolves to it.
constexpr kf::TextView self = u"Notes/Self.md";

NoteLinkResolution resolved(kf::Text path) {
  return {NoteLinkResolution::Resolved{.vaultPath = std::move(path)}};
}
NoteLinkResolution ambiguous(std::vector<kf::Text> paths) {
  return {NoteLinkResolution::Ambiguous{.vaultPaths = std::move(paths)}};
}
const NoteLinkResolution missing{NoteLinkResolution::Missing{}};
// A distinct state from `missing`: a span that holds it is rewritten even when the index finds no
// note.
const NoteLinkResolution unresolved{NoteLinkResolution::Unresolved{}};

// B/Dup.md is listed ahead of A/Dup.md on purpose: ambiguous answers are expected as A then B, so
// an index that kept list order would fail.
std::vector<FakeNoteLinkIndex::Note> vaultNotes() {
  return {{.path = u"Projects/Plan.md", .title = u"Plan"},
          {.path = u"Inbox.md", .title = u"Inbox"},
          {.path = u"B/Dup.md", .title = u"Dup"},
          {.path = u"A/Dup.md", .title = u"Dup"},
          {.path = u"Caf\u00e9.md", .title = u"Caf\u00e9"},
          {.path = u"Notes/Self.md", .title = u"Self"}};
}

// The raw text is the same whatever the span says, so callers must compare spans, or whole
// contents made from one input, and not expect the text to spell the target.
InlineContent linkContent(NoteLinkSpan span) {
  return {.rawText = u"see [[link]]",
          .segments = {{InlineSegment::Literal{u"see "}}, {std::move(span)}}};
}

// The pass over a document reports outgoing paths as a vector, while the index hands them out as a
// set; this makes the two comparable.
std::set<kf::Text> asSet(const std::vector<kf::Text>& paths) {
  return {paths.begin(), paths.end()};
}

// Looks at the content's own segments only and does not descend into embeds. The spans are copies,
// so they stay valid after an item's content is replaced.
std::vector<NoteLinkSpan> linksOf(const InlineContent& content) {
  std::vector<NoteLinkSpan> links;
  for (const auto& segment : content.segmentView()) {
    if (const auto* link = segment.getIf<NoteLinkSpan>()) links.push_back(*link);
  }
  return links;
}

// Counts the content notifications of every item of a document.
struct ContentWatch {
  // The line number is taken when the watch connects, so counts stay keyed to the lines of that
  // moment. The slots hold `this` and are not disconnected: the watch must stay where it is and
  // outlive the last content change of the document.
  explicit ContentWatch(const DocumentNode& document) {
    document.forEachItem([&](ItemNode& item) {
      item.contentChanged().connect([this, line = item.lineNumber()] { ++byLine[line]; });
    });
  }
  int total() const {
    int sum = 0;
    for (const auto& [line, count] : byLine) sum += count;
    return sum;
  }
  // Lines that never notified have no entry, so comparing the whole map also proves that the other
  // items kept silent.
  std::map<int64_t, int> byLine;
};

// Feeds one link at a time to the per-content step, which returns a new content and touches
// neither a document nor the index's records.
TEST(NoteLinkResolutionPass, resolvesEachKindOfTargetAsTheIndexAnswers) {
  struct Case {
    const char* name;
    NoteLinkSpan span;
    NoteLinkResolution answer;
    std::set<kf::Text> outgoing;
    // False where the answer comes from the note's own path, without a lookup.
    bool asksIndex = true;
  };
  // Cases that leave `outgoing` out expect an empty set: missing and ambiguous links name no
  // single note, and a link to a heading of the same note is not an outgoing link. `Projects/Plan`
  // misses because the listed path ends in `.md`, and it is not taken as a title either.
  const std::vector<Case> cases{
      {.name = "title",
       .span = {.target = u"Plan"},
       .answer = resolved(u"Projects/Plan.md"),
       .outgoing = {u"Projects/Plan.md"}},
      {.name = "title with a fragment and a label",
       .span = {.target = u"Plan", .fragment = u"Goals", .displayText = u"the plan"},
       .answer = resolved(u"Projects/Plan.md"),
       .outgoing = {u"Projects/Plan.md"}},
      {.name = "spaces and tabs around the target",
       .span = {.target = u" \tPlan "},
       .answer = resolved(u"Projects/Plan.md"),
       .outgoing = {u"Projects/Plan.md"}},
      {.name = "vault path",
       .span = {.target = u"Projects/Plan.md"},
       .answer = resolved(u"Projects/Plan.md"),
       .outgoing = {u"Projects/Plan.md"}},
      {.name = "unknown path", .span = {.target = u"Projects/Plan"}, .answer = missing},
      {.name = "title case is significant", .span = {.target = u"plan"}, .answer = missing},
      {.name = "decomposed title",
       .span = {.target = u"Cafe\u0301"},
       .answer = resolved(u"Caf\u00e9.md"),
       .outgoing = {u"Caf\u00e9.md"}},
      {.name = "shared title",
       .span = {.target = u"Dup"},
       .answer = ambiguous({u"A/Dup.md", u"B/Dup.md"})},
      {.name = "empty target without fragment", .span = {.target = u""}, .answer = missing},
      {.name = "heading of the same note",
       .span = {.target = u"", .fragment = u"Intro"},
       .answer = resolved(kf::Text(self)),
       .asksIndex = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new index for each case starts the log of asked targets and the record count from nothing.
    FakeNoteLinkIndex index(vaultNotes());
    const InlineContent input = linkContent(c.span);

    const auto outcome = NoteLinkResolutionPass::resolveContent(input, self, index);

    // Only the resolution may differ from the input span. For the target with a tab and spaces
    // around it this means that the spaces are ignored for the lookup but stay in the span.
    NoteLinkSpan expected = c.span;
    expected.resolution = c.answer;
    EXPECT_EQ(linksOf(outcome.content), std::vector{expected});
    EXPECT_EQ(outcome.outgoing, c.outgoing);
    EXPECT_TRUE(outcome.hasLink);
    EXPECT_TRUE(outcome.changed);
    // An empty target without a fragment still goes to the index and comes back missing; only the
    // heading link skips the lookup.
    EXPECT_EQ(index.askedTargets().size(), c.asksIndex ? 1u : 0u);
    EXPECT_EQ(index.recordCalls(), 0) << "the per-content step records nothing";
  }
}

TEST(NoteLinkResolutionPass, rewritesOnlySpansWhoseAnswerDiffers) {
  struct Case {
    const char* name;
    NoteLinkResolution stored;
    kf::Text target;
    bool changed;
  };
  // Ambiguous answers compare in order: a stored B, A against an answer of A, B counts as a
  // change. A stored path in decomposed form against the composed answer does not, so the spelling
  // of an accent alone causes no rewrite.
  const std::vector<Case> cases{
      {.name = "same path",
       .stored = resolved(u"Projects/Plan.md"),
       .target = u"Plan",
       .changed = false},
      {.name = "same path, decomposed",
       .stored = resolved(u"Cafe\u0301.md"),
       .target = u"Caf\u00e9",
       .changed = false},
      {.name = "other path",
       .stored = resolved(u"Old/Plan.md"),
       .target = u"Plan",
       .changed = true},
      {.name = "same ambiguity",
       .stored = ambiguous({u"A/Dup.md", u"B/Dup.md"}),
       .target = u"Dup",
       .changed = false},
      {.name = "paths in another order",
       .stored = ambiguous({u"B/Dup.md", u"A/Dup.md"}),
       .target = u"Dup",
       .changed = true},
      {.name = "still missing", .stored = missing, .target = u"Nowhere", .changed = false},
      {.name = "unresolved is not missing",
       .stored = unresolved,
       .target = u"Nowhere",
       .changed = true},
      {.name = "missing becomes ambiguous", .stored = missing, .target = u"Dup", .changed = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNoteLinkIndex index(vaultNotes());
    const InlineContent input = linkContent({.target = c.target, .resolution = c.stored});

    const auto outcome = NoteLinkResolutionPass::resolveContent(input, self, index);

    EXPECT_EQ(outcome.changed, c.changed);
    // An unchanged outcome must hand back the input content, stored resolution included.
    if (!c.changed) {
      EXPECT_EQ(outcome.content, input);
    }
  }
}

TEST(NoteLinkResolutionPass, aRewriteKeepsEverythingButTheResolutions) {
  FakeNoteLinkIndex index(vaultNotes());
  // This span already holds the answer the index will give, so the pass has one span to keep and
  // one to replace within the same content.
  const NoteLinkSpan kept{.target = u"Inbox",
                          .resolution = resolved(u"Inbox.md"),
                          .sourceRange = {.location = 0, .length = 9}};
  const NoteLinkSpan stale{.target = u"Plan",
                           .fragment = u"Goals",
                           .displayText = u"plan",
                           .resolution = missing,
                           .sourceRange = {.location = 14, .length = 21}};
  const InlineContent input{.rawText = u"[[Inbox]] and [[Plan#Goals|plan]]^",
                            .segments = {{kept}, {InlineSegment::Bold{u" and "}}, {stale}},
                            .sentinels = {formatting::SentinelToken{}}};

  const auto outcome = NoteLinkResolutionPass::resolveContent(input, self, index);

  // Copying the input and changing one resolution makes the comparison cover the raw text, the
  // bold segment, the sentinel, the labels and both source ranges.
  InlineContent expected = input;
  expected.segments[2].get<NoteLinkSpan>().resolution = resolved(u"Projects/Plan.md");
  EXPECT_EQ(outcome.content, expected);
  // Inbox.md is reported although its span was not rewritten: the outgoing set follows the
  // answers, not the changes.
  EXPECT_EQ(outcome.outgoing, (std::set<kf::Text>{u"Inbox.md", u"Projects/Plan.md"}));
  // The shorter form must give the same content as the full outcome does.
  EXPECT_EQ(NoteLinkResolutionPass::resolvedContent(input, self, index), expected);
}

// The link sits in the content of an embed span, one level below the segments the pass walks.
TEST(NoteLinkResolutionPass, linksInsideAnEmbedAreNotVisited) {
  FakeNoteLinkIndex index(vaultNotes());
  const InlineContent embedded = linkContent({.target = u"Plan"});
  const InlineContent input{
      .rawText = u"{` see [[Plan]]}",
      .segments = {{InlineEmbedSpan{.content = embedded, .sourceRange = {0, 16}}}}};

  const auto outcome = NoteLinkResolutionPass::resolveContent(input, self, index);

  // All but the content keeps its default, so an outgoing path reported for the embedded link
  // would fail here, just as a lookup would fail the next check.
  EXPECT_EQ(outcome, (NoteLinkResolutionPass::ContentOutcome{.content = input}));
  EXPECT_TRUE(index.askedTargets().empty());
}

TEST(NoteLinkResolutionPass, aContentWithoutLinksComesBackAsItWas) {
  FakeNoteLinkIndex index(vaultNotes());
  // No segments at all, against a single segment that is not a link: both must come back without
  // findings.
  const InlineContent empty{.rawText = u""};
  const InlineContent plain{.rawText = u"*a*", .segments = {{InlineSegment::Italic{u"a"}}}};
  for (const auto& input : {empty, plain}) {
    EXPECT_EQ(NoteLinkResolutionPass::resolveContent(input, self, index),
              (NoteLinkResolutionPass::ContentOutcome{.content = input}));
  }
}

TEST(NoteLinkResolutionPass, aTargetIsAskedAsWrittenSoAFolderMayStartWithASpace) {
  struct Case {
    kf::TextView line;
    NoteLinkResolution answer;
  };
  // With both ` Work/z` and `Work/z` listed, the leading space decides which note is meant. `[[
  // Work/z ]]` is first tried with both its spaces, matches no path, and then falls to the trimmed
  // `Work/z`; `[[ Home/z]]` falls to `Home/z` the same way.
  const std::vector<Case> cases{
      {u"[[ Work/z]]", resolved(u" Work/z")},
      {u"+ buy [[ Work/z|the list]] today", resolved(u" Work/z")},
      {u"# See [[Work/z]] and", resolved(u"Work/z")},
      {u"see [[ Work/z#Part]]", resolved(u" Work/z")},
      // Only a note of exactly the written path is taken; else the trimmed path, as before.
      {u"[[ Work/z ]]", resolved(u"Work/z")},
      {u"[[ Home/z]]", resolved(u"Home/z")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.line));
    // The three notes share one title, so a lookup by title could only be ambiguous; the answers
    // expected above have to come from the paths.
    FakeNoteLinkIndex index({{.path = u" Work/z", .title = u"z"},
                             {.path = u"Work/z", .title = u"z"},
                             {.path = u"Home/z", .title = u"z"}});
    // The line goes through the document builder, so the test also needs the parsed target to keep
    // its leading space.
    const auto document = document::testing::build(c.line);
    (void)NoteLinkResolutionPass::resolve(*document, self, index);
    std::vector<NoteLinkResolution> answers;
    document->forEachItem([&](ItemNode& item) {
      for (const auto& link : linksOf(item.content())) answers.push_back(link.resolution);
    });
    // Comparing with a vector of one also demands that the line yields exactly one link.
    EXPECT_EQ(answers, std::vector{c.answer});
  }
}

// A note with links at the top level, in a heading, inside a block, to its own heading, to
// several notes of one title, and lines without links.
class NoteLinkDocument : public ::testing::Test {
 protected:
  static constexpr kf::TextView note =
      u"# Plan [[Inbox]]\n"             // 0
      u"plain line\n"                   // 1
      u"+ see [[Plan]] and [[Dup]]\n"   // 2
      u"++ Errands\n"                   // 3
      u"+ buy [[Cafe\u0301|coffee]]\n"  // 4
      u"+ nothing\n"                    // 5
      u"++\n"                           // 6
      u"back to [[#Plan]]\n"            // 7
      u"gone [[Nowhere]]";              // 8

  // Without a block the tests would no longer cover items nested below the top level, so the
  // fixture fails early instead.
  void SetUp() override { ASSERT_NE(findBlock(), nullptr) << "the note should hold a block"; }

  // Returns the first block among the top-level nodes, or null. The document owns it, so the
  // pointer is good only while that tree lives.
  const document::BlockNode* findBlock() const {
    for (const auto& node : document_->children()) {
      if (node.block() != nullptr) return node.block();
    }
    return nullptr;
  }

  std::vector<NoteLinkResolution> resolutions() const {
    std::vector<NoteLinkResolution> all;
    document_->forEachItem([&](ItemNode& item) {
      for (const auto& link : linksOf(item.content())) all.push_back(link.resolution);
    });
    return all;
  }

  FakeNoteLinkIndex index_{vaultNotes()};
  std::unique_ptr<DocumentNode> document_ = document::testing::build(note);
};

TEST_F(NoteLinkDocument, resolvesEveryItemAndReportsLinesAndOutgoingPaths) {
  // Connected ahead of the pass, so that the first writes are counted.
  ContentWatch watch(*document_);

  const auto outcome = NoteLinkResolutionPass::resolve(*document_, self, index_);

  // The paths in ascending order; each line names its own by position. The same note's heading
  // (line 7) and a missing note (line 8) name none.
  const NoteLinkResolutionPass::Outcome expected{
      .outgoing = {u"Caf\u00e9.md", u"Inbox.md", u"Projects/Plan.md"},
      .linkLines = {0, 2, 4, 7, 8},
      .rewrittenLines = {0, 2, 4, 7, 8},
      .outgoingByLine = {{.line = 0, .path = 1}, {.line = 2, .path = 2}, {.line = 4, .path = 0}}};
  EXPECT_EQ(outcome, expected);
  EXPECT_EQ(resolutions(),
            (std::vector{resolved(u"Inbox.md"), resolved(u"Projects/Plan.md"),
                         ambiguous({u"A/Dup.md", u"B/Dup.md"}), resolved(u"Caf\u00e9.md"),
                         resolved(kf::Text(self)), missing}));
  EXPECT_EQ(watch.byLine, (std::map<int64_t, int>{{0, 1}, {2, 1}, {4, 1}, {7, 1}, {8, 1}}));
  EXPECT_EQ(index_.recordCalls(), 1);
  ASSERT_NE(index_.outgoing(kf::Text(self)), nullptr);
  EXPECT_EQ(*index_.outgoing(kf::Text(self)), asSet(expected.outgoing));
  EXPECT_EQ(index_.backlinks(u"Inbox.md"), std::set<kf::Text>{kf::Text(self)});
}

TEST_F(NoteLinkDocument, aSecondRunWithNoChangeWritesNothingButRecordsAgain) {
  const auto first = NoteLinkResolutionPass::resolve(*document_, self, index_);
  // The watch connects after the first pass, so that it counts the second pass alone.
  ContentWatch watch(*document_);
  // Even an equal assignment would drop an item's emitted line: none may be made.
  document_->forEachItem([](ItemNode& item) { item.storeEmitCache(u"line", 1, false); });

  const auto second = NoteLinkResolutionPass::resolve(*document_, self, index_);

  EXPECT_EQ(second.rewrittenLines, std::vector<int64_t>{});
  EXPECT_EQ(second.outgoing, first.outgoing);
  EXPECT_EQ(second.linkLines, first.linkLines);
  EXPECT_EQ(watch.total(), 0);
  // The cached line lives on only if the item's content was not assigned, which catches a write
  // that the notification count might not show.
  document_->forEachItem([](ItemNode& item) {
    SCOPED_TRACE(item.lineNumber());
    EXPECT_EQ(item.cachedEmitLine(), u"line");
  });
  EXPECT_EQ(index_.recordCalls(), 2);
  EXPECT_EQ(index_.stores(), 1) << "the index keeps an unchanged set as it is";
}

TEST_F(NoteLinkDocument, aNewNoteListRewritesOnlyTheItemsWhoseAnswerMoved) {
  (void)NoteLinkResolutionPass::resolve(*document_, self, index_);
  auto notes = vaultNotes();
  notes.push_back({.path = u"Nowhere.md", .title = u"Nowhere"});
  index_.setNotes(std::move(notes));
  ContentWatch watch(*document_);

  const auto outcome = NoteLinkResolutionPass::resolve(*document_, self, index_);

  EXPECT_EQ(outcome.rewrittenLines, std::vector<int64_t>{8});
  EXPECT_TRUE(asSet(outcome.outgoing).contains(u"Nowhere.md"));
  EXPECT_EQ(watch.byLine, (std::map<int64_t, int>{{8, 1}}));
  EXPECT_EQ(index_.backlinks(u"Nowhere.md"), std::set<kf::Text>{kf::Text(self)});
}

TEST(NoteLinkResolutionPass, aDocumentWithoutLinksRecordsAnEmptySet) {
  FakeNoteLinkIndex index(vaultNotes());
  const auto document = document::testing::build(u"# Title\n+ task\n``\ncode\n``");

  const auto outcome = NoteLinkResolutionPass::resolve(*document, self, index);

  // A heading, a task and a code block without links leave each finding at its default.
  EXPECT_EQ(outcome, NoteLinkResolutionPass::Outcome{});
  // The empty set must still be recorded: it is what clears the paths of an earlier pass once a
  // note has lost its last link.
  EXPECT_EQ(index.recordCalls(), 1);
  ASSERT_NE(index.outgoing(kf::Text(self)), nullptr);
  EXPECT_TRUE(index.outgoing(kf::Text(self))->empty());
}

TEST(NoteLinkResolutionPass, droppedLinksLeaveTheTargetsBacklinks) {
  FakeNoteLinkIndex index(vaultNotes());
  auto document = document::testing::build(u"[[Plan]] and [[Inbox]]");
  (void)NoteLinkResolutionPass::resolve(*document, self, index);

  // The old tree is passed to the builder and is still alive during that call; the assignment
  // releases it only after the new tree has been returned.
  document = document::testing::build(u"[[Inbox]] only", document.get());
  (void)NoteLinkResolutionPass::resolve(*document, self, index);

  // Recording replaces the note's whole outgoing set, so Plan.md loses this note as a backlink
  // while Inbox.md keeps it.
  EXPECT_TRUE(index.backlinks(u"Projects/Plan.md").empty());
  EXPECT_EQ(index.backlinks(u"Inbox.md"), std::set<kf::Text>{kf::Text(self)});
}

// A pass over the nodes above an edit's tail, given what the pass before the edit found: it
// finds what a pass over the whole edited note finds, and records that with the index.
// Items that read one content and get the same answers share one rewritten content, the others
// keep contents of their own, and each reads its own answers.
TEST(NoteLinkResolutionPass, repeatedLinesShareTheirRewrittenContent) {
  FakeNoteLinkIndex index(vaultNotes());
  const auto document = document::testing::build(
      u"+ see [[Plan]]\n+ other\n+ see [[Plan]]\n+ see [[Inbox]]");
  std::vector<ItemNode*> items;
  document->forEachItem([&](ItemNode& item) { items.push_back(&item); });
  ASSERT_EQ(items.size(), 4U);
  ASSERT_EQ(items[0]->sharedContent(), items[2]->sharedContent())
      << "the builder shares the content of a repeated line";
  ContentWatch watch(*document);

  (void)NoteLinkResolutionPass::resolve(*document, self, index);

  for (const std::size_t at : {0, 2}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(items[at]->content().rawText, u"see [[Plan]]");
    ASSERT_EQ(linksOf(items[at]->content()).size(), 1U);
    EXPECT_EQ(linksOf(items[at]->content()).front().resolution, resolved(u"Projects/Plan.md"));
  }
  // Sharing must survive the rewrite: the two items end up with one new content, not with two
  // equal copies.
  EXPECT_EQ(items[0]->sharedContent(), items[2]->sharedContent());
  EXPECT_NE(items[0]->sharedContent(), items[3]->sharedContent());
  EXPECT_EQ(linksOf(items[3]->content()).front().resolution, resolved(u"Inbox.md"));
  EXPECT_EQ(watch.byLine, (std::map<int64_t, int>{{0, 1}, {2, 1}, {3, 1}}));
}

// The lines of `lines` that the top-level nodes [first, last) of `children` hold.
std::vector<int64_t> linesOfNodes(const std::vector<int64_t>& lines,
                                  const std::vector<document::Node>& children, std::size_t first,
                                  std::size_t last) {
  // An index past the last node gives the highest line number, so a range that runs to the end of
  // the children takes in all the remaining lines.
  const auto startOf = [&](std::size_t index) {
    return index < children.size() ? children[index].startLine()
                                   : std::numeric_limits<int64_t>::max();
  };
  std::vector<int64_t> held;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(held),
               [&](int64_t line) { return line >= startOf(first) && line < startOf(last); });
  return held;
}

// Each case resolves `before` in full, then passes over only the edited part of `after`, and
// expects the findings of a full pass over `after`.
TEST(NoteLinkResolutionPass, aPassOverTheHeadFindsWhatAFullPassFinds) {
  struct Case {
    const char* name;
    kf::TextView before;
    kf::TextView after;
    int64_t tailLine;  // the line of `after` from which on the nodes are those of `before`
    int64_t lineShift;
    // The line of `after` before which the nodes are those of `before`, on the same lines.
    int64_t keptLine = 0;
  };
  const std::vector<Case> cases = {
      {"Return above the links", u"[[Plan]]\nplain\n+ see [[Inbox]]\nend [[Dup]]",
       u"[[Plan]]\n\nplain\n+ see [[Inbox]]\nend [[Dup]]", 2, 1},
      {"a link added above", u"plain\n+ see [[Inbox]]\n[[#Self]]",
       u"[[Cafe\u0301]]\nplain\n+ see [[Inbox]]\n[[#Self]]", 1, 1},
      {"lines with links taken away", u"[[Plan]]\n[[Inbox]]\nx [[Inbox]]\nplain\n[[Nowhere]]",
       u"gone\nplain\n[[Nowhere]]", 1, -2},
      {"the last link renamed", u"[[Plan]]\nplain\n[[Inbox]]", u"[[Plan]]\nplain\n[[Dup]]", 3, 0},
      {"a repeated link line taken away", u"[[Plan]]\n[[Plan]]\nplain\n+ see [[Inbox]]",
       u"[[Plan]]\nplain\n+ see [[Inbox]]", 1, -1},
      {"a path dropped above still linked below", u"[[Inbox]]\nplain\n[[Inbox]]",
       u"gone\nplain\n[[Inbox]]", 1, 0},
      {"Return below the last link", u"[[Plan]]\nplain\nend", u"[[Plan]]\nplain\n\nend", 3, 1},
      {"Return at the top", u"[[Plan]]\n[[Inbox]]", u"\n[[Plan]]\n[[Inbox]]", 1, 1},
      {"Return in the middle", u"[[Plan]]\n[[Inbox]]\nplain\n[[Dup]]\n[[Plan]]",
       u"[[Plan]]\n[[Inbox]]\nplain\n\n[[Dup]]\n[[Plan]]", 4, 1, 2},
      {"a link typed in the middle", u"[[Plan]]\nplain\n[[Inbox]]",
       u"[[Plan]]\nplain [[Dup]]\n\n[[Inbox]]", 3, 1, 1},
      {"a path dropped in the middle still linked above",
       u"[[Inbox]]\n[[Plan]]\nx [[Inbox]]\n[[Dup]]", u"[[Inbox]]\n[[Plan]]\nx\n[[Dup]]", 3, 0, 2},
      {"a path dropped in the middle and gone", u"[[Plan]]\nx [[Cafe\u0301]]\n[[Dup]]",
       u"[[Plan]]\nx\n\n[[Dup]]", 3, 1, 1},
      {"a path new to the note typed between two others", u"[[Plan]]\nplain\n[[Cafe\u0301]]",
       u"[[Plan]]\nplain [[Inbox]]\n\n[[Cafe\u0301]]", 3, 1, 1},
      {"a path gone from between two others", u"[[Cafe\u0301]]\nx [[Inbox]]\n[[Plan]]",
       u"[[Cafe\u0301]]\nx\n[[Plan]]", 2, 0, 1},
      {"a line taken away in the middle", u"[[Plan]]\n[[Inbox]]\n[[Dup]]\n[[Plan]]",
       u"[[Plan]]\n[[Dup]]\n[[Plan]]", 1, -1, 1},
      {"lines pasted at the end", u"[[Plan]]\nplain\nend",
       u"[[Plan]]\nplain\nend\n[[Inbox]]\n+ [[Dup]]", 5, 2, 2},
      {"the last link line split", u"[[Plan]]\nsee [[Inbox]] and [[Dup]]",
       u"[[Plan]]\nsee [[Inbox]]\nand [[Dup]]", 3, 1, 1},
      {"Return inside a block between links",
       u"[[Plan]]\n\"\" Quoted\nsee [[Inbox]]\nquoted\n\"\"\n[[Dup]]",
       u"[[Plan]]\n\"\" Quoted\nsee [[Inbox]]\nquo\nted [[Plan]]\n\"\"\n[[Dup]]", 6, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNoteLinkIndex index(vaultNotes());
    const auto before = document::testing::build(c.before);
    // The findings to carry over. They are numbered by the lines of `before`, so those of the tail
    // need the shift before they fit `after`.
    const auto prior = NoteLinkResolutionPass::resolve(*before, self, index);
    const auto edited = document::testing::build(c.after);
    const auto& children = edited->children();
    // Turns a line into the index of the first top-level node that starts on it or below it, or
    // into the number of children if there is none. A line inside a block therefore gives the node
    // after the block.
    const auto from = [&](int64_t line) {
      return static_cast<std::size_t>(
          std::find_if(children.begin(), children.end(),
                       [&](const auto& node) { return node.startLine() >= line; }) -
          children.begin());
    };
    // The pass over `before` has already asked this index, so only the growth from here on belongs
    // to the head pass.
    const std::size_t asked = index.askedTargets().size();

    // The nodes from `firstReplaced` up to, but not including, `firstChild` are walked; the
    // findings for the nodes on either side come from `prior`.
    const auto head = NoteLinkResolutionPass::resolveHead(*edited, self, index,
                                                          {.firstReplaced = from(c.keptLine),
                                                           .firstChild = from(c.tailLine),
                                                           .lineShift = c.lineShift,
                                                           .prior = prior});

    // A separate index keeps the full pass from adding to the lookups counted below and from
    // overwriting the outgoing set that the head pass recorded.
    FakeNoteLinkIndex fresh(vaultNotes());
    auto expected =
        NoteLinkResolutionPass::resolve(*document::testing::build(c.after), self, fresh);
    // Only the head's items are written to: the tail's held their answers already. Every link of
    // the freshly built head is new, so each of its link lines is written to.
    expected.rewrittenLines =
        linesOfNodes(expected.linkLines, children, from(c.keptLine), from(c.tailLine));
    EXPECT_EQ(head, expected);
    ASSERT_NE(index.outgoing(kf::Text(self)), nullptr);
    // The recorded set must be that of the whole note, with the paths of the kept lines and the
    // tail, and not just those of the walked nodes.
    EXPECT_EQ(*index.outgoing(kf::Text(self)), asSet(expected.outgoing));
    // The index is asked only about the links of the nodes between the kept ones and the tail.
    std::size_t walkedLinks = 0;
    // Every link in the walked nodes is expected to cost one lookup. That holds for these cases
    // because none of them has a link like `[[#Self]]` there, which is answered without the index;
    // a new case with one would need a different count.
    for (std::size_t k = from(c.keptLine); k < from(c.tailLine) && k < children.size(); ++k) {
      const auto count = [](const ItemNode& item) { return linksOf(item.content()).size(); };
      if (const ItemNode* item = children[k].item()) {
        walkedLinks += count(*item);
      } else {
        // A child that is not an item is taken to be a block, whose items hold its links.
        for (const auto& inner : children[k].block()->innerItems()) walkedLinks += count(*inner);
      }
    }
    EXPECT_EQ(index.askedTargets().size() - asked, walkedLinks);
  }
}

// Each pass after an edit takes the findings of the pass before it, itself a pass over a head:
// the findings moved edit after edit are those of a full pass over the note as it stands.
TEST(NoteLinkResolutionPass, headPassesInARowFindWhatAFullPassFinds) {
  // Unlike the cases above, a step has no text of its own to start from: its line numbers and
  // shift are relative to the step before it.
  struct Step {
    kf::TextView text;
    int64_t tailLine;  // as in `aPassOverTheHeadFindsWhatAFullPassFinds`
    int64_t lineShift;
    int64_t keptLine = 0;
  };
  const std::vector<Step> steps = {
      {u"[[Plan]]\n\nplain\n[[Inbox]]\nx [[Dup]]\n[[Plan]]", 2, 1},
      {u"[[Plan]]\n[[Inbox]]\n\nplain\n[[Inbox]]\nx [[Dup]]\n[[Plan]]", 3, 1},
      {u"[[Plan]]\nplain\n[[Inbox]]\nx [[Dup]]\n[[Plan]]", 1, -2},
      {u"gone\nplain\n[[Inbox]]\nx [[Dup]]\n[[Plan]]", 1, 0},
      {u"gone\nplain\n[[Inbox]]\nx [[Dup]]\n\n\n[[Plan]]", 6, 2},
      {u"gone\nplain\n[[Inbox]]\nx [[Dup]]\ny [[Inbox]]\n\n\n[[Plan]]", 7, 1, 4},
      {u"gone\nplain\n[[Inbox]]\nx\ny [[Inbox]]\n\n\n[[Plan]]", 4, 0, 3},
      {u"gone\nplain\n[[Inbox]]\nx\ny [[Inbox]]\n\n\n[[Plan]]\n[[Cafe\u0301]]", 9, 1, 8},
  };
  // One index serves all the steps, so each pass has to replace the set that the previous one
  // recorded.
  FakeNoteLinkIndex index(vaultNotes());
  auto document = document::testing::build(u"[[Plan]]\nplain\n[[Inbox]]\nx [[Dup]]\n[[Plan]]");
  NoteLinkResolutionPass::Outcome prior = NoteLinkResolutionPass::resolve(*document, self, index);
  for (const Step& step : steps) {
    SCOPED_TRACE(kf::toUtf8(step.text));
    document = document::testing::build(step.text);
    // Taken after the new tree is in place, since the reference points into the document and the
    // old tree is gone by now.
    const auto& children = document->children();
    const auto from = [&](int64_t line) {
      return static_cast<std::size_t>(
          std::find_if(children.begin(), children.end(),
                       [&](const auto& node) { return node.startLine() >= line; }) -
          children.begin());
    };

    // The earlier findings are moved into the call, so `prior` must not be read again until the
    // end of the loop gives it a new value.
    NoteLinkResolutionPass::Outcome head =
        NoteLinkResolutionPass::resolveHead(*document, self, index,
                                            {.firstReplaced = from(step.keptLine),
                                             .firstChild = from(step.tailLine),
                                             .lineShift = step.lineShift,
                                             .prior = std::move(prior)});

    FakeNoteLinkIndex fresh(vaultNotes());
    auto expected =
        NoteLinkResolutionPass::resolve(*document::testing::build(step.text), self, fresh);
    // The full pass writes to every link line of its fresh tree, while the head pass writes only
    // within the walked nodes, so the expectation is cut down to those.
    expected.rewrittenLines =
        linesOfNodes(expected.linkLines, children, from(step.keptLine), from(step.tailLine));
    EXPECT_EQ(head, expected);
    ASSERT_NE(index.outgoing(kf::Text(self)), nullptr);
    EXPECT_EQ(*index.outgoing(kf::Text(self)), asSet(expected.outgoing));
    // The head pass's own result goes on to the next step, not the one from the full pass, so the
    // findings are moved again and again without a fresh start, as in a row of edits.
    prior = std::move(head);
  }
}

}  // namespace
}  // namespace kestrow::resolution
