// The engine recycles the version of a list before the stored one into the next version once
// the readers let go of it. Recycling must never change a list a reader still holds, and the
// recycled list must come out exactly as a copy of the stored one with the new rows would.

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/sync/RecycledList.h"
#include "app/sync/SyncEngine.h"
#include "core/document/DocumentNode.h"
#include "platform/base/Text.h"
#include "tests/app/sync/support/SyncRecomputeCompare.h"

namespace kestrow::sync {
namespace {

using namespace synctest;
using Recycler = RecycledList<int>;

// The readers of a list's versions, as the editor holds them.
template <class Value>
struct Readers {
  using List = std::vector<Value>;
  // What readers hold, with the values they saw.
  std::vector<std::pair<std::shared_ptr<const List>, List>> held;
  // The versions readers have let go of: one of them may come back as the next version.
  std::vector<std::weak_ptr<const List>> released;
  int recycled = 0;

  // Checks `next`, handed out for the list stored at `before`: written in place when nobody
  // else held it, and counted when it is a version a reader let go of.
  void handedOut(const std::shared_ptr<List>& next, const List* before, bool exclusive) {
    if (exclusive) {
      EXPECT_EQ(next.get(), before) << "a list nobody else holds is written in place";
    } else {
      EXPECT_NE(next.get(), before);
    }
    for (const auto& gone : released) recycled += static_cast<int>(gone.lock() == next);
  }

