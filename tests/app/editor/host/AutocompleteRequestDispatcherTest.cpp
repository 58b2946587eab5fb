#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/assist/AutocompleteController.h"
#include "app/editor/host/AutocompleteRequestDispatcher.h"
#include "core/document/DocumentNode.h"
#include "platform/base/Calendar.h"
#include "platform/base/Date.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/host/RecordingHostBridge.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace {

using autocomplete::TriggerKind;
using markup::ItemType;
using markup::ProcessedItem;
using testing::RecordingHostBridge;
using HeadingList = AutocompleteRequestDispatcher::HeadingList;

// The query the page sends with the caret at `caret` in `text`.
AutocompleteQueryPayload queryAt(std::string id, kf::TextView text, int64_t caret) {
  int64_t lineStart = 0;
  int64_t line = 1;
  for (int64_t i = 0; i < caret; ++i) {
    if (text[static_cast<std::size_t>(i)] == u'\n') {
      lineStart = i + 1;
      ++line;
    }
  }
  const std::size_t lineEnd =
      std::min(text.find(u'\n', static_cast<std::size_t>(lineStart)), text.size());
  return AutocompleteQueryPayload{
      .requestId = std::move(id),
      .caretOffset = caret,
      .isExplicit = false,
      .caretLine = line,
      .caretLineText = kf::Text(text.substr(static_cast<std::size_t>(lineStart),
                                            lineEnd - static_cast<std::size_t>(lineStart))),
      .column = caret - lineStart};
}

AutocompleteQueryPayload queryAtEnd(std::string id, kf::TextView text) {
  return queryAt(std::move(id), text, static_cast<int64_t>(text.size()));
}

ProcessedItem item(ItemType type, kf::Text content, int64_t line) {
  ProcessedItem result;
  result.type = type;
  result.content = std::move(content);
  result.lineNumber = line;
  return result;
}

std::vector<kf::Text> labels(const AutocompleteResult& result) {
  std::vector<kf::Text> texts;
  for (const auto& option : result.options) texts.push_back(option.label);
  return texts;
}

class AutocompleteRequestDispatcherTest : public ::testing::Test {
 protected:
  AutocompleteRequestDispatcherTest() {
    auto [stream, sender] = kf::makeStream<InboundMessage>();
    inbound = std::move(sender);
    AutocompleteRequestDispatcher::Providers providers{
        .fuzzyTargetSnapshot = [this] { return snapshot; },
        .enabledKinds = [this] { return enabled; },
        .noteTitles =
            [this] {
              ++noteTitleCalls;
              return titles;
            },
        .headingsForTarget = [this](kf::Text name) -> kf::Task<HeadingList> {
          askedNotes.push_back(name);
          auto next = co_await headingAnswers.first.next();
          co_return next ? *next : HeadingList{};
        },
    };
    dispatcher = AutocompleteRequestDispatcher::create(
        bridge, std::move(stream),
        assist::makeAutocompleteEngine(markup::PrefixMapping::defaultMapping()),
        std::move(providers), nullptr, markup::PrefixMapping::defaultMapping(),
        autocomplete::TimerInstantNowSource([] { return kf::Date::now(); },
                                            kf::Calendar::gregorian()),
        &settings);
    for (TriggerKind kind : autocomplete::allTriggerKinds()) enabled.insert(kind);
  }

  void deliver(kf::TextView text) {
    document = document::testing::build(text);
    dispatcher->update(document, {}, {});
  }

  const RecordingHostBridge::AutocompleteReply& onlyReply() {
    EXPECT_EQ(bridge->autocompleteReplies.size(), 1U);
    return bridge->autocompleteReplies.back();
  }

  kf::FakeMainLoopClock mainLoop;
  kf::Defaults settings{"", "/nonexistent"};  // in memory, never saved
  std::shared_ptr<RecordingHostBridge> bridge = std::make_shared<RecordingHostBridge>();
  std::optional<kf::StreamSender<InboundMessage>> inbound;
  std::pair<kf::Stream<HeadingList>, kf::StreamSender<HeadingList>> headingAnswers =
      kf::makeStream<HeadingList>();
  assist::FuzzyTargetSnapshot snapshot;
  AutocompleteRequestDispatcher::EnabledKinds enabled;
  std::vector<assist::NoteTitleSource::Candidate> titles{{u"Meeting notes", u"Meeting notes.md"},
                                                         {u"Groceries", u"Groceries.md"}};
  int noteTitleCalls = 0;
  std::vector<kf::Text> askedNotes;
  std::shared_ptr<document::DocumentNode> document;
  std::shared_ptr<AutocompleteRequestDispatcher> dispatcher;
};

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
      if (kind != c.disabled) enabled.insert(kind);
    }
    if (c.deliverDocument) deliver(c.text);
    dispatcher->handleQuery(queryAtEnd("id", c.text));
    ASSERT_EQ(bridge->autocompleteReplies.size(), 1U);
    EXPECT_EQ(bridge->autocompleteReplies[0].requestId, "id");
    EXPECT_FALSE(bridge->autocompleteReplies[0].result);
  }
}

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

