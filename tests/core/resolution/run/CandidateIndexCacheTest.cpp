#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/run/CandidateIndexCache.h"
#include "core/resolution/run/DisplayText.h"
#include "core/resolution/run/ExactNameIndexCache.h"
#include "tests/core/resolution/ResolutionFixture.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using markup::ItemType;
using namespace resolution::testing;

kf::Text identity(kf::TextView text) { return kf::Text(text); }

std::vector<Entry> manyTasks(int count) {
  std::vector<Entry> entries;
  for (int i = 0; i < count; ++i)
    entries.push_back(task(i, u"task number " + kf::toUtf16(std::to_string(i))));
  return entries;
}

TEST(CandidateIndexCache, buildsATypesIndexOnceAndHandsItToLaterDirectives) {
  const std::vector<Entry> entries = manyTasks(1000);
  const CandidatesByType pool = poolOf(entries);
  const auto& tasks = pool.at(ItemType::task);
  CandidateIndexCache cache;
  const PositionIndex& first = cache.index(ItemType::task, tasks, 1000, entries);
  EXPECT_EQ(first.count(), 1000);
  // The second directive gets the stored index even with another count.
  const PositionIndex& second = cache.index(ItemType::task, tasks, 10, entries);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.count(), 1000);

  // Identities are positions in the list; lines come from the entries.
  const auto hits = first.superset(std::vector<kf::Text>{u"number", u"999"}, std::nullopt);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits.front()->id, 999);
  EXPECT_EQ(hits.front()->line, 999);
}

TEST(CandidateIndexCache, keepsAnEmptyIndexFromAFirstCallWithCountZero) {
  const std::vector<Entry> entries = manyTasks(5);
  const CandidatesByType pool = poolOf(entries);
  CandidateIndexCache cache;
  EXPECT_EQ(cache.index(ItemType::task, pool.at(ItemType::task), 0, entries).count(), 0);
  EXPECT_EQ(cache.index(ItemType::task, pool.at(ItemType::task), 5, entries).count(), 0);
  // Other types are independent.
  EXPECT_EQ(cache.byType.size(), 1u);
}

TEST(CandidateIndexCache, indexesDisplayWordsAsWell) {
  const std::vector<Entry> entries{task(3, u"Call the office", u"Call the bank")};
  const CandidatesByType pool = poolOf(entries);
  CandidateIndexCache cache;
  const PositionIndex& index = cache.index(ItemType::task, pool.at(ItemType::task), 1, entries);
  EXPECT_EQ(index.superset(std::vector<kf::Text>{u"bank"}, std::nullopt).size(), 1u);
}

TEST(ExactNameIndexCache, listsAPositionUnderItsContentKeyAndADifferentDisplayKey) {
  const std::vector<Entry> entries{
      task(1, u"Pay  RENT", u"pay rent"),  // display keys the same: listed once
      task(2, u"Pay rent"),                // same key as the first
      task(3, u"Call office", u"Call bank"), task(4, u"late", std::nullopt)};
  const CandidatesByType pool = poolOf(entries);
  ExactNameIndexCache cache;
  const ExactNameTable& index =
      cache.index(ItemType::task, pool.at(ItemType::task), 3, entries, identity);
  EXPECT_EQ(index.size(), 4u);
  EXPECT_EQ(index.positions(u"pay rent"), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(index.positions(u"call office"), (std::vector<int64_t>{2}));
  EXPECT_EQ(index.positions(u"call bank"), (std::vector<int64_t>{2}));
  EXPECT_TRUE(index.positions(u"late").empty());
  // Later calls get the stored map; the fourth candidate stays outside it.
  EXPECT_EQ(&cache.index(ItemType::task, pool.at(ItemType::task), 4, entries, identity), &index);
}

TEST(ExactNameIndexCache, keysThroughTheRunsDisplayText) {
  const std::vector<Entry> entries{task(1, u"**Pay** rent")};
  const CandidatesByType pool = poolOf(entries);
  DisplayTextMemo memo;
  ExactNameIndexCache formatted;
  EXPECT_TRUE(
      formatted
          .index(ItemType::task, pool.at(ItemType::task), 1, entries, makeDisplayText(false, memo))
          .positions(u"pay rent")
          .size() == 1);
  ExactNameIndexCache literal;
  EXPECT_TRUE(
      literal
          .index(ItemType::task, pool.at(ItemType::task), 1, entries, makeDisplayText(true, memo))
          .positions(u"**pay** rent")
          .size() == 1);
}

// Tables of a few slots and of many (past the size where the table sorts by radix), in position
// order as an index files them and shuffled: every hash names exactly its slots, positions
// ascending. The hashes collide often and differ in single bytes, the highest among them.
TEST(ExactNameTable, namesEveryHashsSlotsInPositionOrder) {
  std::mt19937_64 random(29);
  for (const std::size_t positions : {std::size_t{5}, std::size_t{300}, std::size_t{6000}}) {
    std::vector<uint64_t> hashes;
    for (int i = 0; i < 40; ++i) hashes.push_back(random());
    hashes.push_back(0);
    hashes.push_back(uint64_t{1} << 63);
    hashes.push_back((uint64_t{1} << 63) | 1);
    std::vector<ExactNameTable::Slot> slots;
    for (std::size_t position = 0; position < positions; ++position) {
      const uint64_t first = hashes[random() % hashes.size()];
      slots.push_back({.hash = first, .position = int64_t(position)});
      // A second hash for some positions, as a display content that keys otherwise gives.
      const uint64_t second = hashes[random() % hashes.size()];
      if (random() % 3 == 0 && second != first) {
        slots.push_back({.hash = second, .position = int64_t(position)});
      }
    }
    std::map<uint64_t, std::vector<int64_t>> expected;
    for (const auto& slot : slots) expected[slot.hash].push_back(slot.position);
    std::vector<ExactNameTable::Slot> shuffled = slots;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const auto& given : {slots, shuffled}) {
      const ExactNameTable table(given);
      ASSERT_EQ(table.size(), slots.size());
      for (const uint64_t hash : hashes) {
        SCOPED_TRACE(::testing::Message() << positions << " positions, hash " << hash);
        std::vector<int64_t> named;
        for (const auto& slot : table.withHash(hash)) {
          EXPECT_EQ(slot.hash, hash);
          named.push_back(slot.position);
        }
        EXPECT_EQ(named, expected[hash]);
      }
      EXPECT_TRUE(table.withHash(12345).empty());
    }
  }
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
