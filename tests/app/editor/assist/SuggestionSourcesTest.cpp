/*
 * Feeds hand-built items, titles and headings to the suggestion sources and checks which are
 * offered, in what order and with what inserted text. An empty query lists the candidates as they
 * are, up to the limit, while a typed one ranks them by their words; rankedItems is the exception
 * and returns nothing for an empty query. The optional closing brackets are part of the inserted
 * text and not of the label.
 */
#include <gtest/gtest.h>

#include "app/editor/assist/SuggestionSources.h"
#include "core/markup/Tokenizer.h"

namespace kestrow::editor::assist {
namespace {

using autocomplete::Suggestion;
using autocomplete::SuggestionKind;
using markup::ItemType;
using markup::ProcessedItem;

ProcessedItem item(ItemType type, kf::Text content, int64_t line) {
  ProcessedItem result;
  result.type = type;
  result.content = std::move(content);
  result.lineNumber = line;
  return result;
}

// The content is the same "thing" for every block, so a query can match through the block name
// alone.
ProcessedItem blockItem(ItemType type, kf::Text name, int64_t line,
                        std::optional<int64_t> completedBy = std::nullopt,
                        std::optional<int64_t> removedBy = std::nullopt) {
  ProcessedItem result = item(type, u"thing", line);
  result.isBlock = true;
  result.extras = ProcessedItem::boxedExtras({.blockName = std::move(name)});
  // setResolution takes the removing line first, the reverse of this helper's parameter order.
  result.setResolution(removedBy, completedBy);
  return result;
}

std::vector<kf::Text> labels(const std::vector<Suggestion>& suggestions) {
  std::vector<kf::Text> result;
  for (const auto& s : suggestions) result.push_back(s.displayLabel);
  return result;
}

TEST(FuzzyTargetSource, offersNamedBlocksTheDirectiveCanStillActOn) {
  // "Errands" was completed above the directive at line 20; "Chores" was removed; "Trip" is open.
  std::vector<ProcessedItem> items{
      item(ItemType::horizontalRule, u"", 0),
      blockItem(ItemType::task, u"Errands", 2, 10),
      blockItem(ItemType::task, u"Errands", 3, 11),
      blockItem(ItemType::task, u"Chores", 5, std::nullopt, 12),
      blockItem(ItemType::task, u"Trip", 7),
      blockItem(ItemType::task, u"Trip", 8, 9),
      // Same name and type again further down: one suggestion.
      blockItem(ItemType::task, u"Errands", 14, 15),
      // Another type, not allowed below.
      blockItem(ItemType::bullet, u"Notes", 16),
      // Past the directive.
      blockItem(ItemType::task, u"Later", 25),
  };
  // An allowed type, unresolved and above the directive, yet in no expected list below: a
  // delimiter is not offered as a target.
  ProcessedItem delimiter = blockItem(ItemType::task, u"Opened", 17);
  delimiter.isBlockDelimiter = true;
  items.push_back(delimiter);

  const FuzzyTargetSource source;
  const markup::ItemTypeSet tasks{ItemType::task};
  const int64_t scopeStart = lastHorizontalRuleLine(items, 20);
  EXPECT_EQ(scopeStart, 0);

  struct Case {
    const char* name;
    kf::Text query;
    bool forRemoval;
    std::vector<kf::Text> expected;
  };
  const Case cases[] = {
      {"completion, nearest first", u"", false, {u"Trip"}},
      {"removal keeps completed blocks", u"", true, {u"Trip", u"Errands"}},
      {"removal ranks by name", u"err", true, {u"Errands"}},
      {"completion ranks by name", u"err", false, {}},
      {"no words", u"  ", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto suggestions = source.namedBlockSuggestions(c.query, items, tasks, c.forRemoval,
                                                          scopeStart, 20, 12, false);
    EXPECT_EQ(labels(suggestions), c.expected);
    for (const auto& s : suggestions) {
      EXPECT_EQ(s.kind, (SuggestionKind{SuggestionKind::FuzzyTarget{ItemType::task}}));
      EXPECT_EQ(s.insertText, s.displayLabel);
    }
  }
  // An empty set of types allows none. The scope start of -1 is the value lastHorizontalRuleLine
  // gives when there is no rule above, so the items are considered from the top.
  EXPECT_TRUE(source.namedBlockSuggestions(u"", items, {}, true, -1, 20, 12, false).empty());
  EXPECT_EQ(labels(source.namedBlockSuggestions(u"", items, tasks, true, -1, 20, 1, false)),
            std::vector<kf::Text>{u"Trip"});
}

TEST(FuzzyTargetSource, lastHorizontalRuleLineIsTheNearestRuleAbove) {
  const std::vector<ProcessedItem> items{item(ItemType::horizontalRule, u"", 4),
                                         item(ItemType::task, u"a", 5),
                                         item(ItemType::horizontalRule, u"", 9)};
  EXPECT_EQ(lastHorizontalRuleLine(items, 4), -1);
  EXPECT_EQ(lastHorizontalRuleLine(items, 9), 4);
  EXPECT_EQ(lastHorizontalRuleLine(items, 10), 9);
}

TEST(FuzzyTargetSource, theIndexPreselectionRanksLikeRankingEveryItem) {
  // Above the threshold the index picks candidates; its positions must map back to the items.
  std::vector<ProcessedItem> items;
  // Multiples of 7 give 43 "milk" items and the remaining multiples of 5 give 51 "mild salsa"
  // items, 94 in all for "mil", so the limit of 12 really cuts and the order matters. Line numbers
  // start at 1, so the item at position i is on line i + 1.
  for (int64_t i = 0; i < 300; ++i) {
    const kf::Text word = i % 7 == 0 ? u"milk" : (i % 5 == 0 ? u"mild salsa" : u"bread");
    items.push_back(item(ItemType::task, word + u" " + kf::toUtf16(std::to_string(i)), i + 1));
  }
  DisplayContentByLine display{{3, u"**milky** way"}};
  const FuzzyTargetSource source;
  const auto indexed = source.rankedItems(u"mil", items, 12, display, false);
  ASSERT_EQ(indexed.size(), 12U);
  // The same ranking over every item without pre-selection.
  std::vector<search::WordList> words;
  std::vector<std::optional<search::WordList>> displayWords;
  for (const auto& each : items) {
    words.push_back(markup::Tokenizer::foldedWords(each.content));
    displayWords.push_back(each.lineNumber == 3
                               ? std::optional(markup::Tokenizer::foldedWords(u"milky way"))
                               : std::nullopt);
  }
  // The display words are given here without the asterisks, so equality also shows that the source
  // strips the markers before it matches.
  EXPECT_EQ(indexed, search::FuzzyMatcher::rankedMatches(u"mil", words, displayWords, 12));
  EXPECT_TRUE(source.rankedItems(u"zebra", items, 12, display, false).empty());
  EXPECT_TRUE(source.rankedItems(u"", items, 12, display, false).empty());
  // The item shown through its display text is found by the display words.
  const auto viaDisplay = source.rankedItems(u"milky", items, 12, display, false);
  ASSERT_FALSE(viaDisplay.empty());
  EXPECT_EQ(viaDisplay[0].index, 2);

  EXPECT_EQ(source.suggestion(items[2], display).insertText, u"**milky** way");
  EXPECT_EQ(source.suggestion(items[6], display).insertText, items[6].content);
}

TEST(NoteTitleSource, namesTheFolderOfEachTitleAndClosesTheLinkWhenAsked) {
  const std::vector<NoteTitleSource::Candidate> candidates{
      {.title = u"Plan", .vaultPath = u"Plan.md"},
      {.title = u"Planets", .vaultPath = u"Work/Space/Planets.md"},
      {.title = u"Groceries", .vaultPath = u"/Groceries.md"},
  };
  const NoteTitleSource source;
  const auto all = source.suggestions(u"", candidates, true, 12);
  ASSERT_EQ(all.size(), 3U);
  EXPECT_EQ(all[0].insertText, u"Plan]]");
  EXPECT_EQ(all[0].secondaryText, std::nullopt);
  EXPECT_EQ(all[1].secondaryText, u"Work/Space");
  // The leading slash of "/Groceries.md" is not a folder, so this title has none, just like
  // "Plan.md".
  EXPECT_EQ(all[2].secondaryText, std::nullopt);
  EXPECT_EQ(all[0].kind, SuggestionKind{SuggestionKind::NoteLink{}});

  const auto ranked = source.suggestions(u"plan", candidates, false, 12);
  EXPECT_EQ(labels(ranked), (std::vector<kf::Text>{u"Plan", u"Planets"}));
  EXPECT_EQ(ranked[0].insertText, u"Plan");
  EXPECT_GT(ranked[0].score, 0);
  EXPECT_EQ(source.suggestions(u"", candidates, false, 2).size(), 2U);
  EXPECT_TRUE(source.suggestions(u"", {}, false, 12).empty());
}

TEST(NoteHeadingSource, headingsDifferingInSpacesOrCaseAreOfferedOnceAsFirstWritten) {
  const NoteHeadingSource source;
  const auto suggestions =
      source.suggestions(u"", {u" Goals ", u"goals", u"GOALS\n", u"Budget"}, true, 12);
  // Surrounding white space and case are ignored for the comparison only; the label keeps the
  // first spelling with its spaces.
  EXPECT_EQ(labels(suggestions), (std::vector<kf::Text>{u" Goals ", u"Budget"}));
  EXPECT_EQ(suggestions[1].insertText, u"Budget]]");
  EXPECT_EQ(labels(source.suggestions(u"bud", {u"Goals", u"Budget"}, false, 12)),
            std::vector<kf::Text>{u"Budget"});
}

TEST(NoteHeadingSource, directiveHeadingsFillTheLimitWithDistinctDisplayTexts) {
  // Twenty headings that all show "Week" rank first; twenty distinct ones follow.
  std::vector<autocomplete::DirectiveHeadingIndex::Candidate> candidates;
  DisplayContentByLine display;
  // With the limit applied before duplicates are dropped, these would use up all twelve places and
  // leave one suggestion. Twelve distinct texts require "Week" once and eleven of the headings
  // that follow.
  for (int64_t i = 0; i < 20; ++i) {
    candidates.push_back({.text = u"Week",
                          .line = i,
                          .displayLine = i,
                          .rawWords = {u"week"},
                          .markerStrippedWords = {u"week"}});
    display[i] = u"Week";
  }
  for (int64_t i = 20; i < 40; ++i) {
    const kf::Text text = u"Week plan " + kf::toUtf16(std::to_string(i));
    candidates.push_back(
        {.text = text,
         .line = i,
         .rawWords = {u"week", u"plan", kf::toUtf16(std::to_string(i))},
         .markerStrippedWords = {u"week", u"plan", kf::toUtf16(std::to_string(i))}});
  }
  const NoteHeadingSource source;
  const auto ranked = source.directiveHeadingSuggestions(u"week", candidates, display, false, 12);
  ASSERT_EQ(ranked.size(), 12U);
  EXPECT_EQ(ranked[0].insertText, u"Week");
  std::set<kf::Text> distinct;
  for (const auto& s : ranked) distinct.insert(s.insertText);
  EXPECT_EQ(distinct.size(), 12U);

  const auto unranked = source.directiveHeadingSuggestions(u"", candidates, display, false, 3);
  EXPECT_EQ(labels(unranked), (std::vector<kf::Text>{u"Week", u"Week plan 20", u"Week plan 21"}));
  EXPECT_TRUE(source.directiveHeadingSuggestions(u"week", candidates, display, false, 0).empty());
}

}  // namespace
}  // namespace kestrow::editor::assist
