/*
 * Checks how caret sentinels in note text are found and matched to footnote definitions. The
 * scanner turns a text into tokens with an offset. The pairing asks a caller-supplied function for
 * the role of a line, scans the searched ones, numbers sentinels and definitions separately from 1
 * and joins equal numbers. A small line type goes through the pairing in place of a parsed one,
 * and helper functions build lines and expected pairs so that a case reads as a table row. The
 * roles of real item types, the overload for ready-made lists and the hash of a pair have tests of
 * their own.
 */
#include <unordered_set>

#include <gtest/gtest.h>

#include "core/search/FootnotePairing.h"
#include "core/search/FootnoteSentinelScanner.h"
#include "platform/base/Text.h"

namespace kestrow::search {
namespace {

using kf::Text;

std::vector<int64_t> offsetsOf(const std::vector<SentinelToken>& tokens) {
  std::vector<int64_t> offsets;
  for (const auto& token : tokens) offsets.push_back(token.charOffset);
  return offsets;
}

// Both neighbours decide: a caret at the start or after whitespace is rejected, and so is one
// followed by a letter, a digit, an emoji or another caret. Offsets count UTF-16 units, so the
// caret after one emoji is at 2, not 1. A single backslash escapes the caret, but two in a row are
// an escaped backslash and leave the caret active, at offset 3 after one letter.
TEST(FootnoteSentinelScanner, findsCaretsThatEndAWord) {
  struct Case {
    const char* name;
    Text text;
    std::vector<int64_t> offsets;
  };
  const Case cases[] = {
      {.name = "before a space", .text = u"fact^ here", .offsets = {4}},
      {.name = "at the end", .text = u"fact^", .offsets = {4}},
      {.name = "before punctuation", .text = u"fact^, more", .offsets = {4}},
      {.name = "before a bracket, a dash, a quote",
       .text = u"(a^) b^- c^\u201d",
       .offsets = {2, 6, 10}},
      {.name = "before math and currency symbols", .text = u"a^+ b^$", .offsets = {1, 5}},
      {.name = "before a line break", .text = u"a^\nb^\u2028", .offsets = {1, 4}},
      {.name = "at the start", .text = u"^fact", .offsets = {}},
      {.name = "standing alone", .text = u"a ^ b", .offsets = {}},
      {.name = "doubled", .text = u"fact^^", .offsets = {}},
      {.name = "before a letter", .text = u"fact^s", .offsets = {}},
      {.name = "before a digit", .text = u"fact^1", .offsets = {}},
      {.name = "before a letter-like symbol", .text = u"fact^\u00a9", .offsets = {}},
      {.name = "escaped", .text = u"fact\\^ ", .offsets = {}},
      {.name = "after an escaped backslash", .text = u"a\\\\^ ", .offsets = {3}},
      {.name = "after an emoji", .text = u"\U0001F600^ x", .offsets = {2}},
      {.name = "before an emoji", .text = u"fact^\U0001F600", .offsets = {}},
      {.name = "counted in code units", .text = u"e\u0301^ x", .offsets = {2}},
      {.name = "after a no-break space", .text = u"a\u00a0^ x", .offsets = {}},
      {.name = "empty", .text = u"", .offsets = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(offsetsOf(FootnoteSentinelScanner::scan(c.text)), c.offsets);
  }
}

// A stand-in for a parsed line: the pairing only reads these fields.
enum class Kind { text, task, heading, code, comment, footnoteDefinition };

struct Line {
  Kind type = Kind::text;
  Text content;
  int64_t lineNumber = 0;
  bool isBlock = false;
  std::optional<Text> group;
  std::vector<SentinelToken> inlineSentinels;
  bool isBlockDelimiter = false;

  const std::optional<Text>& blockGroupId() const { return group; }
  // Returns a changed copy and leaves the line itself alone, so the pairing can work from a const
  // list and hand back new items.
  Line withInlineSentinels(std::vector<SentinelToken> tokens) const {
    Line copy = *this;
    copy.inlineSentinels = std::move(tokens);
    return copy;
  }
};

// Heading, code and comment share the default branch: a caret in them is plain text and takes no
// number.
FootnoteRole roleOf(Kind kind) {
  switch (kind) {
    case Kind::text:
    case Kind::task:
      return FootnoteRole::searched;
    case Kind::footnoteDefinition:
      return FootnoteRole::definition;
    default:
      return FootnoteRole::sentinelFree;
  }
}

Line text(int64_t line, Text content, Kind kind = Kind::text) {
  return {.type = kind, .content = std::move(content), .lineNumber = line};
}

// Passing a group also sets isBlock, so a block definition without a group needs the third
// argument. The content holds a caret that ends a word at offset 4; no expected pair lists it,
// which shows that definition lines are not scanned for sentinels.
Line definition(int64_t line, std::optional<Text> group = std::nullopt, bool isBlock = false) {
  return {.type = Kind::footnoteDefinition,
          .content = u"note^ text",
          .lineNumber = line,
          .isBlock = isBlock || group.has_value(),
          .group = std::move(group)};
}

// An expected pair seen from its sentinel. The ordinal starts at 1, and an empty definition line
// means that no definition has that number.
FootnotePair sentinel(int64_t line, int64_t offset, int64_t ordinal,
                      std::optional<int64_t> definitionLine) {
  return {.sentinelLineNumber = line,
          .sentinelCharOffset = offset,
          .sentinelOrdinal = ordinal,
          .definitionLineNumber = definitionLine};
}

// A definition whose number no sentinel reached; the sentinel fields stay at their defaults.
FootnotePair unreferenced(int64_t definitionLine) {
  return {.definitionLineNumber = definitionLine};
}

TEST(FootnotePairing, pairsTheNthSentinelWithTheNthDefinition) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::vector<FootnotePair> pairs;
  };
  const Case cases[] = {
      {.name = "more sentinels than definitions",
       .lines = {text(0, u"one^ two^"), definition(1)},
       .pairs = {sentinel(0, 3, 1, 1), sentinel(0, 8, 2, std::nullopt)}},
      {.name = "more definitions than sentinels",
       .lines = {definition(0), text(1, u"x^"), definition(2), definition(3)},
       .pairs = {sentinel(1, 1, 1, 0), unreferenced(2), unreferenced(3)}},
      {.name = "sentinel-free types neither count nor shift the numbering",
       .lines = {text(0, u"# a^", Kind::heading), text(1, u"b^", Kind::code),
                 text(2, u"c^", Kind::comment), text(3, u"d^", Kind::task), definition(4),
                 definition(5)},
       .pairs = {sentinel(3, 1, 1, 4), unreferenced(5)}},
      {.name = "a multi-paragraph footnote counts once, at its first line",
       .lines = {text(0, u"a^ b^"), definition(1, u"g1"), definition(2, u"g1"),
                 definition(3, u"g1"), definition(4)},
       .pairs = {sentinel(0, 1, 1, 1), sentinel(0, 4, 2, 4)}},
      {.name = "a definition in a block without a group does not count",
       .lines = {text(0, u"a^"), definition(1, std::nullopt, true), definition(2)},
       .pairs = {sentinel(0, 1, 1, 2)}},
      {.name = "block delimiters take no part",
       .lines = {Line{.content = u"x^", .lineNumber = 0, .isBlockDelimiter = true},
                 Line{.type = Kind::footnoteDefinition, .lineNumber = 1, .isBlockDelimiter = true},
                 text(2, u"y^"), definition(3)},
       .pairs = {sentinel(2, 1, 1, 3)}},
      {.name = "nothing", .lines = {}, .pairs = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FootnotePairing::pair(c.lines, roleOf).pairs, c.pairs);
  }
}

// The offsets of 99 are stale on purpose: pairing must replace the tokens an item came with, not
// add to them, and must clear them on a heading too.
TEST(FootnotePairing, rebuildsEveryItemWithTheSentinelsFoundInIt) {
  const std::vector<Line> lines = {
      text(0, u"one^ two^").withInlineSentinels({{.charOffset = 99}}),
      text(1, u"h^", Kind::heading).withInlineSentinels({{.charOffset = 99}}), definition(2),
      Line{.content = u"x^", .lineNumber = 3, .isBlockDelimiter = true}};
  const auto result = FootnotePairing::pair(lines, roleOf);
  ASSERT_EQ(result.items.size(), lines.size());
  EXPECT_EQ(offsetsOf(result.items[0].inlineSentinels), (std::vector<int64_t>{3, 8}));
  // Items that are not searched keep their place, content and line number, so a result index can
  // be used on the input list as well.
  for (size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(result.items[i].inlineSentinels.empty());
    EXPECT_EQ(result.items[i].content, lines[i].content);
    EXPECT_EQ(result.items[i].lineNumber, lines[i].lineNumber);
  }
}

TEST(FootnotePairing, searchesOnlyRunningTextItemTypes) {
  using markup::ItemType;
  const std::unordered_set<ItemType> sentinelFree = {
      ItemType::heading, ItemType::code,     ItemType::math,
      ItemType::timer,   ItemType::comment,  ItemType::horizontalRule,
      ItemType::find,    ItemType::metadata, ItemType::escape};
  // Walks every item type, so one that is missing from the set above is expected to be searched. A
  // new type that should ignore carets has to be added there.
  for (const ItemType type : markup::allItemTypes()) {
    SCOPED_TRACE(static_cast<int>(type));
    const FootnoteRole expected = type == ItemType::footnoteDefinition ? FootnoteRole::definition
                                  : sentinelFree.contains(type)        ? FootnoteRole::sentinelFree
                                                                       : FootnoteRole::searched;
    EXPECT_EQ(footnoteRoleOf(type), expected);
  }
  EXPECT_EQ(footnoteRoleOf(std::nullopt), FootnoteRole::searched);
}

TEST(FootnotePairing, pairsNumberedListsDirectly) {
  const auto pairs = FootnotePairing::pair(
      {{.line = 4, .charOffset = 2, .ordinal = 1}, {.line = 6, .charOffset = 0, .ordinal = 2}},
      {{.line = 9, .ordinal = 2}, {.line = 10, .ordinal = 3}});
  EXPECT_EQ(pairs,
            (std::vector{sentinel(4, 2, 1, std::nullopt), sentinel(6, 0, 2, 9), unreferenced(10)}));
}

TEST(FootnotePair, hashesAllFieldsAndThePresenceOfTheDefinition) {
  const std::hash<FootnotePair> hash;
  EXPECT_EQ(hash(sentinel(1, 2, 3, 4)), hash(sentinel(1, 2, 3, 4)));
  EXPECT_NE(sentinel(1, 2, 3, 0), sentinel(1, 2, 3, std::nullopt));
  const std::unordered_set<FootnotePair> set = {
      sentinel(1, 2, 3, 0), sentinel(1, 2, 3, std::nullopt), sentinel(1, 2, 3, 0), unreferenced(0)};
  EXPECT_EQ(set.size(), 3u);
}

}  // namespace
}  // namespace kestrow::search