  // Once `stored` is stored: every held version is still what its reader saw. The editor lets
  // go of the older result once the newer one is applied, and may hold the newest.
  void moveOn(const std::shared_ptr<List>& stored, bool readerHolds) {
    for (const auto& [list, seen] : held) EXPECT_EQ(*list, seen);
    for (const auto& [list, seen] : held) released.emplace_back(list);
    held.clear();
    if (readerHolds) held.emplace_back(stored, *stored);
  }
};

// One version step: the rows written, and whether a reader then holds the new list until the
// next step has written its successor, as the editor holds its newest result.
struct Step {
  std::vector<std::size_t> rows;
  bool readerHolds = true;
};

TEST(RecycledList, eachVersionEqualsTheStoredOneWithItsRowsWrittenAndHeldVersionsStay) {
  const struct Case {
    const char* name;
    std::vector<Step> steps;
    bool recycles = true;
  } cases[] = {
      {.name = "a reader always holding the newest",
       .steps = {{{1}}, {{4}}, {{1}}, {{0, 7}}, {{7}}, {{3}}}},
      {.name = "rows written twice and in place",
       .steps = {{{2}}, {{2}, false}, {{5}, false}, {{2}}, {{6}}, {{1}, false}, {{0}}, {{2}}}},
      {.name = "no reader at all",
       .steps = {{{1}, false}, {{2}, false}, {{3}, false}},
       .recycles = false},
      {.name = "the same rows each time", .steps = {{{3, 4}}, {{3, 4}}, {{3, 4}}, {{3, 4}}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Recycler recycler;
    const kf::Text path = u"note";
    auto stored = std::make_shared<std::vector<int>>(std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7});
    std::vector<int> expected = *stored;
    Readers<int> readers;
    int value = 100;
    for (const Step& step : test.steps) {
      const bool exclusive = stored.use_count() == 1;
      const std::vector<int>* before = stored.get();
      std::shared_ptr<std::vector<int>> next =
          recycler.writable(path, stored, exclusive, step.rows);
      readers.handedOut(next, before, exclusive);
      for (const std::size_t row : step.rows) (*next)[row] = expected[row] = value++;
      stored = next;
      EXPECT_EQ(*stored, expected);
      readers.moveOn(stored, step.readerHolds);
    }
    EXPECT_EQ(readers.recycled > 0, test.recycles);
  }
}

TEST(RecycledList, aSpareStillHeldOrOfAnotherNoteIsNotReused) {
  Recycler recycler;
  auto first = std::make_shared<std::vector<int>>(std::vector<int>{1, 2, 3});
  const std::shared_ptr<const std::vector<int>> reader = first;
  std::shared_ptr<std::vector<int>> second = recycler.writable(u"a", first, false, {0});
  (*second)[0] = 10;
  // The reader keeps the first version: the next one cannot be it.
  const std::shared_ptr<const std::vector<int>> secondReader = second;
  std::shared_ptr<std::vector<int>> third = recycler.writable(u"a", second, false, {1});
  EXPECT_NE(third.get(), first.get());
  (*third)[1] = 20;
  EXPECT_EQ(*reader, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(*third, (std::vector<int>{10, 20, 3}));

  // Another note's list never takes this note's spare.
  auto other = std::make_shared<std::vector<int>>(std::vector<int>{7, 8, 9});
  const std::shared_ptr<const std::vector<int>> otherReader = other;
  std::shared_ptr<std::vector<int>> otherNext = recycler.writable(u"b", other, false, {2});
  (*otherNext)[2] = 90;
  EXPECT_EQ(*otherNext, (std::vector<int>{7, 8, 90}));

  // A forgotten spare is not reused, even once nobody holds it.
  recycler.forget();
  EXPECT_FALSE(recycler.holdsSpare());
}

// Versions that splice the list (rows replaced by more or fewer rows, the rows after them moved)
// among versions that only write rows. The rows are lines: a moved row's value moves by the
// splice's delta, which the level function replays on a recycled version.
TEST(RecycledList, splicedVersionsEqualTheStoredOneSplicedAndHeldVersionsStay) {
  struct SpliceStep {
    std::size_t first = 0;
    std::size_t last = 0;
    std::vector<int> inserted;
    std::vector<std::size_t> rows;
    bool readerHolds = true;
    // Rows written that the level function copies itself (here whole: an int has no parts).
    std::vector<std::size_t> partRows = {};
  };
  const struct Case {
    const char* name;
    std::vector<SpliceStep> steps;
    bool recycles = true;
  } cases[] = {
      {.name = "Return and taken back, a reader holding the newest",
       .steps = {{1, 2, {1, 2}}, {1, 3, {1}}, {1, 2, {1, 2}}, {1, 3, {1}}}},
      {.name = "pastes and joins of different sizes, with rows written",
       .steps = {{0, 1, {0, 1, 2}, {5}},
                 {4, 6, {4}, {0}},
                 {2, 2, {}, {3}},
                 {3, 3, {9, 9}},
                 {0, 2, {0}, {1, 2}}}},
      {.name = "rows written in part",
       .steps = {{1, 2, {1, 2}, {}, true, {4, 6}},
                 {0, 1, {0}, {2}, true, {3}},
                 {2, 4, {2, 3, 4}, {}, true, {0, 7}},
                 {5, 6, {5}, {}, true, {1}}}},
      {.name = "row writes between splices",
       .steps = {{2, 3, {2, 3}}, {0, 0, {}, {4}}, {5, 6, {5, 6, 7}}, {0, 0, {}, {1}}, {1, 2, {1}}}},
      {.name = "no reader at all",
       .steps = {{1, 2, {1, 2}, {}, false}, {3, 4, {3}, {}, false}, {0, 1, {0, 1}, {}, false}},
       .recycles = false},
  };
  using Splice = Recycler::Splice;
  const auto moved = [](std::vector<int>& list, std::size_t from, int delta) {
    for (std::size_t i = from; i < list.size(); ++i) list[i] += delta;
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Recycler recycler;
    const kf::Text path = u"note";
    auto stored = std::make_shared<std::vector<int>>(std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7});
    std::vector<int> expected = *stored;
    Readers<int> readers;
    int value = 100;
    for (const SpliceStep& step : test.steps) {
      const bool exclusive = stored.use_count() == 1;
      const std::vector<int>* before = stored.get();
      const bool splices = step.last > step.first || !step.inserted.empty();
      const int delta =
          static_cast<int>(step.inserted.size()) - static_cast<int>(step.last - step.first);
      const auto splice = [&](std::vector<int>& list) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(step.first),
                   list.begin() + static_cast<std::ptrdiff_t>(step.last));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(step.first), step.inserted.begin(),
                    step.inserted.end());
        moved(list, step.first + step.inserted.size(), delta);
      };
      std::shared_ptr<std::vector<int>> next;
      if (splices) {
        next = recycler.writableForSplice(
            path, stored, exclusive,
            Splice{.first = step.first,
                   .last = step.last,
                   .inserted = step.inserted.size(),
                   .delta = delta},
            [&](std::vector<int>& list, const std::vector<int>& current, const Splice& last,
                const std::vector<std::size_t>& partRows) {
              const auto from = current.begin() + static_cast<std::ptrdiff_t>(last.first);
              list.erase(list.begin() + static_cast<std::ptrdiff_t>(last.first),
                         list.begin() + static_cast<std::ptrdiff_t>(last.last));
              list.insert(list.begin() + static_cast<std::ptrdiff_t>(last.first), from,
                          from + static_cast<std::ptrdiff_t>(last.inserted));
              moved(list, last.first + last.inserted, static_cast<int>(last.delta));
              for (const std::size_t row : partRows) list[row] = current[row];
            });
        splice(*next);
        splice(expected);
      } else {
        next = recycler.writable(path, stored, exclusive, step.rows);
      }
      readers.handedOut(next, before, exclusive);
      for (const std::size_t row : step.rows) (*next)[row] = expected[row] = value++;
      for (const std::size_t row : step.partRows) (*next)[row] = expected[row] = value++;
      if (splices) recycler.alsoChanged(next, step.rows, step.partRows);
      stored = next;
      EXPECT_EQ(*stored, expected);
      readers.moveOn(stored, step.readerHolds);
    }
    EXPECT_EQ(readers.recycled > 0, test.recycles);
  }
}