TEST_F(AutocompleteRequestDispatcherTest, completionTargetsAreTasksAboveTheCaretBelowTheLastRule) {
  // The directive is typed on line 10.
  snapshot.items = {item(ItemType::task, u"old task", 1),  item(ItemType::horizontalRule, u"", 2),
                    item(ItemType::task, u"buy milk", 3),  item(ItemType::bullet, u"a bullet", 4),
                    item(ItemType::task, u"buy bread", 5), item(ItemType::task, u"buy milk", 6),
                    item(ItemType::task, u"", 7),          item(ItemType::task, u"after", 11)};
  snapshot.items[4].completedByLine = 8;  // completed above the caret
  snapshot.displayContentByLine[6] = u"buy milk";
  std::vector<kf::Text> lines(10, u"x");
  struct Case {
    kf::Text directive;
    std::vector<kf::Text> expected;
  };
  const std::vector<Case> cases{
      // Empty query: nearest first, equal labels once.
      {u"- ", {u"buy milk"}},
      {u"- buy", {u"buy milk"}},
      // A removal or move without a type filter, or filtered by a directive type: nothing.
      {u"_ buy", {}},
      {u"> buy", {}},
      {u"_ - buy", {}},
      // A removal of tasks also offers the task completed above.
      {u"_ + buy", {u"buy bread", u"buy milk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.directive));
    kf::Text text;
    for (const auto& line : lines) text += line + u"\n";
    text += c.directive;
    deliver(text);
    bridge->autocompleteReplies.clear();
    dispatcher->handleQuery(queryAtEnd("t", text));
    ASSERT_EQ(bridge->autocompleteReplies.size(), 1U);
    const auto& result = bridge->autocompleteReplies[0].result;
    if (c.expected.empty()) {
      EXPECT_FALSE(result);
      continue;
    }
    ASSERT_TRUE(result);
    std::vector<kf::Text> shown = labels(*result);
    if (c.directive.starts_with(u"_")) std::ranges::sort(shown);  // ranked, not by position
    EXPECT_EQ(shown, c.expected);
    EXPECT_EQ(result->options[0].kind, AutocompleteOption::Kind::fuzzyTargetTask);
  }
}

TEST_F(AutocompleteRequestDispatcherTest, widensTheRankingUntilTwelveDistinctLabels) {
  struct Case {
    int duplicates;
    int distinct;
    std::size_t expected;
  };
  const std::vector<Case> cases{
      {.duplicates = 18, .distinct = 12, .expected = 12},  // 13 distinct: widened twice
      {.duplicates = 20, .distinct = 10, .expected = 11},  // runs out of candidates
      {.duplicates = 0, .distinct = 30, .expected = 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duplicates);
    snapshot.items.clear();
    int64_t line = 0;
    for (int i = 0; i < c.duplicates; ++i)
      snapshot.items.push_back(item(ItemType::task, u"milk", line++));
    for (int i = 0; i < c.distinct; ++i) {
      snapshot.items.push_back(
          item(ItemType::task, u"milk " + kf::toUtf16(std::to_string(i + 1)), line++));
    }
    kf::Text text;
    for (int64_t i = 0; i < line; ++i) text += u"x\n";
    text += u"- milk";
    deliver(text);
    bridge->autocompleteReplies.clear();
    dispatcher->handleQuery(queryAtEnd("w", text));
    ASSERT_EQ(bridge->autocompleteReplies.size(), 1U);
    ASSERT_TRUE(bridge->autocompleteReplies[0].result);
    const std::vector<kf::Text> shown = labels(*bridge->autocompleteReplies[0].result);
    EXPECT_EQ(shown.size(), c.expected);
    EXPECT_EQ(std::set<kf::Text>(shown.begin(), shown.end()).size(), shown.size());
  }
}

TEST_F(AutocompleteRequestDispatcherTest, headingsOfAnotherNoteArriveLaterUnlessCancelledOrGone) {
  const kf::Text text = u"[[Plan#Go";
  deliver(text);

  dispatcher->handleQuery(queryAtEnd("a", text));
  EXPECT_TRUE(bridge->autocompleteReplies.empty());  // nothing inside the call
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(askedNotes, std::vector<kf::Text>{u"Plan"});
  headingAnswers.second.send(HeadingList{{u"Goals", u"Budget"}});
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(bridge->autocompleteReplies.size(), 1U);
  ASSERT_TRUE(bridge->autocompleteReplies[0].result);
  EXPECT_EQ(labels(*bridge->autocompleteReplies[0].result), std::vector<kf::Text>{u"Goals"});
  EXPECT_FALSE(bridge->autocompleteReplies[0].result->validForKind);

  // No such note: answered with no result.
  dispatcher->handleQuery(queryAtEnd("b", text));
  kf::FakeMainLoopClock::settle();
  headingAnswers.second.send(HeadingList{});
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(bridge->autocompleteReplies.size(), 2U);
  EXPECT_FALSE(bridge->autocompleteReplies[1].result);

  // Cancelled while waiting: nothing sent.
  dispatcher->handleQuery(queryAtEnd("c", text));
  kf::FakeMainLoopClock::settle();
  dispatcher->cancel("c");
  headingAnswers.second.send(HeadingList{{u"Goals"}});
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(bridge->autocompleteReplies.size(), 2U);
  EXPECT_FALSE(dispatcher->isCancelled("c"));

  // The dispatcher gone while waiting: nothing sent.
  dispatcher->handleQuery(queryAtEnd("d", text));
  kf::FakeMainLoopClock::settle();
  dispatcher.reset();
  headingAnswers.second.send(HeadingList{{u"Goals"}});
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(bridge->autocompleteReplies.size(), 2U);
}

TEST_F(AutocompleteRequestDispatcherTest, tableContextsReadTheDeliveredDocumentWhileItIsCurrent) {
  const kf::Text text =
      u"&&\nItem | Qty | {=2 * 3}\nApples | 2 | x\n | 3 | x\n**Pears** | 4 | x\n&&";
  deliver(text);
  const auto context = dispatcher->tableFormulaContext(0);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->columnNames, (std::vector<kf::Text>{u"Item", u"Qty", u"6"}));
  EXPECT_EQ(context->rowKeys, (std::vector<kf::Text>{u"Apples", u"", u"Pears"}));
  EXPECT_FALSE(dispatcher->tableFormulaContext(1));  // no table opens there

  // Moved on since the delivery: no heading or table answers until the next update.
  deliver(text);
  document->setLastAppliedSequence(document->lastAppliedSequence() + 1);
  EXPECT_FALSE(dispatcher->tableFormulaContext(0));
  EXPECT_EQ(dispatcher->currentDirectiveHeadingIndex(), nullptr);
  dispatcher->update(document, {}, {});
  EXPECT_TRUE(dispatcher->tableFormulaContext(0));
  EXPECT_NE(dispatcher->currentDirectiveHeadingIndex(), nullptr);
}

TEST(AutocompleteOptionKinds, followTheSuggestionKind) {
  using K = AutocompleteOption::Kind;
  using S = autocomplete::SuggestionKind;
  const std::vector<std::pair<S, K>> cases{
      {S{S::Media{u"thumb.png"}}, K::media},
      {S{S::FuzzyTarget{ItemType::heading}}, K::fuzzyTargetHeading},
      {S{S::FuzzyTarget{ItemType::task}}, K::fuzzyTargetTask},
      {S{S::FuzzyTarget{ItemType::bullet}}, K::fuzzyTargetOther},
      {S{S::NoteLink{}}, K::fuzzyTargetOther},
      {S{S::TimerInstant{}}, K::timerMode},
      {S{S::MathConstant{}}, K::mathConstant},
      {S{S::MetadataValue{}}, K::metadataValue},
  };
  for (const auto& [kind, expected] : cases) {
    const AutocompleteOption option =
        AutocompleteRequestDispatcher::option({.insertText = u"in",
                                               .displayLabel = u"shown",
                                               .secondaryText = std::nullopt,
                                               .kind = kind,
                                               .score = 0.5});
    EXPECT_EQ(option.kind, expected);
    EXPECT_EQ(option.label, u"shown");
    EXPECT_EQ(option.insertText, u"in");
    EXPECT_FALSE(option.detail);
    EXPECT_EQ(option.score, 0.5);
  }
}

}  // namespace
}  // namespace kestrow::editor
