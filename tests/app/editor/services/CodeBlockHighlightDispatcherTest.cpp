/*
 * Checks what the highlighting of code blocks sends to the page: texts are built into document
 * trees, handed to a dispatcher, and the set and clear ops it makes are read back from a recorder
 * that stands in for the page. A tree goes in either through dispatch, which sends during the
 * call, or through update, which sends once the fake clock has been advanced past the quiet
 * period. The later dispatcher tests edit one live tree in place and compare a dispatcher told
 * what changed with one told nothing, as both must send the page the same calls. Line numbers in
 * ops and viewports count from 1, those in edits and moves from 0. The last tests cover the cache
 * of highlighted lines, by its counts, its limit and its trimming.
 */
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/services/CodeBlockHighlightCache.h"
#include "app/editor/services/CodeBlockHighlightDispatcher.h"
#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/services/PageCallRecorder.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace {

using highlighting::CodeHighlightSegment;
using Op = CodeBlockDecorationOp;

// The tree passes from the builder's pointer to a shared one, which is what update takes. The
// previous tree is only borrowed for the call and stays with the caller.
std::shared_ptr<document::DocumentNode> build(const std::u16string& text,
                                              const document::DocumentNode* previous = nullptr) {
  return std::shared_ptr<document::DocumentNode>(
      document::testing::build(text, previous).release());
}

// Members are destroyed in reverse order, so the dispatcher goes first, while the clock, the page
// and the list its callback writes to are still there. Keep it declared last.
class CodeBlockHighlightDispatcherTest : public ::testing::Test {
 protected:
  // Time moves only through advance, so a test decides exactly which waits have ended.
  kf::FakeMainLoopClock mainThread;
  std::shared_ptr<testing::PageCallRecorder> page = std::make_shared<testing::PageCallRecorder>();
  // Owns its text, because the callback gets views and the tests read the calls after the
  // dispatch, when the tree may be gone.
  struct Call {
    kf::Text text;
    // Keeps a missing hint apart from an empty one.
    std::optional<kf::Text> hint;
  };
  std::vector<Call> calls;
  // One keyword over the first two units of every text.
  CodeBlockHighlightDispatcher dispatcher{
      page, [this](kf::TextView text, std::optional<kf::TextView> hint) {
        // An absent hint must stay absent here: dereferencing it without the test would be
        // undefined.
        calls.push_back({kf::Text(text), hint ? std::optional<kf::Text>(*hint) : std::nullopt});
        return std::vector<CodeHighlightSegment>{
            {.range = {.location = 0, .length = 2}, .token = themes::CodeToken::keyword}};
      }};
};

// Follows two blocks through their whole life: first sent, unchanged, one edited, both gone. It
// uses dispatch, so the clock plays no part.
TEST_F(CodeBlockHighlightDispatcherTest, sendsEachChangedBlockOnceAndClearsVanishedOnes) {
  dispatcher.dispatch(*build(u"no code\n* here"));
  EXPECT_TRUE(page->decorations.empty()) << "a note without code makes no call";

  auto first = build(u"``js\nlet a\n\nb\n``\ntext\n``py\nx\n``");
  dispatcher.dispatch(*first);
  ASSERT_EQ(page->decorations.size(), 1u);
  // A copy, not a reference: later dispatches append to the recorder's list, which may move its
  // elements, and these ops are compared again further down.
  const auto ops = page->decorations[0];
  ASSERT_EQ(ops.size(), 2u);
  const std::string jsId = ops[0].blockId.value_or("");
  EXPECT_EQ(ops[0].kind, Op::Kind::set);
  EXPECT_EQ(jsId.rfind("node-", 0), 0u);
  EXPECT_EQ(ops[0].fromLine, 1);
  EXPECT_EQ(ops[0].toLine, 5);
  ASSERT_EQ(ops[0].spans->size(), 2u) << "the empty line is not highlighted";
  EXPECT_EQ(ops[0].spans->at(0),
            (CodeTokenSpan{.line = 2, .from = 0, .to = 2, .cls = "kw-code-keyword"}));
  EXPECT_EQ(ops[0].spans->at(1).line, 4);
  // The callback runs per line, not per block: "let a", "b" and "x".
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].hint, kf::Text(u"js"));

  // A new tree with the same text: what counts is the content of the blocks, not which tree object
  // holds them. No call is made at all, not even one with an empty list.
  dispatcher.dispatch(*build(u"``js\nlet a\n\nb\n``\ntext\n``py\nx\n``", first.get()));
  EXPECT_EQ(page->decorations.size(), 1u) << "unchanged blocks are not re-sent";

  // Only the py block differs, x having become y, so the call holds one op. It carries the
  // identifier sent before, which lets the page replace the marks it has.
  auto edited = build(u"``js\nlet a\n\nb\n``\ntext\n``py\ny\n``", first.get());
  dispatcher.dispatch(*edited);
  ASSERT_EQ(page->decorations.size(), 2u);
  ASSERT_EQ(page->decorations[1].size(), 1u);
  EXPECT_EQ(page->decorations[1][0].blockId, ops[1].blockId);

  // Neither block is left, so the page must be told to drop the marks of both, in one call.
  dispatcher.dispatch(*build(u"all\ngone"));
  ASSERT_EQ(page->decorations.size(), 3u);
  std::vector<std::string> cleared;
  for (const auto& op : page->decorations[2]) {
    EXPECT_EQ(op, Op::clear(*op.blockId));
    cleared.push_back(*op.blockId);
  }
  // Skips the five characters of "node-" and compares numbers, since as strings "node-10" would
  // sort before "node-9".
  const auto number = [](const std::string& id) { return std::stoull(id.substr(5)); };
  ASSERT_EQ(cleared.size(), 2u);
  EXPECT_LT(number(cleared[0]), number(cleared[1])) << "clears leave in identifier order";
  // The clears were sent once and the blocks forgotten: a further tree without code has nothing
  // left to clear.
  dispatcher.dispatch(*build(u"still\nnothing"));
  EXPECT_EQ(page->decorations.size(), 3u);
  // Six dispatches ran, but the count is of calls made to the page: the first set, the edit and
  // the clears.
  EXPECT_EQ(dispatcher.dispatchCount(), 3u);
}