// The row of the splice tests below: a line, a part (a block's group) and an origin, of which
// each test reads what it is about (the others stay 0). One type for all of them, so the recycler
// is compiled once for it.
struct SplicedRow {
  int line = 0;
  int part = 0;
  int origin = 0;
  bool operator==(const SplicedRow&) const = default;
};

// A splice made by the recycler itself: a version one splice behind is brought level and spliced
// in one pass, and must come out as a copy of the stored list spliced the plain way. A row is a
// line and a part (a block's group): a moved row's line moves by the splice's delta, and the
// caller rewrites the part of some rows after each splice (the rows of `groups`) and of others
// (`partRows`), and some rows whole (`rows`).
TEST(RecycledList, rowsSplicedInOnePassEqualTheStoredOneSplicedAndHeldVersionsStay) {
  using Row = SplicedRow;
  using RowRecycler = RecycledList<Row>;
  struct SpliceStep {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t inserted = 0;
    std::vector<std::size_t> rows = {};
    std::vector<std::size_t> partRows = {};
    RowRecycler::RowRanges groups = {};
    bool readerHolds = true;
    // Only rows written whole (no splice): the recycler's plain `writable`.
    bool writesOnly = false;
  };
  const struct Case {
    const char* name;
    std::vector<SpliceStep> steps;
    bool recycles = true;
  } cases[] = {
      {.name = "Return and taken back, the groups below rewritten each time",
       .steps = {{.first = 3, .last = 3, .inserted = 1, .groups = {{5, 7}, {8, 11}}},
                 {.first = 3, .last = 4, .inserted = 0, .groups = {{4, 6}, {7, 10}}},
                 {.first = 3, .last = 3, .inserted = 1, .groups = {{5, 7}, {8, 11}}},
                 {.first = 3, .last = 4, .inserted = 0, .groups = {{4, 6}, {7, 10}}}}},
      {.name = "edits moving down the note, of different sizes",
       .steps = {{.first = 1, .last = 2, .inserted = 3, .rows = {0}, .partRows = {6}},
                 {.first = 5, .last = 5, .inserted = 1, .partRows = {9}, .groups = {{7, 9}}},
                 {.first = 8, .last = 10, .inserted = 1, .rows = {2}},
                 {.first = 9, .last = 9, .inserted = 2, .groups = {{0, 2}, {11, 12}}}}},
      {.name = "edits moving up the note, joins among them",
       .steps = {{.first = 8, .last = 10, .inserted = 0, .partRows = {1, 7}},
                 {.first = 4, .last = 6, .inserted = 1, .rows = {6}, .groups = {{5, 7}}},
                 {.first = 0, .last = 1, .inserted = 4, .partRows = {2}},
                 {.first = 0, .last = 3, .inserted = 1, .rows = {0, 8}}}},
      {.name = "an edit among the rows the last one inserted",
       .steps = {{.first = 2, .last = 3, .inserted = 4, .partRows = {3}},
                 {.first = 3, .last = 5, .inserted = 1, .rows = {2}, .groups = {{4, 8}}},
                 {.first = 1, .last = 4, .inserted = 2}}},
      {.name = "a group cut by the next splice, its rows on either side partly regrouped again",
       .steps = {{.first = 2, .last = 2, .inserted = 1, .groups = {{1, 7}}},
                 {.first = 3, .last = 5, .inserted = 1, .groups = {{1, 2}, {4, 5}, {9, 10}}},
                 {.first = 0, .last = 0, .inserted = 1, .groups = {{2, 3}, {5, 6}}}}},
      {.name = "many groups on both sides of each splice, few of them rewritten again",
       .steps =
           {{.first = 0,
             .last = 0,
             .inserted = 1,
             .groups = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 13}}},
            {.first = 6,
             .last = 6,
             .inserted = 1,
             .groups = {{0, 1}, {2, 3}, {4, 5}, {8, 9}, {10, 11}, {12, 14}}},
            {.first = 2, .last = 3, .inserted = 0, .groups = {{1, 2}, {3, 5}, {6, 7}, {9, 13}}},
            {.first = 12, .last = 12, .inserted = 2, .groups = {{0, 1}, {5, 6}}}}},
      {.name = "row writes between splices",
       .steps = {{.first = 2, .last = 2, .inserted = 1, .groups = {{3, 6}}},
                 {.rows = {4}, .writesOnly = true},
                 {.first = 6, .last = 7, .inserted = 3, .partRows = {0}},
                 {.rows = {1}, .writesOnly = true},
                 {.first = 1, .last = 2, .inserted = 0}}},
      {.name = "no reader at all",
       .steps = {{.first = 1, .last = 2, .inserted = 2, .readerHolds = false},
                 {.first = 3, .last = 4, .inserted = 1, .groups = {{4, 6}}, .readerHolds = false}},
       .recycles = false},
  };
  const auto moveLine = [](Row& row, int64_t delta) { row.line += static_cast<int>(delta); };
  const auto copyPart = [](Row& row, const Row& now, bool partLater) {
    if (!partLater) row.part = now.part;
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    RowRecycler recycler;
    const kf::Text path = u"note";
    auto stored = std::make_shared<std::vector<Row>>();
    for (int line = 0; line < 12; ++line) stored->push_back({.line = line, .part = line / 3});
    std::vector<Row> expected = *stored;
    Readers<Row> readers;
    int value = 100;
    for (std::size_t n = 0; n < test.steps.size(); ++n) {
      const SpliceStep& step = test.steps[n];
      SCOPED_TRACE(::testing::Message() << "step " << n);
      const bool exclusive = stored.use_count() == 1;
      const std::vector<Row>* before = stored.get();
      std::shared_ptr<std::vector<Row>> next;
      if (step.writesOnly) {
        next = recycler.writable(path, stored, exclusive, step.rows);
      } else {
        const auto delta =
            static_cast<int64_t>(step.inserted) - static_cast<int64_t>(step.last - step.first);
        std::vector<Row> inserted;
        for (std::size_t i = 0; i < step.inserted; ++i) inserted.push_back({value++, value++});
        // The plain route: the rows replaced, those after them moved.
        const auto first = expected.begin() + static_cast<std::ptrdiff_t>(step.first);
        expected.erase(first, expected.begin() + static_cast<std::ptrdiff_t>(step.last));
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(step.first),
                        inserted.begin(), inserted.end());
        for (std::size_t i = step.first + step.inserted; i < expected.size(); ++i)
          moveLine(expected[i], delta);
        next = recycler.splicedWritable(
            path, stored, exclusive,
            {.first = step.first, .last = step.last, .inserted = step.inserted, .delta = delta},
            std::move(inserted), moveLine, copyPart, step.groups);
        // What the caller then rewrites in part: some rows, and every row of its groups, which
        // it names as ranges.
        for (const std::size_t row : step.partRows)
          (*next)[row].part = expected[row].part = value++;
        for (const auto& [begin, end] : step.groups) {
          for (std::size_t row = begin; row < end; ++row)
            (*next)[row].part = expected[row].part = value++;
        }
        recycler.alsoChanged(next, step.rows, step.partRows, step.groups);
      }
      readers.handedOut(next, before, exclusive);
      for (const std::size_t row : step.rows) {
        (*next)[row] = expected[row] = {value, value + 1};
        value += 2;
      }
      stored = next;
      EXPECT_EQ(*stored, expected);
      readers.moveOn(stored, step.readerHolds);
    }
    EXPECT_EQ(readers.recycled > 0, test.recycles);
  }
}

