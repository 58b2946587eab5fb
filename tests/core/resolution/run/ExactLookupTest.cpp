#include <optional>
#include <random>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/handlers/ResultMutators.h"
#include "core/resolution/run/ExactLookup.h"
#include "tests/core/resolution/ResolutionFixture.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using markup::ItemType;
using namespace resolution::testing;
using Statuses = ResolutionResult<int>::Statuses;

kf::Text identity(kf::TextView text) { return kf::Text(text); }

// The line of the found candidate's entry, or -1 for none.
int64_t foundLine(const std::optional<Candidate>& found, const std::vector<Entry>& entries) {
  return found ? entries[static_cast<size_t>(found->entryIndex)].line : -1;
}

struct Lookup {
  std::vector<Entry> entries;
  CandidatesByType pool = poolOf(entries);
  IndexedCounts counts = countsOf(pool);

  static IndexedCounts countsOf(const CandidatesByType& pool) {
    IndexedCounts counts;
    for (const auto& [type, list] : pool) counts[type] = static_cast<int64_t>(list.size());
    return counts;
  }

  // Both paths, checked to agree; the line of the result.
  int64_t find(kf::TextView phrase, OpenLineWindow window, const ExactEligibility<int>& eligibility,
               ItemType type = ItemType::task) {
    const kf::Text key = exactNameKey(phrase, identity);
    const auto linear = findExactCandidate(key, type, pool, counts, window, entries, false, nullptr,
                                           identity, eligibility);
    ExactNameIndexCache cache;
    const auto indexed = findExactCandidate(key, type, pool, counts, window, entries, true, &cache,
                                            identity, eligibility);
    // A run without caches asks for the index but has none: the linear search answers.
    const auto uncached = findExactCandidate(key, type, pool, counts, window, entries, true,
                                             nullptr, identity, eligibility);
    EXPECT_EQ(uncached, linear);
    EXPECT_EQ(linear, indexed);
    return foundLine(linear, entries);
  }
};

TEST(FindExactCandidate, findsTheNearestMatchStrictlyInsideTheWindow) {
  Lookup lookup{.entries = {task(2, u"Call Bob @ Home"), task(4, u"call  bob @ home"),
                            task(6, u"Call Bob"), task(8, u"Call Bob @ Home")}};
  const Statuses none;
  const auto open = ExactEligibility<int>::forCompletion(none);
  struct Case {
    const char* name;
    OpenLineWindow window;
    int64_t line;
  };
  const Case cases[] = {
      {"greater line wins", {.lowerBound = -1, .upperBound = 10}, 8},
      {"upper bound excluded", {.lowerBound = -1, .upperBound = 8}, 4},
      {"lower bound excluded", {.lowerBound = 4, .upperBound = 8}, -1},
      {"both bounds on items", {.lowerBound = 2, .upperBound = 8}, 4},
      {"empty window", {.lowerBound = 5, .upperBound = 5}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lookup.find(u"Call Bob @ Home", c.window, open), c.line);
  }
  // A phrase is matched whole: no prefix or word-subset matching.
  EXPECT_EQ(lookup.find(u"Call", {.lowerBound = -1, .upperBound = 10}, open), -1);
  EXPECT_EQ(lookup.find(u"Call Bob @", {.lowerBound = -1, .upperBound = 10}, open), -1);
}

TEST(FindExactCandidate, keepsTheEarlierCandidateOfTwoOnTheSameLine) {
  // Two candidates on one line only arise from appended ones; the first in the list stays.
  std::vector<Entry> entries{task(3, u"same"), task(3, u"same")};
  CandidatesByType pool{{ItemType::task, {candidateOf(entries, 1), candidateOf(entries, 0)}}};
  const Statuses none;
  const auto found =
      findExactCandidate(u"same", ItemType::task, pool, {}, {-1, 9}, entries, false, nullptr,
                         identity, ExactEligibility<int>::forCompletion(none));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->entryIndex, 1);
}

