/*
 * Checks how resolution entries become candidates: which types and contents are admitted, what
 * words each candidate carries, and how the members of named blocks are gathered. The helpers
 * build the entries; buildCandidatePools then takes them with a display-text function and a words
 * memo, returns the pools, and records in the result passed to it the words it had to compute.
 * Pools and groups refer to an entry by its zero-based position in the vector. The lists number
 * their lines from 1 in order, so an expected index is one below the entry's line.
 */
#include <gtest/gtest.h>

#include "core/resolution/run/CandidatePools.h"
#include "core/resolution/run/DisplayText.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/ResolutionEntry.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using markup::ItemType;

TEST(ResolutionCore, isItemCandidateLeavesOutDirectivesCommentsParagraphsAndEmptyMarkers) {
  struct Case {
    ItemType type;
    kf::TextView content;
    // Decides between the two code rows below: the same text is refused as the inner line of a
    // composite block and admitted outside one.
    bool compositeInner;
    bool candidate;
  };
  const Case cases[] = {
      {ItemType::task, u"water plants", false, true},
      {ItemType::task, u"", false, true},  // only headings, rules and metadata need content
      {ItemType::bullet, u"milk", false, true},
      {ItemType::find, u"milk | oat milk", false, true},
      {ItemType::heading, u"Groceries", false, true},
      {ItemType::heading, u"", false, false},
      {ItemType::horizontalRule, u"", false, false},
      {ItemType::horizontalRule, u"Part two", false, true},
      {ItemType::metadata, u"", false, false},
      {ItemType::completion, u"water", false, false},
      {ItemType::removal, u"water", false, false},
      {ItemType::move, u"water", false, false},
      {ItemType::writeTo, u"water", false, false},
      {ItemType::comment, u"note to self", false, false},
      {ItemType::plainText, u"hello", false, false},
      {ItemType::code, u"let x = 1", true, false},
      {ItemType::code, u"let x = 1", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(markup::rawValue(c.type)) + " " + kf::toUtf8(c.content));
    const ResolutionEntry<int> entry{.id = 1,
                                     .line = 1,
                                     .type = c.type,
                                     .compositeBlockInner = c.compositeInner,
                                     .content = kf::Text(c.content)};
    EXPECT_EQ(isItemCandidate(entry), c.candidate);
  }
}

TEST(ResolutionCore, isActionDirectiveHoldsForTheFourResolvedTypes) {
  // Counting over the whole list of types makes a fifth directive type fail here, though just two
  // types are checked by name.
  int count = 0;
  for (ItemType type : markup::allItemTypes()) {
    if (isActionDirective(type)) ++count;
  }
  EXPECT_EQ(count, 4);
  EXPECT_TRUE(isActionDirective(ItemType::writeTo));
  EXPECT_FALSE(isActionDirective(ItemType::find));
}

using Entry = ResolutionEntry<int>;
using Words = std::vector<kf::Text>;

Entry entry(int64_t line, ItemType type, kf::Text content) {
  return {.id = static_cast<int>(line),
          .line = entryLine(line),
          .type = type,
          .content = std::move(content)};
}

// Takes the entry by value and hands it back changed, so a call can wrap entry(...) directly in an
// initializer list.
Entry inBlock(Entry entry, kf::Text name, kf::Text group) {
  entry.setBlockName(std::move(name));
  entry.blockGroupId = std::move(group);
  return entry;
}

TEST(ResolutionCore, candidatesUseCachedWordsAndRecordOnlyComputedOnes) {
  Entry cachedEmpty = entry(1, ItemType::task, u"Buy milk");
  // A list with no words is not the same as no list: fresh below leaves the field unset and has
  // its words computed.
  cachedEmpty.cachedWords = Words{};
  Entry cached = entry(2, ItemType::task, u"Buy milk");
  // A word that is not in the content, so finding it in the pool shows that the cached list was
  // used and the content was not split.
  cached.cachedWords = Words{u"stale"};
  Entry fresh = entry(3, ItemType::task, u"**Buy** oat-milk");
  // Differs from the content in one word, soy for oat, so that words and displayWords cannot be
  // mistaken for each other.
  fresh.setDisplayContent(u"Buy *soy* milk");
  const std::vector<Entry> entries{cachedEmpty, cached, fresh};

  DisplayTextMemo displayMemo;
  WordsMemo wordsMemo;
  ResolutionResult<int> result;
  const CandidatePools pools =
      buildCandidatePools(entries, makeDisplayText(false, displayMemo), wordsMemo, result);
  const auto& tasks = pools.candidatesByType.at(ItemType::task);
  ASSERT_EQ(tasks.size(), 3u);
  EXPECT_EQ(tasks[0].words, Words{});  // an empty cached list is used as it stands
  EXPECT_EQ(tasks[1].words, Words{u"stale"});
  // The bold markers go, the case is lowered and the hyphen splits: "**Buy** oat-milk" gives three
  // words.
  EXPECT_EQ(tasks[2].words, (Words{u"buy", u"oat", u"milk"}));
  EXPECT_EQ(tasks[2].displayWords, (Words{u"buy", u"soy", u"milk"}));
  // Without display content of its own an entry has no display words at all, rather than an empty
  // list.
  EXPECT_EQ(tasks[0].displayWords, std::nullopt);
  // Keyed by id, not by position: the fresh entry stands at index 2 and has id 3. The two entries
  // that came with cached words are not recorded again.
  EXPECT_EQ(result.wordsToCache,
            (std::unordered_map<int, markup::SharedWordList>{{3, Words{u"buy", u"oat", u"milk"}}}));
  // The entry with no words is counted too.
  EXPECT_EQ(pools.indexedCounts.at(ItemType::task), 3);

  // With inline formatting disabled the markers stay part of the words.
  ResolutionResult<int> literal;
  // A second memo, so that words split with the markers stripped cannot answer for the literal
  // run.
  WordsMemo literalWords;
  const CandidatePools raw =
      buildCandidatePools(entries, makeDisplayText(true, displayMemo), literalWords, literal);
  EXPECT_EQ(raw.candidatesByType.at(ItemType::task)[2].words, (Words{u"**buy**", u"oat", u"milk"}));
}

