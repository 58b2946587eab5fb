/*
 * Runs the same operations on a kf::FlatMap and a std::map and requires equal answers, so the
 * standard container defines what is correct. An Op names a step and its key; apply() performs it
 * on both maps and compares what they return, and entriesOf() turns either map into the same kind
 * of vector so that whole contents can be compared. Short scripted sequences start from empty
 * maps, then one long pseudo-random sequence goes through the same apply(). A second test covers
 * construction from lists, equality and lookups.
 */
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/FlatMap.h"

namespace flat_map_test {

using Map = kf::FlatMap<int64_t, std::string>;
using Reference = std::map<int64_t, std::string>;

// The long run casts a number from 0 to 5 to this type, so the values must stay contiguous from
// zero, and the 6 used there must change with the number of steps here.
enum class Step { emplace, emplaceAtEnd, assign, subscript, eraseKey, eraseFound };

struct Op {
  Step step;
  int64_t key;
};

// Entries are copied in iteration order, so comparing two results checks the order of the keys as
// well as the values.
std::vector<std::pair<int64_t, std::string>> entriesOf(const Map& map) {
  return {map.begin(), map.end()};
}

std::vector<std::pair<int64_t, std::string>> entriesOf(const Reference& map) {
  return {map.begin(), map.end()};
}

// Applies `op` to both maps, checking that each answers as the other.
void apply(Map& map, Reference& reference, const Op& op, int serial) {
  // The serial differs from step to step, which tells a kept value from a replaced one: after
  // emplacing key 5 at serials 1 and 2, both maps must still hold "1".
  const std::string value = std::to_string(serial);
  switch (op.step) {
    case Step::emplace: {
      const auto [at, added] = map.emplace(op.key, value);
      const auto [expectedAt, expectedAdded] = reference.emplace(op.key, value);
      EXPECT_EQ(added, expectedAdded);
      EXPECT_EQ(at->second, expectedAt->second);
      break;
    }
    // The hint is right only for a key above all others. Emplacing 3 into {2, 5} with this hint
    // must still put it in the middle, and a key already there must give back the existing entry.
    case Step::emplaceAtEnd:
      EXPECT_EQ(map.emplace_hint(map.end(), op.key, value)->second,
                reference.emplace_hint(reference.end(), op.key, value)->second);
      break;
    // The compared flag is true when the key was added and false when only its value was replaced.
    case Step::assign:
      EXPECT_EQ(map.insert_or_assign(op.key, value).second,
                reference.insert_or_assign(op.key, value).second);
      break;
    case Step::subscript:
      // A missing key starts from an empty string, and a present one is appended to: key 5 at
      // serials 1 and 2 ends as "12".
      map[op.key] += value;
      reference[op.key] += value;
      break;
    case Step::eraseKey:
      EXPECT_EQ(map.erase(op.key), reference.erase(op.key));
      break;
    case Step::eraseFound:
      // Erasing at end() is undefined, so a missing key is skipped here, while erasing by key in
      // the reference simply removes nothing.
      if (const auto found = map.find(op.key); found != map.end()) map.erase(found);
      reference.erase(op.key);
      break;
  }
  EXPECT_EQ(map.contains(op.key), reference.contains(op.key));
  if (reference.contains(op.key)) {
    EXPECT_EQ(map.at(op.key), reference.at(op.key));
  }
  // Iterators of different containers cannot be compared, so each is tested against its own end:
  // the maps must agree on whether some key lies at or above op.key.
  EXPECT_EQ(map.lower_bound(op.key) == map.end(), reference.lower_bound(op.key) == reference.end());
}

TEST(FlatMap, answersAsAnOrderedMapWhateverTheOrderOfInsertions) {
  struct Case {
    const char* name;
    std::vector<Op> ops;
  };
  const std::vector<Case> cases{
      {.name = "ascending, appended",
       .ops = {{Step::emplaceAtEnd, 1}, {Step::emplaceAtEnd, 4}, {Step::emplace, 9}}},
      {.name = "below, between and above the entries",
       .ops =
           {{Step::emplace, 5}, {Step::emplace, 2}, {Step::emplaceAtEnd, 3}, {Step::emplace, 8}}},
      {.name = "an equal key keeps the first value",
       .ops = {{Step::emplace, 5}, {Step::emplace, 5}, {Step::emplaceAtEnd, 5}}},
      {.name = "an equal key's value replaced",
       .ops = {{Step::emplace, 5}, {Step::assign, 5}, {Step::assign, 2}, {Step::assign, 7}}},
      {.name = "subscripts add and change",
       .ops =
           {{Step::subscript, 5}, {Step::subscript, 5}, {Step::subscript, 1}, {Step::emplace, 3}}},
      {.name = "erased first, last, between and missing",
       .ops = {{Step::emplace, 1},
               {Step::emplace, 2},
               {Step::emplace, 3},
               {Step::emplace, 4},
               {Step::eraseKey, 1},
               {Step::eraseFound, 4},
               {Step::eraseKey, 9},
               {Step::eraseFound, 2},
               {Step::emplace, 2}}},
      {.name = "negative keys",
       .ops = {{Step::emplace, -3}, {Step::emplace, -7}, {Step::emplace, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map map;
    Reference reference;
    int serial = 0;
    for (const Op& op : c.ops) apply(map, reference, op, ++serial);
    EXPECT_EQ(entriesOf(map), entriesOf(reference));
    EXPECT_EQ(map.size(), reference.size());
  }
  // And a long run of every step over few keys, so that each meets every place in the map.
  std::mt19937 random(7);
  Map map;
  Reference reference;
  for (int serial = 0; serial < 2000; ++serial) {
    // Taking remainders of the engine's output, not a standard distribution, gives the same
    // sequence with every library, because the standard fixes the engine's numbers. Braced
    // initializers are evaluated left to right, so the step is drawn before the key.
    const Op op{.step = static_cast<Step>(random() % 6),
                .key = static_cast<int64_t>(random() % 40)};
    apply(map, reference, op, serial);
  }
  // During the run apply() looks only at the key just touched; this comparison would show damage
  // done to the other entries.
  EXPECT_EQ(entriesOf(map), entriesOf(reference));
}

TEST(FlatMap, listsAndComparisonsReadAsTheOrderedMap) {
  // Key 4 comes twice and out of order: the first value, "d", must win, as it does in std::map.
  const Map listed{{4, "d"}, {1, "a"}, {4, "other"}, {2, "b"}};
  EXPECT_EQ(entriesOf(listed), entriesOf(Reference{{4, "d"}, {1, "a"}, {4, "other"}, {2, "b"}}));
  EXPECT_EQ(listed, (Map{{1, "a"}, {2, "b"}, {4, "d"}}));
  // Equality has to look at values as well as keys, and on the next line at the size, since there
  // one map is the beginning of the other.
  EXPECT_NE(listed, (Map{{1, "a"}, {2, "b"}, {4, "x"}}));
  EXPECT_NE(listed, (Map{{1, "a"}, {2, "b"}}));
  EXPECT_EQ(listed.count(2), 1U);
  EXPECT_EQ(listed.count(3), 0U);
  EXPECT_EQ(listed.find(3), listed.end());
}

}  // namespace flat_map_test
