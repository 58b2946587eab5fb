/*
 * Sends queries and cancels to the dispatcher and checks that a query gets one reply, with or
 * without a result, unless it was cancelled first. Most tests call handleQuery directly and read
 * the bridge at once; the one about a cancel arriving early sends messages through the inbound
 * stream, which takes start() and a settled main loop. The enabled kinds, the delivered tree and
 * currentText are varied between queries to show how they affect the answer.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/editor/host/AutocompleteRequestDispatcherFixture.h"

namespace kestrow::editor {
namespace {

using autocomplete::TriggerKind;
using markup::ItemType;
using testing::AutocompleteRequestDispatcherTest;
using testing::item;
using testing::labels;
using testing::queryAt;
using testing::queryAtEnd;

// The first line and its newline take 11 units and "See [[" six more, so the range starts at 17
// and ends at the caret, 21. It counts from the start of the note, not of the line, and leaves the
// brackets outside. Of the two titles, "Groceries" does not match "Meet".
TEST_F(AutocompleteRequestDispatcherTest, answersWithTheSourcesOptionsOverTheReplacementRange) {
  const kf::Text text = u"First line\nSee [[Meet";
  deliver(text);
  dispatcher->handleQuery(queryAtEnd("q1", text));
  const auto& reply = onlyReply();
  EXPECT_EQ(reply.requestId, "q1");
  ASSERT_TRUE(reply.result);
  // "Meet" spans offsets 17..21 of the whole note.
  EXPECT_EQ(reply.result->fromOffset, 17);
  EXPECT_EQ(reply.result->toOffset, 21);
  EXPECT_FALSE(reply.result->validForKind);
  ASSERT_EQ(reply.result->options.size(), 1U);
  EXPECT_EQ(reply.result->options[0].label, u"Meeting notes");
  EXPECT_EQ(reply.result->options[0].kind, AutocompleteOption::Kind::fuzzyTargetOther);
}

// A query that finds nothing is answered under its own id with no result, not with silence. The
// row without a document has to stay first, before a later row delivers one.
TEST_F(AutocompleteRequestDispatcherTest, everyRoadThatFindsNothingStillAnswers) {
  struct Case {
    const char* name;
    kf::Text text;
    bool deliverDocument = true;
    std::optional<TriggerKind> disabled;
  };
  const std::vector<Case> cases{
      {.name = "no document yet", .text = u"See [[Meet", .deliverDocument = false},
      {.name = "no trigger at the caret", .text = u"plain words"},
      {.name = "kind switched off", .text = u"See [[Meet", .disabled = TriggerKind::wikiLink},
      {.name = "no matching title", .text = u"See [[zzzzqq"},
      {.name = "now gated by timerMode", .text = u":since n", .disabled = TriggerKind::timerMode},
      {.name = "table formula gated by mathSymbol",
       .text = u"&&\nItem | Qty\n{=Q",
       .disabled = TriggerKind::mathSymbol},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge->autocompleteReplies.clear();
    dispatcher->reset();
    enabled.clear();
    for (TriggerKind kind : autocomplete::allTriggerKinds()) {
      // An empty optional is unequal to any kind, so a row without a disabled kind switches all of
      // them on.
      if (kind != c.disabled) enabled.insert(kind);
    }
    if (c.deliverDocument) deliver(c.text);
    dispatcher->handleQuery(queryAtEnd("id", c.text));
    ASSERT_EQ(bridge->autocompleteReplies.size(), 1U);
    EXPECT_EQ(bridge->autocompleteReplies[0].requestId, "id");
    EXPECT_FALSE(bridge->autocompleteReplies[0].result);
  }
}

// Each row is asked twice with the same tree and caret. With its gate as the sole enabled kind it
// gets a result; with the gate as the sole disabled kind it gets none. Together the two show that
// no other switch decides.
TEST_F(AutocompleteRequestDispatcherTest, gatesEachTriggerByItsOwnSwitchAndNamesWhatStaysValid) {
  struct Case {
    kf::Text text;
    TriggerKind gate;
    std::optional<AutocompleteResult::ValidForKind> validFor;
    int64_t caretFromEnd = 0;
  };
  using V = AutocompleteResult::ValidForKind;
  const std::vector<Case> cases{
      {u":since n", TriggerKind::timerMode, V::word},
      {u":re", TriggerKind::timerMode, V::word},
      {u"``py", TriggerKind::codeLanguage, V::word},
      {u"$ priority=", TriggerKind::metadataValue, std::nullopt},
      {u"&&\nItem | Qty\nApples | {=Q\n&&", TriggerKind::mathSymbol, std::nullopt, 3},
      {u"==su", TriggerKind::mathAggregator, V::word},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    deliver(c.text);
    enabled = {c.gate};
    bridge->autocompleteReplies.clear();
    // In the table row, 3 units back from the end skips "\n&&" and puts the caret right after
    // "{=Q".
    const auto caret = static_cast<int64_t>(c.text.size()) - c.caretFromEnd;
    dispatcher->handleQuery(queryAt("on", c.text, caret));
    ASSERT_EQ(bridge->autocompleteReplies.size(), 1U);
    ASSERT_TRUE(bridge->autocompleteReplies[0].result);
    EXPECT_EQ(bridge->autocompleteReplies[0].result->validForKind, c.validFor);
    EXPECT_LE(bridge->autocompleteReplies[0].result->options.size(), 12U);

    enabled.clear();
    for (TriggerKind kind : autocomplete::allTriggerKinds()) {
      if (kind != c.gate) enabled.insert(kind);
    }
    dispatcher->handleQuery(queryAt("off", c.text, caret));
    ASSERT_EQ(bridge->autocompleteReplies.size(), 2U);
    EXPECT_FALSE(bridge->autocompleteReplies[1].result);
  }
}

// The messages take effect in the order sent once the main loop runs: the cancel for q1 is listed,
// q1 uses it up without a reply, and q2 is answered. That leaves one reply and an empty list.
TEST_F(AutocompleteRequestDispatcherTest, aCancelBeforeItsQueryDropsTheQuerySilently) {
  const kf::Text text = u"See [[Meet";
  deliver(text);
  dispatcher->start();
  inbound->send(InboundMessage{AutocompleteCancelPayload{"q1"}});
  inbound->send(InboundMessage{queryAtEnd("q1", text)});
  inbound->send(InboundMessage{queryAtEnd("q2", text)});
  // Another subscriber's kinds are ignored.
  inbound->send(InboundMessage{EditorReady{}});
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(bridge->autocompleteReplies.size(), 1U);
  EXPECT_EQ(bridge->autocompleteReplies[0].requestId, "q2");
  EXPECT_EQ(dispatcher->cancelledRequestCount(), 0U);

  // A cancel for an answered request stays listed until a reset.
  inbound->send(InboundMessage{AutocompleteCancelPayload{"q2"}});
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(dispatcher->isCancelled("q2"));
  dispatcher->reset();
  EXPECT_EQ(dispatcher->cancelledRequestCount(), 0U);
}

// Ids 0 to 299 are cancelled and the limit keeps the newest 256, which are 44 to 299, so 43 and 44
// mark the edge. A query silenced by its cancel also removes the entry, which gives 256 - 1 = 255
// at the end.
TEST_F(AutocompleteRequestDispatcherTest, keepsOnlyTheNewestCancels) {
  const kf::Text text = u"See [[Meet";
  deliver(text);
  for (int i = 0; i < 300; ++i) dispatcher->cancel(std::to_string(i));
  EXPECT_EQ(dispatcher->cancelledRequestCount(),
            AutocompleteRequestDispatcher::cancelledRequestsLimit);
  EXPECT_FALSE(dispatcher->isCancelled("43"));
  EXPECT_TRUE(dispatcher->isCancelled("44"));
  dispatcher->handleQuery(queryAtEnd("0", text));    // its cancel was dropped: answered
  dispatcher->handleQuery(queryAtEnd("299", text));  // still cancelled: silent
  ASSERT_EQ(bridge->autocompleteReplies.size(), 1U);
  EXPECT_EQ(bridge->autocompleteReplies[0].requestId, "0");
  EXPECT_EQ(dispatcher->cancelledRequestCount(), 255U);
}

// The page asks right after a key; the tree delivered last was built before it.
TEST_F(AutocompleteRequestDispatcherTest, theDelimiterClosingAnOpenBlockGetsNoAggregateList) {
  // The delivered tree ends inside the open block, while currentText already has the "==" that
  // closes it. The two are set apart on purpose: judged by the tree and the caret's line alone,
  // this "==" could pass for an opening one.
  const kf::Text budget = u"== Budget\nrent = 1000\nrent * 12\n";
  deliver(budget);
  currentText = budget + u"==";
  dispatcher->handleQuery(queryAtEnd("closing", currentText));
  ASSERT_EQ(bridge->autocompleteReplies.size(), 1U);
  EXPECT_FALSE(bridge->autocompleteReplies[0].result);

  // After the closed block a bare "==" opens a new one and offers its aggregates.
  bridge->autocompleteReplies.clear();
  // The closing "==" and the blank line are in the tree this time; just the last "==" is newer
  // than it.
  currentText = budget + u"==\n\n==";
  deliver(budget + u"==\n\n");
  dispatcher->handleQuery(queryAtEnd("opening", currentText));
  const auto& reply = onlyReply();
  ASSERT_TRUE(reply.result);
  EXPECT_FALSE(reply.result->options.empty());
}

}  // namespace
}  // namespace kestrow::editor