TEST(RecycledList, aSplicedVersionTellsWhichOfItsRowsCameFromTheStoredListWhole) {
  // `origin` names the row a value was written to; only a row written or copied whole takes
  // another one, so each row's origin shows which version it came from.
  using Row = SplicedRow;
  using RowRecycler = RecycledList<Row>;
  using Splice = RowRecycler::Splice;
  const auto moveLine = [](Row& row, int64_t delta) { row.line += static_cast<int>(delta); };
  const auto copyPart = [](Row& row, const Row& now, bool partLater) {
    if (!partLater) row.part = now.part;
  };
  // The row of the list before `splice` that lands on `row`; none for an inserted one.
  const auto cameFrom = [](const Splice& splice, std::size_t row) -> std::optional<std::size_t> {
    if (row < splice.first) return row;
    if (row < splice.first + splice.inserted) return std::nullopt;
    return row - splice.first - splice.inserted + splice.last;
  };
  std::mt19937 random(11);
  RowRecycler recycler;
  const kf::Text path = u"note";
  int value = 1;
  auto stored = std::make_shared<std::vector<Row>>();
  for (int line = 0; line < 16; ++line) stored->push_back({line, 0, value++});
  // The version before the stored one as its reader saw it, and the splice between the two.
  std::vector<Row> previous;
  Splice lag;
  int recycled = 0;
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE(::testing::Message() << "step " << step);
    const std::size_t size = stored->size();
    const std::size_t first = random() % (size + 1);
    const std::size_t last = first + random() % (std::min<std::size_t>(size - first, 3) + 1);
    const std::size_t inserted = random() % 3;
    const Splice splice{
        .first = first,
        .last = last,
        .inserted = inserted,
        .delta = static_cast<int64_t>(inserted) - static_cast<int64_t>(last - first)};
    std::vector<Row> rows;
    for (std::size_t i = 0; i < inserted; ++i) {
      rows.push_back({value, value, value});
      ++value;
    }
    const std::size_t after = size - (last - first) + inserted;
    RowRecycler::RowRanges groups;
    if (after > first + inserted + 1) {
      const std::size_t begin = first + inserted + random() % (after - first - inserted);
      groups.emplace_back(begin, std::min(after, begin + 1 + random() % 4));
    }
    const std::vector<Row> before = *stored;
    auto next = recycler.splicedWritable(path, stored, false, splice, std::move(rows), moveLine,
                                         copyPart, groups);
    const RowRecycler::Source& source = recycler.lastSource();
    recycled += static_cast<int>(source.recycled);
    for (std::size_t row = 0; row < next->size(); ++row) {
      SCOPED_TRACE(::testing::Message() << "row " << row);
      const std::optional<std::size_t> inStored = cameFrom(splice, row);
      if (!inStored) continue;
      const bool copied = std::find(source.copiedWhole.begin(), source.copiedWhole.end(), row) !=
                          source.copiedWhole.end();
      if (!source.recycled) {
        EXPECT_FALSE(copied);
        EXPECT_EQ((*next)[row].origin, before[*inStored].origin);
        continue;
      }
      const std::optional<std::size_t> inPrevious = cameFrom(source.lag, *inStored);
      if (copied || !inPrevious) {
        EXPECT_TRUE(copied) << "a row the version before did not hold is copied whole";
        EXPECT_EQ((*next)[row].origin, before[*inStored].origin);
      } else {
        EXPECT_EQ((*next)[row].origin, previous[*inPrevious].origin);
      }
    }
    if (source.recycled) {
      EXPECT_EQ(source.lag, lag);
    }
    // The caller's rewrites: a row whole now and then, and the groups' part.
    std::vector<std::size_t> whole;
    if (next->size() > 0 && random() % 2 == 0) {
      whole.push_back(random() % next->size());
      (*next)[whole.back()] = {value, value, value};
      ++value;
    }
    for (const auto& [begin, end] : groups) {
      for (std::size_t row = begin; row < end; ++row) (*next)[row].part = value++;
    }
    recycler.alsoChanged(next, whole, {}, groups);
    previous = *stored;
    lag = splice;
    stored = next;
  }
  EXPECT_GT(recycled, 0);
}

