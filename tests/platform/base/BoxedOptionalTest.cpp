#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/BoxedOptional.h"
#include "platform/base/Text.h"

// The boxed optional stands in for std::optional in the resolution entry and the processed
// item, which the engine's handlers, the incremental maintenance and the differential tests
// compare and copy as if it were one: it has to answer exactly as the optional would, and a copy
// has to stay its own value although copies share the stored one.
namespace kf {
namespace {

using Plain = std::optional<kf::Text>;
using Boxed = BoxedOptional<kf::Text>;

TEST(BoxedOptional, comparesAndConvertsExactlyAsTheOptionalItStandsFor) {
  struct Case {
    Plain left;
    Plain right;
  };
  const std::vector<Case> cases = {
      {.left = std::nullopt, .right = std::nullopt},
      {.left = std::nullopt, .right = kf::Text()},
      {.left = kf::Text(), .right = kf::Text()},
      {.left = kf::Text(u"groceries"), .right = std::nullopt},
      {.left = kf::Text(u"groceries"), .right = kf::Text(u"groceries")},
      {.left = kf::Text(u"groceries"), .right = kf::Text(u"Groceries")},
      // Past the string's inline room: equal texts in two heap blocks.
      {.left = kf::Text(u"a block name long enough to live on the heap"),
       .right = kf::Text(u"a block name long enough to live on the heap")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "left " << c.left.has_value() << " right " << c.right.has_value());
    const Boxed left = c.left;
    const Boxed right = c.right;
    const bool expected = c.left == c.right;
    EXPECT_EQ(left == right, expected);
    EXPECT_EQ(left == c.right, expected);
    EXPECT_EQ(c.left == right, expected);
    EXPECT_EQ(left != right, !expected);
    EXPECT_EQ(left == std::nullopt, !c.left.has_value());
    EXPECT_EQ(left.has_value(), c.left.has_value());
    EXPECT_EQ(static_cast<bool>(left), c.left.has_value());
    EXPECT_EQ(Plain(left), c.left);
    EXPECT_EQ(left.value_or(u"none"), c.left.value_or(u"none"));
    if (c.right) {
      EXPECT_EQ(left == *c.right, c.left == *c.right);
      EXPECT_EQ(left != *c.right, c.left != *c.right);
    }
  }
  EXPECT_TRUE(Boxed(u"milk") == u"milk");
  EXPECT_FALSE(Boxed() == u"");
  EXPECT_TRUE(Boxed(kf::Text()) == u"");
}

TEST(BoxedOptional, copiesShareTheValueYetWritingOneLeavesTheOthers) {
  const kf::Text name = u"a block name long enough to live on the heap";
  Boxed original = name;
  Boxed copy = original;
  EXPECT_TRUE(copy.sharesWith(original));
  copy = kf::Text(u"home office");  // replaces the copy's value only
  EXPECT_EQ(original, Plain(name));
  EXPECT_EQ(copy, Plain(u"home office"));
  EXPECT_FALSE(copy.sharesWith(original));

  copy = original;
  EXPECT_EQ(copy.emplace(u"garden"), u"garden");
  EXPECT_EQ(*original, name);

  // The value outlives the holder it was made in.
  Boxed kept = original;
  original.reset();
  EXPECT_FALSE(original.has_value());
  EXPECT_EQ(kept, Plain(name));
  original = kept;
  original = std::nullopt;
  EXPECT_EQ(kept, Plain(name));

  Boxed empty;
  copy = empty;
  EXPECT_FALSE(copy.has_value());
  copy = kept;
  copy = copy;  // NOLINT(clang-diagnostic-self-assign-overloaded)
  EXPECT_EQ(copy, kept);

  Boxed moved = std::move(copy);
  EXPECT_TRUE(moved.sharesWith(kept));
  moved = std::nullopt;
  EXPECT_EQ(moved, std::nullopt);
  EXPECT_EQ(kept, Plain(name));
  EXPECT_THROW((void)moved.value(), std::bad_optional_access);

  const BoxedOptional<std::vector<kf::Text>> words = std::vector<kf::Text>{u"buy", u"milk"};
  const auto wordsCopy = words;
  EXPECT_EQ(wordsCopy, words);
  EXPECT_EQ(&*wordsCopy, &*words);
}

// A list of entries shifting by a slot moves each holder into one already moved from: the
// source is left empty there. Moving into a holder with a value hands that value to the source,
// which lets go of it as any holder does (the sanitizers see a value kept or freed twice), and a
// holder moved into itself keeps its value.
TEST(BoxedOptional, movesIntoAHolderAndLeavesTheSourceTheValueItReplaced) {
  const kf::Text name = u"a block name long enough to live on the heap";
  const Boxed kept = name;
  std::vector<Boxed> slots = {kept, Boxed(u"second"), Boxed(), Boxed()};
  for (std::size_t at = 3; at-- > 0;) slots[at + 1] = std::move(slots[at]);
  EXPECT_EQ(slots[0], std::nullopt);
  EXPECT_TRUE(slots[1].sharesWith(kept));
  EXPECT_EQ(slots[2], Plain(u"second"));
  EXPECT_EQ(slots[3], std::nullopt);

  Boxed target = u"replaced";
  Boxed source = kept;
  target = std::move(source);
  EXPECT_TRUE(target.sharesWith(kept));
  EXPECT_EQ(source, Plain(u"replaced"));
  source.reset();
  EXPECT_EQ(target, Plain(name));

  Boxed& self = target;
  target = std::move(self);  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(target.sharesWith(kept));
}

// Entries are copied and dropped on the resolving thread while the main thread holds copies of
// the same values: the last holder, whichever thread it is on, frees the value once.
TEST(BoxedOptional, copiesMadeAndDroppedOnSeveralThreadsKeepTheValue) {
  const kf::Text name = u"a block name long enough to live on the heap";
  const Boxed shared = name;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        Boxed copy = shared;
        Boxed again = copy;
        copy.reset();
        if (!again.has_value()) return;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared, Plain(name));
}

// Giving many holders one value at once must leave each holder as assigning it alone would:
// holders that shared a former value, held none, already held the new value or are skipped,
// and a new value taken from one of the holders themselves. Every former value is freed once
// (the sanitizers watch the counts), while copies kept outside still read their own value.
TEST(BoxedOptional, assignedToEachHolderAsAssigningEachInTurn) {
  const Boxed block = kf::Text(u"block-12-code, long enough to live on the heap");
  const Boxed other = kf::Text(u"block-40-code, long enough to live on the heap");
  const Boxed next = kf::Text(u"block-13-code, long enough to live on the heap");
  struct Case {
    const char* name;
    std::vector<Boxed> holders;
    std::vector<bool> skipped;
    // The new value: `next`, or the holder at this position when not negative.
    int valueFrom = -1;
  };
  const std::vector<Case> cases = {
      {.name = "one shared value",
       .holders = {block, block, block},
       .skipped = {false, false, false}},
      {.name = "stretches of two values",
       .holders = {block, block, other, other, block},
       .skipped = {false, false, false, false, false}},
      {.name = "empty and skipped holders",
       .holders = {Boxed(), block, Boxed(), block},
       .skipped = {true, false, false, true}},
      {.name = "holding the new value already",
       .holders = {next, block, next},
       .skipped = {false, false, false}},
      {.name = "the value one of the holders",
       .holders = {block, other, block},
       .skipped = {false, false, false},
       .valueFrom = 1},
      {.name = "every holder skipped", .holders = {block, other}, .skipped = {true, true}},
      {.name = "no holder", .holders = {}, .skipped = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Slot {
      Boxed value;
      bool skipped = false;
    };
    std::vector<Slot> bulk;
    std::vector<Slot> oneByOne;
    for (std::size_t i = 0; i < c.holders.size(); ++i) {
      bulk.push_back({.value = c.holders[i], .skipped = c.skipped[i]});
      oneByOne.push_back(bulk.back());
    }
    const auto valueOf = [&](std::vector<Slot>& slots) -> const Boxed& {
      return c.valueFrom < 0 ? next : slots[static_cast<std::size_t>(c.valueFrom)].value;
    };
    const Boxed expected = valueOf(oneByOne);
    for (Slot& slot : oneByOne) {
      if (!slot.skipped) slot.value = expected;
    }
    Boxed::assignToEach(
        bulk, [](Slot& slot) { return slot.skipped ? nullptr : &slot.value; }, valueOf(bulk));
    ASSERT_EQ(bulk.size(), oneByOne.size());
    for (std::size_t i = 0; i < bulk.size(); ++i) {
      EXPECT_EQ(Plain(bulk[i].value), Plain(oneByOne[i].value)) << i;
    }
    bulk.clear();
    oneByOne.clear();
  }
  EXPECT_EQ(block, Plain(u"block-12-code, long enough to live on the heap"));
  EXPECT_EQ(other, Plain(u"block-40-code, long enough to live on the heap"));
  EXPECT_EQ(next, Plain(u"block-13-code, long enough to live on the heap"));
}

TEST(BoxedOptional, assigningAnUnboxedValueToEachLeavesEveryOtherHolderAsItWas) {
  const kf::Text former = u"block-12-code, long enough to live on the heap";
  const kf::Text other = u"block-40-code, long enough to live on the heap";
  const kf::Text now = u"block-13-code, long enough to live on the heap";
  enum class Holds { nothing, former, other };
  struct Case {
    const char* name;
    std::vector<Holds> holders;
    std::vector<bool> skipped;
    // A copy of the former value held outside the holders.
    bool formerHeldElsewhere = false;
  };
  const std::vector<Case> cases = {
      {.name = "one value held by them alone",
       .holders = {Holds::former, Holds::former, Holds::former},
       .skipped = {false, false, false}},
      {.name = "one value held elsewhere too",
       .holders = {Holds::former, Holds::former},
       .skipped = {false, false},
       .formerHeldElsewhere = true},
      {.name = "one value held by a skipped holder too",
       .holders = {Holds::former, Holds::former, Holds::former},
       .skipped = {false, true, false}},
      {.name = "two values",
       .holders = {Holds::former, Holds::other, Holds::former},
       .skipped = {false, false, false}},
      {.name = "an empty holder among them",
       .holders = {Holds::former, Holds::nothing},
       .skipped = {false, false}},
      {.name = "empty holders only",
       .holders = {Holds::nothing, Holds::nothing},
       .skipped = {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Slot {
      Boxed value;
      bool skipped = false;
    };
    std::vector<Slot> slots;
    {
      const Boxed formerBox = former;
      const Boxed otherBox = other;
      for (std::size_t i = 0; i < c.holders.size(); ++i) {
        const Holds holds = c.holders[i];
        slots.push_back({.value = holds == Holds::former  ? formerBox
                                  : holds == Holds::other ? otherBox
                                                          : Boxed(),
                         .skipped = c.skipped[i]});
      }
    }
    const Boxed elsewhere = c.formerHeldElsewhere ? slots.front().value : Boxed();
    std::vector<Plain> before;
    for (const Slot& slot : slots) before.push_back(Plain(slot.value));
    Boxed::assignToEach(
        slots, [](Slot& slot) { return slot.skipped ? nullptr : &slot.value; }, now);
    for (std::size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(Plain(slots[i].value), slots[i].skipped ? before[i] : Plain(now)) << i;
    }
    if (c.formerHeldElsewhere) {
      EXPECT_EQ(elsewhere, Plain(former));
    }
  }
}

// The value is writable only to a caller naming every holder there is: a change through it is
// read by each of them and by no other copy, and a copy made or dropped since changes the answer.
TEST(BoxedOptional, writableOnlyWhenHeldByExactlyTheHoldersNamed) {
  const kf::Text former = u"block-12-code, long enough to live on the heap";
  const kf::Text now = u"block-13-code, long enough to live on the heap";
  struct Case {
    const char* name;
    // Holders made of one value (none when zero), and copies of it kept elsewhere.
    uint32_t holders;
    uint32_t heldElsewhere;
    uint32_t named;
    bool writable;
  };
  const std::vector<Case> cases = {
      {.name = "none held", .holders = 0, .heldElsewhere = 0, .named = 0, .writable = false},
      {.name = "one holder named", .holders = 1, .heldElsewhere = 0, .named = 1, .writable = true},
      {.name = "three holders named",
       .holders = 3,
       .heldElsewhere = 0,
       .named = 3,
       .writable = true},
      {.name = "fewer named than hold it",
       .holders = 3,
       .heldElsewhere = 0,
       .named = 2,
       .writable = false},
      {.name = "more named than hold it",
       .holders = 2,
       .heldElsewhere = 0,
       .named = 3,
       .writable = false},
      {.name = "a copy held elsewhere",
       .holders = 2,
       .heldElsewhere = 1,
       .named = 2,
       .writable = false},
      {.name = "the copies elsewhere named too",
       .holders = 2,
       .heldElsewhere = 1,
       .named = 3,
       .writable = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Boxed> holders;
    if (c.holders != 0) holders.emplace_back(former);
    while (holders.size() < c.holders) holders.push_back(holders.front());
    std::vector<Boxed> elsewhere;
    for (uint32_t k = 0; k < c.heldElsewhere; ++k) elsewhere.push_back(holders.front());
    Boxed empty;
    Boxed& first = holders.empty() ? empty : holders.front();
    kf::Text* const value = first.writableWhenHeldBy(c.named);
    ASSERT_EQ(value != nullptr, c.writable);
    if (value == nullptr) {
      for (const Boxed& holder : holders) EXPECT_EQ(holder, Plain(former));
      continue;
    }
    *value = now;
    for (const Boxed& holder : holders) EXPECT_EQ(holder, Plain(now));
    for (const Boxed& copy : elsewhere) EXPECT_EQ(copy, Plain(now));
  }

  // Copies made and dropped change who holds the value.
  Boxed held = former;
  EXPECT_NE(held.writableWhenHeldBy(1), nullptr);
  {
    const Boxed copy = held;
    EXPECT_EQ(held.writableWhenHeldBy(1), nullptr);
    EXPECT_NE(held.writableWhenHeldBy(2), nullptr);
  }
  EXPECT_NE(held.writableWhenHeldBy(1), nullptr);
}

}  // namespace
}  // namespace kf
