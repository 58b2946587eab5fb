/*
 * Drives the dispatcher that turns a note into spelling marks, and checks which lines it reads,
 * which ranges it sends and when. A test hands over a document tree with its text and moves a fake
 * loop clock on, which runs the debounced flush and then the background scan for what the flush
 * left. A second fake clock, moved by the engine's checks, uses up the time budgets. The bridge
 * records each call, so both the marks and their split into calls can be compared.
 */
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/spelling/SpellingMarkDispatcher.h"
#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/SharedText.h"
#include "tests/app/editor/services/RecordingBridge.h"
#include "tests/app/editor/spelling/FakeSpellCheckEngine.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace {

using document::DocumentNode;
using document::TouchedCategories;
using testing::FakeSpellCheckEngine;
using testing::RecordingBridge;

// Breaks go between lines and not after the last one, so the text has exactly count lines; a
// trailing break would add an empty one.
kf::Text repeatedLines(int64_t count, kf::TextView line) {
  kf::Text text;
  for (int64_t index = 0; index < count; ++index) {
    if (index > 0) text += u'\n';
    text += line;
  }
  return text;
}

// "wrng 0" to "wrng <count - 1>": distinct lines, each with one misspelling.
kf::Text numberedLines(int count) {
  kf::Text text;
  for (int line = 0; line < count; ++line) {
    if (line > 0) text += u'\n';
    text += u"wrng " + kf::toUtf16(std::to_string(line));
  }
  return text;
}

// The dispatcher is declared last and so goes first, while the bridge, the settings and the clocks
// it was given still exist.
class SpellingMarkDispatcherTest : public ::testing::Test {
 protected:
  SpellingMarkDispatcherTest() {
    // Engine and dispatcher share one counter: each check adds its cost, and the dispatcher reads
    // the sum as time spent. The cost is 0 unless a test sets it, so budgets don't run out by
    // accident.
    engine->budgetClock = &fakeNs;
    engine->misspelled = {u"wrng", u"teh"};
    dispatcher = SpellingMarkDispatcher::create(
        bridge, engine, {.settings = &settings, .budgetClock = [this] { return fakeNs; }});
  }

  // Builds the document of `text` and flushes it after the debounce.
  std::shared_ptr<DocumentNode> show(const kf::Text& text,
                                     std::optional<TouchedCategories> touched = std::nullopt) {
    std::shared_ptr<DocumentNode> document = document::testing::build(text);
    dispatcher->update(document, text, std::move(touched));
    // Enough for the flush, but a long note may still be scanning afterwards; tests that need the
    // end of the scan advance further.
    loop.advance(SpellingMarkDispatcher::debounceSeconds);
    return document;
  }

  // Every op sent, in order, flattened.
  std::vector<SpellingMarkOp> allOps() const {
    // The borders between calls are lost here; a test that cares about them reads
    // bridge.spellingMarks.
    std::vector<SpellingMarkOp> ops;
    for (const auto& call : bridge.spellingMarks) ops.insert(ops.end(), call.begin(), call.end());
    return ops;
  }

  kf::FakeMainLoopClock loop;
  int64_t fakeNs = 0;
  kf::Defaults settings{"spelling-test", std::filesystem::temp_directory_path() / "k-spelling"};
  RecordingBridge bridge;
  std::shared_ptr<FakeSpellCheckEngine> engine = std::make_shared<FakeSpellCheckEngine>();
  std::shared_ptr<SpellingMarkDispatcher> dispatcher;
};

