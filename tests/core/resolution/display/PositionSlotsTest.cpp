#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/display/PositionSlots.h"

namespace kestrow::resolution {
namespace {

// Keys filed by bits that collide often (and wrap around the table's end), through growth, a
// relay that drops and renumbers positions, and a clear: every key is found at its position,
// and no other key is.
TEST(PositionSlots, findsEachFiledPositionThroughGrowthRelayAndClear) {
  struct Key {
    uint32_t bits;
    int name;
  };
  std::vector<Key> keys;
  for (int i = 0; i < 300; ++i) {
    keys.push_back({.bits = static_cast<uint32_t>(i % 7 == 0 ? 0xFFFFFFFFu : i % 13), .name = i});
  }
  PositionSlots slots;
  const auto findName = [&](uint32_t bits, int name) {
    return slots.find(bits, [&](std::size_t position) { return keys[position].name == name; });
  };
  EXPECT_EQ(findName(0, 0), PositionSlots::npos);
  for (std::size_t position = 0; position < keys.size(); ++position) {
    if (slots.needsRoomFor(position + 1)) slots.grow(16);
    slots.insert(keys[position].bits, position);
  }
  EXPECT_FALSE(slots.needsRoomFor(keys.size()));
  for (std::size_t position = 0; position < keys.size(); ++position) {
    EXPECT_EQ(findName(keys[position].bits, keys[position].name), position);
  }
  EXPECT_EQ(findName(3, 4), PositionSlots::npos);  // bits of another key
  EXPECT_EQ(findName(99, 99), PositionSlots::npos);

  // Every third key dropped, the rest closed up in order.
  std::vector<std::size_t> moved(keys.size(), PositionSlots::npos);
  std::vector<Key> kept;
  for (std::size_t position = 0; position < keys.size(); ++position) {
    if (position % 3 == 0) continue;
    moved[position] = kept.size();
    kept.push_back(keys[position]);
  }
  slots.relay(slots.size(), [&](std::size_t position) { return moved[position]; });
  const std::vector<Key> all = keys;
  keys = kept;
  for (std::size_t position = 0; position < all.size(); ++position) {
    EXPECT_EQ(findName(all[position].bits, all[position].name), moved[position]);
  }

  const std::size_t size = slots.size();
  slots.clear();
  EXPECT_EQ(slots.size(), size);
  EXPECT_EQ(findName(keys[0].bits, keys[0].name), PositionSlots::npos);
}

}  // namespace
}  // namespace kestrow::resolution
