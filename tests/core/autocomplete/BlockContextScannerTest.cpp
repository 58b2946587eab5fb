#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "core/autocomplete/AutocompleteEngine.h"
#include "core/autocomplete/AutocompleteLineSnapshot.h"
#include "core/autocomplete/BlockContextScanner.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/ProcessedItem.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::autocomplete {
namespace {

using markup::ItemType;
using Open = BlockContextScanner::OpenBlock;
using Enclosing = AutocompleteLineSnapshot::EnclosingBlock;

const BlockContextScanner& scanner() {
  static const BlockContextScanner instance(document::testing::defaultParser());
  return instance;
}

TEST(BlockContextScanner, findsTheBlockAroundALine) {
  struct Case {
    kf::Text text;
    int64_t line;
    std::optional<Open> expected;
  };
  const std::vector<Case> cases{
      {u"``\ncode\n``\nafter", 0, std::nullopt},  // the opener is outside its block
      {u"``\ncode\n``\nafter", 1, Open{ItemType::code, 0}},
      {u"``\ncode\n``\nafter", 2, std::nullopt},  // and so is the closing line
      {u"``\ncode\n``\nafter", 3, std::nullopt},
      {u"``\n@@\n==\nx", 3, Open{ItemType::code, 0}},        // other types' delimiters
      {u"``\n``swift\nx", 2, Open{ItemType::code, 0}},       // a hinted opener does not close
      {u"``\n++ Groceries\nx", 2, Open{ItemType::code, 0}},  // nor does a named opener
      {u"``\n++ Groceries\n``\n++\nx", 4, Open{ItemType::task, 3}},
      {u"x\n::\ny", 99, Open{ItemType::timer, 1}},  // clamped to the last line
      {u"x\n::\n", 2, Open{ItemType::timer, 1}},    // a final line feed makes an empty line
      {u"x", -1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text) + " line " + std::to_string(c.line));
    EXPECT_EQ(scanner().openBlock(c.text, c.line, {}), c.expected);
  }
}

TEST(BlockContextScanner, lockedTypesAreNotBlocks) {
  const kf::Text text = u"``\n[[x";
  EXPECT_EQ(scanner().openBlock(text, 1, {}), (Open{ItemType::code, 0}));
  EXPECT_EQ(scanner().openBlock(text, 1, {ItemType::code}), std::nullopt);
}

TEST(BlockContextScanner, reportsOpenersThatAreNeverClosed) {
  struct Case {
    kf::Text text;
    int64_t line;
    std::optional<ItemType> expected;
  };
  const std::vector<Case> cases{
      {u"``\ncode\n``", 0, std::nullopt},  // closed further down
      {u"x\n``\ncode", 1, ItemType::code}, {u"++ Groceries\nmilk", 0, ItemType::task},
      {u"``\n==\nx", 1, std::nullopt},  // inside an earlier block
      {u"``\nx\n``", 2, std::nullopt},  // the closing line
      {u"- done", 0, std::nullopt},        {u", find", 0, std::nullopt},
      {u"plain", 0, std::nullopt},         {u"``", 5, std::nullopt},
      {u"``", -1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text) + " line " + std::to_string(c.line));
    EXPECT_EQ(scanner().unpairedOpenerAtLine(c.line, c.text, {}), c.expected);
  }
}

TEST(AutocompleteLineSnapshot, locatesTheCaretsLine) {
  const kf::Text text = u"ab\n``\ncd\r\n";
  struct Case {
    int64_t caret;
    std::optional<AutocompleteLineSnapshot> expected;
  };
  const std::vector<Case> cases{
      {0, AutocompleteLineSnapshot{u"ab", 0, 0, std::nullopt}},
      {2, AutocompleteLineSnapshot{u"ab", 0, 0, std::nullopt}},  // on the line feed
      {3, AutocompleteLineSnapshot{u"``", 3, 1, std::nullopt}},
      {8, AutocompleteLineSnapshot{u"cd\r", 6, 2, Enclosing{ItemType::code, 1}}},
      {10, AutocompleteLineSnapshot{u"", 10, 3, Enclosing{ItemType::code, 1}}},
      {11, std::nullopt},
      {-1, std::nullopt},
  };
  const auto document = document::testing::build(text);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caret);
    EXPECT_EQ(AutocompleteLineSnapshot::from(text, c.caret, {}, scanner()), c.expected);
    // The builder reads the unclosed opener as a paragraph: the tree has no block.
    auto fromTree = c.expected;
    if (fromTree) fromTree->enclosingBlock.reset();
    EXPECT_EQ(AutocompleteLineSnapshot::from(*document, text, c.caret), fromTree);
  }
}

