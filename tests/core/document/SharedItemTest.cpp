/*
 * Checks how long an item lives while mutable handles, const handles and Nodes hold it and weak
 * handles watch it. The first test spreads one item over several holders, then drops them one by
 * one and compares counts at each step. The others cover access, comparison and null handles, and
 * items dropped on several threads at once. A count read through `lock()` includes the locked
 * handle itself, hence the `+ 1` in the expected values.
 */
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ItemNode.h"
#include "core/document/Node.h"

// An item keeps its holders' count in itself. Whether it lives is read through what it holds
// (its content's count) and through weak handles, never by comparing addresses.
namespace kestrow::document {
namespace {

ItemPtr makeItem(uint64_t id) {
  return ItemNode::make({.id = NodeID{id},
                         .content = {.rawText = u"a line long enough for a heap text"},
                         .range = SourceRange::wholeLine(0)});
}

// What holds an item besides the handle it was made with.
struct Holders {
  std::vector<ItemPtr> items;
  std::vector<ConstItemPtr> reads;
  std::vector<Node> nodes;

  // This equals the item's own count only while no element is null or moved from, so a case has to
  // refill a slot it moves out of.
  [[nodiscard]] long count() const {
    return static_cast<long>(items.size() + reads.size() + nodes.size());
  }
  // Lets go of exactly one holder, Nodes first and const handles last, and returns false once none
  // is left.
  bool dropOne() {
    if (!nodes.empty()) {
      nodes.pop_back();
    } else if (!items.empty()) {
      items.pop_back();
    } else if (!reads.empty()) {
      reads.pop_back();
    } else {
      return false;
    }
    return true;
  }
};

TEST(SharedItem, anItemLivesUntilItsLastHandleOrNodeLetsGo) {
  const struct {
    const char* name;
    std::function<Holders(ItemPtr)> hold;  // takes the handle the item was made with
  } cases[] = {
      {"copies and moves",
       [](ItemPtr item) {
         Holders held;
         held.items.push_back(item);
         held.items.push_back(held.items.back());
         // Moving hands over the parameter's own hold, so three handles remain in all, not four.
         held.items.push_back(std::move(item));
         return held;
       }},
      {"const handles",
       [](ItemPtr item) {
         Holders held;
         held.reads.emplace_back(item);
         held.reads.push_back(held.reads.front());
         held.reads.emplace_back(std::move(item));
         return held;
       }},
      {"nodes copied, moved and assigned",
       [](ItemPtr item) {
         Holders held;
         held.nodes.emplace_back(item);
         held.nodes.push_back(held.nodes.front());
         Node moved = std::move(held.nodes.front());
         // The move above emptied the front slot. Copying the back Node into it makes every slot
         // count again, and the case ends with five holders.
         held.nodes.front() = held.nodes.back();
         Node other(makeItem(9));
         // `other` held item 9, so the assignment must let that go as well as take a share in the
         // watched item.
         other = moved;
         held.nodes.push_back(std::move(moved));
         held.nodes.push_back(std::move(other));
         held.nodes.emplace_back(std::move(item));
         return held;
       }},
      {"handles assigned over others",
       [](ItemPtr item) {
         Holders held;
         ItemPtr other = makeItem(9);
         other = item;
         ItemPtr& same = other;
         // Assigning a handle to itself must leave the count unchanged and the item alive.
         other = same;
         held.items.push_back(std::exchange(other, nullptr));
         ConstItemPtr read = makeItem(10);
         read = std::move(item);
         held.reads.push_back(read);
         return held;
       }},
  };
  for (const auto& held : cases) {
    SCOPED_TRACE(held.name);
    ItemPtr item = makeItem(1);
    // This handle keeps the content readable after the item has ended, so the content's count can
    // tell whether the item let go of it.
    const formatting::SharedContent content = item->sharedContent();
    const long contentHolders = content.use_count();
    const WeakConstItemPtr watch = item;
    const WeakConstItemPtr sameWatch = watch;
    Holders holders = held.hold(std::move(item));
    // The handle must be empty by now, or it would be a holder that `count()` doesn't see.
    ASSERT_EQ(item, nullptr);
    {
      const ConstItemPtr locked = sameWatch.lock();
      ASSERT_NE(locked, nullptr);
      EXPECT_EQ(locked->id(), NodeID{1});
      EXPECT_EQ(locked.use_count(), holders.count() + 1);
    }
    // Stops at one holder, so that the drop after the loop is the one that ends the item.
    while (holders.count() > 1) {
      holders.dropOne();
      EXPECT_FALSE(watch.expired());
      EXPECT_EQ(watch.lock().use_count(), holders.count() + 1);
    }
    EXPECT_EQ(content.use_count(), contentHolders);
    holders.dropOne();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(sameWatch.expired());
    EXPECT_EQ(watch.lock(), nullptr);
    EXPECT_EQ(content.use_count(), contentHolders - 1);
  }
}

TEST(SharedItem, aHandleReadsItsItemAndComparesByIt) {
  const ItemPtr first = makeItem(1);
  const ItemPtr second = makeItem(2);
  const ConstItemPtr read = first;
  EXPECT_EQ(read, first);
  EXPECT_NE(read, second);
  EXPECT_EQ(read->id(), NodeID{1});
  EXPECT_EQ((*second).id(), NodeID{2});
  // Handles that compare equal must hash equally, whether const or not.
  EXPECT_EQ(std::hash<ConstItemPtr>()(read), std::hash<ItemPtr>()(first));
  // Just one of the two orders holds for different items, and which one is left open.
  EXPECT_TRUE((first < second) != (second < first));
  const ItemPtr none;
  EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(none);
  EXPECT_EQ(none.use_count(), 0);
  EXPECT_TRUE(WeakConstItemPtr().expired());
  EXPECT_TRUE(WeakConstItemPtr(none).expired());
}

// Items end on the threads that drop them while the main thread locks their weak handles: a
// lock gives the item whole or nothing, and every item ends once (ASan tells a second end or a
// read of an ended item).
TEST(SharedItem, itemsDroppedOnOtherThreadsWhileWatchedEndOnce) {
  constexpr int itemCount = 256;
  constexpr int threadCount = 4;
  // Item `at` goes to list `at % 4`, which gives each thread 64 items and a list that no other
  // thread touches.
  std::vector<std::vector<ItemPtr>> handed(threadCount);
  std::vector<WeakConstItemPtr> watches;
  for (int at = 0; at < itemCount; ++at) {
    ItemPtr item = makeItem(static_cast<uint64_t>(at + 1));
    // The weak handle has to be taken before the move on the next line empties `item`.
    watches.emplace_back(item);
    handed[at % threadCount].push_back(std::move(item));
  }
  std::vector<std::thread> threads;
  for (auto& items : handed) {
    threads.emplace_back([&items] {
      while (!items.empty()) items.pop_back();
    });
  }
  for (int round = 0; round < 64; ++round) {
    for (int at = 0; at < itemCount; ++at) {
      // A successful lock keeps the item alive for the read. If its thread has dropped it
      // meanwhile, the item ends here on the main thread.
      if (const ConstItemPtr item = watches[at].lock()) {
        EXPECT_EQ(item->id(), NodeID{static_cast<uint64_t>(at + 1)});
      }
    }
  }
  // Until the threads are joined they may still hold items, so the checks for expiry have to come
  // after.
  for (std::thread& thread : threads) thread.join();
  for (const WeakConstItemPtr& watch : watches) {
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(watch.lock(), nullptr);
  }
}

}  // namespace
}  // namespace kestrow::document
