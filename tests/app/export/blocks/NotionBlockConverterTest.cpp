/*
 * Checks the builders that turn note text into Notion block JSON, mostly by comparing the
 * serialized result with literal strings, so the order of keys counts as well as their values.
 * Rich text comes first, as pieces cut to a length limit and as inline markup turned into
 * annotated items. The block builders, the tables and the nesting of leveled items into children
 * follow. Inline cases read a shared context from the test environment, and a case that needs
 * different behaviour changes a copy of it.
 */
#include <gtest/gtest.h>

#include "app/export/blocks/NotionBlockConverter.h"
#include "app/export/blocks/NotionLimits.h"
#include "platform/base/Unicode.h"
#include "tests/app/export/blocks/NotionTestSupport.h"

namespace kestrow::exporting {
namespace {

namespace Converter = NotionBlockConverter;
using test::json;

// Comes from the default test environment, the one with inline formatting on, so markup passed
// with this context is interpreted unless a builder is told not to.
const formatting::InlineExportContext& context() { return test::environment().itemContext(); }

// Counts characters the way the cutting tests expect: the UTF-8 content goes back to UTF-16 and
// charCount takes an emoji with its modifier as one. Each item must have text.content, because the
// lookups are dereferenced unchecked.
std::vector<size_t> pieceLengths(const kf::JsonArray& items) {
  std::vector<size_t> lengths;
  for (const kf::Json& item : items) {
    const std::string& content =
        *item.ifObject()->find("text")->ifObject()->find("content")->ifString();
    lengths.push_back(static_cast<size_t>(kf::charCount(kf::toUtf16(content))));
  }
  return lengths;
}

TEST(NotionRichText, cutsIntoPiecesOfTheLimitCountingCharacters) {
  EXPECT_EQ(json(Converter::makeRichText(u"")), R"([{"type":"text","text":{"content":""}}])");
  EXPECT_EQ(pieceLengths(Converter::makeRichText(kf::Text(4500, u'a'))),
            (std::vector<size_t>{2000, 2000, 500}));

  // The 2000th character is a thumbs-up with a skin tone: two scalars, four UTF-16 units.
  const kf::Text emoji = u"\U0001F44D\U0001F3FD";
  // The 1999 letters and the emoji make 2000 characters but 2003 UTF-16 units, so a cut by units
  // would fall inside the emoji. Counted by characters, the first piece ends right after it and
  // "yz" is left for the second.
  const kf::JsonArray items = Converter::makeRichText(kf::Text(1999, u'x') + emoji + u"yz");
  ASSERT_EQ(pieceLengths(items), (std::vector<size_t>{2000, 2}));
  const std::string first =
      *items[0].ifObject()->find("text")->ifObject()->find("content")->ifString();
  // The lengths alone would not show which characters went where; this confirms that both scalars
  // of the emoji stayed together in the first piece.
  EXPECT_TRUE(first.ends_with(kf::toUtf8(emoji)));
  EXPECT_EQ(NotionLimits::shared().richTextLength(), 2000);
  // With no configured maximum, richTextLength() falls back to 2000, the same limit the shared
  // instance reports above.
  EXPECT_EQ(NotionLimits{.maxRichTextLength = std::nullopt}.richTextLength(), 2000);
}

TEST(NotionRichText, annotationsAndLinksGoOnEveryPiece) {
  // The link belongs inside the text object while the annotations sit beside it. The writer
  // escapes each slash, hence the \/ in the expected strings.
  EXPECT_EQ(json(Converter::makeRichText(u"a", kf::JsonObject{{"bold", true}},
                                         kf::Text(u"https://x.org"))),
            R"([{"type":"text","text":{"content":"a","link":{"url":"https:\/\/x.org"}},)"
            R"("annotations":{"bold":true}}])");
  // An empty annotation object is left out.
  EXPECT_EQ(json(Converter::makeRichText(u"a", kf::JsonObject{})),
            R"([{"type":"text","text":{"content":"a"}}])");

  // The asterisks are gone before the text is cut, so 2500 letters give 2000 and 500, and the
  // second piece has to repeat the annotation to stay bold.
  const kf::JsonArray bold =
      Converter::makeInlineRichText(u"**" + kf::Text(2500, u'b') + u"**", context());
  ASSERT_EQ(pieceLengths(bold), (std::vector<size_t>{2000, 500}));
  for (const kf::Json& item : bold) {
    EXPECT_EQ(json(*item.ifObject()->find("annotations")), R"({"bold":true})");
  }
}

TEST(NotionRichText, inlineMarkupBecomesAnnotatedItems) {
  struct Case {
    const char* name;
    const char16_t* text;
    const char* expected;
  };
  // Markers leave the content and survive only as annotations, and the plain space between two
  // marked spans is an item of its own. Embeds become their outcome: 2*21 gives 42, and a.png
  // links to a file URL below the environment's /vault. Dropping metadata keeps the space before
  // it, as in "milk ", but a text with nothing except metadata falls back to its raw source.
  const Case cases[] = {
      {"plain", u"just words", R"([{"type":"text","text":{"content":"just words"}}])"},
      {"emphasis and code", u"a **b** *c* ***d*** `e`",
       R"([{"type":"text","text":{"content":"a "}},)"
       R"({"type":"text","text":{"content":"b"},"annotations":{"bold":true}},)"
       R"({"type":"text","text":{"content":" "}},)"
       R"({"type":"text","text":{"content":"c"},"annotations":{"italic":true}},)"
       R"({"type":"text","text":{"content":" "}},)"
       R"({"type":"text","text":{"content":"d"},"annotations":{"bold":true,"italic":true}},)"
       R"({"type":"text","text":{"content":" "}},)"
       R"({"type":"text","text":{"content":"e"},"annotations":{"code":true}}])"},
      {"a note link is its label, unlinked", u"see [[Plan#Goals]]",
       R"([{"type":"text","text":{"content":"see "}},{"type":"text","text":{"content":"Plan#Goals"}}])"},
      {"a note link's display text", u"[[Plan|the plan]]",
       R"([{"type":"text","text":{"content":"the plan"}}])"},
      {"a math embed shows its result", u"{= 2*21}",
       R"([{"type":"text","text":{"content":"42"}}])"},
      {"a web media embed links to itself", u"{@ https://x.org/a.png}",
       R"([{"type":"text","text":{"content":"https:\/\/x.org\/a.png","link":{"url":"https:\/\/x.org\/a.png"}}}])"},
      {"a local media embed links to its file", u"{@ a.png}",
       R"([{"type":"text","text":{"content":"a.png","link":{"url":"file:\/\/\/vault\/kestrow-media\/a.png"}}}])"},
      {"a code embed", u"{` x+1}",
       R"([{"type":"text","text":{"content":"x+1"},"annotations":{"code":true}}])"},
      {"metadata is dropped", u"milk {$ due=2024-05-01}",
       R"([{"type":"text","text":{"content":"milk "}}])"},
      {"metadata alone keeps the raw text", u"{$ due=2024-05-01}",
       R"([{"type":"text","text":{"content":"{$ due=2024-05-01}"}}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json(Converter::makeInlineRichText(c.text, context())), c.expected);
  }

  // Works on a copy, since the context is shared by the other tests. A media source that yields no
  // text removes the link, while the label a.png stays.
  formatting::InlineExportContext noSource = context();
  noSource.mediaSource = [](kf::TextView) { return kf::Text(); };
  EXPECT_EQ(json(Converter::makeInlineRichText(u"{@ a.png}", noSource)),
            R"([{"type":"text","text":{"content":"a.png"}}])");
}

TEST(NotionBlocks, buildersGiveTheirPayloads) {
  // This builder takes no context and leaves the asterisks in the content, unlike the to-do and
  // callout builders, which are given one.
  EXPECT_EQ(json(Converter::makeHeadingBlock(u"**T**", 0)),
            R"({"object":"block","type":"heading_1","heading_1":{"rich_text":)"
            R"([{"type":"text","text":{"content":"**T**"}}]}})");
  // Levels are brought into the range of heading types: 0 and 1 both give heading_1, and 7 comes
  // down to heading_4.
  EXPECT_EQ(json(*Converter::makeHeadingBlock(u"T", 1).ifObject()->find("type")), R"("heading_1")");
  EXPECT_EQ(json(*Converter::makeHeadingBlock(u"T", 7).ifObject()->find("type")), R"("heading_4")");
  // Code is literal text, so asterisks and backticks must reach the payload unchanged and without
  // annotations.
  EXPECT_EQ(json(Converter::makeCodeBlock(u"**x** `y`", u"swift")),
            R"({"object":"block","type":"code","code":{"rich_text":)"
            R"([{"type":"text","text":{"content":"**x** `y`"}}],"language":"swift"}})");
  EXPECT_EQ(json(Converter::makeToDoBlock(u"a", true, context())),
            R"({"object":"block","type":"to_do","to_do":{"rich_text":)"
            R"([{"type":"text","text":{"content":"a"}}],"checked":true}})");
  EXPECT_EQ(json(Converter::makeCalloutBlock(u"a", Converter::lightBulbEmoji, context())),
            R"({"object":"block","type":"callout","callout":{"rich_text":)"
            R"([{"type":"text","text":{"content":"a"}}],"icon":{"type":"emoji","emoji":"💡"}}})");
  EXPECT_EQ(
      json(Converter::makeImageBlock(u"up-1")),
      R"({"object":"block","type":"image","image":{"type":"file_upload","file_upload":{"id":"up-1"}}})");
  EXPECT_EQ(json(Converter::makeEquationBlock(u"2+2 = 4")),
            R"({"object":"block","type":"equation","equation":{"expression":"2+2 = 4"}})");
  // The divider still carries an empty payload object under its type key. nestListItems needs that
  // object as the place for children.
  EXPECT_EQ(json(Converter::makeDividerBlock()),
            R"({"object":"block","type":"divider","divider":{}})");
}

TEST(NotionBlocks, tablesHaveExactlyTheHeaderWidth) {
  // The header has two columns, so the row with one cell is padded, the row with two stays as it
  // is and the row with three loses its last cell. The boolean argument turns inline formatting
  // on, which is why the header **B** reads as B below.
  const kf::JsonArray blocks = Converter::makeTableBlocks(
      {u"A", u"**B**"}, {{u"1"}, {u"1", u"2"}, {u"1", u"2", u"3"}}, true, context());
  ASSERT_EQ(blocks.size(), 1u);
  const kf::JsonObject& table = *blocks[0].ifObject()->find("table")->ifObject();
  EXPECT_EQ(json(*table.find("table_width")), "2");
  EXPECT_EQ(json(*table.find("has_column_header")), "true");
  EXPECT_EQ(json(*table.find("has_row_header")), "false");
  const kf::JsonArray& rows = *table.find("children")->ifArray();
  // The header is itself the first child row, so three data rows make four.
  ASSERT_EQ(rows.size(), 4u);
  std::vector<std::string> cells;
  for (const kf::Json& row : rows) {
    std::string line;
    for (const kf::Json& cell :
         *row.ifObject()->find("table_row")->ifObject()->find("cells")->ifArray()) {
      // A bar before each cell keeps empty ones visible: "|1|" is a row of two cells whose second
      // is empty.
      line += "|" + test::plainText(cell);
    }
    cells.push_back(line);
  }
  EXPECT_EQ(cells, (std::vector<std::string>{"|A|B", "|1|", "|1|2", "|1|2"}));
  // With formatting off the markers stay.
  const kf::JsonArray plain = Converter::makeTableBlocks({u"**B**"}, {}, false, context());
  EXPECT_NE(json(plain[0]).find(R"("content":"**B**")"), std::string::npos);

  // Without header columns the width is 0, so the data row loses its only cell. Both rows remain
  // as children with empty cell lists.
  const kf::JsonArray empty = Converter::makeTableBlocks({}, {{u"x"}}, true, context());
  EXPECT_EQ(
      json(empty[0]),
      R"({"object":"block","type":"table","table":{"table_width":0,"has_column_header":true,)"
      R"("has_row_header":false,"children":[{"object":"block","type":"table_row","table_row":)"
      R"({"cells":[]}},{"object":"block","type":"table_row","table_row":{"cells":[]}}]}})");
}

// Builds one bullet per level, labelled 1, 2, 3 in input order, so the outline shows which item
// ended up below which.
std::vector<std::string> nested(const std::vector<int64_t>& levels) {
  std::vector<Converter::LeveledBlock> items;
  for (size_t i = 0; i < levels.size(); ++i) {
    items.push_back({.block = Converter::makeBulletedListItemBlock(
                         kf::toUtf16(std::to_string(i + 1)), context()),
                     .level = levels[i]});
  }
  const kf::JsonArray blocks = Converter::nestListItems(items);
  return test::outline(std::vector<kf::Json>(blocks.begin(), blocks.end()));
}

TEST(NotionBlocks, nestingFollowsLevels) {
  // Item 3 goes below 2. Item 4 returns to level 1 and so becomes the second child of item 1, not
  // of 2, and item 5 starts again at the top.
  EXPECT_EQ(nested({0, 1, 2, 1, 0}),
            (std::vector<std::string>{"bulleted_list_item 1", "  bulleted_list_item 2",
                                      "    bulleted_list_item 3", "  bulleted_list_item 4",
                                      "bulleted_list_item 5"}));
  // A first item at level 2 has no possible parent and lands at the top, so the following level 0
  // item is its sibling.
  EXPECT_EQ(nested({2, 0}),
            (std::vector<std::string>{"bulleted_list_item 1", "bulleted_list_item 2"}));
  EXPECT_TRUE(nested({}).empty());

  const Converter::LeveledBlock child{.block = Converter::makeParagraphBlock(u"c", context()),
                                      .level = 1};
  // Children are placed inside the payload object named by the block's type, so nesting is not
  // limited to list items and even a divider can take a paragraph.
  const kf::JsonArray divider =
      Converter::nestListItems({{.block = Converter::makeDividerBlock(), .level = 0}, child});
  ASSERT_EQ(divider.size(), 1u);
  EXPECT_EQ(
      json(divider[0]),
      R"({"object":"block","type":"divider","divider":{"children":[{"object":"block",)"
      R"("type":"paragraph","paragraph":{"rich_text":[{"type":"text","text":{"content":"c"}}]}}]}})");
  // A block without its payload object keeps no children.
  const kf::Json bare = kf::JsonObject{{"object", "block"}, {"type", "divider"}};
  const kf::JsonArray lost = Converter::nestListItems({{.block = bare, .level = 0}, child});
  ASSERT_EQ(lost.size(), 1u);
  // The child is dropped rather than lifted to the top level, and the parent comes back unchanged.
  EXPECT_EQ(lost[0], bare);
}

}  // namespace
}  // namespace kestrow::exporting
