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

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