TEST(ResolutionCore, namedBlockMembersAreAlsoItemCandidatesExceptCompositeInnerLines) {
  Entry innerEmpty = inBlock(entry(4, ItemType::code, u""), u"Setup", u"code-2");
  innerEmpty.compositeBlockInner = true;
  Entry innerCode = inBlock(entry(3, ItemType::code, u"make"), u"Setup", u"code-2");
  innerCode.compositeBlockInner = true;
  // innerCode goes in before innerEmpty, so they stand at indices 2 and 3.
  const std::vector<Entry> entries{
      inBlock(entry(1, ItemType::task, u"stretch"), u"*Morning* routine", u"task-0"),
      inBlock(entry(2, ItemType::task, u"coffee"), u"*Morning* routine", u"task-0"),
      innerCode,
      innerEmpty,
      inBlock(entry(5, ItemType::task, u"read"), u"Evening", u"task-5"),
      entry(6, ItemType::task, u"loose"),
      // A name without a group id (or the reverse) makes no block.
      [] {
        Entry e = entry(7, ItemType::task, u"x");
        e.setBlockName(u"Lonely");
        return e;
      }(),
  };
  DisplayTextMemo displayMemo;
  WordsMemo wordsMemo;
  ResolutionResult<int> result;
  const CandidatePools pools =
      buildCandidatePools(entries, makeDisplayText(false, displayMemo), wordsMemo, result);

  std::vector<int64_t> taskEntries;
  for (const auto& c : pools.candidatesByType.at(ItemType::task))
    taskEntries.push_back(c.entryIndex);
  // Block members 0, 1 and 4 stand beside the loose task 5 and the nameless-group task 6, in entry
  // order.
  EXPECT_EQ(taskEntries, (std::vector<int64_t>{0, 1, 4, 5, 6}));
  // Both code entries are inner lines, so the type gets no list at all, not an empty one.
  EXPECT_FALSE(pools.candidatesByType.contains(ItemType::code));

  // The name keeps its markers while the words lose them. Index 6 has a name but no group id and
  // so appears in no block.
  EXPECT_EQ(
      pools.blockCandidatesByType.at(ItemType::task),
      (std::vector<BlockCandidate>{
          {.name = u"*Morning* routine", .entryIndices = {0, 1}, .words = {u"morning", u"routine"}},
          {.name = u"Evening", .entryIndices = {4}, .words = {u"evening"}}}));
  // The inner line with content is a member of its block although it is no item candidate; the
  // empty one at index 3 is neither.
  EXPECT_EQ(
      pools.blockCandidatesByType.at(ItemType::code),
      (std::vector<BlockCandidate>{{.name = u"Setup", .entryIndices = {2}, .words = {u"setup"}}}));
}

// A block's members need not follow one another: another block of its kind, or an entry of
// another kind with the same group id, may stand between them.
TEST(ResolutionCore, blockGroupsGatherMembersAcrossWhatStandsBetweenThem) {
  using Groups = std::vector<std::vector<int64_t>>;
  const std::vector<Entry> entries{
      inBlock(entry(1, ItemType::task, u"a"), u"One", u"g1"),
      inBlock(entry(2, ItemType::task, u"b"), u"Two", u"g2"),
      inBlock(entry(3, ItemType::task, u"c"), u"One", u"g1"),
      inBlock(entry(4, ItemType::bullet, u"d"), u"One", u"g1"),
      entry(5, ItemType::task, u"loose"),
      inBlock(entry(6, ItemType::task, u"e"), u"One", u"g1"),
      inBlock(entry(7, ItemType::bullet, u"f"), u"Three", u"g3"),
      inBlock(entry(8, ItemType::task, u"g"), u"Two", u"g2"),
      inBlock(entry(9, ItemType::bullet, u"h"), u"One", u"g1"),
  };
  const auto groups = blockGroups(entries);
  EXPECT_EQ(groups.size(), 2u);
  // Groups come in the order of their first members: g1 starts at 0 and g2 at 1. The bullets at 3
  // and 8 share the id g1 but are kept out, since the type is part of what makes a group.
  EXPECT_EQ(groups.at(ItemType::task), (Groups{{0, 2, 5}, {1, 7}}));
  EXPECT_EQ(groups.at(ItemType::bullet), (Groups{{3, 8}, {6}}));
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