TEST(FindExactCandidate, completionSkipsDoneTasksWhileRemovalSkipsOnlyRemovedOnes) {
  Lookup lookup{
      .entries = {task(1, u"water plants"), task(2, u"water plants"), task(3, u"water plants")}};
  Statuses statuses;
  stampRemoved<int>(1, 20, statuses);
  stampCompleted<int>(3, 21, statuses);
  const OpenLineWindow window{.lowerBound = -1, .upperBound = 10};
  EXPECT_EQ(lookup.find(u"water plants", window, ExactEligibility<int>::forCompletion(statuses)),
            2);
  EXPECT_EQ(lookup.find(u"water plants", window, ExactEligibility<int>::forRemoval(statuses)), 3);
  stampRemoved<int>(3, 22, statuses);
  stampRemoved<int>(2, 22, statuses);
  EXPECT_EQ(lookup.find(u"water plants", window, ExactEligibility<int>::forRemoval(statuses)), -1);
  EXPECT_EQ(lookup.find(u"water plants", window, ExactEligibility<int>::forCompletion(statuses)),
            -1);
}

TEST(FindExactCandidate, completionReadsStatusesThroughTheOverlayOrder) {
  Lookup lookup{.entries = {task(1, u"file taxes"), task(2, u"file taxes")}};
  const OpenLineWindow window{.lowerBound = -1, .upperBound = 10};
  const Statuses prior{{1, {.isCompleted = true}}, {2, {.isCompleted = true}}};
  const Statuses nothing;
  // Task 2's directive is being re-resolved: whatever the previous run said, it is open again.
  const std::unordered_set<int> reopened{2};
  EXPECT_EQ(lookup.find(u"file taxes", window,
                        ExactEligibility<int>::forCompletion(nothing, &reopened, &prior)),
            2);
  // This run's own status wins even for a reopened id.
  const Statuses current{{2, {.isRemoved = true}}};
  EXPECT_EQ(lookup.find(u"file taxes", window,
                        ExactEligibility<int>::forCompletion(current, &reopened, &prior)),
            -1);
  // Without the overlay inputs the previous run is not consulted.
  EXPECT_EQ(lookup.find(u"file taxes", window, ExactEligibility<int>::forCompletion(nothing)), 2);
}

TEST(FindExactCandidate, matchesDisplayContentWhenTheContentKeyDiffers) {
  Lookup lookup{.entries = {task(1, u"pay the bill", u"pay the invoice"),
                            task(2, u"pay the invoice"), task(3, u"pay rent")}};
  const Statuses none;
  const auto open = ExactEligibility<int>::forCompletion(none);
  EXPECT_EQ(lookup.find(u"pay the invoice", {.lowerBound = -1, .upperBound = 2}, open), 1);
  EXPECT_EQ(lookup.find(u"pay the invoice", {.lowerBound = -1, .upperBound = 9}, open), 2);
  EXPECT_EQ(lookup.find(u"pay the bill", {.lowerBound = -1, .upperBound = 9}, open), 1);
  EXPECT_EQ(lookup.find(u"pay rent", {.lowerBound = -1, .upperBound = 9}, open), 3);
}

// A candidate holds no text of its own: an entry edited in place after its pool was built (as a
// pool patched for an edit sees it) is found by its new text only.
TEST(FindExactCandidate, readsTheTextOfACandidateFromItsEntryAsItIsNow) {
  Lookup lookup{.entries = {task(2, u"buy milk"), task(4, u"call bob")}};
  lookup.entries[1].content = u"call the bank about the long overdue statement";
  const Statuses none;
  const auto open = ExactEligibility<int>::forCompletion(none);
  EXPECT_EQ(lookup.find(u"call the bank about the long overdue statement", {-1, 9}, open), 4);
  EXPECT_EQ(lookup.find(u"call bob", {-1, 9}, open), -1);
  EXPECT_EQ(lookup.find(u"buy milk", {-1, 9}, open), 2);
}

TEST(FindExactCandidate, searchesOnlyTheListOfTheGivenType) {
  Lookup lookup{.entries = {item(1, ItemType::bullet, u"milk"), task(2, u"eggs")}};
  const Statuses none;
  const auto open = ExactEligibility<int>::forRemoval(none);
  EXPECT_EQ(lookup.find(u"milk", {-1, 9}, open, ItemType::bullet), 1);
  EXPECT_EQ(lookup.find(u"milk", {-1, 9}, open, ItemType::task), -1);
  EXPECT_EQ(lookup.find(u"milk", {-1, 9}, open, ItemType::highlight), -1);
}

TEST(FindExactCandidate, leavesTheIndexCacheUntouchedForAnEmptyList) {
  const std::vector<Entry> entries{task(1, u"a")};
  const CandidatesByType emptyList{{ItemType::task, {}}};
  const CandidatesByType absentList;
  const Statuses none;
  ExactNameIndexCache cache;
  for (const CandidatesByType* pool : {&emptyList, &absentList}) {
    EXPECT_FALSE(findExactCandidate(u"a", ItemType::task, *pool, {{ItemType::task, 0}}, {-1, 9},
                                    entries, true, &cache, identity,
                                    ExactEligibility<int>::forRemoval(none)));
  }
  EXPECT_TRUE(cache.byType.empty());
}

