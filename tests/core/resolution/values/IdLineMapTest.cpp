#include <cstdint>
#include <random>
#include <unordered_map>

#include <gtest/gtest.h>

#include "core/resolution/values/IdLineMap.h"

namespace kestrow::resolution {
namespace {

using Map = IdLineMap<int>;
using Model = std::unordered_map<int, int64_t>;

// Sends every identity to one of two hashes, so that rows share probe runs that wrap around
// the table and taking one out must close the gap for the others.
struct CrowdingHash {
  std::size_t operator()(int id) const { return static_cast<std::size_t>(id % 2); }
};
using CrowdedMap = IdLineMap<int, CrowdingHash>;
using CrowdedModel = std::unordered_map<int, int64_t, CrowdingHash>;

template <class LineMap, class PlainMap>
void expectSameAs(const LineMap& map, const PlainMap& model, int spread) {
  ASSERT_EQ(map.size(), model.size());
  ASSERT_EQ(map.empty(), model.empty());
  EXPECT_TRUE(map == model);
  std::size_t walked = 0;
  for (const auto& [id, line] : map) {
    ++walked;
    const auto found = model.find(id);
    ASSERT_NE(found, model.end()) << id;
    EXPECT_EQ(found->second, line) << id;
  }
  EXPECT_EQ(walked, model.size());
  for (int id = 0; id < spread; ++id) {
    const auto found = model.find(id);
    ASSERT_EQ(map.contains(id), found != model.end()) << id;
    if (found != model.end()) {
      EXPECT_EQ(map.at(id), found->second) << id;
      EXPECT_EQ(map.find(id)->first, id);
    }
  }
}

// Taking a row out moves the last row into its place: after any run of writes, erasures and
// moves every identity must still find its own line, beside a plain map given the same steps.
// The maps are also copied into one another and compared, whatever order their rows are in.
template <class LineMap, class PlainMap>
void walkAtRandom(int spread) {
  std::mt19937 random(23);
  {
    LineMap map;
    PlainMap model;
    LineMap other;
    PlainMap otherModel;
    for (int step = 0; step < 4000; ++step) {
      const int id = static_cast<int>(random() % static_cast<unsigned>(spread));
      const auto line = static_cast<int64_t>(random() % 1000);
      switch (random() % 8) {
        case 0:
        case 1:
        case 2:
          map[id] = line;
          model[id] = line;
          break;
        case 3:
          EXPECT_EQ(map.erase(id), model.erase(id));
          break;
        case 4:
          if (const auto found = map.find(id); found != map.end()) {
            map.erase(found);
            model.erase(id);
          }
          break;
        case 5: {
          const auto delta = static_cast<int64_t>(random() % 21) - 10;
          map.moveLines(line, delta);
          for (auto& [key, at] : model) {
            if (at >= line) at += delta;
          }
          break;
        }
        case 6:
          other = map;
          otherModel = model;
          break;
        default:
          if (random() % 40 == 0) {
            map.clear();
            model.clear();
          }
          break;
      }
      ASSERT_NO_FATAL_FAILURE(expectSameAs(map, model, spread));
      ASSERT_NO_FATAL_FAILURE(expectSameAs(other, otherModel, spread));
      EXPECT_EQ(map == other, model == otherModel);
    }
  }
}

TEST(IdLineMap, writesErasuresAndMovesAtRandomKeepEachIdentitysLine) {
  for (const int spread : {8, 400}) {
    SCOPED_TRACE(spread);
    walkAtRandom<Map, Model>(spread);
    walkAtRandom<CrowdedMap, CrowdedModel>(spread);
  }
}

// Rows filed before a reserve, and after it, are found as before.
TEST(IdLineMap, reservingKeepsTheRowsFiled) {
  Map map;
  for (int id = 0; id < 20; ++id) map[id * 1024] = id;
  map.reserve(5000);
  for (int id = 20; id < 3000; ++id) map[id * 1024] = id;
  ASSERT_EQ(map.size(), 3000U);
  for (int id = 0; id < 3000; ++id) EXPECT_EQ(map.at(id * 1024), id) << id;
  EXPECT_FALSE(map.contains(1));
}

// The same identities on the same lines are equal however the rows came to be ordered.
TEST(IdLineMap, equalityIgnoresTheOrderOfTheRows) {
  Map filedInOrder;
  filedInOrder[1] = 10;
  filedInOrder[2] = 20;
  filedInOrder[3] = 30;
  Map filedAfterAnErasure;
  filedAfterAnErasure[3] = 30;
  filedAfterAnErasure[9] = 90;
  filedAfterAnErasure[2] = 20;
  filedAfterAnErasure[1] = 10;
  filedAfterAnErasure.erase(9);
  EXPECT_EQ(filedInOrder, filedAfterAnErasure);
  filedAfterAnErasure[1] = 11;
  EXPECT_NE(filedInOrder, filedAfterAnErasure);
  EXPECT_NE(filedInOrder, Map{});
}

}  // namespace
}  // namespace kestrow::resolution
