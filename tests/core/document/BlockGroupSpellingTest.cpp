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

}  // namespace
}  // namespace kestrow::document
