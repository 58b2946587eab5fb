/*
 * Runs whole notes through parsing, rendering and chunk conversion, then checks the resulting
 * Notion blocks. Most tests compare a short text outline instead of JSON, so nesting and block
 * order can be read directly. Others look at table widths, callout icons, the defaults used when
 * settings are absent, and the plain text made from evaluated math lines. One test uses the
 * application's own settings store, redirected to a temporary folder.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "app/export/blocks/NotionChunkConversion.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "platform/base/Defaults.h"
#include "tests/app/export/blocks/NotionTestSupport.h"

namespace kestrow::exporting {
namespace {

using Lines = std::vector<std::string>;
using Line = math::MathEvaluator::BlockLineResult;

// The media map goes from a file name in the note to its upload identifier. Left out, it is empty,
// so no media line has an upload.
Lines outlineOf(kf::TextView note, const NotionUploadedMedia& media = {}) {
  return test::outline(test::convertNote(note, media));
}

TEST(NotionChunkConversion, listRunsNestAndOnlyOtherBlocksEndThem) {
  // The third bullet has three tabs below a parent with one, yet it ends up just one step deeper:
  // depth follows the nearest shallower item, not the number of tabs.
  EXPECT_EQ(outlineOf(u"* a\n\t* b\n\t\t\t* c"),
            (Lines{"bulleted_list_item a", "  bulleted_list_item b", "    bulleted_list_item c"}));
  // The bullet that is one link gets a preview chunk after it, which leaves the run open.
  const rendered::test::LoadedNote withPreview =
      rendered::test::loadNote(u"* a\n* https://example.org\n* b");
  // Establishes the premise of the next expectation. If loading a link bullet made no linkPreview
  // chunk, the outline below would pass without showing that such a chunk leaves the list run
  // open.
  bool sawPreview = false;
  for (const rendered::RenderedSectionPtr& section : withPreview.instance->sections.get()) {
    for (const rendered::CategoryGroupPtr& group : section->categoryGroups()) {
      for (const rendered::ChunkValue& chunk : group->chunkNodes()) {
        sawPreview = sawPreview || chunk.kind == rendered::ChunkValue::Kind::linkPreview;
      }
    }
  }
  EXPECT_TRUE(sawPreview);
  EXPECT_EQ(outlineOf(u"* a\n\t* https://example.org\n* b"),
            (Lines{"bulleted_list_item a", "  bulleted_list_item https://example.org",
                   "bulleted_list_item b"}));
  // The paragraph closes the run, so the indented b after it finds no parent and becomes a
  // top-level bullet instead of a child of a.
  EXPECT_EQ(outlineOf(u"* a\n\t* a1\npara\n\t* b"),
            (Lines{"bulleted_list_item a", "  bulleted_list_item a1", "paragraph para",
                   "bulleted_list_item b"}));
  EXPECT_EQ(outlineOf(u"% one\n\t% two"),
            (Lines{"numbered_list_item one", "  numbered_list_item two"}));
}

TEST(NotionChunkConversion, itemsByType) {
  struct Case {
    const char* name;
    const char16_t* note;
    Lines expected;
  };
  // A plus sign opens a task and a minus sign marks it done, which the outline shows as
  // "(ticked)". Timers and empty plain lines give no block at all. Math becomes an equation of
  // source and result, such as "2+2 = 4", while an expression that cannot be evaluated falls back
  // to a paragraph holding its source.
  const Case cases[] = {
      {"tasks", u"+ open\n+ done\n- done", {"to_do open", "to_do done (ticked)"}},
      {"highlight and quotation", u"! hot\n\" said", {"callout hot", "callout said"}},
      {"a code line", u"` let x", {"code let x [plain text]"}},
      {"a rule", u"~", {"divider"}},
      {"a timer is left out", u"before\n: 5m\nafter", {"paragraph before", "paragraph after"}},
      {"an empty plain line is left out", u"a\n\nb", {"paragraph a", "paragraph b"}},
      {"math", u"= 2+2", {"equation 2+2 = 4"}},
      {"a currency result", u"= $5 + $7", {"equation $5 + $7 = $12"}},
      {"a conversion", u"= 1 mi to km", {"equation 1 mi to km = 1.609344 km"}},
      {"an invalid expression", u"= 2+", {"paragraph 2+"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outlineOf(c.note), c.expected);
  }
}

TEST(NotionChunkConversion, mediaNeedsAnUpload) {
  // Only a.png has an entry in the map, so b.png gives no block and no placeholder, and the notes
  // convert without an error.
  EXPECT_EQ(outlineOf(u"@ a.png\n@ b.png", {{u"a.png", u"up-a"}}), (Lines{"image up-a"}));
  EXPECT_TRUE(outlineOf(u"@ a.png").empty());
}

TEST(NotionChunkConversion, blocks) {
  struct Case {
    const char* name;
    const char16_t* note;
    Lines expected;
  };
  // The name of a list, code or math block turns into a heading_3 before its contents, whereas a
  // callout's name becomes the first line of the single callout. Bullets in a named block stay
  // flat although b is indented. Variables carry over between math lines, so total = 0.3 makes
  // total * 2 equal 0.6. The aggregate adds a closing equation: 1 and 2 give sum = 3 over 2
  // values.
  const Case cases[] = {
      {"a named block is a heading and flat items",
       u"** List\na\n\tb\n**",
       {"heading_3 List", "bulleted_list_item a", "bulleted_list_item b"}},
      {"a code block without language",
       u"``\nlet a = 1\nlet b = 2\n``",
       {"code let a = 1\nlet b = 2 [plain text]"}},
      {"a named code block with language",
       u"``swift Demo\nlet a = 1\n``",
       {"heading_3 Demo", "code let a = 1 [swift]"}},
      {"a math block",
       u"==\ntotal = 0.1 + 0.2\ntotal * 2\n==",
       {"equation total = 0.3", "equation 0.6"}},
      {"a math block with an aggregate",
       u"==sum Total\n1\n2\n==",
       {"heading_3 Total", "equation 1", "equation 2", "equation sum = 3 (2 values)"}},
      {"a callout block", u"!! Box\none\ntwo\n!!", {"callout Box\none\ntwo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outlineOf(c.note), c.expected);
  }
}

TEST(NotionChunkConversion, tablesArePaddedToTheirColumns) {
  const std::vector<kf::Json> blocks = test::convertNote(u"&&\nA | B\n1\n1 | 2 | 3\n&&");
  ASSERT_EQ(blocks.size(), 1u);
  const std::string table = test::json(blocks[0]);
  EXPECT_NE(table.find(R"("table_width":2)"), std::string::npos) << table;
  const kf::JsonArray& rows =
      *blocks[0].ifObject()->find("table")->ifObject()->find("children")->ifArray();
  // One header row and two data rows. The short row is padded and the long one cut, so each must
  // have two cells whatever the note contained.
  ASSERT_EQ(rows.size(), 3u);
  for (const kf::Json& row : rows) {
    EXPECT_EQ(row.ifObject()->find("table_row")->ifObject()->find("cells")->ifArray()->size(), 2u);
  }
  // The first argument is the row and the second the header, whose size alone decides the result:
  // three texts against two columns lose the last, one text gains an empty one.
  EXPECT_EQ(NotionBlockConverter::paddedRowTexts({u"1", u"2", u"3"}, {u"A", u"B"}),
            (std::vector<kf::Text>{u"1", u"2"}));
  EXPECT_EQ(NotionBlockConverter::paddedRowTexts({u"1"}, {u"A", u"B"}),
            (std::vector<kf::Text>{u"1", u""}));
}

TEST(NotionChunkConversion, calloutIcons) {
  const std::vector<markup::CalloutDefinition> definitions =
      markup::CalloutStore::builtInDefinitions();
  // Gives one node of each kind, in note order: a highlight, a quotation and a plain line. The
  // plain line shows that the memo is the fallback.
  rendered::test::LoadedNote loaded = rendered::test::loadNote(u"! hot\n\" said\nplain");
  std::vector<kf::Text> emoji;
  for (const rendered::ItemNodePtr& node : loaded.result.nodes) {
    emoji.push_back(NotionBlockConverter::calloutEmoji(*node, definitions));
  }
  EXPECT_EQ(emoji, (std::vector<kf::Text>{NotionBlockConverter::lightBulbEmoji,
                                          NotionBlockConverter::speechBalloonEmoji,
                                          NotionBlockConverter::memoEmoji}));
  // A custom callout that has a definition gets the memo, whatever its own icon.
  ASSERT_FALSE(loaded.result.nodes.empty());
  // Reuses the highlight, which gave the light bulb a moment ago, so a changed answer can only
  // come from the callout identifier now set on it.
  loaded.result.nodes[0]->setCalloutId(definitions.front().id);
  EXPECT_EQ(NotionBlockConverter::calloutEmoji(*loaded.result.nodes[0], definitions),
            NotionBlockConverter::memoEmoji);
}

TEST(NotionChunkConversion, settingsDefaultToFormattingOffAndTypographyOn) {
  kf::Defaults empty("", "/nonexistent");
  // An absent key counts as formatting disabled, so the stored value has to be an explicit false
  // to turn formatting on.
  EXPECT_TRUE(notionExportInputs(empty, {}, std::nullopt).inlineFormattingDisabled);
  EXPECT_TRUE(rendered::ExportSettings::read(empty, formatting::TypographyLocale::from("en_US"),
                                             formatting::TypographyLocale::from("en_US"))
                  .smartTypography);
  kf::Defaults stored("", "/nonexistent");
  stored.set("inlineFormattingDisabled", kf::PlistValue(false));
  EXPECT_FALSE(notionExportInputs(stored, {}, std::nullopt).inlineFormattingDisabled);
  // The string "no" is not read as a boolean. The setting is then treated as absent, and the
  // result is true again.
  stored.set("inlineFormattingDisabled", kf::PlistValue(std::string("no")));
  EXPECT_TRUE(notionExportInputs(stored, {}, std::nullopt).inlineFormattingDisabled);
}

// The application's own settings store, in a folder of this test's, with nothing written.
TEST(NotionChunkConversion, theApplicationsSettingsNeverWrittenKeepMarkupForTheRichText) {
  // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal. Afterwards it holds the real folder name.
  char pattern[] = "/tmp/kestrow-notion-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  kf::Defaults::setStorageFolder(pattern);
  kf::Defaults& store = shortcuts::appUserDefaults();
  // Removing the keys makes each of them absent, so the conversion below runs on defaults whatever
  // the store held before.
  for (const char* key : {"inlineFormattingDisabled", "smartTypography", "prefixMapping"}) {
    store.remove(key);
  }
  rendered::test::LoadedNote loaded = rendered::test::loadNote(u"* **b** {= 2+2}");
  const rendered::CategoryGroupPtr& group =
      loaded.instance->sections.get().at(0)->categoryGroups().at(0);
  // This overload is given a vault path instead of an ExportEnvironment. Formatting is disabled by
  // default, yet the bold text must still arrive as an annotation and the embed as its result, 4,
  // joined with the preceding space in one plain item.
  const std::vector<kf::Json> blocks = NotionBlockConverter::convertChunks(
      group->chunkNodes(), *group, {}, {}, std::filesystem::path("/vault"));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(test::json(blocks[0]),
            R"({"object":"block","type":"bulleted_list_item","bulleted_list_item":{"rich_text":[)"
            R"({"type":"text","text":{"content":"b"},"annotations":{"bold":true}},)"
            R"({"type":"text","text":{"content":" 4"}}]}})");
}

TEST(NotionEquationText, linesAsPlainText) {
  const math::FormulaDate date = *math::FormulaDate::make(2024, 5, 1);
  struct Case {
    Line line;
    const char* expected;
  };
  // Numbers are rounded for display: 0.1 + 0.2 shows as 0.3 and two thirds as 0.666667. A currency
  // sign goes directly before the number, while a unit such as kg follows after a space. A
  // conversion shows only its target value, and an error puts its message in parentheses after the
  // source.
  const Case cases[] = {
      {{Line::Assignment{"total", 0.1 + 0.2}}, "total = 0.3"},
      {{Line::AssignmentQuantity{"price", 12.5, "€"}}, "price = €12.5"},
      {{Line::AssignmentDate{"due", date}}, "due = 2024-05-01"},
      {{Line::AssignmentConverted{"d", 1, "mi", 1.609344, "km"}}, "d = 1.609344 km"},
      {{Line::Expression{2.0 / 3.0}}, "0.666667"},
      {{Line::ExpressionQuantity{12.5, "€"}}, "€12.5"},
      {{Line::ExpressionQuantity{12.5, "kg"}}, "12.5 kg"},
      {{Line::ExpressionDate{date}}, "2024-05-01"},
      {{Line::ExpressionConverted{1, "mi", 1.609344, "km"}}, "1.609344 km"},
      {{Line::Error{"2+", "Unexpected end of expression"}}, "2+ (Unexpected end of expression)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(kf::toUtf8(equationText(c.line)), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::exporting