TEST(FindExactCandidate, scansTheTailBeyondTheIndexedCountWhereAGreaterLineWins) {
  // Two tasks were in the pool when the run started; a write-to appended two more after them.
  const std::vector<Entry> entries{task(1, u"note it"), task(5, u"note it"), task(3, u"note it"),
                                   task(7, u"other")};
  const CandidatesByType pool{{ItemType::task,
                               {candidateOf(entries, 0), candidateOf(entries, 1),
                                candidateOf(entries, 2), candidateOf(entries, 3)}}};
  const IndexedCounts counts{{ItemType::task, 2}};
  const Statuses none;
  const auto open = ExactEligibility<int>::forCompletion(none);
  ExactNameIndexCache cache;
  const auto find = [&](OpenLineWindow window, bool useIndex) {
    return foundLine(findExactCandidate(u"note it", ItemType::task, pool, counts, window, entries,
                                        useIndex, &cache, identity, open),
                     entries);
  };
  EXPECT_EQ(find({-1, 9}, true), 5);
  EXPECT_EQ(find({-1, 4}, true), 3);  // the tail's line 3 beats the indexed hit on line 1
  EXPECT_EQ(find({1, 3}, true), -1);
  EXPECT_EQ(find({-1, 4}, false), 3);
  // The index covers only the first two candidates.
  EXPECT_EQ(cache.byType.at(ItemType::task).positions(u"note it"), (std::vector<int64_t>{0, 1}));
}

TEST(FindExactCandidate, keysOnlyTheTailOnceTheIndexIsBuilt) {
  const std::vector<Entry> entries{task(1, u"alpha"), task(2, u"beta"), task(3, u"gamma"),
                                   task(4, u"delta")};
  const CandidatesByType pool = poolOf(entries);
  const Statuses none;
  const auto open = ExactEligibility<int>::forRemoval(none);
  int keyed = 0;
  const TextTransform counting = [&](kf::TextView text) {
    ++keyed;
    return kf::Text(text);
  };
  ExactNameIndexCache cache;
  const auto find = [&](kf::TextView key, int64_t indexedCount) {
    keyed = 0;
    return foundLine(findExactCandidate(key, ItemType::task, pool, {{ItemType::task, indexedCount}},
                                        {-1, 9}, entries, true, &cache, counting, open),
                     entries);
  };
  EXPECT_EQ(find(u"beta", 4), 2);
  EXPECT_EQ(keyed, 4 + 1);  // the index is built once; the hit's key is confirmed
  EXPECT_EQ(find(u"missing", 4), -1);
  EXPECT_EQ(keyed, 0);  // no entry for the key and no tail: no scan at all
  EXPECT_EQ(find(u"delta", 4), 4);
  EXPECT_EQ(keyed, 1);

  ExactNameIndexCache partial;
  keyed = 0;
  EXPECT_EQ(foundLine(findExactCandidate(u"delta", ItemType::task, pool, {{ItemType::task, 2}},
                                         {-1, 9}, entries, true, &partial, counting, open),
                      entries),
            4);
  EXPECT_EQ(keyed, 2 + 2);  // two indexed keys (no hit to confirm), then the two tail candidates
}

TEST(FindExactCandidate, indexAndLinearPathsAgreeOverARandomNote) {
  std::mt19937 random(12);
  const std::vector<kf::Text> texts{u"Buy milk", u"buy  MILK",    u"Call Bob @ Home",
                                    u"call bob", u"Crème brûlée", u"creme brulee",
                                    u"a-b/c.d"};
  std::vector<Entry> entries;
  for (int64_t line = 0; line < 400; ++line) {
    if (random() % 9 == 0) continue;
    const kf::Text& text = texts[random() % texts.size()];
    std::optional<kf::Text> display;
    if (random() % 5 == 0) display = texts[random() % texts.size()];
    entries.push_back(task(line, text, display));
  }
  Lookup lookup{.entries = entries};
  Statuses statuses;
  for (const auto& entry : entries) {
    if (random() % 4 == 0) stampCompleted<int>(entry.id, 500, statuses);
    if (random() % 6 == 0) stampRemoved<int>(entry.id, 500, statuses);
  }
  int found = 0;
  int missed = 0;
  for (int round = 0; round < 60; ++round) {
    const auto lower = static_cast<int64_t>(random() % 420) - 10;
    const OpenLineWindow window{.lowerBound = lower,
                                .upperBound = lower + static_cast<int64_t>(random() % 200)};
    const kf::Text& phrase = texts[random() % texts.size()];
    SCOPED_TRACE(kf::toUtf8(phrase) + " " + std::to_string(window.lowerBound));
    // `find` itself compares the two paths.
    for (const auto& eligibility : {ExactEligibility<int>::forCompletion(statuses),
                                    ExactEligibility<int>::forRemoval(statuses)}) {
      (lookup.find(phrase, window, eligibility) < 0 ? missed : found) += 1;
    }
  }
  // The rounds exercise both outcomes.
  EXPECT_GT(found, 20);
  EXPECT_GT(missed, 5);
}