// Checks how the last line of an op is chosen: the closing fence if there is one, else the last
// inner line, else the opening line.
TEST(CodeBlockHighlightSerializerTest, boundsUnclosedBlocksByTheirLastLine) {
  // The parser closes what it makes a block; an unclosed one is built from a closed one.
  const auto closed = build(u"x\n``c\na\nb\n``");
  const document::BlockNode& source = *closed->children().at(1).block();
  // Copies everything but the closing delimiter. The range is still that of the closed block,
  // ending at its fence, so the expected results show that the last line is not taken from it.
  const auto unclosed = [&](std::vector<document::ItemPtr> inner) {
    return document::BlockNode::make({.id = source.id(),
                                      .languageHint = source.languageHint(),
                                      .openDelimiter = source.openDelimiter(),
                                      .closeDelimiter = std::nullopt,
                                      .innerItems = std::move(inner),
                                      .range = source.range()});
  };
  const Op withLines =
      CodeBlockHighlightSerializer::serializeBlock(*unclosed(source.innerItems()), {});
  EXPECT_EQ(withLines.fromLine, 2);
  EXPECT_EQ(withLines.toLine, 4) << "the last inner line + 1";
  EXPECT_EQ(withLines.spans, std::vector<CodeTokenSpan>{}) << "a set op even without spans";
  const Op empty = CodeBlockHighlightSerializer::serializeBlock(*unclosed({}), {});
  // Without inner lines and without a closing fence both ends fall on the opening line, so the
  // range never turns around.
  EXPECT_EQ(empty.fromLine, 2);
  EXPECT_EQ(empty.toLine, 2);
  const Op closedOp = CodeBlockHighlightSerializer::serializeBlock(source, {});
  EXPECT_EQ(closedOp.toLine, 5);
  EXPECT_EQ(closedOp.blockId, "node-" + std::to_string(source.id().raw));
}

// Segments are counted from the start of the code, spans from the start of the line, so the
// dispatcher has to add the width of what stands before the code.
TEST_F(CodeBlockHighlightDispatcherTest, shiftsSingleLineSpansPastThePrefixAndTheHint) {
  CodeBlockHighlightDispatcher single(page, [](kf::TextView, std::optional<kf::TextView>) {
    return std::vector<CodeHighlightSegment>{
        {.range = {.location = 3, .length = 5}, .token = themes::CodeToken::built_in}};
  });
  auto document = build(u"title\n`js const value = 1\n` no hint here");
  // Item 0 is the title, so the two code lines are at 1 and 2. The assertions make sure that the
  // parser produced the case this test is about before the ops are judged.
  std::vector<std::optional<kf::Text>> hints;
  for (auto* item : document->flattenedItems()) hints.push_back(item->ownLanguageHint());
  ASSERT_EQ(hints[1], kf::Text(u"js")) << "fixture: the hint glued to the prefix";
  ASSERT_FALSE(hints[2]);
  single.dispatch(*document);
  ASSERT_EQ(page->decorations.size(), 1u);
  const auto& ops = page->decorations[0];
  ASSERT_EQ(ops.size(), 1u) << "a code item without its own hint gets no op";
  // A single code line opens and closes on the same line.
  EXPECT_EQ(ops[0].fromLine, 2);
  EXPECT_EQ(ops[0].toLine, 2);
  // The prefix takes 1 unit, "js" 2 and the space 1, so the code starts at column 4: the segment
  // from 3 to 8 becomes 7 to 12, which is "value" shifted as the callback gave it.
  EXPECT_EQ(
      ops[0].spans,
      (std::vector<CodeTokenSpan>{{.line = 2, .from = 7, .to = 12, .cls = "kw-code-built-in"}}));
}

// The offset depends on the hint's length, which must be taken in code units and not in
// characters.
TEST_F(CodeBlockHighlightDispatcherTest, countsTheHintInUtf16UnitsForTheColumnOffset) {
  CodeBlockHighlightDispatcher single(page, [](kf::TextView, std::optional<kf::TextView>) {
    return std::vector<CodeHighlightSegment>{{.range = {.location = 0, .length = 1}}};
  });
  // The hint is replaced on the item after parsing, so the width under test comes from the item's
  // hint and not from the text of the line.
  auto document = build(u"`js x");
  // A hint beyond the basic plane: two units for one character.
  document->flattenedItems().at(0)->setOwnLanguageHint(kf::Text(u"\U0001F600s"));
  single.dispatch(*document);
  // The 3 is the hint, two units for the emoji and one for "s"; the 2 is the prefix and the space.
  // Counting characters would give 4 and put the marks one column too far left.
  ASSERT_EQ(page->decorations.size(), 1u);
  EXPECT_EQ(page->decorations[0].at(0).spans->at(0).from, 3 + 2)
      << "the page's columns are UTF-16 units";
}

// Blocks the page already has marks for are updated wherever they stand, but those in view go
// first, in a call of their own.
TEST_F(CodeBlockHighlightDispatcherTest, sendsBlocksOutsideTheViewportInASecondCall) {
  auto document = build(u"``a\nx\n``\n1\n2\n3\n4\n5\n6\n7\n``b\ny\n``\n8\n9\n``c\nz\n``");
  dispatcher.dispatch(*document);
  ASSERT_EQ(page->decorations.size(), 1u) << "without a viewport everything in reach goes at once";
  EXPECT_EQ(page->decorations[0].size(), 3u);

  // All three sent once, the first and last blocks edited while the viewport shows the second.
  page->decorations.clear();
  dispatcher.setViewport(5, 14);
  // The inner line of each of the three blocks changes here, the second one's too (y to yy), since
  // an unchanged block would not be sent and the split into two calls could not be seen.
  dispatcher.dispatch(
      *build(u"``a\nxx\n``\n1\n2\n3\n4\n5\n6\n7\n``b\nyy\n``\n8\n9\n``c\nzz\n``", document.get()));
  ASSERT_EQ(page->decorations.size(), 2u);
  ASSERT_EQ(page->decorations[0].size(), 1u);
  EXPECT_EQ(page->decorations[0][0].fromLine, 11) << "the block inside the viewport";
  const auto& offscreen = page->decorations[1];
  ASSERT_EQ(offscreen.size(), 2u);
  EXPECT_EQ(offscreen[0].fromLine, 1) << "ends on line 3, before line 5";
  EXPECT_EQ(offscreen[1].fromLine, 16) << "starts on line 16, after line 14";
  // One call from the first dispatch and two from the second: the count follows page calls, not
  // dispatches.
  EXPECT_EQ(dispatcher.dispatchCount(), 3u);
}

