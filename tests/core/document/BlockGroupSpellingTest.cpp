#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/document/BlockGroupSpelling.h"
#include "core/markup/BlockParser.h"

namespace kestrow::document {
namespace {

using markup::BlockParser;
using markup::ItemType;

// A group id respelled from one opening line to another reads as the parser spells the new
// line, whichever digits change: the low ones only, all of them, or how many there are.
TEST(BlockGroupSpelling, respelledIdIsTheParsersSpellingOfTheNewLine) {
  struct Case {
    const char* name;
    int64_t from = 0;
    int64_t to = 0;
  };
  const Case cases[] = {
      {.name = "the last digit", .from = 24817, .to = 24818},
      {.name = "a carry through low digits", .from = 1999, .to = 2000},
      {.name = "a borrow through low digits", .from = 2000, .to = 1999},
      {.name = "every digit", .from = 31, .to = 58},
      {.name = "middle digits", .from = 12345, .to = 12999},
      {.name = "a single digit", .from = 5, .to = 7},
      {.name = "from line zero", .from = 0, .to = 7},
      {.name = "to line zero", .from = 7, .to = 0},
      {.name = "one more digit", .from = 999, .to = 1000},
      {.name = "one digit fewer", .from = 1000, .to = 999},
      {.name = "past 32 bits", .from = 4294967296, .to = 4294967297},
      {.name = "the same line", .from = 42, .to = 42},
  };
  for (const ItemType type : {ItemType::code, ItemType::quotation}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      kf::Text id = BlockParser::blockGroupId(c.from, type);
      respellBlockGroupLine(id, c.from, c.to);
      EXPECT_EQ(id, BlockParser::blockGroupId(c.to, type));
    }
  }
}

// Random pairs of lines of any width, and lines a small move away across a power of ten (where
// the count of digits changes), respelled in turn: each reads as the parser spells its line.
TEST(BlockGroupSpelling, respelledIdsFollowRandomMovesAcrossDigitCounts) {
  std::mt19937_64 random(17);
  uint64_t power = 1;
  for (int digits = 1; digits <= 18; ++digits, power *= 10) {
    for (int step = 0; step < 40; ++step) {
      const auto near = [&] {
        const auto offset = static_cast<int64_t>(random() % 7) - 3;
        return std::max<int64_t>(0, static_cast<int64_t>(power) + offset);
      };
      const auto anyWidth = [&] { return static_cast<int64_t>(random() % (power * 10)); };
      const int64_t from = step % 2 == 0 ? near() : anyWidth();
      const int64_t to = step % 3 == 0 ? near() : anyWidth();
      SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
      kf::Text id = BlockParser::blockGroupId(from, ItemType::code);
      respellBlockGroupLine(id, from, to);
      ASSERT_EQ(id, BlockParser::blockGroupId(to, ItemType::code));
    }
  }
}

TEST(BlockGroupSpelling, countsTheDigitsOfAValue) {
  uint64_t power = 1;
  for (std::size_t digits = 1; digits <= 19; ++digits, power *= 10) {
    SCOPED_TRACE(digits);
    EXPECT_EQ(decimalDigits(power), digits);
    EXPECT_EQ(decimalDigits(power - 1), digits - 1);
    EXPECT_EQ(decimalDigits(power * 10 - 1), digits);
  }
  EXPECT_EQ(decimalDigits(0), 0U);
  EXPECT_EQ(decimalDigits(UINT64_MAX), 20U);
}

}  // namespace
}  // namespace kestrow::document