TEST(FindExactCandidate, narrowWindowsAreScannedUntilTheyHaveKeyedAsMuchAsTheIndexWould) {
  // 40 tasks; every third carries the phrase, some of them done, one shown under another text.
  std::vector<Entry> entries;
  for (int64_t line = 0; line < 40; ++line) {
    if (line == 21) {
      entries.push_back(task(line, u"file it", u"pay rent"));
    } else {
      entries.push_back(task(line, line % 3 == 0 ? u"pay rent" : u"other"));
    }
  }
  const CandidatesByType pool = poolOf(entries);
  const IndexedCounts counts{{ItemType::task, 40}};
  Statuses statuses;
  stampCompleted<int>(entries[18].id, 50, statuses);
  const auto open = ExactEligibility<int>::forCompletion(statuses);
  int keyed = 0;
  const TextTransform counting = [&](kf::TextView text) {
    ++keyed;
    return kf::Text(text);
  };
  ExactNameIndexCache cache;
  const auto find = [&](kf::TextView phrase, OpenLineWindow window, bool useIndex) {
    return foundLine(findExactCandidate(phrase, ItemType::task, pool, counts, window, entries,
                                        useIndex, useIndex ? &cache : nullptr, counting, open),
                     entries);
  };
  struct Case {
    const char16_t* phrase;
    OpenLineWindow window;
    int64_t line;
  };
  // Windows of at most half the list, walked up the note twice: the scans of the first walk and
  // two misses over twenty lines reach the budget of 40 keys, and the index answers the rest.
  const Case cases[] = {
      {u"pay rent", {-1, 4}, 3},   {u"pay rent", {3, 10}, 9},   {u"pay rent", {15, 20}, -1},
      {u"pay rent", {17, 23}, 21}, {u"pay rent", {20, 22}, 21}, {u"pay rent", {22, 30}, 27},
      {u"pay rent", {30, 38}, 36}, {u"pay rent", {33, 40}, 39}, {u"missing", {-1, 20}, -1},
      {u"missing", {19, 39}, -1},  {u"pay rent", {-1, 4}, 3},   {u"pay rent", {3, 10}, 9},
      {u"pay rent", {15, 20}, -1}, {u"pay rent", {17, 23}, 21}, {u"pay rent", {30, 38}, 36},
  };
  bool scannedFirst = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.lowerBound);
    EXPECT_EQ(find(c.phrase, c.window, false), c.line);
    const bool beforeIndex = cache.byType.empty();
    keyed = 0;
    EXPECT_EQ(find(c.phrase, c.window, true), c.line);
    if (beforeIndex && cache.byType.empty()) {
      // A scan keys no more than the candidates of its window, nearest first.
      EXPECT_LE(keyed, 2 * (c.window.upperBound - c.window.lowerBound - 1));
      scannedFirst = true;
    }
  }
  EXPECT_TRUE(scannedFirst);
  EXPECT_TRUE(cache.byType.contains(ItemType::task));
  EXPECT_LE(cache.scannedByType[ItemType::task], 40);
  // A window over more than half of the candidates builds the index at once.
  ExactNameIndexCache wide;
  EXPECT_EQ(foundLine(findExactCandidate(u"pay rent", ItemType::task, pool, counts, {-1, 25},
                                         entries, true, &wide, counting, open),
                      entries),
            24);
  EXPECT_TRUE(wide.byType.contains(ItemType::task));
}