// Unlike a block sent before, one the page has no marks for is held back while it is out of view,
// and its text is not even hashed.
TEST_F(CodeBlockHighlightDispatcherTest, aBlockNeverSentWaitsUntilTheViewportReachesIt) {
  CodeBlockHighlightDispatcher fresh(page, [](kf::TextView, std::optional<kf::TextView>) {
    return std::vector<CodeHighlightSegment>{};
  });
  fresh.update(build(u"a\nb\nc\nd\n``old\nq\n``"));
  mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
  ASSERT_EQ(page->decorations.size(), 1u);

  page->decorations.clear();
  fresh.setViewport(5, 14);
  fresh.update(build(u"``a\nx\n``\n1\n2\n3\n4\n5\n6\n7\n``b\ny\n``\n8\n9\n``c\nz\n``"));
  mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
  ASSERT_EQ(page->decorations.size(), 1u) << "the blocks outside the viewport wait";
  // The counter runs from the start: one unit for the old block and one for the block now in view.
  EXPECT_EQ(fresh.hashedUnitCount(), 2u) << "and their text is not read";
  const auto& visible = page->decorations[0];
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[0].fromLine, 11);
  // A clear does not wait for the viewport, as the page would otherwise keep marks for a block
  // that no longer exists. It follows the set in the same call.
  EXPECT_EQ(visible[1].kind, Op::Kind::clear) << "the vanished block is cleared";

  // Scrolling to the top sends the first block after the quiet period, and only that one.
  fresh.setViewport(1, 4);
  mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
  ASSERT_EQ(page->decorations.size(), 2u);
  ASSERT_EQ(page->decorations[1].size(), 1u);
  EXPECT_EQ(page->decorations[1][0].fromLine, 1);
  fresh.setViewport(15, 20);
  mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
  ASSERT_EQ(page->decorations.size(), 3u);
  EXPECT_EQ(page->decorations[2][0].fromLine, 16);
  // The viewport now spans the three blocks, but being in view is no reason to send a block again.
  fresh.setViewport(1, 20);
  mainThread.advance(1);
  EXPECT_EQ(page->decorations.size(), 3u) << "nothing waits any more, so nothing is sent";
  // The vanished block has left the snapshots along with its marks; the three that remain are what
  // a next dispatch compares with.
  EXPECT_EQ(fresh.lastSnapshots().size(), 3u);
}

// Before the page has told its viewport, the first initialReachLines lines stand in for it, so
// that a long note does not have every block highlighted on opening.
TEST_F(CodeBlockHighlightDispatcherTest, withoutAViewportOnlyTheFirstLinesAreInReach) {
  std::u16string text = u"``near\nx\n``\n";
  const auto reach = CodeBlockHighlightDispatcher::initialReachLines;
  for (int64_t line = 4; line < reach; ++line) text += u"line\n";
  text += u"``inside\ny\n``\n``beyond\nz\n``";
  dispatcher.update(build(text));
  mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
  ASSERT_EQ(page->decorations.size(), 1u);
  ASSERT_EQ(page->decorations[0].size(), 2u);
  EXPECT_EQ(page->decorations[0][0].fromLine, 1);
  // Its inner line and closing fence lie past the limit: overlapping the reach by one line is
  // enough, and the block is then sent whole.
  EXPECT_EQ(page->decorations[0][1].fromLine, reach) << "opens on the last line in reach";
  // The new viewport also covers the block just sent, yet only the one opening on line reach + 3
  // goes out.
  dispatcher.setViewport(reach, reach + 10);
  mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
  ASSERT_EQ(page->decorations.size(), 2u);
  ASSERT_EQ(page->decorations[1].size(), 1u);
  EXPECT_EQ(page->decorations[1][0].fromLine, reach + 3);
}

// Each update starts the wait over and replaces the tree that waits, so a burst of typing costs
// one highlighting.
TEST_F(CodeBlockHighlightDispatcherTest, dispatchesTheLastDocumentFiftyMillisecondsAfterIt) {
  // The test keeps no pointer to these trees, so the dispatcher itself has to hold the one it will
  // read when the wait ends.
  dispatcher.update(build(u"``a\none\n``"));
  mainThread.advance(0.01);
  dispatcher.update(build(u"``a\ntwo\n``"));
  mainThread.advance(0.01);
  dispatcher.update(build(u"``a\nthree\n``"));
  // The updates came at 0, 0.01 and 0.02 seconds. The clock now shows 0.069, past the ends of the
  // first two waits at 0.05 and 0.06 but just short of the third's at 0.07.
  mainThread.advance(0.049);
  EXPECT_TRUE(page->decorations.empty());
  mainThread.advance(0.001);
  ASSERT_EQ(page->decorations.size(), 1u);
  // The two replaced trees were never highlighted, not merely left unsent.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, u"three");
  EXPECT_EQ(dispatcher.updateCount(), 3u);
  // The wait does not repeat: without another update nothing more happens.
  mainThread.advance(1);
  EXPECT_EQ(page->decorations.size(), 1u);

  // Held by a pointer so that it can be destroyed in the middle of its quiet period, with a
  // document still waiting.
  auto pending = std::make_unique<CodeBlockHighlightDispatcher>(
      page, [](kf::TextView, std::optional<kf::TextView>) {
        return std::vector<CodeHighlightSegment>{};
      });
  pending->update(build(u"``a\nfour\n``"));
  pending.reset();
  mainThread.advance(1);
  EXPECT_EQ(page->decorations.size(), 1u) << "a released dispatcher sends nothing";
}

