#include <algorithm>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/NodeID.h"
#include "core/markup/ItemType.h"
#include "core/resolution/incremental/PoolStructures.h"
#include "core/resolution/tree/DocumentResolverState.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using document::NodeID;
using markup::ItemType;
using Words = std::vector<kf::Text>;

// An entry whose identity is its line plus 100, so ids and lines are never confused.
DocumentEntry entry(int64_t line, ItemType type, kf::Text content) {
  return {.id = NodeID{static_cast<uint64_t>(line) + 100},
          .line = line,
          .type = type,
          .content = std::move(content)};
}

DocumentEntry inBlock(DocumentEntry entry, kf::Text name, kf::Text group, bool composite = false) {
  entry.blockName = std::move(name);
  entry.blockGroupId = std::move(group);
  entry.compositeBlockInner = composite;
  return entry;
}

NodeID idOf(int64_t line) { return NodeID{static_cast<uint64_t>(line) + 100}; }

MaintainedPoolStructures<NodeID> build(const std::vector<DocumentEntry>& entries,
                                       PoolWords<NodeID>& poolWords) {
  WordsMemo memo;
  return buildPoolStructures(entries, false, memo, poolWords);
}

TEST(PoolStructures, admitsContentItemsAndEmptyTasksButNotEmptyStructureOrDirectives) {
  struct Case {
    const char* name;
    DocumentEntry entry;
    bool candidate;
  };
  const Case cases[] = {
      {.name = "empty heading", .entry = entry(0, ItemType::heading, u""), .candidate = false},
      {.name = "heading", .entry = entry(0, ItemType::heading, u"Plan"), .candidate = true},
      {.name = "empty rule", .entry = entry(0, ItemType::horizontalRule, u""), .candidate = false},
      {.name = "empty metadata", .entry = entry(0, ItemType::metadata, u""), .candidate = false},
      {.name = "empty task", .entry = entry(0, ItemType::task, u""), .candidate = true},
      {.name = "empty bullet", .entry = entry(0, ItemType::bullet, u""), .candidate = true},
      {.name = "find", .entry = entry(0, ItemType::find, u"a | b"), .candidate = true},
      {.name = "completion", .entry = entry(0, ItemType::completion, u"a"), .candidate = false},
      {.name = "removal", .entry = entry(0, ItemType::removal, u"a"), .candidate = false},
      {.name = "move", .entry = entry(0, ItemType::move, u"a"), .candidate = false},
      {.name = "write-to", .entry = entry(0, ItemType::writeTo, u"a"), .candidate = false},
      {.name = "comment", .entry = entry(0, ItemType::comment, u"a"), .candidate = false},
      {.name = "plain text", .entry = entry(0, ItemType::plainText, u"a"), .candidate = false},
      {.name = "code block line",
       .entry = inBlock(entry(0, ItemType::code, u"x = 1"), u"", u"g1", true),
       .candidate = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PoolWords<NodeID> poolWords;
    const auto pools = build({c.entry}, poolWords);
    const auto list = pools.candidatesByType.find(c.entry.type);
    EXPECT_EQ(list != pools.candidatesByType.end() && list->second.size() == 1, c.candidate);
  }
}

TEST(PoolStructures, buildsBlocksRulesTaskPositionsAndRecordsOnlyComputedWords) {
  std::vector<DocumentEntry> entries{
      entry(0, ItemType::task, u"buy **milk**"),
      inBlock(entry(1, ItemType::task, u"eggs"), u"Groceries", u"g1"),
      inBlock(entry(2, ItemType::task, u"bread"), u"Groceries", u"g1"),
      inBlock(entry(3, ItemType::horizontalRule, u""), u"", u"g2"),
      inBlock(entry(4, ItemType::task, u"rake"), u"Garden Jobs", u"g3"),
      entry(5, ItemType::bullet, u"cached"),
  };
  entries[5].cachedWords = Words{u"kept"};
  PoolWords<NodeID> poolWords;
  const auto pools = build(entries, poolWords);

  const auto& tasks = pools.candidatesByType.at(ItemType::task);
  ASSERT_EQ(tasks.size(), 4U);
  EXPECT_EQ(tasks[0].words, (Words{u"buy", u"milk"}));  // display text, markers gone
  EXPECT_EQ(pools.posByIdTask.at(idOf(4)), 3);
  EXPECT_EQ(pools.candidatesByType.at(ItemType::bullet)[0].words, Words{u"kept"});
  EXPECT_EQ(pools.ruleLines, (std::vector<int64_t>{3}));

  auto blocks = pools.blockCandidatesByType.at(ItemType::task);
  ASSERT_EQ(blocks.size(), 2U);
  std::sort(blocks.begin(), blocks.end(),
            [](const auto& a, const auto& b) { return a.entryIndices < b.entryIndices; });
  EXPECT_EQ(blocks[0].entryIndices, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(blocks[0].words, Words{u"groceries"});
  EXPECT_EQ(blocks[1].words, (Words{u"garden", u"jobs"}));

  EXPECT_EQ(poolWords.size(), 4U);
  EXPECT_FALSE(poolWords.contains(idOf(5)));

  for (auto& e : entries) e.cachedWords = Words{u"w"};
  PoolWords<NodeID> none;
  build(entries, none);
  EXPECT_TRUE(none.empty());
}

TEST(PoolStructures, patchesAnEditedCandidateInPlace) {
  std::vector<DocumentEntry> entries{entry(0, ItemType::task, u"buy milk"),
                                     entry(1, ItemType::bullet, u"old words"),
                                     entry(2, ItemType::bullet, u"other")};
  PoolWords<NodeID> first;
  const auto prior = build(entries, first);

  entries[1].content = u"new words";
  entries[1].displayContent = u"shown words";
  const std::unordered_set<NodeID> changed{idOf(1)};
  PoolWords<NodeID> poolWords;
  const auto patched = maintainPoolStructures(&prior, entries, &changed, false, poolWords);

  const auto& bullet = patched.candidatesByType.at(ItemType::bullet)[0];
  EXPECT_EQ(bullet.entryIndex, 1);
  EXPECT_EQ(bullet.words, (Words{u"new", u"words"}));
  EXPECT_EQ(bullet.displayWords, (Words{u"shown", u"words"}));
  EXPECT_EQ(poolWords, (PoolWords<NodeID>{{idOf(1), {u"new", u"words"}}}));
  PoolWords<NodeID> rebuiltWords;
  EXPECT_EQ(patched, build(entries, rebuiltWords));

  // The new version may come separately, beside the unpatched list.
  DocumentEntry edited = entries[1];
  edited.content = u"third take";
  PoolWords<NodeID> fromChanged;
  const auto overlay = maintainPoolStructures(&prior, entries, &changed, false, fromChanged,
                                              std::span<const DocumentEntry>(&edited, 1));
  EXPECT_EQ(overlay.candidatesByType.at(ItemType::bullet)[0].words, (Words{u"third", u"take"}));
}

TEST(PoolStructures, rebuildsWhateverItCannotPatch) {
  const std::vector<DocumentEntry> base{entry(0, ItemType::task, u"buy milk"),
                                        inBlock(entry(1, ItemType::task, u"eggs"), u"List", u"g1"),
                                        entry(2, ItemType::heading, u"Plan"),
                                        entry(3, ItemType::task, u"call bob")};
  struct Case {
    const char* name;
    int64_t line;
    std::optional<ItemType> newType;
    kf::Text newContent;
  };
  const Case cases[] = {
      {.name = "item in a named block", .line = 1, .newType = {}, .newContent = u"ham"},
      {.name = "heading emptied", .line = 2, .newType = {}, .newContent = u""},
      {.name = "task became a bullet", .line = 3, .newType = ItemType::bullet, .newContent = u"x"},
      {.name = "task became a completion",
       .line = 3,
       .newType = ItemType::completion,
       .newContent = u"milk"},
  };
  PoolWords<NodeID> ignored;
  const auto prior = build(base, ignored);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto entries = base;
    auto& edited = entries[static_cast<size_t>(c.line)];
    if (c.newType) edited.type = *c.newType;
    edited.content = c.newContent;
    const std::unordered_set<NodeID> changed{edited.id};
    PoolWords<NodeID> maintainedWords;
    PoolWords<NodeID> builtWords;
    EXPECT_EQ(maintainPoolStructures(&prior, entries, &changed, false, maintainedWords),
              build(entries, builtWords));
    // The same edit laid over the unpatched entries, as an overlay run passes it: the rebuild
    // must read the new version, not the stale slot.
    PoolWords<NodeID> overlayWords;
    const std::vector<DocumentEntry> changedEntries{edited};
    EXPECT_EQ(maintainPoolStructures(&prior, base, &changed, false, overlayWords,
                                     std::span<const DocumentEntry>(changedEntries)),
              build(entries, builtWords));
  }

  // Pools whose candidates point past the entries do not belong to them.
  const std::vector<DocumentEntry> shorter{entry(0, ItemType::task, u"buy oat milk")};
  const std::unordered_set<NodeID> changed{idOf(0)};
  PoolWords<NodeID> a;
  PoolWords<NodeID> b;
  EXPECT_EQ(maintainPoolStructures(&prior, shorter, &changed, false, a), build(shorter, b));
  // An id without an entry, and no ids at all.
  const std::unordered_set<NodeID> missing{idOf(42)};
  EXPECT_EQ(maintainPoolStructures(&prior, shorter, &missing, false, a), build(shorter, b));
  EXPECT_EQ(maintainPoolStructures(&prior, shorter, nullptr, false, a), build(shorter, b));
}

TEST(PoolStructures, aNonCandidateEditedInPlaceChangesNothing) {
  std::vector<DocumentEntry> entries{entry(0, ItemType::task, u"buy milk"),
                                     entry(1, ItemType::completion, u"milk")};
  PoolWords<NodeID> ignored;
  const auto prior = build(entries, ignored);
  entries[1].content = u"buy";
  const std::unordered_set<NodeID> changed{idOf(1)};
  PoolWords<NodeID> poolWords;
  EXPECT_EQ(maintainPoolStructures(&prior, entries, &changed, false, poolWords), prior);
  EXPECT_TRUE(poolWords.empty());
}

TEST(PoolStructures, readsDisplayContentWordsAsWrittenWhenFormattingIsOff) {
  DocumentEntry shown = entry(0, ItemType::task, u"a");
  WordsMemo memo;
  EXPECT_EQ(entryDisplayWords(shown, false, memo), std::nullopt);
  shown.displayContent = u"**bold** move";
  EXPECT_EQ(entryDisplayWords(shown, false, memo), (Words{u"bold", u"move"}));
  WordsMemo raw;
  EXPECT_EQ(entryDisplayWords(shown, true, raw), (Words{u"**bold**", u"move"}));
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