// A caller finishing the moved rows of a list spliced where it lies while they are at hand must
// be told of each only once it is final: moved, shifted, and written by nothing after. A list a
// reader holds is copied or recycled instead, and nothing of it is told.
TEST(RecycledList, aListSplicedInPlaceTellsOfEachMovedRowOnceItIsFinal) {
  using Row = SplicedRow;
  using RowRecycler = RecycledList<Row>;
  constexpr std::size_t run = RowRecycler::inPlaceRun;
  const struct Case {
    const char* name;
    std::size_t size;
    RowRecycler::Splice splice;
    bool exclusive = true;
  } cases[] = {
      {"a Return far above the end", 3 * run + 17, {.first = 5, .last = 6, .inserted = 2}},
      {"a paste", 2 * run + 1, {.first = 0, .last = 1, .inserted = 4}},
      {"lines joined", 3 * run + 5, {.first = 9, .last = 11, .inserted = 1}},
      {"many rows taken out", 2 * run + 40, {.first = 3, .last = run + 3, .inserted = 0}},
      {"rows replaced one for one, their lines moved",
       run + 9,
       {.first = 2, .last = 4, .inserted = 2, .delta = 3}},
      {"an edit among the last rows", 2 * run, {.first = 2 * run - 2, .last = 2 * run - 1}},
      {"a list a reader holds", 2 * run + 3, {.first = 1, .last = 2, .inserted = 2}, false},
  };
  const auto moveLine = [](Row& row, int64_t delta) { row.line += static_cast<int>(delta); };
  const auto copyPart = [](Row&, const Row&, bool) {};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    RowRecycler::Splice splice = test.splice;
    if (splice.delta == 0) {
      splice.delta =
          static_cast<int64_t>(splice.inserted) - static_cast<int64_t>(splice.last - splice.first);
    }
    auto stored = std::make_shared<std::vector<Row>>();
    for (std::size_t k = 0; k < test.size; ++k)
      stored->push_back({.line = static_cast<int>(k), .origin = static_cast<int>(k)});
    // The plain route: the rows replaced, those after them moved.
    std::vector<Row> expected = *stored;
    std::vector<Row> inserted;
    for (std::size_t k = 0; k < splice.inserted; ++k)
      inserted.push_back({.line = -1, .origin = -1 - static_cast<int>(k)});
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(splice.first),
                   expected.begin() + static_cast<std::ptrdiff_t>(splice.last));
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(splice.first), inserted.begin(),
                    inserted.end());
    const std::size_t firstMoved = splice.first + splice.inserted;
    for (std::size_t k = firstMoved; k < expected.size(); ++k) moveLine(expected[k], splice.delta);
    const std::shared_ptr<const std::vector<Row>> reader =
        test.exclusive ? nullptr : std::shared_ptr<const std::vector<Row>>(stored);
    std::vector<int> told(expected.size(), 0);
    bool toldFinal = true;
    const auto inPlace = [&](std::size_t begin, std::size_t end) {
      EXPECT_LT(begin, end);
      EXPECT_LE(end - begin, run);
      for (std::size_t k = begin; k < end && k < told.size(); ++k) {
        ++told[k];
        toldFinal = toldFinal && (*stored)[k] == expected[k];
      }
    };
    const auto next =
        RowRecycler().splicedWritable(u"note", stored, test.exclusive, splice, std::move(inserted),
                                      moveLine, copyPart, {}, inPlace);
    EXPECT_EQ(*next, expected);
    EXPECT_TRUE(toldFinal) << "a row told of is as the splice leaves it";
    for (std::size_t k = 0; k < told.size(); ++k) {
      SCOPED_TRACE(::testing::Message() << "row " << k);
      // Only the moved rows of a list spliced where it lies, each once.
      EXPECT_EQ(told[k], test.exclusive && k >= firstMoved ? 1 : 0);
    }
  }
}

