#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/PrefixMapping.h"
#include "core/resolution/handlers/CompletionResolver.h"
#include "core/resolution/incremental/TaskIndexMaintenance.h"
#include "core/resolution/run/CandidatePools.h"
#include "core/resolution/run/RunHelpers.h"
#include "core/resolution/run/WindowCandidates.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CurrentLocale.h"
#include "tests/core/resolution/ResolutionFixture.h"

// The shortcuts that keep a directive from visiting the whole note: the headings a clause can
// name, looked up through runs of their folded text, and the named blocks that reach into a
// window of lines, found by bisection. Each must give every answer the full scan gives.
namespace kestrow::resolution::ResolutionCore {
namespace {

using markup::ItemType;
using namespace resolution::testing;

// Every position below `end` whose heading contains the clause, one heading at a time.
std::vector<std::size_t> scannedHeadings(HeadingListBox& box, const HeadingClause& clause,
                                         std::size_t end) {
  std::vector<std::size_t> found;
  for (std::size_t k = 0; k < std::min(end, box.headings->size()); ++k) {
    if (headingContains(box, k, clause)) found.push_back(k);
  }
  return found;
}

TEST(WindowNarrowing, headingsContainingAClauseAreTheScannedOnes) {
  const std::vector<kf::Text> headings = {
      u"Garden \u2014 week 5",
      u"Garden 51",
      u"Day 5: garden",
      u"Straße 5",
      u"STRASSE 15",
      u"Cafe\u0301 plans",
      u"O\uFB00ice week",
      u"\u0130stanbul trip",
      u"ISPARTA",
      u"\u0131sparta",
      u"",
      u"week week week",
      u"Garden \u2014 week 55",
      u"aaa",
      u"aaaa",
      u"\u212Aelvin 5",
  };
  // Clauses shorter than a run, a run no heading holds, runs held only through folding, a run
  // repeated inside one heading, the empty clause.
  const std::vector<kf::Text> clauses = {
      u"",          u"5",        u"k 5",      u"week 5",   u"garden \u2014 WEEK 5",
      u"strasse",   u"ß 5",      u"café",     u"office",   u"istanbul",
      u"isparta",   u"ısparta",  u"aaa",      u"aa",       u"zzz",
      u"week week", u"kelvin 5", u"garden 5", u"day 5: g", u"Garden \u2014 week 55!",
  };
  for (const char* locale : {"en_US", "tr_TR"}) {
    SCOPED_TRACE(locale);
    const kf::ScopedCurrentLocale scoped(locale);
    HeadingListBox box;
    box.headings.emplace();
    for (std::size_t k = 0; k < headings.size(); ++k) {
      box.headings->push_back({.line = static_cast<int64_t>(3 * k), .text = headings[k]});
    }
    std::size_t admitted = 0;
    for (const kf::Text& text : clauses) {
      const HeadingClause clause(text);
      // The whole list, a cut inside it, nothing, and past its end.
      for (const std::size_t end : {headings.size(), std::size_t{7}, std::size_t{0}, 1000UL}) {
        SCOPED_TRACE(::testing::Message() << "clause " << kf::toUtf8(text) << ", end " << end);
        const auto expected = scannedHeadings(box, clause, end);
        EXPECT_EQ(headingsContaining(box, clause, end), expected);
        admitted += expected.size();
      }
    }
    EXPECT_GT(admitted, 20U);
  }
}

// The blocks of a note: entries on increasing lines, grouped into named task blocks whose
// members may sit far apart and, in some lists, out of line order or nested in another block.
struct BlockNote {
  std::vector<Entry> entries;
  BlockCandidatesByType blocks;
};

// With `spread` above 1 the entries' lines leave gaps of up to `spread` - 1 lines between them
// (lines of other kinds), so that an entry's line and its position differ.
BlockNote blockNote(unsigned seed, bool nested, int64_t spread = 1) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> percent(0, 99);
  BlockNote note;
  for (int64_t index = 0; index < 300; ++index) {
    const int64_t gap = spread > 1 ? static_cast<int64_t>(random()) % spread : 0;
    const int64_t line = index * spread + gap;
    note.entries.push_back(task(line, u"task " + kf::toUtf16(std::to_string(line))));
  }
  std::vector<BlockCandidate>& blocks = note.blocks[ItemType::task];
  int64_t next = 0;
  while (next < 290) {
    BlockCandidate block{.name = u"block"};
    const int members = percent(random) % 5;  // some blocks have none
    for (int m = 0; m < members && next < 300; ++m) {
      block.entryIndices.push_back(next);
      // Mostly neighbours, sometimes a gap a window can fall into.
      next += percent(random) < 80 ? 1 : 1 + percent(random) % 12;
    }
    if (nested && block.entryIndices.size() > 2 && percent(random) < 40) {
      // A member far below, after the blocks that follow: their spans lie inside this one's.
      block.entryIndices.push_back(std::min<int64_t>(299, next + 20));
    }
    if (nested && percent(random) < 20)
      std::reverse(block.entryIndices.begin(), block.entryIndices.end());
    blocks.push_back(std::move(block));
    next += 1 + percent(random) % 4;
  }
  // Lists are not always in line order (a maintained list keeps its own order).
  if (nested) std::shuffle(blocks.begin(), blocks.end(), random);
  return note;
}

TEST(WindowNarrowing, blocksReachingAWindowHoldEveryBlockWithAMemberInside) {
  for (const auto& [nested, spread] : {std::pair{false, 1}, {true, 1}, {false, 3}, {true, 3}}) {
    for (const unsigned seed : {1U, 2U, 3U}) {
      SCOPED_TRACE(::testing::Message()
                   << "seed " << seed << (nested ? ", nested" : "") << ", spread " << spread);
      const BlockNote note = blockNote(seed, nested, spread);
      CandidatesByType candidates;
      const IndexedCounts counts;
      std::vector<int64_t> ruleLines;
      DisplayTextMemo displayTextMemo;
      const TextTransform displayText = makeDisplayText(false, displayTextMemo);
      WordsMemo wordsMemo;
      const HeadingAbove headingAbove = [](int64_t) { return std::optional<kf::Text>(); };
      HandlerContext<int> context{.entries = note.entries,
                                  .candidatesByType = candidates,
                                  .blockCandidatesByType = note.blocks,
                                  .indexedCounts = counts,
                                  .ruleLines = ruleLines,
                                  .displayText = displayText,
                                  .displayTextMemo = displayTextMemo,
                                  .wordsMemo = wordsMemo,
                                  .headingAbove = headingAbove,
                                  .prefixMapping = markup::PrefixMapping::defaultMapping()};
      const std::vector<BlockCandidate>& blocks = note.blocks.at(ItemType::task);
      std::mt19937 random(seed);
      std::uniform_int_distribution<int64_t> lineOf(-1, 300 * spread + 5);
      int reached = 0;
      for (int window = 0; window < 400; ++window) {
        int64_t lower = lineOf(random);
        int64_t upper = lineOf(random);
        if (lower > upper) std::swap(lower, upper);
        SCOPED_TRACE(::testing::Message() << "window (" << lower << ", " << upper << ")");
        // Asked again within the run: the spans built by the first question answer.
        const std::vector<std::size_t> found =
            detail::blocksReaching(ItemType::task, lower, upper, context);
        EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
        EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
        // A block found reaches inside the window: its least line is below the upper bound and
        // its greatest above the lower one.
        for (const std::size_t k : found) {
          const auto& members = blocks[k].entryIndices;
          ASSERT_FALSE(members.empty()) << "block " << k;
          const auto lineAt = [&](int64_t index) {
            return note.entries[static_cast<std::size_t>(index)].line;
          };
          const auto [least, greatest] =
              std::minmax_element(members.begin(), members.end(),
                                  [&](int64_t a, int64_t b) { return lineAt(a) < lineAt(b); });
          EXPECT_LT(lineAt(*least), upper) << "block " << k;
          EXPECT_GT(lineAt(*greatest), lower) << "block " << k;
        }
        for (std::size_t k = 0; k < blocks.size(); ++k) {
          const bool inside = std::any_of(
              blocks[k].entryIndices.begin(), blocks[k].entryIndices.end(), [&](int64_t index) {
                const int64_t line = note.entries[static_cast<std::size_t>(index)].line;
                return lower < line && line < upper;
              });
          if (!inside) continue;
          ++reached;
          EXPECT_TRUE(std::binary_search(found.begin(), found.end(), k)) << "block " << k;
        }
      }
      EXPECT_GT(reached, 100);
    }
  }
}

// A window of tasks too wide to scan is narrowed through the note's task index when the run has
// one, in place of a word index of the run's own over the same tasks: the same candidates come
// back in the same order, removed tasks and the tail a run appended included, and no index of
// the run's own is built for tasks (other types still build theirs).
TEST(WindowNarrowing, tasksNarrowedThroughTheNoteTaskIndexAreThoseOfTheRunsOwnIndex) {
  const std::vector<kf::Text> phrases = {u"buy oat milk",  u"buy bread",         u"call bob",
                                         u"call the bank", u"*water* the herbs", u"milk run"};
  std::mt19937 random(7);
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<Entry> entries;
  for (int64_t line = 0; line < 1200; ++line) {
    const kf::Text& phrase = phrases[static_cast<std::size_t>(percent(random)) % phrases.size()];
    entries.push_back(percent(random) < 60 ? task(line, phrase)
                                           : item(line, ItemType::bullet, phrase));
  }
  DisplayTextMemo displayTextMemo;
  const TextTransform displayText = makeDisplayText(false, displayTextMemo);
  WordsMemo wordsMemo;
  ResolutionResult<int> computed;
  CandidatePools pools = buildCandidatePools(entries, displayText, wordsMemo, computed);
  // The pools' words are the entries' from here on, as the document caches them.
  for (auto& entry : entries) {
    if (const auto words = computed.wordsToCache.find(entry.id);
        words != computed.wordsToCache.end()) {
      entry.cachedWords = words->second;
    }
  }
  const TaskIndex<int> taskIndex = buildTaskIndex(entries, false, &wordsMemo);
  // A tail a run appended past the indexed prefix, which neither index covers.
  std::vector<Candidate>& tasks = pools.candidatesByType.at(ItemType::task);
  for (const std::size_t k : {3UL, 500UL, 700UL}) tasks.push_back(tasks[k]);
  ResolutionResult<int> removals;
  for (int64_t line = 0; line < 1200; line += 7)
    removals.statuses[static_cast<int>(line)].isRemoved = true;

  const std::vector<std::vector<kf::Text>> queries = {
      {u"buy"}, {u"milk"}, {u"bu", u"mil"}, {u"call", u"bank"}, {u"water"}, {u"zzz"}, {u"b"}};
  CandidateIndexCache ownIndex;
  CandidateIndexCache taskIndexRun;
  int narrowed = 0;
  for (const ItemType type : {ItemType::task, ItemType::bullet}) {
    for (const auto& query : queries) {
      for (const RemovedItems removed : {RemovedItems::exclude, RemovedItems::include}) {
        for (const auto& [barrier, line] : std::vector<std::pair<int64_t, int64_t>>{
                 {-1, 1200}, {-1, 500}, {100, 1100}, {599, 900}, {1180, 1190}}) {
          SCOPED_TRACE(::testing::Message()
                       << "type " << static_cast<int>(type) << ", query " << kf::toUtf8(query[0])
                       << ", window (" << barrier << ", " << line << ")");
          const auto expected = gatherWindowCandidates<int>(
              type, query, removed, barrier, line, entries, pools.candidatesByType,
              pools.indexedCounts, true, &ownIndex, removals.statuses);
          const auto viaTaskIndex = gatherWindowCandidates<int>(
              type, query, removed, barrier, line, entries, pools.candidatesByType,
              pools.indexedCounts, true, &taskIndexRun, removals.statuses, nullptr, &taskIndex);
          EXPECT_EQ(viaTaskIndex, expected);
          const auto inWindow = std::count_if(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.type == ItemType::task && barrier < e.line && e.line < line;
          });
          if (type == ItemType::task && inWindow > linearWindowLimit && !expected.empty()) {
            ++narrowed;
          }
        }
      }
    }
  }
  EXPECT_GT(narrowed, 10);
  EXPECT_TRUE(ownIndex.byType.contains(ItemType::task));
  EXPECT_FALSE(taskIndexRun.byType.contains(ItemType::task));
  EXPECT_TRUE(taskIndexRun.byType.contains(ItemType::bullet));
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
