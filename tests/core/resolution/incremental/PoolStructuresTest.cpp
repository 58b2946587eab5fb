#include <algorithm>
#include <iostream>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/NodeID.h"
#include "core/markup/ItemType.h"
#include "core/resolution/incremental/LineShift.h"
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
          .line = entryLine(line),
          .type = type,
          .content = std::move(content)};
}

DocumentEntry inBlock(DocumentEntry entry, kf::Text name, kf::Text group, bool composite = false) {
  entry.setBlockName(std::move(name));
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

TEST(PoolStructures, buildsBlocksRulesAndRecordsOnlyComputedWords) {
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
  entries[1].setDisplayContent(u"shown words");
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

// The first line of a named block edited in place: the block's candidate is named after that
// line's block name alone, so a lone edit that keeps the name and the group is patched like any
// other line (only its own words are cut). Whatever could change the candidate is left to a
// rebuild; either way the pools are those a build makes.
// A block's first line names its candidate: it is patched while a later line of the block,
// unchanged, vouches for the candidate's group.
TEST(PoolStructures, aBlocksFirstLineEditedIsPatchedWhileALaterLineStays) {
  const auto script = [](int64_t line, kf::Text content, kf::Text group = u"g1") {
    return inBlock(entry(line, ItemType::code, std::move(content)), u"Script", std::move(group),
                   true);
  };
  const std::vector<DocumentEntry> base{entry(0, ItemType::task, u"buy milk"), script(1, u"set -e"),
                                        script(2, u"make"),
                                        inBlock(entry(3, ItemType::task, u"eggs"), u"List", u"g2"),
                                        entry(4, ItemType::task, u"call bob")};
  struct Case {
    const char* name;
    std::vector<DocumentEntry> edited;  // each in place of the entry on its line
    bool patched;
  };
  const auto renamed = [&] {
    DocumentEntry e = script(1, u"set -eu");
    e.setBlockName(u"Build");
    return e;
  };
  const Case cases[] = {
      {"the first script line typed in", {script(1, u"set -eu")}, true},
      {"the first script line emptied", {script(1, u"")}, false},
      {"the first script line renamed", {renamed()}, false},
      {"the first script line moved to another group", {script(1, u"set -eu", u"g9")}, false},
      {"the only line of a named list",
       {inBlock(entry(3, ItemType::task, u"ham"), u"List", u"g2")},
       false},
      {"the first script line and a task",
       {script(1, u"set -eu"), entry(4, ItemType::task, u"x")},
       true},
      {"both script lines", {script(1, u"set -eu"), script(2, u"make all")}, false},
      {"both script lines moved to another group",
       {script(1, u"set -eu", u"g9"), script(2, u"make all", u"g9")},
       false},
      {"the second script line typed in", {script(2, u"make all")}, true},
  };
  PoolWords<NodeID> ignored;
  const auto prior = build(base, ignored);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DocumentEntry> entries = base;
    std::unordered_set<NodeID> changed;
    for (const DocumentEntry& e : c.edited) {
      entries[static_cast<std::size_t>(e.line)] = e;
      changed.insert(e.id);
    }
    PoolWords<NodeID> maintainedWords;
    PoolWords<NodeID> builtWords;
    EXPECT_EQ(maintainPoolStructures(&prior, entries, &changed, false, maintainedWords),
              build(entries, builtWords));
    // A patch cuts the words of the changed entries alone; a rebuild cuts every candidate's.
    bool onlyChanged = true;
    for (const auto& [id, words] : maintainedWords) onlyChanged &= changed.contains(id);
    EXPECT_EQ(onlyChanged, c.patched);
  }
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

// Lines put in and taken out of named blocks: the pools moved with the lines (members joining or
// leaving their block's candidate) and then brought up to date with the new entries alone must
// be the pools built afresh, the new entries' words the only ones computed. A change the move
// cannot follow leaves the pools to a rebuild.
TEST(PoolStructures, movedWithLinesInAndOutOfNamedBlocksEqualAFreshBuild) {
  const auto script = [](int64_t line, kf::Text content) {
    return inBlock(entry(line, ItemType::code, std::move(content)), u"Script", u"g1", true);
  };
  const auto listed = [](int64_t line, kf::Text content) {
    return inBlock(entry(line, ItemType::task, std::move(content)), u"List", u"g5");
  };
  // Lines 1-3 are inner lines of a named composite block, 5-6 tasks of a named list.
  const std::vector<DocumentEntry> before{entry(0, ItemType::task, u"buy milk"),
                                          script(1, u"set -e"),
                                          script(2, u"make"),
                                          script(3, u"make test"),
                                          entry(4, ItemType::task, u"call bob"),
                                          listed(5, u"eggs"),
                                          listed(6, u"bread"),
                                          entry(7, ItemType::bullet, u"later")};
  struct Case {
    const char* name;
    int64_t from;
    int64_t removed;
    std::vector<DocumentEntry> inserted;  // their lines from `from` on, ids unused elsewhere
    bool moved;
    // Lines without an item put in after the inserted ones: the lines below move further than
    // the entries' positions.
    int64_t blankLines = 0;
    // Whether the upkeep then patches the moved pools; otherwise it builds them again (a lone
    // block member named as changed cannot vouch for its own candidate).
    bool patched = true;
  };
  const auto fresh = [](DocumentEntry e, uint64_t id) {
    e.id = NodeID{id};
    return e;
  };
  const Case cases[] = {
      {"a script line put in", 3, 0, {fresh(script(3, u"make lint"), 900)}, true},
      {"an empty script line put in", 2, 0, {fresh(script(2, u""), 901)}, true},
      {"two script lines taken out", 2, 2, {}, true},
      {"a script line replaced by two",
       2,
       1,
       {fresh(script(2, u"make -j3"), 902), fresh(script(3, u""), 903)},
       true},
      {"a task put in the list", 6, 0, {fresh(listed(6, u"jam"), 904)}, true},
      {"the list's last task taken out", 6, 1, {}, true},
      {"the block's first line taken out", 1, 1, {}, true},
      {"the block's first line replaced by two",
       1,
       1,
       {fresh(script(1, u"set -eu"), 906), fresh(script(2, u"make"), 907)},
       true},
      {"the block's first line replaced by a line of another name",
       1,
       1,
       {fresh(inBlock(entry(1, ItemType::code, u"set -e"), u"Build", u"g1", true), 908)},
       false},
      {"the list's first task replaced by three lines",
       5,
       1,
       {fresh(listed(5, u"eggs and ham"), 909), fresh(listed(6, u"jam"), 910),
        fresh(listed(7, u"tea"), 911)},
       true},
      {"a task put in ahead of the list's first", 5, 0, {fresh(listed(5, u"jam"), 912)}, true},
      {"the list's first task taken out", 5, 1, {}, true, 0, false},
      {"the list's first task replaced by a task of another list",
       5,
       1,
       {fresh(inBlock(entry(5, ItemType::task, u"eggs"), u"Other", u"g7"), 913)},
       false},
      {"the whole list taken out", 5, 2, {}, false},
      {"a blank line put in above a task", 4, 0, {}, true, 1},
      {"a blank line put in the list", 6, 0, {}, true, 1},
      {"a script line replaced by a blank line", 2, 1, {}, true, 1},
      {"a task and a blank line put in the list", 6, 0, {fresh(listed(6, u"jam"), 905)}, true, 1},
      {"two blank lines put in below the list", 7, 0, {}, true, 2},
  };
  PoolWords<NodeID> ignored;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t positionDelta = std::ssize(c.inserted) - c.removed;
    const int64_t delta = positionDelta + c.blankLines;
    std::vector<DocumentEntry> after(before.begin(), before.begin() + c.from);
    after.insert(after.end(), c.inserted.begin(), c.inserted.end());
    for (auto e = before.begin() + c.from + c.removed; e != before.end(); ++e) {
      after.push_back(*e);
      after.back().line += delta;
    }
    const std::vector<DocumentEntry> removed(before.begin() + c.from,
                                             before.begin() + c.from + c.removed);
    const LineShift shift{.fromLine = c.from,
                          .firstMovedLine = c.from + c.removed,
                          .lineDelta = delta,
                          .firstReplaced = c.from,
                          .firstKept = c.from + c.removed,
                          .positionDelta = positionDelta};
    auto pools = build(before, ignored);
    ASSERT_EQ(shiftPoolStructures(pools, after, removed, shift), c.moved);
    if (!c.moved) continue;
    std::unordered_set<NodeID> changed;
    for (const auto& e : c.inserted) changed.insert(e.id);
    // With nothing put in, one kept entry is named as changed, as the line-count route does.
    std::vector<DocumentEntry> changedEntries = c.inserted;
    if (changed.empty()) {
      changed.insert(after[static_cast<std::size_t>(c.from)].id);
      changedEntries.push_back(after[static_cast<std::size_t>(c.from)]);
    }
    PoolWords<NodeID> poolWords;
    const auto maintained = maintainPoolStructures(&pools, after, &changed, false, poolWords,
                                                   std::span<const DocumentEntry>(changedEntries));
    PoolWords<NodeID> builtWords;
    EXPECT_EQ(maintained, build(after, builtWords));
    if (!c.patched) continue;
    for (const auto& [id, words] : poolWords) EXPECT_TRUE(changed.contains(id)) << id.raw;
  }
}

// Random runs of items among rules, headings and directives replaced by others, with blank lines
// among them: the pools moved with the lines and brought up to date with the new entries must be
// the pools built afresh, whichever lists grew, shrank, emptied or came to be. (A move never takes
// out or puts in a rule: the rule lines are kept as they stand.)
TEST(PoolStructures, movedWithRandomRunsOfLinesEqualAFreshBuild) {
  const ItemType kinds[] = {ItemType::task,       ItemType::task,          ItemType::bullet,
                            ItemType::numbered,   ItemType::plainText,     ItemType::heading,
                            ItemType::completion, ItemType::horizontalRule};
  const kf::Text texts[] = {u"buy milk", u"call bob", u"", u"rent"};
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 2246822519U);
    uint64_t nextId = 1000;
    // Of the first `kinds` kinds.
    const auto some = [&](int64_t line, std::size_t kindCount) {
      DocumentEntry e = entry(line, kinds[random() % kindCount], texts[random() % 4]);
      e.id = NodeID{nextId++};
      return e;
    };
    std::vector<DocumentEntry> before;
    for (int64_t k = 0, n = random() % 30; k < n; ++k) before.push_back(some(k, std::size(kinds)));
    const auto from = static_cast<int64_t>(random() % (before.size() + 1));
    const auto removed = std::min<int64_t>(random() % 5, std::ssize(before) - from);
    for (int64_t k = from; k < from + removed; ++k) {
      auto& gone = before[static_cast<std::size_t>(k)];
      if (gone.type == ItemType::horizontalRule) gone.type = ItemType::plainText;
    }
    std::vector<DocumentEntry> inserted;
    for (int64_t k = 0, n = random() % 5; k < n; ++k) inserted.push_back(some(from + k, 5));
    const int64_t blankLines = random() % 3;
    const int64_t positionDelta = std::ssize(inserted) - removed;
    std::vector<DocumentEntry> after(before.begin(), before.begin() + from);
    after.insert(after.end(), inserted.begin(), inserted.end());
    for (auto e = before.begin() + from + removed; e != before.end(); ++e) {
      after.push_back(*e);
      after.back().line += positionDelta + blankLines;
    }
    const std::vector<DocumentEntry> taken(before.begin() + from, before.begin() + from + removed);
    const LineShift shift{.fromLine = from,
                          .firstMovedLine = from + removed,
                          .lineDelta = positionDelta + blankLines,
                          .firstReplaced = from,
                          .firstKept = from + removed,
                          .positionDelta = positionDelta};
    PoolWords<NodeID> ignored;
    auto pools = build(before, ignored);
    ASSERT_TRUE(shiftPoolStructures(pools, after, taken, shift));
    if (after.empty()) continue;
    // With nothing put in, one kept entry is named as changed, as the line-count route does.
    std::unordered_set<NodeID> changed;
    std::vector<DocumentEntry> changedEntries = inserted;
    for (const auto& e : inserted) changed.insert(e.id);
    if (changed.empty()) {
      const auto& kept = after[static_cast<std::size_t>(std::min(from, std::ssize(after) - 1))];
      changed.insert(kept.id);
      changedEntries.push_back(kept);
    }
    PoolWords<NodeID> poolWords;
    const auto maintained = maintainPoolStructures(&pools, after, &changed, false, poolWords,
                                                   std::span<const DocumentEntry>(changedEntries));
    PoolWords<NodeID> builtWords;
    ASSERT_EQ(maintained, build(after, builtWords));
  }
}

TEST(PoolStructures, readsDisplayContentWordsAsWrittenWhenFormattingIsOff) {
  DocumentEntry shown = entry(0, ItemType::task, u"a");
  WordsMemo memo;
  EXPECT_EQ(entryDisplayWords(shown, false, memo), std::nullopt);
  shown.setDisplayContent(u"**bold** move");
  EXPECT_EQ(entryDisplayWords(shown, false, memo), (Words{u"bold", u"move"}));
  WordsMemo raw;
  EXPECT_EQ(entryDisplayWords(shown, true, raw), (Words{u"**bold**", u"move"}));
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