TEST_F(SpellingMarkDispatcherTest, groupsLinesInChunksAndChecksTheViewportFirst) {
  struct Case {
    const char* name;
    int64_t lines;
    std::optional<int64_t> viewportFrom;
    std::optional<int64_t> viewportTo;
    std::vector<std::pair<double, double>> firstCall;  // the synchronous phase's ops
    std::vector<std::pair<double, double>> later;      // the background scan's ops, in order
  };
  const Case cases[] = {
      {.name = "empty text", .lines = 1, .firstCall = {{1, 1}}},
      {.name = "256 lines", .lines = 256, .firstCall = {{1, 128}, {129, 256}}},
      {.name = "257 lines",
       .lines = 257,
       .firstCall = {{1, 128}, {129, 256}},
       .later = {{257, 257}}},
      {.name = "viewport 300-330",
       .lines = 400,
       .viewportFrom = 300,
       .viewportTo = 330,
       .firstCall = {{257, 384}},
       .later = {{1, 128}, {129, 256}, {385, 400}}},
      {.name = "viewport 128-129",
       .lines = 400,
       .viewportFrom = 128,
       .viewportTo = 129,
       .firstCall = {{1, 128}, {129, 256}},
       .later = {{257, 384}, {385, 400}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge.spellingMarks.clear();
    dispatcher->reset();
    // reset may send an op that clears all marks. Emptying the record after it makes entry 0 the
    // first call of this case.
    bridge.spellingMarks.clear();
    // Set before show, whose flush picks its chunks by the viewport. An empty value also removes
    // the viewport of the case before.
    dispatcher->setViewportFromLine(c.viewportFrom);
    dispatcher->setViewportToLine(c.viewportTo);
    // Empty text still counts as one line and is expected as the range 1 to 1.
    show(c.lines == 1 ? kf::Text() : repeatedLines(c.lines, u"fine words"));
    loop.advance(1.0);
    ASSERT_FALSE(bridge.spellingMarks.empty());
    std::vector<std::pair<double, double>> first;
    for (const auto& op : bridge.spellingMarks[0]) first.emplace_back(op.fromLine, op.toLine);
    EXPECT_EQ(first, c.firstCall);
    std::vector<std::pair<double, double>> later;
    // How many calls the scan needs is left open; what counts is the order of the ranges.
    for (std::size_t call = 1; call < bridge.spellingMarks.size(); ++call) {
      for (const auto& op : bridge.spellingMarks[call]) later.emplace_back(op.fromLine, op.toLine);
    }
    EXPECT_EQ(later, c.later);
  }
}

TEST_F(SpellingMarkDispatcherTest, marksOnlyTheTextOfCheckedItems) {
  struct Case {
    const char* name;
    kf::Text text;
    std::vector<SpellingMarkSpan> spans;
  };
  // A span is a line counted from 1, then a start and an end column counted from 0, the end not
  // included. In "# teh title" the word covers columns 2 to 5. In "`wrng` and wrng" the first word
  // is skipped and the second starts at 11.
  const Case cases[] = {
      {.name = "heading from column 2", .text = u"# teh title", .spans = {{1, 2, 5}}},
      {.name = "plain text", .text = u"a wrng word", .spans = {{1, 2, 6}}},
      {.name = "task", .text = u"+ buy wrng", .spans = {{1, 6, 10}}},
      {.name = "code item", .text = u"` wrng", .spans = {}},
      {.name = "metadata item", .text = u"$ wrng=1", .spans = {}},
      {.name = "move item", .text = u"> + wrng @ Later", .spans = {}},
      {.name = "between backticks", .text = u"`wrng` and wrng", .spans = {{1, 11, 15}}},
      {.name = "quotation block", .text = u"\"\"\nsome wrng\n\"\"", .spans = {{2, 5, 9}}},
      {.name = "blank and trailing space", .text = u"\nteh  \t", .spans = {{2, 0, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dispatcher->reset();
    bridge.spellingMarks.clear();
    show(c.text);
    ASSERT_EQ(bridge.spellingMarks.size(), 1u);
    // A note without marks still sends its chunk, with no spans in it.
    ASSERT_EQ(bridge.spellingMarks[0].size(), 1u);
    EXPECT_EQ(bridge.spellingMarks[0][0].spans, c.spans);
  }
}

TEST_F(SpellingMarkDispatcherTest, checksTheWholeLineWhenTheTreeDoesNotDescribeIt) {
  // The tree of another text: the item's raw text is not at the end of this line.
  std::shared_ptr<DocumentNode> document = document::testing::build(u"+ wrng");
  // Lines count from 0 in this function. The item's text "wrng" doesn't end this line, so all 12
  // units are checked, marker included.
  EXPECT_EQ(spellingTargetOfLine(*document, 0, u"+ wrng later"),
            (SpellingTarget{SpellingTarget::Check{.offset = 0, .length = 12}}));
  // The blanks at the end are left out before the comparison, so the item matches and its 4 units
  // from column 2 are checked.
  EXPECT_EQ(spellingTargetOfLine(*document, 0, u"+ wrng \t"),
            (SpellingTarget{SpellingTarget::Check{.offset = 2, .length = 4}}));
  EXPECT_EQ(spellingTargetOfLine(*document, 1, u""), (SpellingTarget{SpellingTarget::Unchecked{}}));
}

// A target is either unchecked or a check with an offset and a length. An empty check is still a
// check, so it must not read back as unchecked.
TEST(SpellingTarget, kindsAndChecksReadBackApart) {
  // The extreme cases end exactly at this value: an offset of largest - 1 and a length of 1 add up
  // to largest without wrapping.
  constexpr uint32_t largest = std::numeric_limits<uint32_t>::max();
  struct Case {
    const char* name;
    SpellingTarget target;
    std::optional<SpellingTarget::Check> check;
  };
  const std::vector<Case> cases = {
      {.name = "unchecked", .target = SpellingTarget::Unchecked{}},
      {.name = "empty check", .target = SpellingTarget::Check{}, .check = SpellingTarget::Check{}},
      {.name = "one unit",
       .target = SpellingTarget::Check{.offset = 0, .length = 1},
       .check = SpellingTarget::Check{.offset = 0, .length = 1}},
      {.name = "last column of the longest line",
       .target = SpellingTarget::Check{.offset = largest - 1, .length = 1},
       .check = SpellingTarget::Check{.offset = largest - 1, .length = 1}},
      {.name = "the longest line",
       .target = SpellingTarget::Check{.offset = 0, .length = largest},
       .check = SpellingTarget::Check{.offset = 0, .length = largest}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(cases[i].target.check(), cases[i].check);
    for (size_t j = 0; j < cases.size(); ++j) {
      // Each target equals itself and none of the others, so no two of these values may share a
      // stored form.
      EXPECT_EQ(cases[i].target == cases[j].target, i == j) << cases[j].name;
    }
  }
}

TEST_F(SpellingMarkDispatcherTest, turnsOffAndOnThroughTheSetting) {
  // The tests that change a setting or post a notification call start first; the others drive the
  // dispatcher directly.
  dispatcher->start();
  show(u"a wrng word");
  ASSERT_EQ(bridge.spellingMarks.size(), 1u);

  settings.set("spellCheckDisabled", kf::PlistValue(true));
  ASSERT_EQ(bridge.spellingMarks.size(), 2u);
  EXPECT_EQ(bridge.spellingMarks[1],
            (std::vector<SpellingMarkOp>{{.fromLine = 1, .toLine = 1000000000}}));
  // Setting the value it already has must not clear the page again.
  settings.set("spellCheckDisabled", kf::PlistValue(true));
  EXPECT_EQ(bridge.spellingMarks.size(), 2u);

  // Edits while disabled are remembered; enabling checks the latest text at once.
  show(u"teh other");
  EXPECT_EQ(bridge.spellingMarks.size(), 2u);
  settings.set("spellCheckDisabled", kf::PlistValue(false));
  ASSERT_EQ(bridge.spellingMarks.size(), 3u);
  EXPECT_EQ(bridge.spellingMarks[2],
            (std::vector<SpellingMarkOp>{{.fromLine = 1, .toLine = 1, .spans = {{1, 0, 3}}}}));
}

TEST_F(SpellingMarkDispatcherTest, typingInOneLinePatchesItAndChecksOnlyItsText) {
  kf::Text text;
  for (int line = 0; line < 1000; ++line) {
    if (line > 0) text += u'\n';
    text += u"line " + kf::toUtf16(std::to_string(line)) + u" fine";
  }
  std::shared_ptr<DocumentNode> document = show(text);
  // Lets the background scan finish, so the counters and calls taken next belong to the edit
  // alone.
  loop.advance(1.0);
  ASSERT_FALSE(dispatcher->isScanning());
  // A copy, so the later update can't change the numbers it is compared with.
  const auto before = dispatcher->perfStats();
  const std::size_t callsBefore = bridge.spellingMarks.size();

  // Line 500 becomes "line 500 fine wrng", as the editor's edit path applies it.
  document::EditEvent edit{.fromLine = 500,
                           .toLine = 500,
                           .newLines = {u"line 500 fine wrng"},
                           .totalLinesAfter = 1000,
                           .sequence = static_cast<int64_t>(document->lastAppliedSequence())};
  // Changes the tree in place and reports what it touched. That report is what lets the dispatcher
  // patch one line and not read the whole note again.
  auto applied = document::ASTMutator::apply(*document, edit, document::testing::defaultBuilder());
  ASSERT_TRUE(applied.touched.touchedLines.contains(500));
  kf::Text edited = text;
  auto lineStart = edited.find(u"line 500 fine");
  edited.insert(lineStart + 13, u" wrng");
  dispatcher->update(document, edited, applied.touched);
  loop.advance(1.0);

  const auto& after = dispatcher->perfStats();
  // The edit is handled as one patched line with at most one new engine check, and the note isn't
  // classified again.
  EXPECT_EQ(after.inertFlushes - before.inertFlushes, 1);
  EXPECT_EQ(after.patchedLines - before.patchedLines, 1);
  EXPECT_LE(after.cacheMisses - before.cacheMisses, 1);
  EXPECT_EQ(after.classify.count, before.classify.count);
  ASSERT_EQ(bridge.spellingMarks.size(), callsBefore + 1);
  EXPECT_EQ(
      bridge.spellingMarks.back(),
      (std::vector<SpellingMarkOp>{{.fromLine = 385, .toLine = 512, .spans = {{501, 14, 18}}}}));
}

// The editor hands over its edited text as a splice of the one before: its lines are read
// where they lie, the edited line across the splice's runs, and the text is never made flat.
TEST_F(SpellingMarkDispatcherTest, readsASplicedTextByLinesWithoutMakingItFlat) {
  kf::Text text;
  for (int line = 0; line < 1000; ++line) {
    if (line > 0) text += u'\n';
    text += u"line " + kf::toUtf16(std::to_string(line)) + u" fine";
  }
  std::shared_ptr<DocumentNode> document = show(text);
  loop.advance(1.0);
  ASSERT_FALSE(dispatcher->isScanning());
  const std::size_t callsBefore = bridge.spellingMarks.size();

  document::EditEvent edit{.fromLine = 500,
                           .toLine = 500,
                           .newLines = {u"line 500 fine wrng"},
                           .totalLinesAfter = 1000,
                           .sequence = static_cast<int64_t>(document->lastAppliedSequence())};
  auto applied = document::ASTMutator::apply(*document, edit, document::testing::defaultBuilder());
  const std::size_t at = text.find(u"line 500 fine") + 13;
  // Start and end are the same, so the splice inserts and removes nothing.
  const kf::SharedText edited = kf::SharedText::spliced(kf::SharedText(text), at, at, u" wrng");
  // Read after the splice is made, so a rise can come just from the update and the scan that
  // follow.
  const uint64_t flattenedBefore = kf::SharedText::flattenings();
  dispatcher->update(document, edited, applied.touched);
  loop.advance(1.0);

  EXPECT_EQ(kf::SharedText::flattenings(), flattenedBefore);
  EXPECT_FALSE(edited.isFlat());
  ASSERT_EQ(bridge.spellingMarks.size(), callsBefore + 1);
  EXPECT_EQ(
      bridge.spellingMarks.back(),
      (std::vector<SpellingMarkOp>{{.fromLine = 385, .toLine = 512, .spans = {{501, 14, 18}}}}));
}

TEST_F(SpellingMarkDispatcherTest,
       anUpdateThatCannotSayWhatChangedClassifiesAgainButSendsOnlyChanges) {
  auto document = show(repeatedLines(300, u"fine"));
  loop.advance(1.0);
  const std::size_t calls = bridge.spellingMarks.size();
  const auto classified = dispatcher->perfStats().classify.count;

  kf::Text text = repeatedLines(300, u"fine");
  text.replace(text.size() - 4, 4, u"wrng");
  dispatcher->update(document, text, TouchedCategories::fullRebuild());
  loop.advance(1.0);
  // The whole note is classified once more, but the chunks whose marks stayed the same are not
  // sent; 257 to 300 is.
  EXPECT_EQ(dispatcher->perfStats().classify.count, classified + 1);
  ASSERT_EQ(bridge.spellingMarks.size(), calls + 1);
  EXPECT_EQ(
      bridge.spellingMarks.back(),
      (std::vector<SpellingMarkOp>{{.fromLine = 257, .toLine = 300, .spans = {{300, 0, 4}}}}));
}

TEST_F(SpellingMarkDispatcherTest, coalescesUpdatesWithinFiftyMilliseconds) {
  std::shared_ptr<DocumentNode> first = document::testing::build(u"teh");
  dispatcher->update(first, u"teh", std::nullopt);
  // The second update comes 30 ms after the first and starts the wait again. At 60 ms it is just
  // 30 ms old, so nothing is sent; at 90 ms one flush checks the latest text.
  loop.advance(0.03);
  std::shared_ptr<DocumentNode> second = document::testing::build(u"ok wrng");
  dispatcher->update(second, u"ok wrng", std::nullopt);
  loop.advance(0.03);
  EXPECT_TRUE(bridge.spellingMarks.empty());
  loop.advance(0.03);
  EXPECT_EQ(dispatcher->perfStats().flushes, 1);
  EXPECT_EQ(dispatcher->updateCount(), 2);
  ASSERT_EQ(allOps().size(), 1u);
  EXPECT_EQ(allOps()[0].spans, (std::vector<SpellingMarkSpan>{{1, 3, 7}}));
}

TEST_F(SpellingMarkDispatcherTest, aNoteJustLoadedWaitsForThePagesFirstPaint) {
  struct Case {
    const char* name;
    bool painted;
    double waitBeforeMarks;
  };
  for (const Case& c : {Case{"the page paints: the usual debounce follows", true,
                             SpellingMarkDispatcher::debounceSeconds},
                        Case{"no paint comes: the wait ends by itself", false,
                             SpellingMarkDispatcher::paintWaitSeconds}}) {
    SCOPED_TRACE(c.name);
    bridge.spellingMarks.clear();
    dispatcher->reset();
    // Has to come before the update, which would otherwise be flushed after the usual debounce.
    dispatcher->holdUntilPainted();
    bridge.spellingMarks.clear();
    std::shared_ptr<DocumentNode> document = document::testing::build(u"teh");
    dispatcher->update(document, u"teh", std::nullopt);
    // Twice the debounce passes without a check, so the hold is what keeps the marks back.
    loop.advance(2 * SpellingMarkDispatcher::debounceSeconds);
    EXPECT_TRUE(bridge.spellingMarks.empty()) << "nothing checked before the first paint";
    // With a paint, one more debounce is enough. Without it, the full paint wait is added to the
    // time already gone, so the hold has surely ended.
    if (c.painted) dispatcher->pagePainted();
    loop.advance(c.waitBeforeMarks);
    ASSERT_EQ(allOps().size(), 1u);
    EXPECT_EQ(allOps()[0].spans, (std::vector<SpellingMarkSpan>{{1, 0, 3}}));
    // Typing after that is checked after the usual debounce again.
    bridge.spellingMarks.clear();
    dispatcher->update(document::testing::build(u"teh wrng"), u"teh wrng", std::nullopt);
    loop.advance(SpellingMarkDispatcher::debounceSeconds);
    EXPECT_FALSE(bridge.spellingMarks.empty());
  }
}

TEST_F(SpellingMarkDispatcherTest, aDictionaryChangeRechecksTheWholeNote) {
  dispatcher->start();
  show(u"teh\nwrng\nteh");
  ASSERT_EQ(allOps().back().spans.size(), 3u);
  // The text stays the same, so results kept from the first check would still flag "teh". The
  // notification has to make the dispatcher ask the engine again, and it does so without the loop
  // clock moving.
  engine->misspelled.erase(u"teh");
  kf::NotificationCenter::shared().post(std::string(spellingDictionaryDidChange));
  EXPECT_EQ(allOps().back().spans, (std::vector<SpellingMarkSpan>{{2, 0, 4}}));
}

TEST_F(SpellingMarkDispatcherTest, loadingAnotherNoteClearsAndSendsEveryChunk) {
  show(u"same");
  // Marks were sent, so the page has to be cleared before another note is shown.
  dispatcher->reset();
  ASSERT_EQ(bridge.spellingMarks.size(), 2u);
  EXPECT_EQ(bridge.spellingMarks[1][0].toLine, SpellingMarkDispatcher::clearAllToLine);
  dispatcher->reset();  // nothing sent since the clear
  EXPECT_EQ(bridge.spellingMarks.size(), 2u);
  show(u"same");
  // The same text is sent again: after a reset, what went out before no longer counts as being on
  // the page.
  EXPECT_EQ(bridge.spellingMarks.size(), 3u);
}

TEST_F(SpellingMarkDispatcherTest, keepsItsTimeBudgetsAndFinishesInSlices) {
  engine->costNs = 1'000'000;  // each engine call takes 1 ms
  // The lines must differ. Equal lines could be answered from the cache, which would cost no time
  // and leave the budget unspent.
  show(numberedLines(300));
  // 33 lines pass the 32 ms budget inside chunk 0: nothing is sent synchronously.
  EXPECT_TRUE(bridge.spellingMarks.empty());
  EXPECT_TRUE(dispatcher->isScanning());
  loop.advance(1.0);
  EXPECT_FALSE(dispatcher->isScanning());
  std::vector<std::pair<double, double>> ranges;
  int64_t spans = 0;
  for (const auto& op : allOps()) {
    ranges.emplace_back(op.fromLine, op.toLine);
    spans += static_cast<int64_t>(op.spans.size());
  }
  // A slice may end inside a chunk, yet the ranges sent are still whole chunks.
  EXPECT_EQ(ranges, (std::vector<std::pair<double, double>>{{1, 128}, {129, 256}, {257, 300}}));
  EXPECT_EQ(spans, 300);
  // The 267 lines left after the synchronous phase, 1 ms each, in slices that end after more
  // than 8 ms.
  EXPECT_GE(dispatcher->perfStats().bgScan.count, (300 - 33) / 9);
  // One miss for each line: those checked in the flush, before chunk 0 was complete, are not
  // checked again by the scan.
  EXPECT_EQ(dispatcher->perfStats().cacheMisses, 300);
}

TEST_F(SpellingMarkDispatcherTest, aDocumentEditedPastTheSyncedSequenceStopsTheScan) {
  engine->costNs = 1'000'000;
  std::shared_ptr<DocumentNode> document = show(numberedLines(300));
  // The flush and one slice cover about 42 lines, fewer than the 128 of chunk 0, so nothing has
  // been sent yet.
  ASSERT_TRUE(dispatcher->isScanning());  // paused after its first slice
  // The tree moved on without a flush: its targets no longer describe it.
  document->setLastAppliedSequence(document->lastAppliedSequence() + 1);
  loop.advance(1.0);
  EXPECT_FALSE(dispatcher->isScanning());
  // The part of chunk 0 already checked is not sent either, since its lines may have moved.
  EXPECT_TRUE(bridge.spellingMarks.empty());

  // The next flush repairs it.
  dispatcher->update(document, numberedLines(300), std::nullopt);
  loop.advance(1.0);
  EXPECT_EQ(allOps().size(), 3u);
}

}  // namespace
}  // namespace kestrow::editor