// Rows owning memory, as the engine's rows do, are moved by building each in its new slot and
// destroying it in the old one. Every row keeps its place in the register of the rows alive: it
// is built only where no row lives, destroyed once, and read or written only while alive.
class Presence {
 public:
  Presence() noexcept { enter(); }
  Presence(const Presence& other) noexcept {
    other.check();
    enter();
  }
  Presence& operator=(const Presence& other) noexcept {
    check();
    other.check();
    return *this;
  }
  ~Presence() { EXPECT_EQ(alive().erase(this), 1U) << "a row destroyed where none lives"; }
  void check() const { EXPECT_TRUE(alive().contains(this)) << "a row used where none lives"; }
  bool operator==(const Presence& other) const {
    check();
    other.check();
    return true;
  }

  static std::set<const Presence*>& alive() {
    static std::set<const Presence*> rows;
    return rows;
  }

 private:
  void enter() { EXPECT_TRUE(alive().insert(this).second) << "a row built over a live one"; }
};

TEST(RecycledList, rowsOwningMemoryAreMovedWholeAndEachDestroyedOnce) {
  struct Row {
    // Short texts lie inside the row, long ones on the heap.
    std::string text;
    std::shared_ptr<const int> shared;
    int line = 0;
    Presence presence;
    bool operator==(const Row&) const = default;
  };
  using RowRecycler = RecycledList<Row>;
  struct SpliceStep {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t inserted = 0;
    bool readerHolds = false;
  };
  const struct Case {
    const char* name;
    std::vector<SpliceStep> steps;
  } cases[] = {
      {"a paste in the middle and taken back, in place",
       {{.first = 5, .last = 6, .inserted = 4}, {.first = 5, .last = 9, .inserted = 1}}},
      {"a paste and taken back, each result held",
       {{.first = 5, .last = 6, .inserted = 4, .readerHolds = true},
        {.first = 5, .last = 9, .inserted = 1, .readerHolds = true},
        {.first = 5, .last = 6, .inserted = 4, .readerHolds = true},
        {.first = 5, .last = 9, .inserted = 1, .readerHolds = true}}},
      {"edits moving down the note, each result held",
       {{.first = 1, .last = 2, .inserted = 3, .readerHolds = true},
        {.first = 6, .last = 8, .inserted = 0, .readerHolds = true},
        {.first = 10, .last = 10, .inserted = 2, .readerHolds = true},
        {.first = 12, .last = 15, .inserted = 1, .readerHolds = true}}},
      {"edits moving up the note, held now and then",
       {{.first = 14, .last = 16, .inserted = 5},
        {.first = 8, .last = 8, .inserted = 1, .readerHolds = true},
        {.first = 3, .last = 7, .inserted = 2, .readerHolds = true},
        {.first = 0, .last = 1, .inserted = 0}}},
      {"the first rows taken out, then rows put before them",
       {{.first = 0, .last = 4, .inserted = 0}, {.first = 0, .last = 0, .inserted = 6}}},
      {"every row replaced, then rows added at the end",
       {{.first = 0, .last = 18, .inserted = 3},
        {.first = 3, .last = 3, .inserted = 4, .readerHolds = true},
        {.first = 7, .last = 7, .inserted = 2, .readerHolds = true}}},
      {"rows replaced one for one", {{.first = 2, .last = 5, .inserted = 3}}},
  };
  const auto moveLine = [](Row& row, int64_t delta) {
    row.presence.check();
    row.line += static_cast<int>(delta);
  };
  const auto copyPart = [](Row&, const Row&, bool) {};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    {
      int made = 0;
      const auto row = [&](int line) {
        ++made;
        const std::string text = made % 3 == 0
                                     ? "r" + std::to_string(made)
                                     : "a row long enough for the heap " + std::to_string(made);
        return Row{.text = text, .shared = std::make_shared<const int>(made), .line = line};
      };
      RowRecycler recycler;
      const kf::Text path = u"note";
      auto stored = std::make_shared<std::vector<Row>>();
      for (int line = 0; line < 18; ++line) stored->push_back(row(line));
      std::vector<Row> expected = *stored;
      Readers<Row> readers;
      for (std::size_t n = 0; n < test.steps.size(); ++n) {
        const SpliceStep& step = test.steps[n];
        SCOPED_TRACE(::testing::Message() << "step " << n);
        const bool exclusive = stored.use_count() == 1;
        const std::vector<Row>* before = stored.get();
        const auto delta =
            static_cast<int64_t>(step.inserted) - static_cast<int64_t>(step.last - step.first);
        std::vector<Row> inserted;
        for (std::size_t i = 0; i < step.inserted; ++i) inserted.push_back(row(-1));
        // The plain route: the rows replaced, those after them moved.
        const auto first = expected.begin() + static_cast<std::ptrdiff_t>(step.first);
        expected.erase(first, expected.begin() + static_cast<std::ptrdiff_t>(step.last));
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(step.first),
                        inserted.begin(), inserted.end());
        for (std::size_t i = step.first + step.inserted; i < expected.size(); ++i)
          moveLine(expected[i], delta);
        const std::shared_ptr<std::vector<Row>> next = recycler.splicedWritable(
            path, stored, exclusive,
            {.first = step.first, .last = step.last, .inserted = step.inserted, .delta = delta},
            std::move(inserted), moveLine, copyPart, {});
        readers.handedOut(next, before, exclusive);
        stored = next;
        EXPECT_EQ(*stored, expected);
        readers.moveOn(stored, step.readerHolds);
      }
    }
    EXPECT_TRUE(Presence::alive().empty()) << "every row built is destroyed";
    Presence::alive().clear();
  }
}

