#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/display/PositionSlots.h"

namespace kestrow::resolution {
namespace {

// Keys filed by bits that collide often (and wrap around the table's end), or that share their
// low bits and differ only in the high bits a slot keeps, through growth, a refiling that drops
// and renumbers positions, and a clear: every key is found at its position, and no other key is.
TEST(PositionSlots, findsEachFiledPositionThroughGrowthRelayAndClear) {
  struct Key {
    uint32_t bits;
    int name;
  };
  std::vector<Key> keys;
  for (int i = 0; i < 300; ++i) {
    const uint32_t bits = i % 7 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(i % 13);
    // Every fifth key shares its low bits with others and differs above them.
    keys.push_back(
        {.bits = i % 5 == 0 ? bits | (static_cast<uint32_t>(i) << 22) : bits, .name = i});
  }
  PositionSlots slots;
  const auto findName = [&](uint32_t bits, int name) {
    return slots.find(bits, [&](std::size_t position) { return keys[position].name == name; });
  };
  EXPECT_EQ(findName(0, 0), PositionSlots::npos);
  const auto bitsAt = [&](std::size_t position) { return keys[position].bits; };
  for (std::size_t position = 0; position < keys.size(); ++position) {
    if (slots.needsRoomFor(position + 1)) slots.grow(16, position, bitsAt);
    slots.insert(keys[position].bits, position);
  }
  EXPECT_FALSE(slots.needsRoomFor(keys.size()));
  for (std::size_t position = 0; position < keys.size(); ++position) {
    EXPECT_EQ(findName(keys[position].bits, keys[position].name), position);
  }
  // A key looked up under high bits other than its own is not found.
  EXPECT_EQ(findName(3U | (1U << 22), 3), PositionSlots::npos);
  EXPECT_EQ(findName(99, 99), PositionSlots::npos);

  // Every third key dropped, the rest closed up in order.
  std::vector<std::size_t> moved(keys.size(), PositionSlots::npos);
  std::vector<Key> kept;
  for (std::size_t position = 0; position < keys.size(); ++position) {
    if (position % 3 == 0) continue;
    moved[position] = kept.size();
    kept.push_back(keys[position]);
  }
  const std::vector<Key> all = keys;
  keys = kept;
  slots.refile(slots.size(), keys.size(), bitsAt);
  for (std::size_t position = 0; position < all.size(); ++position) {
    EXPECT_EQ(findName(all[position].bits, all[position].name), moved[position]);
  }

  const std::size_t size = slots.size();
  slots.clear();
  EXPECT_EQ(slots.size(), size);
  EXPECT_EQ(findName(keys[0].bits, keys[0].name), PositionSlots::npos);
}

// The last position a slot names, under bits whose high part is all ones, and its neighbour
// below, are found as filed: the position does not spill into the bits kept beside it.
TEST(PositionSlots, namesTheLastPositionItHoldsBesideTheHighBits) {
  PositionSlots slots;
  slots.grow(16, 0, [](std::size_t) { return 0U; });
  const std::size_t last = PositionSlots::maxPositions - 1;
  slots.insert(0xFFFFFFFFu, last);
  slots.insert(0xFFC00000u, last - 1);
  const auto find = [&](uint32_t bits, std::size_t position) {
    return slots.find(bits, [&](std::size_t found) { return found == position; });
  };
  EXPECT_EQ(find(0xFFFFFFFFu, last), last);
  EXPECT_EQ(find(0xFFC00000u, last - 1), last - 1);
  EXPECT_EQ(find(0x003FFFFFu, last), PositionSlots::npos);  // the low bits alone
}

}  // namespace
}  // namespace kestrow::resolution
