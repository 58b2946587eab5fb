/*
 * Feeds note lines to the line lexer under the default prefix mapping and checks the ranges,
 * indent, kind and block state reported for each. lexAll hands the state a line ends in to the
 * next line, so a result can depend on the lines before it. A test that needs one line on its own
 * passes a single-line list, which starts from no block unless a start state is given.
 */
#include <gtest/gtest.h>

#include "core/markup/LineLexer.h"
#include "core/markup/PrefixMapping.h"

namespace {

namespace markup = kestrow::markup;
using markup::BlockState;
using markup::ItemType;
using markup::LineLexResult;

// Lexes the lines in order, threading the state, and returns every result.
std::vector<LineLexResult> lexAll(std::initializer_list<kf::TextView> lines,
                                  bool blocksDisabled = false,
                                  BlockState start = BlockState::none()) {
  std::vector<LineLexResult> results;
  BlockState state = std::move(start);
  for (kf::TextView line : lines) {
    results.push_back(markup::LineLexer::lex(line, state, markup::PrefixMapping::defaultMapping(),
                                             {}, blocksDisabled));
    state = results.back().stateAtEnd;
  }
  return results;
}

TEST(LineLexer, givesPrefixAndContentRangesInUtf16Units) {
  struct Case {
    kf::TextView line;
    kf::Range prefix;
    kf::Range content;
    int indent;
  };
  // Ranges are {start, length} in UTF-16 units of the whole line. The emoji takes two units, so
  // its line is 2 + 1 + 5 = 8 long. In the escape line the prefix covers all three units and
  // leaves an empty content range at 3.
  const Case cases[] = {
      {u"  # Title", {2, 1}, {4, 5}, 1},
      {u"hello", {0, 0}, {0, 5}, 0},
      {u"   ", {3, 0}, {3, 0}, 0},
      {u"\\+x", {0, 3}, {3, 0}, 0},
      {u"\U0001F600 smile", {0, 0}, {0, 8}, 0},
      {u"`swift let x", {0, 6}, {7, 5}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.line));
    const LineLexResult result = lexAll({c.line}).front();
    EXPECT_EQ(result.prefixRange, c.prefix);
    EXPECT_EQ(result.contentRange, c.content);
    EXPECT_EQ(result.indentLevel, c.indent);
  }
}

TEST(LineLexer, threadsBlockStateThroughANote) {
  const auto results = lexAll({u"``swift Example", u"", u"``python", u"++", u"``", u"- milk",
                               u"_ + milk", u"~", u"# H", u"\\ x", u"hi", u"* b"});
  using Kind = LineLexResult::Kind;
  const std::optional<kf::Text> none;
  // Inside the open block the python line and the ++ line are both content. The bare pair of
  // backticks closes it, and later lines are read by their prefixes again. The empty line stays
  // Empty but leaves the block open.
  const std::vector<Kind> kinds{
      Kind(LineLexResult::BlockDelimiter{ItemType::code, kf::Text(u"Example"), kf::Text(u"swift")}),
      Kind(LineLexResult::Empty{}),
      Kind(LineLexResult::BlockContent{ItemType::code, true}),
      Kind(LineLexResult::BlockContent{ItemType::code, true}),
      Kind(LineLexResult::BlockDelimiter{ItemType::code, none, none}),
      Kind(LineLexResult::ActionLine{ItemType::completion, std::nullopt}),
      Kind(LineLexResult::ActionLine{ItemType::removal, ItemType::task}),
      Kind(LineLexResult::HorizontalRule{}),
      Kind(LineLexResult::Heading{}),
      Kind(LineLexResult::Escape{}),
      Kind(LineLexResult::PlainText{}),
      Kind(LineLexResult::SingleLineItem{ItemType::bullet}),
  };
  ASSERT_EQ(results.size(), kinds.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].kind, kinds[i]);
  }
  // The open state carries the language but not the text Example.
  const BlockState open = BlockState::inBlock(ItemType::code, true, u"swift");
  EXPECT_EQ(results[0].stateAtEnd, open);
  EXPECT_EQ(results[1].stateAtStart, open);
  EXPECT_EQ(results[1].stateAtEnd, open);
  EXPECT_EQ(results[4].stateAtEnd, BlockState::none());
}

// The closing marker reads as content inside an open block and as plain text outside one.
TEST(LineLexer, aBlockNeverClosesWhenBlocksAreDisabled) {
  const BlockState open = BlockState::inBlock(ItemType::code, false, std::nullopt);
  const LineLexResult::Kind content = LineLexResult::BlockContent{ItemType::code, false};
  for (const auto& result : lexAll({u"``", u"+ x"}, true, open)) {
    EXPECT_EQ(result.kind, content);
    EXPECT_EQ(result.stateAtEnd, open);
  }
  const LineLexResult::Kind plainText = LineLexResult::PlainText{};
  EXPECT_EQ(lexAll({u"``"}, true).front().kind, plainText);
}

}  // namespace
