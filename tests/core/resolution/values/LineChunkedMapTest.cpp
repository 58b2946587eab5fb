#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/values/LineChunkedMap.h"

namespace kestrow::resolution {
namespace {

using Map = LineChunkedMap<int>;
using Model = std::map<int64_t, int>;

// Every read a caller makes, checked against the plain map: iteration both ways, lookups and
// bounds at each probe line.
void expectSameAs(const Map& map, const Model& model, const std::vector<int64_t>& probes) {
  ASSERT_EQ(map.size(), model.size());
  ASSERT_EQ(map.empty(), model.empty());
  EXPECT_TRUE(map == model);
  EXPECT_TRUE(std::equal(
      map.begin(), map.end(), model.begin(), model.end(),
      [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }));
  std::vector<std::pair<int64_t, int>> backwards;
  for (auto entry = map.end(); entry != map.begin();) backwards.push_back(*--entry);
  EXPECT_TRUE(std::equal(
      backwards.begin(), backwards.end(), model.rbegin(), model.rend(),
      [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }));
  for (const int64_t line : probes) {
    SCOPED_TRACE(line);
    EXPECT_EQ(map.contains(line), model.contains(line));
    if (const auto found = model.find(line); found != model.end()) {
      EXPECT_EQ(map.at(line), found->second);
    }
    const auto lower = model.lower_bound(line);
    const auto mapLower = map.lower_bound(line);
    ASSERT_EQ(mapLower == map.end(), lower == model.end());
    if (lower != model.end()) {
      EXPECT_EQ(mapLower->first, lower->first);
    }
    const auto upper = model.upper_bound(line);
    const auto mapUpper = map.upper_bound(line);
    ASSERT_EQ(mapUpper == map.end(), upper == model.end());
    if (upper != model.end()) {
      EXPECT_EQ(mapUpper->first, upper->first);
    }
  }
}

// Copies share runs of lines; writing one copy must leave every other copy as it was. Several
// maps are written and copied into one another at random, each beside a plain map that gets the
// same operations, and all are compared after every step.
TEST(LineChunkedMap, copiesWrittenAtRandomKeepTheirOwnEntries) {
  std::mt19937 random(31);
  // Lines packed into a few runs, spread over many, and below zero.
  const auto lineIn = [&](int spread) {
    return std::uniform_int_distribution<int64_t>(-2 * Map::chunkLines, spread)(random);
  };
  std::vector<int64_t> probes;
  for (int64_t line = -2 * Map::chunkLines - 1; line < 6 * Map::chunkLines; line += 7) {
    probes.push_back(line);
  }
  for (const int spread : {40, 6 * static_cast<int>(Map::chunkLines)}) {
    SCOPED_TRACE(spread);
    std::array<Map, 4> maps;
    std::array<Model, 4> models;
    for (int step = 0; step < 3000; ++step) {
      const auto slot = static_cast<std::size_t>(random() % maps.size());
      Map& map = maps[slot];
      Model& model = models[slot];
      const int64_t line = lineIn(spread);
      const int value = static_cast<int>(random() % 1000);
      switch (random() % 8) {
        case 0:
        case 1:
          map[line] = value;
          model[line] = value;
          break;
        case 2:
          EXPECT_EQ(map.insert_or_assign(line, value), model.insert_or_assign(line, value).second);
          break;
        case 3:
          EXPECT_EQ(map.try_emplace(line, value).second, model.try_emplace(line, value).second);
          break;
        case 4:
        case 5:
          EXPECT_EQ(map.erase(line), model.erase(line));
          break;
        case 6: {
          const auto from = static_cast<std::size_t>(random() % maps.size());
          map = maps[from];
          model = models[from];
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
        ASSERT_NO_FATAL_FAILURE(expectSameAs(maps[other], models[other], probes));
        for (std::size_t second = 0; second < maps.size(); ++second) {
          EXPECT_EQ(maps[other] == maps[second], models[other] == models[second]);
        }
      }
    }
  }
}

// Moves mixed with writes and copies: a chunk a move leaves shared holds its lines at an offset
// that only the moving map sees. Several maps are moved, written and copied into one another at
// random beside plain maps moved line by line, and all are compared after every step.
TEST(LineChunkedMap, copiesMovedAtRandomKeepTheirOwnEntries) {
  std::mt19937 random(57);
  constexpr int64_t spread = 8 * Map::chunkLines;
  std::vector<int64_t> probes;
  for (int64_t line = -Map::chunkLines; line < 3 * spread; line += 5) probes.push_back(line);
  const auto moved = [](const Model& model, int64_t removedFrom, int64_t firstMoved,
                        int64_t delta) {
    Model result;
    for (const auto& [line, value] : model) {
      if (line < removedFrom) result[line] = value;
      if (line >= firstMoved) result[line + delta] = value;
    }
    return result;
  };
  std::array<Map, 3> maps;
  std::array<Model, 3> models;
  for (int64_t line = 0; line < spread; line += 1 + static_cast<int64_t>(random() % 3)) {
    maps[0][line] = static_cast<int>(line);
    models[0][line] = static_cast<int>(line);
  }
  for (int step = 0; step < 2000; ++step) {
    const auto slot = static_cast<std::size_t>(random() % maps.size());
    Map& map = maps[slot];
    Model& model = models[slot];
    const auto line = static_cast<int64_t>(random() % spread);
    switch (random() % 6) {
      case 0:
      case 1: {
        // Return or a paste (lines put in), or lines deleted, at `line`.
        const auto removed = static_cast<int64_t>(random() % 4);
        const auto inserted = static_cast<int64_t>(random() % 4);
        map.moveLines(line, line + removed, inserted - removed);
        model = moved(model, line, line + removed, inserted - removed);
        break;
      }
      case 2:
        map[line] = step;
        model[line] = step;
        break;
      case 3:
        EXPECT_EQ(map.erase(line), model.erase(line));
        break;
      default: {
        const auto from = static_cast<std::size_t>(random() % maps.size());
        map = maps[from];
        model = models[from];
        break;
      }
    }
    for (std::size_t other = 0; other < maps.size(); ++other) {
      SCOPED_TRACE(testing::Message() << "step " << step << ", map " << other);
      ASSERT_NO_FATAL_FAILURE(expectSameAs(maps[other], models[other], probes));
      for (std::size_t second = 0; second < maps.size(); ++second) {
        EXPECT_EQ(maps[other] == maps[second], models[other] == models[second]);
      }
    }
  }
}

// A move shares every chunk wholly below the edit with the copy taken before it: only the chunk
// the edit falls in is made again, whatever the number of lines below.
TEST(LineChunkedMap, movingLinesKeepsTheChunksBelowShared) {
  Model model;
  for (int64_t line = 0; line < 40 * Map::chunkLines; line += 2) model[line] = 1;
  const Map before(model);
  // Filled in order, the map holds full chunks.
  const auto chunks = static_cast<Map::size_type>(model.size() / Map::chunkLines);
  ASSERT_EQ(before.chunksSharedWith(before), chunks);
  struct Case {
    int64_t removed;
    int64_t inserted;
  };
  for (const Case c : {Case{0, 1}, Case{0, 4}, Case{1, 0}, Case{3, 3}}) {
    SCOPED_TRACE(testing::Message() << c.removed << " out, " << c.inserted << " in");
    Map map = before;
    const int64_t edit = 3 * Map::chunkLines + 1;
    map.moveLines(edit, edit + c.removed, c.inserted - c.removed);
    // Only the chunk the edit falls in is made again.
    EXPECT_GE(map.chunksSharedWith(before), chunks - 1);
  }
}

// Equality reads only the entries between the chunks both maps share at the start and at the
// end: a copy edited in one place, in its first, a middle or its last chunk, compares as the
// plain maps do, whether the edit left the entries as they were or not.
TEST(LineChunkedMap, copyEditedInOnePlaceEqualsTheOriginalAsThePlainMapsDo) {
  Model model;
  for (int64_t line = 0; line < 12 * Map::chunkLines; ++line) model[line] = static_cast<int>(line);
  const Map before(model);
  const int64_t last = model.rbegin()->first;
  enum class Edit { sameValue, otherValue, eraseAndPutBack, erase, moveDownAndBack, moveDown };
  struct Case {
    Edit edit;
    bool equal;
  };
  const Case cases[] = {{Edit::sameValue, true},       {Edit::otherValue, false},
                        {Edit::eraseAndPutBack, true}, {Edit::erase, false},
                        {Edit::moveDownAndBack, true}, {Edit::moveDown, false}};
  for (const int64_t at : {int64_t{0}, int64_t{3}, 6 * Map::chunkLines + 5, last - 1, last}) {
    for (const Case c : cases) {
      SCOPED_TRACE(testing::Message() << "line " << at << ", edit " << static_cast<int>(c.edit));
      Map map = before;
      Model edited = model;
      switch (c.edit) {
        case Edit::sameValue:
          map[at] = static_cast<int>(at);
          break;
        case Edit::otherValue:
          map[at] = -1;
          edited[at] = -1;
          break;
        case Edit::eraseAndPutBack:
          map.erase(at);
          map[at] = static_cast<int>(at);
          break;
        case Edit::erase:
          map.erase(at);
          edited.erase(at);
          // The same count of entries, one of them elsewhere.
          map[last + 1] = 0;
          edited[last + 1] = 0;
          break;
        case Edit::moveDownAndBack:
          map.moveLines(at, at, 1);
          map.moveLines(at, at + 1, -1);
          break;
        case Edit::moveDown: {
          map.moveLines(at, at, 1);
          Model moved;
          for (const auto& [line, value] : model) moved[line >= at ? line + 1 : line] = value;
          edited = std::move(moved);
          break;
        }
      }
      ASSERT_TRUE(map == edited);
      EXPECT_EQ(map == before, c.equal);
      EXPECT_EQ(before == map, c.equal);
      EXPECT_EQ(edited == model, c.equal);
    }
  }
}

// The conversions a caller written against the plain map relies on.
// Lines taken out and those below moved, against the plain map moved line by line: across
// run boundaries, by whole runs and by less, up and down, at the first and past the last
// entry. A copy taken before keeps its entries, and both copies can be written afterwards.
TEST(LineChunkedMap, movedLinesMatchThePlainMapMovedLineByLine) {
  constexpr int64_t run = Map::chunkLines;
  struct Case {
    int64_t removedFrom;
    int64_t firstMoved;
    int64_t delta;
  };
  const Case cases[] = {
      {.removedFrom = 300, .firstMoved = 300, .delta = 1},
      {.removedFrom = 300, .firstMoved = 300, .delta = run},
      {.removedFrom = 300, .firstMoved = 304, .delta = -4},
      {.removedFrom = 300, .firstMoved = 301, .delta = 3},
      {.removedFrom = run, .firstMoved = 2 * run, .delta = -run},
      {.removedFrom = run - 1, .firstMoved = run + 1, .delta = 0},
      {.removedFrom = -run, .firstMoved = -run, .delta = 5},
      {.removedFrom = 10 * run, .firstMoved = 10 * run, .delta = 2},
      {.removedFrom = 0, .firstMoved = 0, .delta = 0},
  };
  // Entries packed in some runs, sparse in others, and a few below zero.
  Model model;
  for (int64_t line = -run - 3; line < 6 * run; line += (line / run) % 2 == 0 ? 1 : 7) {
    model[line] = static_cast<int>(line * 3);
  }
  std::vector<int64_t> probes;
  for (int64_t line = -2 * run; line < 8 * run; ++line) probes.push_back(line);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "out " << c.removedFrom << ".." << c.firstMoved << ", by " << c.delta);
    Map map(model);
    const Map copy = map;
    map.moveLines(c.removedFrom, c.firstMoved, c.delta);
    Model moved;
    for (const auto& [line, value] : model) {
      if (line < c.removedFrom) moved[line] = value;
      if (line >= c.firstMoved) moved[line + c.delta] = value;
    }
    expectSameAs(map, moved, probes);
    expectSameAs(copy, model, probes);

    map.insert_or_assign(c.removedFrom, -1);
    moved[c.removedFrom] = -1;
    map.erase(c.firstMoved + c.delta + 1);
    moved.erase(c.firstMoved + c.delta + 1);
    expectSameAs(map, moved, probes);
    expectSameAs(copy, model, probes);
  }
}

// A chunk the edit falls in is made again: its values move out of a chunk the map holds alone,
// and are copied out of one a copy shares. Values whose move leaves them empty (texts past the
// small-string room) tell the two apart: either way both maps keep every value.
TEST(LineChunkedMap, movingLinesKeepsTheValuesOfAChunkHeldAloneOrShared) {
  using TextMap = LineChunkedMap<std::string>;
  std::map<int64_t, std::string> model;
  for (int64_t line = 0; line < 3 * TextMap::chunkLines; ++line) {
    model[line] = "a value long enough to live on the heap, line " + std::to_string(line);
  }
  const int64_t inChunk = TextMap::chunkLines + 5;
  std::map<int64_t, std::string> moved;
  for (const auto& [line, value] : model) moved[line < inChunk ? line : line + 2] = value;
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "held alone");
    TextMap map(model);
    std::optional<TextMap> copy;
    if (shared) copy = map;
    map.moveLines(inChunk, inChunk, 2);
    EXPECT_TRUE(map == moved);
    if (copy) {
      EXPECT_TRUE(*copy == model);
    }
  }
}

TEST(LineChunkedMap, convertsToAndFromThePlainMapInOrder) {
  const Model model{{-3, 1}, {0, 2}, {5, 3}, {Map::chunkLines, 4}, {40 * Map::chunkLines, 5}};
  const Map map = model;
  EXPECT_TRUE(map == model);
  EXPECT_EQ(static_cast<Model>(map), model);
  const Map listed{{5, 3}, {-3, 1}, {40 * Map::chunkLines, 5}, {0, 2}, {Map::chunkLines, 4}};
  EXPECT_EQ(listed, map);
}

}  // namespace
}  // namespace kestrow::resolution