// A highlighting that needs a grammar not built yet is put off: the dispatcher asks for the build,
// sends what it can, and comes back to the waiting blocks when the build reports that it is done.
TEST_F(CodeBlockHighlightDispatcherTest, aUnitWhoseGrammarIsNotBuiltWaitsForItOffTheMainThread) {
  // The grammars built so far, and the builds asked for and not yet done.
  std::set<kf::Text> built{u"py"};
  // Builds are only noted here and completed by hand, which lets the test look at the state in
  // between.
  std::vector<std::pair<kf::Text, std::function<void()>>> building;
  dispatcher.setGrammarBuilder(
      {.isBuilt = [&](kf::TextView hint) { return built.contains(kf::Text(hint)); },
       .build = [&](kf::Text hint,
                    std::function<void()> done) { building.emplace_back(hint, std::move(done)); }});
  // Takes the list out before running the callbacks, so that a build asked for by one of them
  // would land in the emptied list and not disturb the loop. The grammar is marked as built before
  // its callback runs, because the dispatcher asks isBuilt again afterwards.
  const auto finishBuilds = [&] {
    for (auto& [hint, done] : std::exchange(building, {})) {
      built.insert(hint);
      done();
    }
    // The waiting blocks are not sent inside the callback but by a dispatch after it, hence the
    // advance.
    mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
  };

  dispatcher.update(build(u"``js\nlet a\n``\n``py\nx\n``\n``js\nlet b\n``"));
  mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
  ASSERT_EQ(page->decorations.size(), 1u) << "the block whose grammar is built goes out at once";
  ASSERT_EQ(page->decorations[0].size(), 1u);
  EXPECT_EQ(page->decorations[0][0].fromLine, 4);
  ASSERT_EQ(calls.size(), 1u) << "the others are not highlighted on the main thread";
  ASSERT_EQ(building.size(), 1u) << "one build for the two blocks of one language";
  EXPECT_EQ(building[0].first, u"js");

  finishBuilds();
  ASSERT_EQ(page->decorations.size(), 2u) << "built, the waiting blocks go out";
  ASSERT_EQ(page->decorations[1].size(), 2u);
  EXPECT_EQ(page->decorations[1][0].fromLine, 1);
  EXPECT_EQ(page->decorations[1][1].fromLine, 7);
  // One call for "x" before the build, then one each for "let a" and "let b".
  EXPECT_EQ(calls.size(), 3u);

  // A block sent before keeps its marks while its new language's grammar is built: no clear.
  dispatcher.update(build(u"``rb\nlet a\n``\n``py\nx\n``\n``js\nlet b\n``"));
  mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
  // Neither a set nor a clear: clearing now would make the colours vanish until the build ends.
  EXPECT_EQ(page->decorations.size(), 2u);
  ASSERT_EQ(building.size(), 1u);
  finishBuilds();
  ASSERT_EQ(page->decorations.size(), 3u);
  // The py and js blocks did not change and are not sent along with it.
  ASSERT_EQ(page->decorations[2].size(), 1u);
  EXPECT_EQ(page->decorations[2][0].kind, Op::Kind::set);
  EXPECT_EQ(page->decorations[2][0].fromLine, 1);
  EXPECT_EQ(calls.back().hint, std::optional<kf::Text>(u"rb"));

  // A build that ends after the dispatcher went finds nothing to do.
  auto gone = std::make_unique<CodeBlockHighlightDispatcher>(
      page, [](kf::TextView, std::optional<kf::TextView>) {
        return std::vector<CodeHighlightSegment>{};
      });
  // With isBuilt answering false throughout, the block can only wait, so the dispatcher is sure to
  // be destroyed with its build outstanding.
  gone->setGrammarBuilder(
      {.isBuilt = [](kf::TextView) { return false; },
       .build = [&](kf::Text hint,
                    std::function<void()> done) { building.emplace_back(hint, std::move(done)); }});
  gone->update(build(u"``go\nx\n``"));
  mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
  ASSERT_EQ(building.size(), 1u);
  // The build's callback is still in the list and is called after this, so it must not reach into
  // the destroyed dispatcher.
  gone.reset();
  finishBuilds();
  EXPECT_EQ(page->decorations.size(), 3u);
}