TEST(AutocompleteLineSnapshot, treeFormCountsTheClosingLineInside) {
  const kf::Text text = u"x\n==\n1 + 2\n==\ny";
  const auto document = document::testing::build(text);
  struct Case {
    int64_t line;
    std::optional<Enclosing> expected;
  };
  const std::vector<Case> cases{
      {0, std::nullopt},
      {1, std::nullopt},
      {2, Enclosing{ItemType::math, 1}},
      {3, Enclosing{ItemType::math, 1}},
      {4, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto snapshot = AutocompleteLineSnapshot::from(*document, c.line, u"given", 7);
    EXPECT_EQ(snapshot, (AutocompleteLineSnapshot{u"given", 7, c.line, c.expected}));
  }
}

// Items whose groups do not pair up leave a block unclosed before later top-level nodes. The
// tree's block ends at its last member; the lines after it belong to the nodes that follow.
TEST(AutocompleteLineSnapshot, treeFormEndsAnUnclosedBlockAtItsLastMember) {
  const auto delimiter = [](int64_t line, const char16_t* group) {
    return markup::ProcessedItem{
        .type = ItemType::code,
        .isBlock = true,
        .isBlockDelimiter = true,
        .lineNumber = line,
        .extras = markup::ProcessedItem::boxedExtras({.blockGroupId = kf::Text(group)})};
  };
  const auto member = [](int64_t line, const char16_t* group) {
    return markup::ProcessedItem{
        .type = ItemType::code,
        .isBlock = true,
        .content = u"x",
        .lineNumber = line,
        .extras = markup::ProcessedItem::boxedExtras({.blockGroupId = kf::Text(group)})};
  };
  const auto plain = [](int64_t line) {
    return markup::ProcessedItem{.type = ItemType::plainText, .content = u"p", .lineNumber = line};
  };
  const std::vector<kf::TextView> lines(8, u"x");
  struct Case {
    const char* name;
    std::vector<markup::ProcessedItem> items;
    std::vector<std::optional<int64_t>> openerByLine;  // the enclosing block's opener, per line
  };
  const std::vector<Case> cases{
      {.name = "an item without group after a member",
       .items = {delimiter(0, u"g"), member(1, u"g"), plain(2), plain(3)},
       .openerByLine = {std::nullopt, 0, std::nullopt, std::nullopt, std::nullopt}},
      {.name = "an item without group right after the opener",
       .items = {delimiter(0, u"g"), plain(1), member(2, u"g")},
       .openerByLine = {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {.name = "another group's closed block after a member",
       .items = {delimiter(0, u"g"), member(1, u"g"), delimiter(3, u"h"), member(4, u"h"),
                 delimiter(5, u"h"), plain(6)},
       .openerByLine = {std::nullopt, 0, std::nullopt, std::nullopt, 3, 3, std::nullopt}},
      {.name = "the last node, blank lines after its last member",
       .items = {plain(0), delimiter(1, u"g"), member(2, u"g"), member(4, u"g")},
       .openerByLine = {std::nullopt, std::nullopt, 1, 1, 1, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = document::testing::defaultBuilder().build(
        std::span<const kf::TextView>(lines), c.items, document::DocumentID{u"t"});
    for (int64_t line = 0; line < static_cast<int64_t>(c.openerByLine.size()); ++line) {
      SCOPED_TRACE(line);
      const std::optional<int64_t> opener = c.openerByLine[static_cast<std::size_t>(line)];
      EXPECT_EQ(enclosingBlockInTree(*document, line),
                opener ? std::optional(Enclosing{ItemType::code, *opener}) : std::nullopt);
    }
  }
}

// Notes of well-formed blocks of every blockable type, their bodies holding other types'
// delimiters, the last block left open. The tree and the scanner agree on every line except
// a closing line, which the tree counts inside and the scanner outside, and the lines after
// the last opener: the document builder reads an opener without a closer as a paragraph, while
// the scanner, reading only the lines above the caret, counts them inside the open block.
// Detection from the whole text agrees with detection from the tree's snapshot wherever the
// two blocks agree.
TEST(BlockContextScanner, agreesWithTheTree) {
  const auto& mapping = markup::PrefixMapping::defaultMapping();
  std::vector<kf::Text> delimiters;
  for (const auto type : markup::allItemTypes()) {
    const kf::Text prefix = mapping.prefixForType(type);
    if (markup::isBlockable(type) && prefix.size() == 1) {
      delimiters.push_back(prefix + prefix);
    }
  }
  const std::vector<kf::Text> bodies{u"[[Meet",         u"$ priority=hi", u"- buy mi",
                                     u"| {=Total[Ja",   u"   photos/ca",  u"sum(pri",
                                     u":since n",       u"plain",         u"",
                                     u"\\ escaped [[x", u"{@ ph",         u"``swift",
                                     u"++ Named",       u"==su",          u"\U0001F600 [[a"};
  // Lines between blocks open none.
  const std::vector<kf::Text> fillers{
      u"[[Meet", u"$ priority=hi", u"- buy mi @ Sh", u"{@ ph", u"plain", u"", u"= 2 + pri", u"`py"};
  const AutocompleteEngine engine(mapping, [] { return markup::ItemTypeSet{}; });
  std::mt19937 random(7);

  for (int round = 0; round < 400; ++round) {
    kf::Text text;
    std::vector<int64_t> closingLines;
    std::optional<Enclosing> lastBlock;
    int64_t line = 0;
    const auto addLine = [&](const kf::Text& content) {
      if (line > 0) text += u'\n';
      text += content;
      ++line;
    };
    const int blocks = 1 + static_cast<int>(random() % 4);
    for (int b = 0; b < blocks; ++b) {
      if (random() % 2 == 0) addLine(fillers[random() % fillers.size()]);
      const kf::Text& delimiter = delimiters[random() % delimiters.size()];
      lastBlock = Enclosing{*mapping.itemTypeForPrefix(delimiter.substr(0, 1)), line};
      addLine(delimiter);
      const int bodyLines = static_cast<int>(random() % 4);
      for (int k = 0; k < bodyLines; ++k) {
        // Another type's bare delimiter is content inside a block. The open last block holds
        // only lines that open nothing, as the builder pairs what follows an unclosed opener.
        const bool last = b + 1 == blocks;
        kf::Text body = last                ? fillers[random() % fillers.size()]
                        : random() % 3 == 0 ? delimiters[random() % delimiters.size()]
                                            : bodies[random() % bodies.size()];
        if (body == delimiter) body = u"plain";
        addLine(body);
      }
      if (b + 1 < blocks) {
        closingLines.push_back(line);
        addLine(delimiter);
      }
    }
    SCOPED_TRACE(kf::toUtf8(text));
    const auto document = document::testing::build(text);
    const auto lines = splitAtLineFeeds(text);
    int64_t lineStart = 0;
    for (int64_t n = 0; n < static_cast<int64_t>(lines.size()); ++n) {
      SCOPED_TRACE(n);
      const auto fromTree = enclosingBlockInTree(*document, n);
      const auto scanned = scanner().openBlock(text, n, {});
      const std::optional<Enclosing> fromScanner =
          scanned ? std::optional(Enclosing{scanned->type, scanned->openerLine}) : std::nullopt;
      const bool closing =
          std::find(closingLines.begin(), closingLines.end(), n) != closingLines.end();
      if (closing) {
        EXPECT_TRUE(fromTree.has_value());
        EXPECT_FALSE(fromScanner.has_value());
      } else if (n > lastBlock->openerLine) {
        EXPECT_EQ(fromTree, std::nullopt);
        EXPECT_EQ(fromScanner, lastBlock);
      } else {
        EXPECT_EQ(fromTree, fromScanner);
        const kf::Text lineText(lines[static_cast<std::size_t>(n)]);
        const auto snapshot = AutocompleteLineSnapshot::from(*document, n, lineText, lineStart);
        for (const int64_t caret : {lineStart, lineStart + static_cast<int64_t>(lineText.size())}) {
          EXPECT_EQ(engine.detect(text, caret), engine.detect(snapshot, caret));
        }
      }
      lineStart += static_cast<int64_t>(lines[static_cast<std::size_t>(n)].size()) + 1;
    }
  }
}

}  // namespace
}  // namespace kestrow::autocomplete
