#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/values/ArenaAllocator.h"

namespace kestrow::resolution {
namespace {

using PlainNodeMap = std::unordered_map<uint64_t, std::optional<std::string>>;
using ArenaNodeMap =
    std::unordered_map<uint64_t, std::optional<std::string>, std::hash<uint64_t>,
                       std::equal_to<uint64_t>,
                       ArenaAllocator<std::pair<const uint64_t, std::optional<std::string>>>>;

std::vector<std::pair<uint64_t, std::optional<std::string>>> arenaTestOrder(const auto& map) {
  return {map.begin(), map.end()};
}

// The map's order of iteration is part of what its readers see (they insert into other sets in
// that order): the arena changes where nodes live, never their order.
TEST(ArenaAllocator, aMapInAnArenaIteratesAsThePlainMapOverRandomInsertsAndErases) {
  std::mt19937_64 random(7);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    PlainNodeMap plain;
    ArenaNodeMap arena;
    const std::size_t reserved = random() % 64;
    plain.reserve(reserved);
    arena.reserve(reserved);
    for (int step = 0; step < 600; ++step) {
      const uint64_t key = random() % 400;
      if (random() % 4 == 0) {
        EXPECT_EQ(plain.erase(key), arena.erase(key));
      } else {
        // Long values spill out of the string's own buffer into the heap.
        std::optional<std::string> value;
        if (random() % 3 != 0)
          value = std::string(random() % 40, 'a' + static_cast<char>(key % 26));
        EXPECT_EQ(plain.try_emplace(key, value).second, arena.try_emplace(key, value).second);
      }
    }
    EXPECT_EQ(arenaTestOrder(plain), arenaTestOrder(arena));
  }
}

TEST(ArenaAllocator, copiesAndMovesKeepTheirNodesAlive) {
  std::optional<ArenaNodeMap> first(std::in_place);
  for (uint64_t key = 0; key < 3000; ++key) first->try_emplace(key, std::string(30, 'x'));
  ArenaNodeMap copied = *first;
  ArenaNodeMap other;
  other.try_emplace(1, std::string(50, 'y'));
  // The target of a move assignment gives up its own arena and takes the source's.
  other = std::move(*first);
  first.reset();
  ASSERT_EQ(copied.size(), 3000u);
  ASSERT_EQ(other.size(), 3000u);
  for (uint64_t key = 0; key < 3000; ++key) {
    ASSERT_EQ(copied.at(key), std::string(30, 'x'));
    ASSERT_EQ(other.at(key), std::string(30, 'x'));
  }
  // One allocation larger than any block the arena has made so far.
  std::vector<uint64_t, ArenaAllocator<uint64_t>> large(100000, 5);
  EXPECT_EQ(large.back(), 5u);
}

}  // namespace
}  // namespace kestrow::resolution