// Grammars are prepared for blocks one screen away in either direction, so that scrolling to them
// need not wait. This asks for builds only; the blocks are neither highlighted nor sent until they
// come into view.
TEST_F(CodeBlockHighlightDispatcherTest,
       theGrammarsOfUnitsWithinAScreenOfTheViewportAreBuiltAhead) {
  std::set<kf::Text> built{u"py"};
  std::vector<std::pair<kf::Text, std::function<void()>>> building;
  dispatcher.setGrammarBuilder(
      {.isBuilt = [&](kf::TextView hint) { return built.contains(kf::Text(hint)); },
       .build = [&](kf::Text hint,
                    std::function<void()> done) { building.emplace_back(hint, std::move(done)); }});
  // Gives the languages of the open builds in the order asked for, without completing them.
  const auto buildingHints = [&] {
    std::vector<kf::Text> hints;
    for (const auto& [hint, done] : building) hints.push_back(hint);
    return hints;
  };
  const auto finishBuilds = [&] {
    for (auto& [hint, done] : std::exchange(building, {})) {
      built.insert(hint);
      done();
    }
    mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
  };
  const auto filler = [](int lines) {
    std::u16string text;
    for (int line = 0; line < lines; ++line) text += u"line\n";
    return text;
  };
  // Blocks on lines 1-3, 11-13, 25-27 and 35-37; the viewport shows lines 11-20, so a screen
  // reaches from line 1 to line 30.
  dispatcher.setViewport(11, 20);
  dispatcher.update(build(u"``above\na\n``\n" + filler(7) + u"``py\nx\n``\n" + filler(11) +
                          u"``below\nb\n``\n" + filler(7) + u"``far\nc\n``"));
  mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
  ASSERT_EQ(page->decorations.size(), 1u);
  ASSERT_EQ(page->decorations[0].size(), 1u) << "only the block in view is sent";
  EXPECT_EQ(page->decorations[0][0].fromLine, 11);
  EXPECT_EQ(calls.size(), 1u) << "the blocks near it are not highlighted yet";
  EXPECT_EQ(buildingHints(), (std::vector<kf::Text>{u"above", u"below"}))
      << "a block ending a screen above and one starting within a screen below; not the far one";

  finishBuilds();
  EXPECT_EQ(page->decorations.size(), 1u) << "no block waited for those grammars";

  // Scrolled down a screen: the block below goes out at once, and the far one comes near.
  dispatcher.setViewport(21, 30);
  mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
  ASSERT_EQ(page->decorations.size(), 2u);
  ASSERT_EQ(page->decorations[1].size(), 1u);
  EXPECT_EQ(page->decorations[1][0].fromLine, 25);
  EXPECT_EQ(calls.back().hint, std::optional<kf::Text>(u"below"));
  EXPECT_EQ(buildingHints(), (std::vector<kf::Text>{u"far"}));
  finishBuilds();
  dispatcher.setViewport(31, 40);
  mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
  ASSERT_EQ(page->decorations.size(), 3u);
  EXPECT_EQ(page->decorations[2][0].fromLine, 35);
  // The three languages have each been built once, and a further scroll asks for none of them
  // again.
  EXPECT_TRUE(building.empty());
}

// A backend that counts its calls and colours the first unit of every text.
// Replaces line `line` of `document` (of `lineCount` lines) by `newLines` where it stands, as the
// editor's edits reach the live tree.
void editInPlace(document::DocumentNode& document, int64_t lineCount, int64_t line,
                 std::vector<kf::Text> newLines) {
  // Worked out before the lines are moved into the edit below, since the vector's size can't be
  // relied on after that. Replacing one line of 6 by two gives 7.
  const int64_t after = lineCount + std::ssize(newLines) - 1;
  document::ASTMutator::apply(
      document,
      {.fromLine = line,
       .toLine = line,
       .newLines = std::move(newLines),
       .totalLinesAfter = after,
       .sequence = static_cast<int64_t>(document.lastAppliedSequence()) + 1},
      document::testing::defaultBuilder());
}

// The callbacks hold a pointer to this object to count in it, so it must stay where it is: a
// copy's callbacks would still count in the original. A hinted text gets one segment and an
// unhinted one none, so the size of a result tells which of the two ran.
struct CountingBackend {
  int calls = 0;
  CodeHighlightBackend backend{
      .highlight =
          [this](kf::TextView, kf::TextView) {
            ++calls;
            return std::vector<CodeHighlightSegment>{{.range = {.location = 0, .length = 1}}};
          },
      .highlightUnhinted =
          [this](kf::TextView) {
            ++calls;
            return std::vector<CodeHighlightSegment>{};
          },
      .route = [](kf::TextView,
                  std::optional<kf::TextView>) { return highlighting::Plan::plain(); }};
};

// Moving a block must cost neither a highlighting nor a page call, while a real change after the
// move must be sent at the new position.
TEST_F(CodeBlockHighlightDispatcherTest, aLineInsertedAboveMovesTheBlockWithoutHighlightingAgain) {
  CodeBlockHighlightCache cache;
  CountingBackend counting;
  CodeBlockHighlightDispatcher cached(
      page, [&](kf::TextView text, std::optional<kf::TextView> hint) {
        return cachedCodeHighlight(cache, counting.backend, text, hint);
      });
  auto document = build(u"intro\n``js\na\nb\n``\n`py x = 1");
  cached.dispatch(*document);
  // One call per code line: "a", "b" and "x = 1".
  EXPECT_EQ(counting.calls, 3);
  ASSERT_EQ(page->decorations.size(), 1u);
  // Lines edited where they stand, as the editor's edits are applied to the live tree.
  // The page moves the marks it holds with the text: units only moved are not sent again.
  editInPlace(*document, 6, 0, {u"new line", u"intro"});
  cached.dispatch(*document);
  EXPECT_EQ(page->decorations.size(), 1u);
  EXPECT_EQ(counting.calls, 3);

  // A unit changed after its move goes out on the lines it stands on now.
  editInPlace(*document, 7, 4, {u"bc"});
  cached.dispatch(*document);
  ASSERT_EQ(page->decorations.size(), 2u);
  const auto& ops = page->decorations[1];
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].kind, Op::Kind::set);
  EXPECT_EQ(ops[0].fromLine, 3) << "both fence lines moved by one";
  EXPECT_EQ(ops[0].toLine, 6);
  // The op carries the spans of the whole block, so the unchanged line "a" is in it as well,
  // although only "bc" was highlighted.
  EXPECT_EQ(ops[0].spans->size(), 2u);
  EXPECT_EQ(counting.calls, 4) << "every other line came from the cache";
}

// Replaces lines `from` to `to` (inclusive) of `document` (of `lineCount` lines) by `newLines`
// where they stand; gives what the delivery of the edit tells.
// The move of an edit applied to the tree where it lies; `fellBack` when the tree could not
// take it in place and was left as it was, to be parsed again.
struct EditInPlace {
  LineMove move;
  bool fellBack = false;
};

EditInPlace editLinesInPlace(document::DocumentNode& document, int64_t lineCount, int64_t from,
                             int64_t to, std::vector<kf::Text> newLines) {
  // Positive when lines are added, negative when they are removed: two lines joined into one give
  // 1 - 2 = -1. Taken before the new lines are moved away.
  const int64_t delta = std::ssize(newLines) - (to - from + 1);
  const document::ASTMutator::ApplyResult applied = document::ASTMutator::apply(
      document,
      {.fromLine = from,
       .toLine = to,
       .newLines = std::move(newLines),
       .totalLinesAfter = lineCount + delta,
       .sequence = static_cast<int64_t>(document.lastAppliedSequence()) + 1},
      document::testing::defaultBuilder());
  return {.move = LineMove{.from = from, .oldEnd = to + 1, .delta = delta},
          .fellBack = std::holds_alternative<document::ASTMutator::Outcome::Fallback>(
              applied.outcome.value)};
}

