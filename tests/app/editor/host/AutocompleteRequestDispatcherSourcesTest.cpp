/*
 * Checks what the dispatcher offers from its sources: targets in the current note, headings of
 * another note, the names and keys of tables, and the option kind given to a suggestion. Targets
 * in the note are answered inside handleQuery, while headings of another note need the main loop
 * settled before and after the answer is sent. Table tests send no query and ask the dispatcher
 * for its context directly. Case loops share one fixture, so they clear the replies, items or
 * settings that the case before left behind.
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

TEST_F(AutocompleteRequestDispatcherTest, completionTargetsAreTasksAboveTheCaretBelowTheLastRule) {
  // The directive is typed on line 10.
  snapshot.items = {item(ItemType::task, u"old task", 1),  item(ItemType::horizontalRule, u"", 2),
                    item(ItemType::task, u"buy milk", 3),  item(ItemType::bullet, u"a bullet", 4),
                    item(ItemType::task, u"buy bread", 5), item(ItemType::task, u"buy milk", 6),
                    item(ItemType::task, u"", 7),          item(ItemType::task, u"after", 11)};
  snapshot.items[4].setResolution(std::nullopt, 8);  // completed above the caret
  snapshot.displayContentByLine = shareDisplayContent({{6, u"buy milk"}});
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
    // Finding nothing still sends a reply, whose result is unset rather than an empty option list.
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

// Equal labels collapse into one. 18 duplicates and "milk 1" to "milk 12" make 13 labels, cut to
// 12; 20 duplicates and 10 others make 11, so the list stays short; 30 distinct ones are cut to
// 12. Cutting to 12 before removing duplicates could leave the first case short.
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
    // A set drops repeats, so equal sizes mean that no label is shown twice.
    EXPECT_EQ(std::set<kf::Text>(shown.begin(), shown.end()).size(), shown.size());
  }
}

// Each round settles twice: first to bring the provider to its wait on headingAnswers, then, after
// the send, to let the value through. Without the first settle, the cancel and the loss of the
// dispatcher would not meet a query that is already waiting.
TEST_F(AutocompleteRequestDispatcherTest, headingsOfAnotherNoteArriveLaterUnlessCancelledOrGone) {
  const kf::Text text = u"[[Plan#Go";
  deliver(text);

  dispatcher->handleQuery(queryAtEnd("a", text));
  EXPECT_TRUE(bridge->autocompleteReplies.empty());  // nothing inside the call
  kf::FakeMainLoopClock::settle();
  // The provider gets the part between "[[" and "#". The "Go" after it filters the headings,
  // keeping "Goals" and dropping "Budget".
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
  // The id is not listed as cancelled once the wait has ended, so it leaves no entry behind.
  EXPECT_FALSE(dispatcher->isCancelled("c"));

  // The dispatcher gone while waiting: nothing sent.
  dispatcher->handleQuery(queryAtEnd("d", text));
  kf::FakeMainLoopClock::settle();
  // This is shared_ptr's reset, which gives up the fixture's reference, not dispatcher->reset(),
  // which clears state on a living dispatcher. The waiting work must not keep the dispatcher alive
  // in a way that still sends a reply.
  dispatcher.reset();
  headingAnswers.second.send(HeadingList{{u"Goals"}});
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(bridge->autocompleteReplies.size(), 2U);
}

// The argument is the line, counted from 0, on which the table's "&&" opens. Names come as
// displayed: {=2 * 3} in the header becomes "6" and **Pears** loses its markers. A blank first
// cell stays as an empty key, so keys keep the positions of their rows.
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
  // The tree is still the same object, but its sequence is now ahead of the one at the last
  // update, so it counts as outdated.
  document->setLastAppliedSequence(document->lastAppliedSequence() + 1);
  EXPECT_FALSE(dispatcher->tableFormulaContext(0));
  EXPECT_EQ(dispatcher->currentDirectiveHeadingIndex(), nullptr);
  // Passing the same tree again takes in its new sequence, and the answers come back.
  dispatcher->update(document, {}, {});
  EXPECT_TRUE(dispatcher->tableFormulaContext(0));
  EXPECT_NE(dispatcher->currentDirectiveHeadingIndex(), nullptr);
}

// Names and keys have to follow the cells after find lines, typography and inline markers are
// applied. A find line reaches the table above it, not one below.
TEST_F(AutocompleteRequestDispatcherTest, tableContextsReadTheCellsAsTheTableShowsThem) {
  struct Case {
    const char* name;
    kf::Text text;
    std::vector<std::pair<std::string, bool>> switches;
    std::vector<kf::Text> columnNames;
    std::vector<kf::Text> rowKeys;
  };
  const std::vector<Case> cases{
      {"a find line below renames a header and a row key",
       u"&&\nItem | Qty\nApples | 2\n&&\n, Qty | Quantity\n, Apples | Pommes",
       {},
       {u"Item", u"Quantity"},
       {u"Pommes"}},
      {"a find line above the table does not reach it",
       u", Qty | Quantity\n&&\nItem | Qty\nApples | 2\n&&",
       {},
       {u"Item", u"Qty"},
       {u"Apples"}},
      {"a curly search term matches a straight apostrophe under smart typography",
       u"&&\nBob's | Qty\nApples | 2\n&&\n, Bob\u2019s | Robert",
       {},
       {u"Robert", u"Qty"},
       {u"Apples"}},
      {"without smart typography the straight apostrophe stays",
       u"&&\nBob's | Qty\nApples | 2\n&&\n, Bob\u2019s | Robert",
       {{"smartTypography", false}},
       {u"Bob's", u"Qty"},
       {u"Apples"}},
      {"a markdown separator row is no row key",
       u"&&md\n| Item | Qty |\n|---|:-:|\n| Apples | 3 |\n&&",
       {},
       {u"Item", u"Qty"},
       {u"Apples"}},
      // Inline markers: the names are the marked texts, as the table's formulas look them up,
      // whether the markers show literally or as formatting.
      {"inline markers with inline formatting off (the setting absent)",
       u"&&\n**Qty** | Item\n*Pears* | 2\n&&",
       {},
       {u"Qty", u"Item"},
       {u"Pears"}},
      {"inline markers with inline formatting on",
       u"&&\n**Qty** | Item\n*Pears* | 2\n&&",
       {{"inlineFormattingDisabled", false}},
       {u"Qty", u"Item"},
       {u"Pears"}},
      {"a find line renames a marked header",
       u"&&\n**Qty** | Item\n*Pears* | 2\n&&\n, Qty | Quantity",
       {},
       {u"Quantity", u"Item"},
       {u"Pears"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings outlive a case, and an absent key is itself a tested state, so both are removed
    // instead of being given a value. An absent smartTypography acts as on: the curly search term
    // matches.
    for (const char* key : {"smartTypography", "inlineFormattingDisabled"}) settings.remove(key);
    for (const auto& [key, value] : c.switches) settings.set(key, kf::PlistValue(value));
    deliver(c.text);
    const auto context = dispatcher->tableFormulaContext(c.text.starts_with(u",") ? 1 : 0);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->columnNames, c.columnNames);
    EXPECT_EQ(context->rowKeys, c.rowKeys);
  }
}

// Headings and tasks keep option kinds of their own, while bullets and note links share
// fuzzyTargetOther.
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
    // insertText and displayLabel differ so that mixing them up would show. 0.5 is exact in
    // binary, so the score can be compared with plain equality.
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