// Typing through the engine as the editor lives it: each applied result replaces the one held
// before, so the list before the stored one is free to be recycled on every keystroke. Two
// notes take turns, and now and then a caller keeps an older result too.
TEST(SyncRecycledList, typingWithTheNewestResultHeldMatchesAFullRecompute) {
  std::mt19937 random(4411);
  SyncEngine engine = synctest::plainEngine();
  const std::vector<kf::Text> fragments = {
      u"# Plans",
      u"+ Book the dentist",
      u"+ Water the tomatoes",
      u"Plain words here.",
      u"- Water",
      u"_ + Call the plumber",
      u"~",
      u"Measured twic^e",
      u"^ The manual",
      u"* Dinner with Priya",
      u"> + Book @ Plans",
      u"More plain words.",
      u"## Café notes",
      u"+ Pay the bill",
  };
  struct Note {
    kf::Text path;
    Lines lines;
    std::optional<HeldResult> newest;
    std::optional<HeldResult> older;
    int64_t sequence = 0;
    std::vector<std::weak_ptr<const std::vector<markup::ProcessedItem>>> released;
  };
  std::vector<Note> notes(2);
  for (std::size_t n = 0; n < notes.size(); ++n) {
    Note& note = notes[n];
    note.path = u"note" + kf::toUtf16(std::to_string(n));
    while (note.lines.size() < 40) note.lines.push_back(fragments[random() % fragments.size()]);
    note.newest.emplace(engine.syncSynchronous(note.path, joined(note.lines), {}, {}, 0));
  }
  int recycledLists = 0;
  for (int step = 0; step < 60; ++step) {
    Note& note = notes[(step / 5) % notes.size()];
    SCOPED_TRACE(::testing::Message() << "step " << step << " in " << kf::toUtf8(note.path));
    const auto line = static_cast<std::size_t>(random() % note.lines.size());
    kf::Text& edited = note.lines[line];
    if (edited.size() > 3 && random() % 3 == 0) {
      edited.pop_back();
    } else {
      edited.push_back(u"xe s"[random() % 4]);
    }
    engine.noteEdit(note.path, document::EditEvent{.fromLine = static_cast<int64_t>(line),
                                                   .toLine = static_cast<int64_t>(line),
                                                   .newLines = {edited},
                                                   .totalLinesAfter = std::ssize(note.lines),
                                                   .sequence = note.sequence++});
    const kf::Text text = joined(note.lines);
    SyncResult result = engine.syncSynchronous(note.path, text, {}, {},
                                               (*engine.lastDoc(note.path))->lastAppliedSequence());
    SyncEngine fresh = synctest::plainEngine();
    const SyncResult recomputed = fresh.syncSynchronous(note.path, text, {}, {}, std::nullopt);
    expectSameResult(result, recomputed, false);
    for (const Note& each : notes) {
      if (each.newest) each.newest->expectUnchanged();
      if (each.older) each.older->expectUnchanged();
    }
    if (HasFailure()) return;
    // The list of a result the caller let go of came back as this one's.
    for (const auto& gone : note.released)
      recycledLists += static_cast<int>(gone.lock() == result.processedItems.shared());
    // Mostly the editor's pattern (the newest result replaces the one before); every seventh
    // step a caller keeps the one before as well.
    if (note.older) note.released.emplace_back(note.older->result.processedItems.shared());
    if (step % 7 == 0) {
      note.older = std::move(note.newest);
    } else {
      if (note.newest) note.released.emplace_back(note.newest->result.processedItems.shared());
      note.older.reset();
    }
    note.newest.emplace(std::move(result));
  }
  EXPECT_GT(recycledLists, 0);
  EXPECT_GT(engine.pathCounters().processedSpliced, 30);
}

}  // namespace
}  // namespace kestrow::sync