// A scan keeps the key hashes it worked out: a later scan over the same candidates compares
// those and keys only the candidate whose hash matches, to confirm it.
TEST(FindExactCandidate, laterScansCompareTheHashesEarlierScansKept) {
  std::vector<Entry> entries;
  for (int64_t line = 0; line < 20; ++line) {
    entries.push_back(task(line, u"Task " + kf::toUtf16(std::to_string(line))));
  }
  const CandidatesByType pool = poolOf(entries);
  const Statuses none;
  const auto open = ExactEligibility<int>::forRemoval(none);
  int keyed = 0;
  const TextTransform counting = [&](kf::TextView text) {
    ++keyed;
    return kf::Text(text);
  };
  ExactNameIndexCache cache;
  const auto find = [&](kf::TextView key) {
    keyed = 0;
    return foundLine(findExactCandidate(key, ItemType::task, pool, {{ItemType::task, 20}}, {-1, 4},
                                        entries, true, &cache, counting, open),
                     entries);
  };
  EXPECT_EQ(find(u"missing"), -1);
  EXPECT_EQ(keyed, 4);  // lines 0 to 3, each once
  EXPECT_EQ(find(u"task 1"), 1);
  EXPECT_EQ(keyed, 1);  // only the match is keyed, to confirm it
  EXPECT_EQ(find(u"task 3"), 3);
  EXPECT_EQ(keyed, 1);
  EXPECT_TRUE(cache.byType.empty());
}

std::vector<Entry> blockNote() {
  // Block "Morning" on lines 2-4, block "morning" on 6-8, block "Evening" on 10-11.
  std::vector<Entry> entries;
  for (int64_t line : {2, 3, 4, 6, 7, 8, 10, 11}) entries.push_back(task(line, u"step"));
  return entries;
}

BlockCandidatesByType blocksOf() {
  return {{ItemType::task,
           {{.name = u"Morning", .entryIndices = {0, 1, 2}},
            {.name = u"morning", .entryIndices = {3, 4, 5}},
            {.name = u"Evening", .entryIndices = {6, 7}},
            {.name = u"Morning", .entryIndices = {}}}}};
}

TEST(FindExactBlockCandidate, ranksQualifyingBlocksByTheirFirstLine) {
  const std::vector<Entry> entries = blockNote();
  const BlockCandidatesByType blocks = blocksOf();
  const Statuses none;
  const auto open = ExactEligibility<int>::forCompletion(none);
  const auto firstLine = [&](kf::TextView key, OpenLineWindow window,
                             const ExactEligibility<int>& eligibility) -> int64_t {
    const auto found = findExactBlockCandidate(key, ItemType::task, blocks, entries, identity,
                                               eligibility, window);
    return found ? entries[static_cast<size_t>(found->entryIndices.front())].line : -1;
  };
  EXPECT_EQ(firstLine(u"morning", {-1, 20}, open), 6);
  // Only the third member of the later block lies in the window: it still qualifies the block.
  EXPECT_EQ(firstLine(u"morning", {7, 20}, open), 6);
  EXPECT_EQ(firstLine(u"morning", {-1, 6}, open), 2);
  EXPECT_EQ(firstLine(u"morning", {8, 20}, open), -1);
  EXPECT_EQ(firstLine(u"evening", {-1, 20}, open), 10);
  EXPECT_EQ(firstLine(u"step", {-1, 20}, open), -1);  // names only, never member texts
  EXPECT_EQ(firstLine(u"morning", {-1, 20}, open), 6);

  // A block whose members inside the window are all ineligible does not qualify.
  Statuses statuses;
  for (int id : {6, 7, 8}) stampCompleted<int>(id, 30, statuses);
  EXPECT_EQ(firstLine(u"morning", {-1, 20}, ExactEligibility<int>::forCompletion(statuses)), 2);
  EXPECT_EQ(firstLine(u"morning", {-1, 20}, ExactEligibility<int>::forRemoval(statuses)), 6);
  // Ranked by its first member even when only a later member is eligible.
  Statuses firstDone;
  stampRemoved<int>(6, 30, firstDone);
  EXPECT_EQ(firstLine(u"morning", {-1, 20}, ExactEligibility<int>::forRemoval(firstDone)), 6);
}

TEST(FindExactBlockCandidate, findsNothingForAnAbsentType) {
  const std::vector<Entry> entries = blockNote();
  const Statuses none;
  EXPECT_FALSE(findExactBlockCandidate(u"morning", ItemType::bullet, blocksOf(), entries, identity,
                                       ExactEligibility<int>::forRemoval(none), {-1, 20}));
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
