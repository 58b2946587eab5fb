/*
 * Drives a bounded map with short scripts of operations and checks which keys survive, then looks
 * at the stamps that decide eviction. Inserting a key and reading it through value() give it a
 * fresh stamp from a growing counter, while peek() leaves stamps alone. When a new key exceeds the
 * capacity, the entry with the lowest stamp goes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/BoundedLRU.h"

namespace {

using Map = kf::BoundedLRU<std::string, int>;

enum class Step { insert, peek, value, remove, removeAll };

struct Op {
  Step step;
  std::string key;
};

// The result follows the order of the candidates, not of stamps, so a case must list its remaining
// keys in that order.
std::vector<std::string> keysOf(const Map& map, const std::vector<std::string>& candidates) {
  std::vector<std::string> keys;
  for (const auto& key : candidates) {
    if (map.contains(key)) keys.push_back(key);
  }
  return keys;
}

// Each insert stores a new number, 1, 2 and so on, so replacing a key also changes its value.
void run(Map& map, const std::vector<Op>& ops) {
  int next = 0;
  for (const Op& op : ops) {
    switch (op.step) {
      case Step::insert:
        map.insert(++next, op.key);
        break;
      case Step::peek:
        (void)map.peek(op.key);
        break;
      case Step::value:
        (void)map.value(op.key);
        break;
      case Step::remove:
        map.removeValue(op.key);
        break;
      case Step::removeAll:
        map.removeAll();
        break;
    }
  }
}

TEST(BoundedLRU, evictsTheEntryWithTheOldestStamp) {
  struct Case {
    const char* name;
    int64_t capacity;
    std::vector<Op> ops;
    std::vector<std::string> remaining;
  };
  // With capacity 2, inserting A, B, A stamps B with 2 and A with 3, so inserting C drops B. With
  // a peek at A in place of the second insert, A keeps stamp 1 and is dropped.
  const std::vector<Case> cases = {
      {.name = "insertion order",
       .capacity = 2,
       .ops = {{Step::insert, "A"}, {Step::insert, "B"}, {Step::insert, "C"}},
       .remaining = {"B", "C"}},
      {.name = "replacing renews the stamp",
       .capacity = 2,
       .ops = {{Step::insert, "A"}, {Step::insert, "B"}, {Step::insert, "A"}, {Step::insert, "C"}},
       .remaining = {"A", "C"}},
      {.name = "a plain read renews nothing",
       .capacity = 2,
       .ops = {{Step::insert, "A"}, {Step::insert, "B"}, {Step::peek, "A"}, {Step::insert, "C"}},
       .remaining = {"B", "C"}},
      {.name = "a refreshing read renews the stamp",
       .capacity = 2,
       .ops = {{Step::insert, "A"}, {Step::insert, "B"}, {Step::value, "A"}, {Step::insert, "C"}},
       .remaining = {"A", "C"}},
      {.name = "replacing in a full map evicts nothing",
       .capacity = 2,
       .ops = {{Step::insert, "A"}, {Step::insert, "B"}, {Step::insert, "A"}, {Step::insert, "B"}},
       .remaining = {"A", "B"}},
      {.name = "capacity 0 acts as 1",
       .capacity = 0,
       .ops = {{Step::insert, "A"}, {Step::insert, "B"}},
       .remaining = {"B"}},
      {.name = "a removed entry frees its place",
       .capacity = 2,
       .ops = {{Step::insert, "A"}, {Step::insert, "B"}, {Step::remove, "A"}, {Step::insert, "C"}},
       .remaining = {"B", "C"}},
      {.name = "removing an absent key is no error",
       .capacity = 2,
       .ops = {{Step::insert, "A"}, {Step::remove, "Z"}, {Step::insert, "B"}},
       .remaining = {"A", "B"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Map map(test.capacity);
    run(map, test.ops);
    EXPECT_EQ(keysOf(map, {"A", "B", "C"}), test.remaining);
    // A capacity of 0 still holds one entry, hence the lower bound of 1.
    EXPECT_LE(map.count(), std::max<int64_t>(test.capacity, 1));
  }
}

TEST(BoundedLRU, readsReturnTheStoredValue) {
  Map map(2);
  map.insert(1, "A");
  map.insert(2, "A");
  ASSERT_NE(map.peek("A"), nullptr);
  EXPECT_EQ(*map.peek("A"), 2);
  EXPECT_EQ(map.value("A"), 2);
  EXPECT_EQ(map.peek("B"), nullptr);
  // The second insert of A replaced the first, so one entry is left.
  EXPECT_EQ(map.count(), 1);
}

TEST(BoundedLRU, stampsCountOnAcrossRemovalsAndRestartAfterRemoveAll) {
  Map map(4);
  map.insert(1, "A");
  map.insert(2, "B");
  EXPECT_EQ(map.value("Z"), std::nullopt);
  EXPECT_EQ(map.counter(), 2u) << "a miss renews nothing";
  (void)map.peek("A");
  EXPECT_EQ(map.counter(), 2u);

  map.removeValue("A");
  map.insert(3, "C");
  // The counter stood at 2 and the removal did not lower it, so C gets 3 although only B is left
  // beside it.
  EXPECT_EQ(map.stamp("C"), 3u);

  map.removeAll();
  EXPECT_EQ(map.count(), 0);
  map.insert(4, "D");
  EXPECT_EQ(map.stamp("D"), 1u);
}

TEST(BoundedLRU, copiesAreIndependent) {
  Map map(2);
  map.insert(1, "A");
  Map copy = map;
  copy.insert(2, "B");
  // The copy is full with A and B, so C evicts A there, while the original still holds A alone.
  copy.insert(3, "C");
  EXPECT_TRUE(map.contains("A"));
  EXPECT_FALSE(map.contains("B"));
  EXPECT_FALSE(copy.contains("A"));
}

}  // namespace