// A told dispatcher may reuse what it knows of units away from the edit. The untold one is the
// measure for what is sent, and the counters show how little the told one had to read.
TEST_F(CodeBlockHighlightDispatcherTest, unitsOffTheEditedLinesAreNotReadAgainAndSendTheSame) {
  // One dispatcher hears what each delivery changed, the other reads every unit again: the page
  // must get the same calls from both.
  auto page2 = std::make_shared<testing::PageCallRecorder>();
  CodeBlockHighlightDispatcher untold(page2, [](kf::TextView, std::optional<kf::TextView>) {
    return std::vector<CodeHighlightSegment>{
        {.range = {.location = 0, .length = 2}, .token = themes::CodeToken::keyword}};
  });
  auto document =
      build(u"intro\n``js\nlet a\nb\n``\ntext\n``py\nx = 1\ny\n``\n`py z = 2\ntail\n``sh\nls\n``");
  int64_t lineCount = 15;
  const std::set<int64_t> none;
  // Both dispatchers share the one live tree, so an edit is applied once and then announced to
  // both.
  dispatcher.update(document);
  untold.update(document);
  mainThread.advance(1);
  ASSERT_EQ(page->decorations, page2->decorations);
  const uint64_t hashedFirst = dispatcher.hashedUnitCount();
  // One hash for each unit, a block with several lines counting once.
  EXPECT_EQ(hashedFirst, 4u);

  struct Step {
    const char* name;
    int64_t from;
    int64_t to;
    std::vector<kf::Text> lines;
    // Told as lines changed in place rather than as lines replaced.
    bool inPlace = false;
    // Told as an edit with no line below it.
    bool atTheEnd = false;
    // Told as the lines from this one on removed: the same edit where the lines before stay.
    std::optional<int64_t> toldRemovedFrom;
    // An edit the tree does not take in place: it is left as it was, and what the dispatcher
    // is told must still hold for it.
    bool fallsBack = false;
    // The units whose text is read again.
    uint64_t hashed = 0;
  };
  // The steps build on each other: their line numbers hold for the note as the earlier steps left
  // it, so inserting, removing or reordering one shifts those that follow. Steps that fall back
  // leave the note as it was.
  const std::vector<Step> steps = {
      {.name = "a line inserted above every unit", .from = 0, .to = 0, .lines = {u"new", u"intro"}},
      {.name = "a line typed inside the second block",
       .from = 8,
       .to = 8,
       .lines = {u"x = 1", u"w = 3"},
       .hashed = 1},
      {.name = "a line of the first block changed in place",
       .from = 3,
       .to = 3,
       .lines = {u"let bc"},
       .inPlace = true,
       .hashed = 1},
      {.name = "two lines of the second block joined",
       .from = 8,
       .to = 9,
       .lines = {u"x = 1w = 3"},
       .hashed = 1},
      {.name = "the hint of the first block changed",
       .from = 2,
       .to = 2,
       .lines = {u"``py"},
       .inPlace = true,
       .fallsBack = true,
       .hashed = 1},
      {.name = "the code line edited",
       .from = 11,
       .to = 11,
       .lines = {u"`py z = 3"},
       .inPlace = true,
       .hashed = 1},
      {.name = "a line added right above the last block",
       .from = 12,
       .to = 12,
       .lines = {u"tail", u"more"}},
      {.name = "a line removed between two units", .from = 12, .to = 13, .lines = {u"tail"}},
      {.name = "a line removed inside the first block",
       .from = 3,
       .to = 4,
       .lines = {u"let bc"},
       .hashed = 1},
      {.name = "a line removed inside the second block, told as removed only",
       .from = 7,
       .to = 8,
       .lines = {u"x = 1w = 3"},
       .toldRemovedFrom = 8,
       .hashed = 1},
      {.name = "a line added after the last one",
       .from = 13,
       .to = 13,
       .lines = {u"``", u"after"},
       .atTheEnd = true,
       .fallsBack = true,
       .hashed = 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const uint64_t hashedBefore = dispatcher.hashedUnitCount();
    const uint64_t nodesBefore = dispatcher.nodesReadCount();
    const EditInPlace edit = editLinesInPlace(*document, lineCount, step.from, step.to, step.lines);
    ASSERT_EQ(edit.fellBack, step.fallsBack);
    // A copy, because the step may describe the same edit to the dispatcher in another way than
    // the tree received it.
    LineMove move = edit.move;
    // After a fallback the tree still has its old lines, and counting the delta would give the
    // next edit a wrong total.
    if (!edit.fellBack) lineCount += move.delta;
    // Nothing lies below the last line, so the replaced range is told as open to the end.
    if (step.atTheEnd) move.oldEnd = std::numeric_limits<int64_t>::max();
    if (step.toldRemovedFrom) {
      move = LineMove{.from = *step.toldRemovedFrom,
                      .oldEnd = *step.toldRemovedFrom - move.delta,
                      .delta = move.delta};
    }
    std::set<int64_t> changed;
    if (step.inPlace) {
      for (int64_t line = step.from; line <= step.to; ++line) changed.insert(line);
    }
    // A line changed in place moves nothing, so the default move goes with the set of changed
    // lines; a replacement goes as a move with an empty set.
    const EditedLines edited{.move = step.inPlace ? LineMove{} : move, .changedLines = changed};
    dispatcher.update(document, &edited);
    untold.update(document);
    mainThread.advance(1);
    EXPECT_EQ(page->decorations, page2->decorations);
    // The counter runs on through the steps, so the difference is this step's share. Units that
    // were merely moved have to give 0.
    EXPECT_EQ(dispatcher.hashedUnitCount() - hashedBefore, step.hashed);
    // The units are found from the last dispatch's, moved, and the nodes on the edited lines.
    EXPECT_LT(dispatcher.nodesReadCount() - nodesBefore, document->children().size());
  }
  EXPECT_GT(page->decorations.size(), 1u);

  // Told of an edit of another tree, or after the tree changed untold, every unit is read.
  const uint64_t hashedBefore = dispatcher.hashedUnitCount();
  const auto other = build(u"``js\nlet a\n``");
  // This tree is replaced before its quiet period ends and never read itself, but it stands
  // between the last dispatch of the document and the next delivery.
  dispatcher.update(other);
  const EditedLines nothing{.move = LineMove{}, .changedLines = none};
  dispatcher.update(document, &nothing);
  mainThread.advance(1);
  EXPECT_EQ(dispatcher.hashedUnitCount() - hashedBefore, 4u);
  // Two changes nobody reports: one before the update that claims nothing changed, one after it
  // while the dispatch waits. The second is given one line more, as the first replaced one line by
  // two. The count goes from 4 to 8.
  editLinesInPlace(*document, lineCount, 0, 0, {u"new", u"first"});
  dispatcher.update(document, &nothing);
  editLinesInPlace(*document, lineCount + 1, 0, 0, {u"newer"});
  mainThread.advance(1);
  EXPECT_EQ(dispatcher.hashedUnitCount() - hashedBefore, 8u);
}

// With edits in the tree that no delivery has explained, a scroll would force a read of the whole
// tree. The dispatcher therefore waits a little longer for the delivery, but not for ever.
TEST_F(CodeBlockHighlightDispatcherTest, aViewportMovedBeforeAnEditIsDeliveredWaitsForTheDelivery) {
  // A Return scrolls the page before the resync of the new line reaches it: the block scrolled
  // into view is sent once the delivery tells what the edit changed, or after the wait when no
  // delivery comes; either way as a dispatcher told nothing sends it.
  struct Case {
    const char* name;
    bool delivered;
  };
  const std::vector<Case> cases = {{.name = "the delivery comes", .delivered = true},
                                   {.name = "no delivery comes", .delivered = false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's recorder serves both cases and still holds the calls of the one before.
    page->decorations.clear();
    auto page2 = std::make_shared<testing::PageCallRecorder>();
    // Both dispatchers get the same highlighter, so a difference between the pages can only come
    // from what they were told.
    const auto highlight = [](kf::TextView, std::optional<kf::TextView>) {
      return std::vector<CodeHighlightSegment>{
          {.range = {.location = 0, .length = 1}, .token = themes::CodeToken::keyword}};
    };
    CodeBlockHighlightDispatcher told(page, highlight);
    CodeBlockHighlightDispatcher untold(page2, highlight);
    std::u16string text = u"``js\nlet a\n``\n";
    for (int i = 0; i < 40; ++i) text += u"line\n";
    text += u"``py\nx = 1\n``";
    const auto document = build(text);
    const int64_t lineCount = 46;
    for (CodeBlockHighlightDispatcher* dispatcher : {&told, &untold}) {
      dispatcher->setViewport(1, 10);
      dispatcher->update(document);
    }
    mainThread.advance(1);
    ASSERT_EQ(page->decorations.size(), 1u) << "the far block waits";

    const uint64_t nodesBefore = told.nodesReadCount();
    const EditInPlace edit = editLinesInPlace(*document, lineCount, 10, 10, {u"line", u""});
    ASSERT_FALSE(edit.fellBack);
    told.setViewport(38, 47);
    untold.setViewport(38, 47);
    mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
    EXPECT_EQ(page->decorations.size(), 1u) << "nothing is sent before the delivery";
    EXPECT_EQ(told.nodesReadCount(), nodesBefore) << "and the tree is not read";
    if (c.delivered) {
      const EditedLines edited{.move = edit.move, .changedLines = {}};
      told.update(document, &edited);
      mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
      // Told where the edit was, the dispatcher finds the units from those it knew and does not
      // walk the whole tree.
      EXPECT_LT(told.nodesReadCount() - nodesBefore, document->children().size());
    } else {
      // This comes on top of the quiet period already passed; after it the dispatcher reads the
      // tree without having been told.
      mainThread.advance(CodeBlockHighlightDispatcher::untoldEditsWaitSeconds);
    }
    ASSERT_EQ(page->decorations.size(), 2u);
    ASSERT_EQ(page->decorations[1].size(), 1u);
    EXPECT_EQ(page->decorations[1][0].fromLine, 45);
    // Gives the untold dispatcher time to end its own wait before the pages are compared.
    mainThread.advance(1);
    EXPECT_EQ(page->decorations, page2->decorations);
  }
}

// The dispatch for one delivery may already see lines from an edit delivered later. That later
// move must not then shift the units a second time.
TEST_F(CodeBlockHighlightDispatcherTest, aDispatchAheadOfTheDeliveriesFollowsTheNextOneAsItTells) {
  // A letter typed at the heading is delivered; the Return typed after it reaches the tree
  // before that delivery's quiet period ends, and is delivered after the dispatch read it.
  struct Case {
    const char* name;
    // Lines typed into the tree after that dispatch and before the Return's delivery.
    std::vector<kf::Text> typedAfter;
  };
  const std::vector<Case> cases = {
      {.name = "nothing typed after the dispatch"},
      {.name = "another Return typed after the dispatch", .typedAfter = {u"", u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto page2 = std::make_shared<testing::PageCallRecorder>();
    const auto highlight = [](kf::TextView, std::optional<kf::TextView>) {
      return std::vector<CodeHighlightSegment>{
          {.range = {.location = 0, .length = 1}, .token = themes::CodeToken::keyword}};
    };
    auto page1 = std::make_shared<testing::PageCallRecorder>();
    CodeBlockHighlightDispatcher told(page1, highlight);
    CodeBlockHighlightDispatcher untold(page2, highlight);
    const auto document = build(u"# Log\nwords\n``js\nlet a\n``\ntail\n``py\nx = 1\n``");
    int64_t lineCount = 9;
    told.update(document);
    untold.update(document);
    mainThread.advance(1);
    ASSERT_EQ(page1->decorations.size(), 1u);

    const std::set<int64_t> heading{0};
    ASSERT_FALSE(editLinesInPlace(*document, lineCount, 0, 0, {u"# Logx"}).fellBack);
    const EditedLines letter{.move = LineMove{}, .changedLines = heading};
    told.update(document, &letter);
    untold.update(document);
    const EditInPlace ret = editLinesInPlace(*document, lineCount, 0, 0, {u"# Logx", u""});
    ASSERT_FALSE(ret.fellBack);
    lineCount += ret.move.delta;
    mainThread.advance(CodeBlockHighlightDispatcher::quietPeriodSeconds);
    EXPECT_EQ(page1->decorations, page2->decorations) << "the letter's dispatch";

    LineMove told2 = ret.move;
    if (!c.typedAfter.empty()) {
      const EditInPlace more = editLinesInPlace(*document, lineCount, 1, 1, c.typedAfter);
      ASSERT_FALSE(more.fellBack);
      lineCount += more.move.delta;
      told2.delta += more.move.delta;
    }
    const std::set<int64_t> none;
    const EditedLines returned{.move = told2, .changedLines = none};
    // The first line of this move is already in the dispatcher's positions: adding the full delta
    // to them would put the blocks one line too low.
    told.update(document, &returned);
    untold.update(document);
    mainThread.advance(1);
    EXPECT_EQ(page1->decorations, page2->decorations) << "the Return's dispatch";

    // A line typed into the first block goes out on the lines the block stands on.
    const int64_t inner = c.typedAfter.empty() ? 4 : 5;
    ASSERT_FALSE(editLinesInPlace(*document, lineCount, inner, inner, {u"let ab"}).fellBack);
    const std::set<int64_t> innerLine{inner};
    const EditedLines typed{.move = LineMove{}, .changedLines = innerLine};
    told.update(document, &typed);
    untold.update(document);
    mainThread.advance(1);
    EXPECT_EQ(page1->decorations, page2->decorations) << "the block's dispatch";
    ASSERT_FALSE(page1->decorations.back().empty());
    // The fence stands one line above the inner line, and the page counts from 1 rather than 0, so
    // the two offsets cancel and both numbers are the same.
    EXPECT_EQ(page1->decorations.back()[0].fromLine, inner);
  }
}

// Shows which texts reach the backend and how hits and misses are counted.
TEST(CodeBlockHighlightCacheTest, keysByExactTextAndHintAndSkipsBlankLines) {
  CodeBlockHighlightCache cache;
  CountingBackend counting;
  EXPECT_TRUE(cachedCodeHighlight(cache, counting.backend, u"  \t ", kf::TextView(u"js")).empty());
  // Blank text returns before the cache is asked, so it takes up no entry and does not count as a
  // miss.
  EXPECT_EQ(cache.count(), 0u) << "a blank line touches nothing";
  EXPECT_EQ(cache.misses(), 0);

  // No segments means that the unhinted callback ran, as the hinted one gives one.
  EXPECT_EQ(cachedCodeHighlight(cache, counting.backend, u"x", kf::TextView(u"")).size(), 0u)
      << "an empty hint is detected, like no hint";
  (void)cachedCodeHighlight(cache, counting.backend, u"x", std::nullopt);
  (void)cachedCodeHighlight(cache, counting.backend, u"x", kf::TextView(u"js"));
  EXPECT_EQ(cache.count(), 3u) << "empty, absent and a real hint are three keys";
  EXPECT_EQ(counting.calls, 3);
  // The third text and hint pair comes back, so its one segment is returned from the cache and the
  // backend's count stays at 3.
  EXPECT_EQ(cachedCodeHighlight(cache, counting.backend, u"x", kf::TextView(u"js")).size(), 1u);
  EXPECT_EQ(counting.calls, 3);
  EXPECT_EQ(cache.hits(), 1);
  EXPECT_EQ(cache.misses(), 3);
}

// The cache does not push out single entries: when it is over its limit, the next store empties it
// first.
TEST(CodeBlockHighlightCacheTest, startsOverAt1025EntriesAndTrimsOnlyUnderRealPressure) {
  CodeBlockHighlightCache cache;
  const auto entry = [] {
    return CodeBlockHighlightCache::Entry{.plan = highlighting::Plan::plain(), .segments = {}};
  };
  // The keys are the numbers 0 to 1024 as text, 1025 different ones, and they still fit.
  for (int k = 0; k < 1025; ++k) cache.store(kf::toUtf16(std::to_string(k)), std::nullopt, entry());
  EXPECT_EQ(cache.count(), 1025u);
  // The entry that comes on top is kept and the ones before it are dropped, so the count is 1 and
  // not 1026.
  cache.store(u"one more", std::nullopt, entry());
  EXPECT_EQ(cache.count(), 1u);
  // This lookup is the single hit that the counter still shows after the trim below.
  EXPECT_TRUE(cache.lookup(u"one more", std::nullopt));

  // The registration works on the cache it is given, so the trims show directly in the cache's
  // count.
  CodeBlockHighlightCacheRegistration registration(cache);
  EXPECT_EQ(registration.memoryCoordinatorTag(), "CodeBlockHighlightCache");
  // A light trim leaves the entries alone, as losing them means highlighting the lines again.
  registration.trim(sync::CacheTrimLevel::light);
  EXPECT_EQ(cache.count(), 1u);
  registration.trim(sync::CacheTrimLevel::heavy);
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.hits(), 1) << "counters survive a trim";
  // The heavy trim left the cache empty, so it needs an entry again for the critical level to have
  // something to remove.
  cache.store(u"a", std::nullopt, entry());
  registration.trim(sync::CacheTrimLevel::critical);
  EXPECT_EQ(cache.count(), 0u);
}

}  // namespace
}  // namespace kestrow::editor
