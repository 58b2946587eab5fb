#include <array>
#include <random>
#include <set>
#include <unordered_map>

#include <gtest/gtest.h>

#include "core/resolution/values/IdShardedMap.h"

namespace kestrow::resolution {
namespace {

using Map = IdShardedMap<int, int>;
using Model = std::unordered_map<int, int>;

void expectSameAs(const Map& map, const Model& model) {
  ASSERT_EQ(map.size(), model.size());
  ASSERT_EQ(map.empty(), model.empty());
  EXPECT_TRUE(map == model);
  std::size_t walked = 0;
  for (const auto& [key, value] : map) {
    ++walked;
    const auto found = model.find(key);
    ASSERT_NE(found, model.end()) << key;
    EXPECT_EQ(found->second, value) << key;
  }
  EXPECT_EQ(walked, model.size());
  for (const auto& [key, value] : model) EXPECT_EQ(map.at(key), value) << key;
}

// Copies share shards; writing one copy must leave every other copy as it was, and the entries
// one map names as possibly differing from another must include every entry that does. Several
// maps are written and copied into one another at random beside plain maps given the same
// operations.
TEST(IdShardedMap, copiesWrittenAtRandomKeepTheirOwnEntries) {
  std::mt19937 random(17);
  for (const int spread : {30, 20000}) {
    SCOPED_TRACE(spread);
    std::array<Map, 4> maps;
    std::array<Model, 4> models;
    for (int step = 0; step < 3000; ++step) {
      const auto slot = static_cast<std::size_t>(random() % maps.size());
      Map& map = maps[slot];
      Model& model = models[slot];
      const int key = static_cast<int>(random() % static_cast<unsigned>(spread));
      const int value = static_cast<int>(random() % 1000);
      switch (random() % 10) {
        case 0:
        case 1:
          map[key] = value;
          model[key] = value;
          break;
        case 2:
          EXPECT_EQ(map.insert_or_assign(key, value), model.insert_or_assign(key, value).second);
          break;
        case 3:
          EXPECT_EQ(map.try_emplace(key, value).second, model.try_emplace(key, value).second);
          break;
        case 4:
        case 5:
          EXPECT_EQ(map.erase(key), model.erase(key));
          break;
        case 6: {
          // Halve the even values and drop the odd ones above a bound.
          const int bound = static_cast<int>(random() % 1000);
          const auto edit = [bound](int, int& v) {
            if (v % 2 == 0) v /= 2;
            return v % 2 == 0 || v < bound;
          };
          map.rewriteEach(edit);
          for (auto entry = model.begin(); entry != model.end();) {
            entry = edit(entry->first, entry->second) ? std::next(entry) : model.erase(entry);
          }
          break;
        }
        case 7: {
          const auto from = static_cast<std::size_t>(random() % maps.size());
          map = maps[from];
          model = models[from];
          break;
        }
        case 8: {
          // Replace the value when it is even: an odd one stays, and its shard with it.
          const auto edit = [value](int& v) {
            if (v % 2 == 0) v = value;
          };
          bool changed = false;
          if (const auto found = model.find(key); found != model.end()) {
            const int before = found->second;
            edit(found->second);
            changed = found->second != before;
          }
          EXPECT_EQ(map.rewrite(key, edit), changed);
          break;
        }
        default:
          if (random() % 50 == 0) {
            map.clear();
            model.clear();
          }
          break;
      }
      for (std::size_t other = 0; other < maps.size(); ++other) {
        SCOPED_TRACE(other);
        ASSERT_NO_FATAL_FAILURE(expectSameAs(maps[other], models[other]));
        std::set<int> named;
        maps[other].forEachInShardsNotSharedWith(map, [&](int key, int) { named.insert(key); });
        for (const auto& [key, value] : models[other]) {
          const auto there = model.find(key);
          if (there == model.end() || there->second != value) {
            EXPECT_TRUE(named.contains(key)) << key;
          }
        }
        EXPECT_EQ(maps[other] == map, models[other] == model);
      }
    }
  }
}

// Identities handed out in order stand for the items of a note in order: a run writing the
// items of one stretch of the note must leave the copies sharing every shard outside a few,
// so that the entries the two copies may differ in are about the ones written.
TEST(IdShardedMap, writesToNeighbouringKeysCopyFewShards) {
  Map map;
  for (int key = 1; key <= 50000; ++key) map[key] = key;
  for (const int first : {1, 24700, 49400}) {
    SCOPED_TRACE(first);
    Map copy = map;
    for (int key = first; key < first + 600; ++key) {
      if (key % 3 == 0) {
        copy.erase(key);
      } else {
        copy[key] = -key;
      }
    }
    std::size_t named = 0;
    map.forEachInShardsNotSharedWith(copy, [&](int, int) { ++named; });
    EXPECT_LT(named, 2000U);
    EXPECT_EQ(copy.size(), map.size() - 200);
  }
}

// A rewrite that leaves a value as it was, or finds no value, writes nothing: the copies still
// share every shard, and the map holds no new key.
TEST(IdShardedMap, rewriteLeavingTheValueCopiesNoShard) {
  Map map;
  for (int key = 1; key <= 5000; ++key) map[key] = key;
  Map copy = map;
  for (int key = 1; key <= 6000; ++key) {
    EXPECT_FALSE(copy.rewrite(key, [](int& v) { v = v * 1; })) << key;
  }
  std::size_t named = 0;
  map.forEachInShardsNotSharedWith(copy, [&](int, int) { ++named; });
  EXPECT_EQ(named, 0U);
  EXPECT_EQ(copy.size(), 5000U);
  EXPECT_TRUE(copy.rewrite(7, [](int& v) { v = -v; }));
  EXPECT_EQ(copy.at(7), -7);
  EXPECT_EQ(map.at(7), 7);
}

}  // namespace
}  // namespace kestrow::resolution
