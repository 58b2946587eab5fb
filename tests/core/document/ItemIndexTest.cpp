#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ItemIndex.h"

namespace kestrow::document {
namespace {

// Distinct non-null addresses standing for items; never dereferenced.
ItemNode* fakeItem(std::size_t k) { return reinterpret_cast<ItemNode*>((k + 1) * 16); }

// Identifiers as trees hold them (handed out in order, with gaps after edits), as hashing could
// cluster them (a stride of a power of two), and anywhere in 64 bits, 0 included.
std::vector<uint64_t> identifierPool(int pattern, std::mt19937_64& random) {
  std::vector<uint64_t> pool;
  for (uint64_t k = 0; k < 600; ++k) {
    switch (pattern) {
      case 0:
        pool.push_back(1 + k);
        break;
      case 1:
        pool.push_back(1 + k * 3 + random() % 3);
        break;
      case 2:
        pool.push_back(k << 16);
        break;
      default:
        pool.push_back(k == 0 ? 0 : random());
        break;
    }
  }
  return pool;
}

// Random inserts, assignments and erasures (of the held item, another one, or an identifier
// never held) against a plain map, through the growth of the table and back down to empty: every
// answer and every lookup afterwards agree.
TEST(ItemIndex, answersAsAMapThroughInsertsAssignmentsAndErasures) {
  for (int pattern = 0; pattern < 4; ++pattern) {
    for (uint64_t seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE("pattern " + std::to_string(pattern) + " seed " + std::to_string(seed));
      std::mt19937_64 random(seed * 7919 + static_cast<uint64_t>(pattern));
      const std::vector<uint64_t> pool = identifierPool(pattern, random);
      ItemIndex index(seed % 3 == 0 ? pool.size() : 0);
      std::unordered_map<uint64_t, ItemNode*> expected;
      const auto pick = [&] { return pool[random() % pool.size()]; };
      for (int step = 0; step < 3000; ++step) {
        const uint64_t id = pick();
        ItemNode* const item = fakeItem(random() % 4);
        const auto held = expected.find(id);
        // The later steps mostly erase, so that the table empties again.
        const int action = static_cast<int>(random() % 4);
        if (step < 2000 ? action == 0 : action != 0) {
          const bool heldItem = held != expected.end() && random() % 4 != 0;
          ItemNode* const named = heldItem ? held->second : item;
          const bool erases = held != expected.end() && held->second == named;
          ASSERT_EQ(index.erase(NodeID{id}, named), erases);
          if (erases) expected.erase(held);
        } else if (action == 1) {
          ASSERT_EQ(index.assign(NodeID{id}, item), held == expected.end());
          expected[id] = item;
        } else {
          ASSERT_EQ(index.insert(NodeID{id}, item), held == expected.end());
          expected.try_emplace(id, item);
        }
        ASSERT_EQ(index.size(), expected.size());
        const uint64_t probe = pick();
        const auto probed = expected.find(probe);
        ASSERT_EQ(index.find(NodeID{probe}), probed == expected.end() ? nullptr : probed->second);
      }
      for (const uint64_t id : pool) {
        const auto held = expected.find(id);
        ASSERT_EQ(index.find(NodeID{id}), held == expected.end() ? nullptr : held->second);
      }
    }
  }
}

TEST(ItemIndex, findsNothingWhenEmpty) {
  const ItemIndex index;
  EXPECT_EQ(index.find(NodeID{0}), nullptr);
  EXPECT_EQ(index.find(NodeID{42}), nullptr);
  ItemIndex erased;
  EXPECT_FALSE(erased.erase(NodeID{42}, fakeItem(0)));
  EXPECT_EQ(erased.size(), 0U);
}

}  // namespace
}  // namespace kestrow::document
