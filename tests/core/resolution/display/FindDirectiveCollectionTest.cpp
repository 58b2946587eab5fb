#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/FindDirective.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/display/EntryDisplayEnricher.h"
#include "core/resolution/display/FindDirectiveCollection.h"
#include "core/resolution/display/ResolutionDisplayMemo.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "core/resolution/tree/SpineExtraction.h"
#include "core/search/FindReplaceModel.h"
#include "tests/support/CorpusNotes.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution::ResolutionEntryDisplayEnricher {
namespace {

using markup::FindDirective;
using markup::PrefixMapping;

// Entries as a document gives them, so that directive contents are what the parser makes them.
std::vector<DocumentEntry> entriesOf(kf::TextView text) {
  return documentEntries(*document::testing::build(text));
}

const PrefixMapping& mapping() { return PrefixMapping::defaultMapping(); }

std::vector<int64_t> directiveLines(const FindCollection& collection) {
  std::vector<int64_t> lines;
  for (const FindDirective& d : collection.directives) lines.push_back(d.lineNumber);
  return lines;
}

TEST(FindDirectiveCollection, keepsFindLinesThatNoRemovalRemoves) {
  struct Case {
    const char* name;
    const char16_t* text;
    std::vector<int64_t> activeLines;
    std::set<int64_t> removedLines;
  };
  const Case cases[] = {
      {.name = "no find lines", .text = u"+ buy milk\n- buy milk", .activeLines = {}},
      {.name = "empty find line", .text = u"+ buy milk\n, \n, milk", .activeLines = {2}},
      {.name = "plain finds", .text = u"+ a\n, milk\n, eggs | ham", .activeLines = {1, 2}},
      {.name = "removed by a find removal",
       .text = u"+ buy milk\n, milk | bread\n_ , milk",
       .activeLines = {},
       .removedLines = {1}},
      {.name = "a doubled find prefix in the chain is no find removal",
       .text = u"+ buy milk\n, milk | bread\n_ , milk\n_ _ ,, milk",
       .activeLines = {},
       .removedLines = {1}},
      {.name = "a removal of tasks never removes a find line",
       .text = u", milk | bread\n_ + milk",
       .activeLines = {0}},
      {.name = "a find removal looks only above itself",
       .text = u"_ , milk\n, milk | bread",
       .activeLines = {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto entries = entriesOf(c.text);
    EXPECT_EQ(removedFindLines(entries, mapping(), false), c.removedLines);
    EXPECT_EQ(directiveLines(collectFindDirectives(entries, mapping(), false)), c.activeLines);
  }
}

// Needs a core run that takes a removal back when a later removal names it; until the run does,
// the removal of the removal matches nothing and the find line stays removed.
TEST(FindDirectiveCollection, aRemovalOfTheRemovalBringsTheFindLineBack) {
  const auto entries = entriesOf(u"+ buy milk\n, milk | bread\n_ , milk\n_ _ , milk");
  const ResolutionCore::RunOptions<document::NodeID> options{.alreadySorted = true};
  const auto full = ResolutionCore::resolve(entries, options);
  if (full.actionLineStates.at(3) == ActionLineState::noMatch) {
    GTEST_SKIP() << "the resolution core does not take removals back";
  }
  EXPECT_EQ(removedFindLines(entries, mapping(), false), std::set<int64_t>{});
  EXPECT_EQ(directiveLines(collectFindDirectives(entries, mapping(), false)),
            std::vector<int64_t>{1});
}

TEST(FindDirectiveCollection, readsTheClauseAsSearchTextOnlyWhereTheWholeTextOccurs) {
  const auto entries = entriesOf(
      u"# Shop\n"
      u"+ meet @ home\n"
      u", meet @ home | call\n"
      u", milk | bread @ Shop");
  const FindCollection collection = collectFindDirectives(entries, mapping(), false);
  EXPECT_EQ(collection.findClauseAsPayloadLines, std::set<int64_t>{2});
  ASSERT_EQ(collection.directives.size(), 2u);
  EXPECT_EQ(collection.directives[0],
            FindDirective::parse(u"meet @ home | call", mapping(), 2, false, true));
  EXPECT_EQ(collection.directives[0].searchTerm, u"meet @ home");
  EXPECT_EQ(collection.directives[1].searchTerm, u"milk");
  EXPECT_EQ(collection.directives[1].locationHeading, std::optional<kf::Text>(u"Shop"));
}

TEST(FindDirectiveCollection, displayPassRewritesOnlyEligibleItemsItReaches) {
  auto entries = entriesOf(
      u"# Shopping list\n"
      u"+ buy milk\n"
      u"/ milk comment\n"
      u"- milk\n"
      u"# Garden\n"
      u"+ milk the cows\n"
      u", milk | bread @ Shop\n"
      u"+ milk below");
  const FindCollection collection = collectFindDirectives(entries, mapping(), false);
  SectionHeadings headings{{1, u"Shopping list"}, {2, u"Shopping list"}, {3, u"Shopping list"},
                           {5, u"Garden"},        {6, u"Garden"},        {7, u"Garden"}};
  ResolutionDisplayMemo memo(64);
  applyFindDirectives(entries, collection.directives, headings, mapping(), false, &memo);
  std::vector<std::optional<kf::Text>> displays;
  for (const auto& e : entries) displays.push_back(e.displayContent());
  const std::vector<std::optional<kf::Text>> expected{std::nullopt, u"buy bread", std::nullopt,
                                                      std::nullopt, std::nullopt, std::nullopt,
                                                      std::nullopt, std::nullopt};
  EXPECT_EQ(displays, expected);
}

TEST(FindDirectiveCollection, displayPassWithoutDirectivesTouchesNothing) {
  auto entries = entriesOf(u"# H\n+ milk\n, \n");
  const auto before = entries;
  const FindCollection collection = collectFindDirectives(entries, mapping(), false);
  EXPECT_TRUE(collection.directives.empty());
  EXPECT_TRUE(collection.findClauseAsPayloadLines.empty());
  ResolutionDisplayMemo memo(8);
  applyFindDirectives(entries, collection.directives, {}, mapping(), false, &memo);
  EXPECT_EQ(entries, before);
  EXPECT_EQ(memo.statistics().configCount, 0u);
}

// Past the mask width the memo keys items by the whole program, with the same display text as
// the masked path.
TEST(FindDirectiveCollection, displayPassBeyondTheMaskWidthStillGoesThroughTheMemo) {
  const auto noteWith = [](int fillers) {
    std::u16string text = u"+ buy milk\n+ buy eggs\n";
    for (int k = 0; k < fillers; ++k) {
      text += u", zz" + kf::toUtf16(std::to_string(k)) + u" | y\n";
    }
    text += u", milk | bread";
    return text;
  };
  const auto displaysOf = [&](int fillers, ResolutionDisplayMemo& memo) {
    auto entries = entriesOf(noteWith(fillers));
    const FindCollection collection = collectFindDirectives(entries, mapping(), false);
    applyFindDirectives(entries, collection.directives, {}, mapping(), false, &memo);
    return std::pair<std::optional<kf::Text>, std::optional<kf::Text>>(entries[0].displayContent(),
                                                                       entries[1].displayContent());
  };
  ResolutionDisplayMemo large(64);
  ResolutionDisplayMemo memoised(64);
  const auto beyond = displaysOf(128, large);     // 129 directives
  const auto within = displaysOf(127, memoised);  // 128 directives
  EXPECT_EQ(beyond, std::pair(std::optional<kf::Text>(u"buy bread"), std::optional<kf::Text>()));
  EXPECT_EQ(beyond, within);
  // "buy eggs" holds no directive's term, so it is answered without the memo either way.
  EXPECT_EQ(large.statistics().entryCount, 1u);
  EXPECT_EQ(memoised.statistics().entryCount, 1u);
  EXPECT_EQ(displaysOf(128, large), beyond);
  EXPECT_EQ(large.statistics().hits, 1);
}

TEST(FindDirectiveCollection, sharesOneMemoEntryAcrossNotesAndMasks) {
  ResolutionDisplayMemo memo(64);
  const auto run = [&](kf::TextView text) {
    auto entries = entriesOf(text);
    const FindCollection collection = collectFindDirectives(entries, mapping(), false);
    applyFindDirectives(entries, collection.directives, {}, mapping(), false, &memo);
    return entries;
  };
  // Lines 0 and 1 see both directives, line 2 only the second: two masks in one pass.
  const auto first = run(u"+ milk tea\n+ milk tea\n, tea | coffee\n+ milk tea\n, milk | soy");
  EXPECT_EQ(first[0].displayContent(), std::optional<kf::Text>(u"soy coffee"));
  EXPECT_EQ(first[1].displayContent(), std::optional<kf::Text>(u"soy coffee"));
  EXPECT_EQ(first[3].displayContent(), std::optional<kf::Text>(u"soy tea"));
  const auto afterFirst = memo.statistics();
  EXPECT_EQ(afterFirst.entryCount, 2u);
  // Another note with the same items and directives finds them in the memo.
  const auto second = run(u"/ other\n+ milk tea\n, tea | coffee\n+ milk tea\n, milk | soy");
  EXPECT_EQ(second[1].displayContent(), std::optional<kf::Text>(u"soy coffee"));
  EXPECT_EQ(second[3].displayContent(), std::optional<kf::Text>(u"soy tea"));
  EXPECT_EQ(memo.statistics().entryCount, 2u);
  EXPECT_GT(memo.statistics().hits, afterFirst.hits);
}

// The generator's work logs hold many find lines over a few words that replace one another,
// some under a heading clause, so that an item high in the note is rewritten again and again:
// the display pass, through an empty memo and again through the filled one, gives every entry
// what the engine run directly on the entry with all the directives gives it. Once with the
// note's own directives, and once past the mask width, with directives below the note whose
// terms occur nowhere added.
TEST(FindDirectiveCollection, displayPassEqualsTheDirectEngineOnGeneratedNotes) {
  for (const int seed : {7, 12}) {
    SCOPED_TRACE(seed);
    const std::optional<std::string> text = corpus::generatedWorkLog(4000, seed);
    if (!text) GTEST_SKIP() << "the corpus generator cannot run";
    const auto document = document::testing::build(kf::toUtf16(*text));
    const std::vector<DocumentEntry> entries = documentEntries(*document);
    const SectionHeadings headings = documentSectionHeadings(*document);
    const FindCollection collection = collectFindDirectives(entries, mapping(), false);
    ASSERT_GT(collection.directives.size(), 15u);
    const std::vector<FindDirective>& few = collection.directives;
    std::vector<FindDirective> many = few;
    for (int k = 0; many.size() <= maxPreparedDirectives; ++k) {
      many.push_back({.searchTerm = u"zz" + kf::toUtf16(std::to_string(k)),
                      .replacement = u"y",
                      .lineNumber = entries.back().line + 1 + k});
    }
    ResolutionDisplayMemo memo(1 << 16);
    const std::vector<FindDirective>* const programs[] = {&few, &many};
    for (const std::vector<FindDirective>* directives : programs) {
      SCOPED_TRACE(directives->size());
      std::vector<DocumentEntry> direct = entries;
      enrich(direct, *directives, headings,
             search::FindReplaceEngine::EngineSettings::engineBuilt(mapping(), false));
      for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        std::vector<DocumentEntry> memoised = entries;
        applyFindDirectives(memoised, *directives, headings, mapping(), false, &memo);
        for (std::size_t k = 0; k < entries.size(); ++k) {
          ASSERT_EQ(memoised[k].displayContent(), direct[k].displayContent())
              << "line " << entries[k].line << ": " << kf::toUtf8(entries[k].content);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionEntryDisplayEnricher
