#include <array>
#include <functional>
#include <random>
#include <set>
#include <unordered_map>
#include <utility>

#include <gtest/gtest.h>

#include "core/resolution/values/IdShardedMap.h"

namespace kestrow::resolution {
namespace {

using Map = IdShardedMap<int, int>;
using Model = std::unordered_map<int, int>;

// A table of a few shards, as the maps of overrides use: every shard holds many runs of keys.
using SmallMap = IdShardedMap<int, int, std::hash<int>, 64>;

template <class AnyMap>
void expectSameAs(const AnyMap& map, const Model& model) {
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
// operations; with `moreWrites`, edits of the values a predicate picks, and moves of one map into
// another (which leave the map moved from empty), are among them.
template <class AnyMap>
void writeCopiesAtRandom(bool moreWrites) {
  std::mt19937 random(17);
  for (const int spread : {30, 20000}) {
    SCOPED_TRACE(spread);
    std::array<AnyMap, 4> maps;
    std::array<Model, 4> models;
    for (int step = 0; step < 3000; ++step) {
      const auto slot = static_cast<std::size_t>(random() % maps.size());
      AnyMap& map = maps[slot];
      Model& model = models[slot];
      const int key = static_cast<int>(random() % static_cast<unsigned>(spread));
      const int value = static_cast<int>(random() % 1000);
      switch (random() % (moreWrites ? 12 : 10)) {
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
        case 9: {
          // Negate the values above a bound, as a line move rewrites the lines below an edit.
          const int bound = static_cast<int>(random() % 1000);
          const auto above = [bound](int, int v) { return v > bound; };
          map.rewriteWhere(above, [](int& v) { v = -v; });
          for (auto& [k, v] : model) {
            if (above(k, v)) v = -v;
          }
          break;
        }
        case 10: {
          const auto from = static_cast<std::size_t>(random() % maps.size());
          if (from == slot) break;
          map = std::move(maps[from]);
          model = std::move(models[from]);
          EXPECT_TRUE(maps[from].empty());
          EXPECT_TRUE(maps[from] == AnyMap{});
          models[from].clear();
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

TEST(IdShardedMap, copiesWrittenAtRandomKeepTheirOwnEntries) { writeCopiesAtRandom<Map>(false); }

// The same with a small shard table, whose shards each hold keys from many runs, and with
// selective rewrites among the writes.
TEST(IdShardedMap, smallTableCopiesWrittenAtRandomKeepTheirOwnEntries) {
  writeCopiesAtRandom<SmallMap>(true);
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

// A selective rewrite copies only the shards holding a picked entry: a copy keeps sharing every
// other shard, and keeps its own values in the shards that were copied.
TEST(IdShardedMap, rewriteWhereCopiesOnlyShardsWithPickedEntries) {
  struct Case {
    const char* name;
    int firstPicked;
    std::size_t named;
  };
  // Keys 0..639 fill one run of 64 in each of ten shards.
  const Case cases[] = {
      {.name = "none picked", .firstPicked = 1000, .named = 0},
      {.name = "the last run", .firstPicked = 576, .named = 64},
      {.name = "one key", .firstPicked = 639, .named = 64},
      {.name = "every key", .firstPicked = 0, .named = 640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallMap map;
    for (int key = 0; key < 640; ++key) map[key] = key;
    SmallMap copy = map;
    copy.rewriteWhere([&](int key, int) { return key >= c.firstPicked; }, [](int& v) { v = -v; });
    std::size_t named = 0;
    map.forEachInShardsNotSharedWith(copy, [&](int, int) { ++named; });
    EXPECT_EQ(named, c.named);
    for (int key = 0; key < 640; ++key) {
      EXPECT_EQ(copy.at(key), key >= c.firstPicked ? -key : key) << key;
      EXPECT_EQ(map.at(key), key) << key;
    }
  }
}

}  // namespace
}  // namespace kestrow::resolution
