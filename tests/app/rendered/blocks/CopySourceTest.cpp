/*
 * Checks that rendered content can be copied back as markup. Single items go through
 * itemCopySourceLine, which puts the prefix of the current mapping before the item's source; whole
 * notes go through copiedNote, which loads a note, takes its find directives into the copy context
 * and joins the copies of its sections. The context carries the mapping, the directives and the
 * export options through all of these calls. Smaller tests cover fences, replaced text and the
 * reading of the context from stored settings.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/rendered/RenderedSection.h"
#include "app/rendered/blocks/CopySource.h"
#include "platform/base/Defaults.h"
#include "tests/app/rendered/blocks/BlockTestSupport.h"

namespace kestrow::rendered {
namespace {

using markup::ItemType;

// The whole note as the markup copy of each of its sections, one after the other.
std::string copiedNote(kf::TextView note) {
  const test::LoadedNote loaded = test::loadNote(note);
  // The directives come from the loaded note itself, so a find line inside the test's text takes
  // effect on the copy.
  const CopySourceContext context = test::copyContext(loaded.instance->findDirectives.get());
  std::string text;
  for (const auto& section : loaded.instance->sections.get()) {
    // The separator is written before a section once some text exists, so leading sections that
    // yield nothing leave no empty lines at the top. An empty section further down would still
    // show up as two line breaks.
    if (!text.empty()) text += "\n\n";
    text += kf::toUtf8(sectionCopySource(*section, context));
  }
  return text;
}

TEST(ItemCopySourceLine, writesEachTypeUnderTheCurrentPrefixes) {
  struct Case {
    const char* name;
    ItemType type;
    const char16_t* text;
    int64_t indent = 0;
    std::optional<kf::Text> calloutId = std::nullopt;
    // Left empty for the types that yield no line at all, which is different from an expected
    // empty string: empty plain text does give a line.
    std::optional<const char*> expected;
  };
  // Bullets and numbered items get two spaces per indent level, so level 2 gives four; tasks and
  // headings drop their indent. One space parts prefix and text, except after the code prefix, and
  // an empty text leaves the bare prefix without a trailing space. Plain text that begins with a
  // character such as "+" gets the escape prefix, since it would otherwise be read as a task when
  // pasted back.
  const Case cases[] = {
      {.name = "heading", .type = ItemType::heading, .text = u"Title", .expected = "# Title"},
      {.name = "bullet at indent 2 gets four spaces",
       .type = ItemType::bullet,
       .text = u"deep",
       .indent = 2,
       .expected = "    * deep"},
      {.name = "numbered at indent 1",
       .type = ItemType::numbered,
       .text = u"n",
       .indent = 1,
       .expected = "  % n"},
      {.name = "an indented task carries no spaces",
       .type = ItemType::task,
       .text = u"t",
       .indent = 2,
       .expected = "+ t"},
      {.name = "an indented heading carries no spaces",
       .type = ItemType::heading,
       .text = u"h",
       .indent = 1,
       .expected = "# h"},
      {.name = "code has no space", .type = ItemType::code, .text = u"x = 1", .expected = "`x = 1"},
      {.name = "an empty rule", .type = ItemType::horizontalRule, .text = u"", .expected = "~"},
      {.name = "a rule with text",
       .type = ItemType::horizontalRule,
       .text = u"end",
       .expected = "~ end"},
      {.name = "an empty escape line", .type = ItemType::escape, .text = u"", .expected = "\\"},
      {.name = "an escape line", .type = ItemType::escape, .text = u"# x", .expected = "\\ # x"},
      {.name = "a callout with a mapped id",
       .type = ItemType::callout,
       .text = u"hot",
       .calloutId = u"warn",
       .expected = "?? hot"},
      {.name = "a callout whose id has no prefix",
       .type = ItemType::callout,
       .text = u"hot",
       .calloutId = u"other",
       .expected = "! hot"},
      {.name = "a callout without id",
       .type = ItemType::callout,
       .text = u"hot",
       .expected = "! hot"},
      {.name = "plain text starting with a letter",
       .type = ItemType::plainText,
       .text = u"hello",
       .expected = "hello"},
      {.name = "plain text starting with a prefix character",
       .type = ItemType::plainText,
       .text = u"+ not a task",
       .expected = "\\ + not a task"},
      {.name = "plain text starting with the escape character",
       .type = ItemType::plainText,
       .text = u"\\n",
       .expected = "\\ \\n"},
      {.name = "plain text starting with a callout prefix",
       .type = ItemType::plainText,
       .text = u"?? hm",
       .expected = "?? hm"},
      {.name = "empty plain text", .type = ItemType::plainText, .text = u"", .expected = ""},
      {.name = "removal", .type = ItemType::removal, .text = u"x"},
      {.name = "media", .type = ItemType::media, .text = u"a.png"},
      {.name = "move", .type = ItemType::move, .text = u"x"},
      {.name = "write-to", .type = ItemType::writeTo, .text = u"x"},
      {.name = "find", .type = ItemType::find, .text = u"a | b"},
      {.name = "comment", .type = ItemType::comment, .text = u"x"},
      {.name = "metadata", .type = ItemType::metadata, .text = u"k=v"},
  };
  // Gives the callout id "warn" a prefix of its own. The id "other" is not in the mapping, so that
  // case falls back to the general callout prefix "!".
  auto mapping = markup::PrefixMapping::fromRawValue(u"{\"callout:warn\":\"??\"}");
  ASSERT_TRUE(mapping);
  const CopySourceContext context = test::copyContext({}, *mapping);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ItemNodePtr item = test::makeItem(c.type, c.text, c.indent, c.calloutId);
    const std::optional<kf::Text> line = itemCopySourceLine(*item, context);
    // Both sides must agree on whether there is a line before the texts are compared, because the
    // expected text is read below on the strength of the actual line alone.
    ASSERT_EQ(line.has_value(), c.expected.has_value());
    if (line) {
      EXPECT_EQ(kf::toUtf8(*line), *c.expected);
    }
  }
}

TEST(ItemCopySourceLine, theEscapeCharacterFollowsTheMapping) {
  markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  mapping.setEscapeCharacter(u"|");
  const CopySourceContext custom = test::copyContext({}, mapping);
  // With "|" as the escape character, a text that starts with "|" is the one in need of escaping,
  // and the prefix written before it is the same character.
  EXPECT_EQ(kf::toUtf8(*itemCopySourceLine(*test::makeItem(ItemType::plainText, u"|x"), custom)),
            "| |x");
  EXPECT_EQ(kf::toUtf8(*itemCopySourceLine(*test::makeItem(ItemType::escape, u"a"), custom)),
            "| a");
  // Without an escape entry the backslash stands in.
  mapping.setEscapeCharacter(std::nullopt);
  // copyContext takes the mapping by value, so the earlier context still has the old escape
  // character and a new one is needed to see the change.
  const CopySourceContext none = test::copyContext({}, mapping);
  EXPECT_EQ(kf::toUtf8(*itemCopySourceLine(*test::makeItem(ItemType::plainText, u"\\x"), none)),
            "\\ \\x");
}

// The sync pairs "- Buy milk" with the task of the same text. The copy of that task then has two
// lines, while "+ Call mum" has no completion and stays at one.
TEST(ItemCopySourceLine, aCompletedTaskCopiesWithItsCompletionLine) {
  const test::LoadedNote loaded = test::loadNote(u"+ Buy milk\n+ Call mum\n- Buy milk");
  const CopySourceContext context = test::copyContext();
  std::vector<std::string> lines;
  for (const ItemNodePtr& node : loaded.result.nodes) {
    // The other node types are passed over, so a completion can appear in the list only as the
    // second line of its task.
    if (node->type() != ItemType::task) continue;
    lines.push_back(kf::toUtf8(*itemCopySourceLine(*node, context)));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"+ Buy milk\n- Buy milk", "+ Call mum"}));

  // Under other prefixes both lines take the new ones.
  auto mapping = markup::PrefixMapping::fromRawValue(u"{\"task\":\"[]\",\"completion\":\"[x]\"}");
  ASSERT_TRUE(mapping);
  const CopySourceContext custom = test::copyContext({}, *mapping);
  // The nodes were parsed under the default prefixes and are used again unchanged. New prefixes in
  // the result show that the prefix is looked up when copying and not kept from the source.
  EXPECT_EQ(kf::toUtf8(*itemCopySourceLine(*loaded.result.nodes.front(), custom)),
            "[] Buy milk\n[x] Buy milk");
}

TEST(SectionCopySource, rebuildsTheNotesMarkup) {
  struct Case {
    const char* name;
    const char16_t* note;
    const char* expected;
  };
  // Neighbouring items of one type form a group, and an empty line parts the groups: "+ a" and "+
  // b" stay together, "* c" stands apart. Fenced blocks must return with their fence, header and
  // inner lines, including the double space in "a |  b".
  const Case cases[] = {
      {"a section without heading starts with its first group", u"+ task\nhello",
       "+ task\n\nhello"},
      {"a heading and its groups, no empty line at the end", u"# Top\n+ a\n+ b\n* c\n",
       "# Top\n\n+ a\n+ b\n\n* c"},
      {"a code block with language and name", u"``swift Demo\nlet a = 1\n``",
       "``swift Demo\nlet a = 1\n``"},
      {"a math block copies its lines as written", u"==sum Total\n2 kg\n3 kg\n==",
       "==sum Total\n2 kg\n3 kg\n=="},
      {"a table without format word keeps its rows", u"&&\na |  b\n1|2\n&&", "&&\na |  b\n1|2\n&&"},
      {"a table whose opener named its format", u"&&csv Prices\na,b\n1,\"2\"\n&&",
       "&&csv Prices\na,b\n1,\"2\"\n&&"},
      {"directives give no line", u"hello\n/ remark\n$ k=v\n> + x @ Plans", "hello"},
      {"a loose media item keeps its prefix", u"@ pic.png", "@ pic.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(copiedNote(c.note), c.expected);
  }
}

// A rewritten row loses its own spacing, since its cells are joined again with " | ": "x  |   1"
// becomes "y | 1".
TEST(TableBlockCopySource, onlyRowsWithAReplacedCellAreRewritten) {
  // The find directive (which reaches the lines above it) rewrites "x"; the header and the
  // other row are untouched and come back byte for byte, spacing included.
  EXPECT_EQ(copiedNote(u"&&\nname  |  value\nx  |   1\nkeep |  2\n&&\n, x | y"),
            "&&\nname  |  value\ny | 1\nkeep |  2\n&&");
}

TEST(BakedItemSource, bakesReplacementsIntoTheSource) {
  EXPECT_EQ(copiedNote(u"+ call the dentist\n, dentist | doctor"), "+ call the doctor");
  // With no directive the item's own source comes back.
  const ItemNodePtr item = test::makeItem(ItemType::task, u"*keep* {= 1+1}");
  // The emphasis marks and the braces stay as typed; the sum is not worked out, because a copy has
  // to give back the source and not its rendered form.
  EXPECT_EQ(kf::toUtf8(bakedItemSource(*item, test::copyContext())), "*keep* {= 1+1}");
}

// The language follows the fence directly and the name comes after a space. That space stays when
// there is no language, as in "`` Demo", or the name would stand where the language belongs. Empty
// strings count as absent.
TEST(CodeFenceHeader, writesLanguageAndNameWhenPresent) {
  EXPECT_EQ(kf::toUtf8(codeFenceHeader(u"``", u"py", u"Demo")), "``py Demo");
  EXPECT_EQ(kf::toUtf8(codeFenceHeader(u"``", std::nullopt, u"Demo")), "`` Demo");
  EXPECT_EQ(kf::toUtf8(codeFenceHeader(u"``", u"", u"")), "``");
  EXPECT_EQ(kf::toUtf8(codeFenceHeader(u"``", std::nullopt, std::nullopt)), "``");
}

TEST(BlockFencePrefix, calloutsUseTheirOwnPrefix) {
  auto mapping = markup::PrefixMapping::fromRawValue(u"{\"callout:warn\":\"??\"}");
  ASSERT_TRUE(mapping);
  EXPECT_EQ(kf::toUtf8(blockFencePrefix({}, *mapping)), "");
  EXPECT_EQ(
      kf::toUtf8(blockFencePrefix({test::makeItem(ItemType::callout, u"a", 0, u"warn")}, *mapping)),
      "??");
  // A callout id without a prefix gives an empty string here, unlike itemCopySourceLine, which
  // falls back to "!".
  EXPECT_EQ(
      kf::toUtf8(blockFencePrefix({test::makeItem(ItemType::callout, u"a", 0, u"none")}, *mapping)),
      "");
  EXPECT_EQ(kf::toUtf8(blockFencePrefix({test::makeItem(ItemType::quotation, u"a")}, *mapping)),
            "\"");
}

TEST(CopySourceContext, readsInlineFormattingAsEveryCopyDoes) {
  const auto locale = formatting::TypographyLocale::from("en_US");
  struct Case {
    const char* name;
    std::optional<kf::PlistValue> stored;
    bool disabled;
  };
  // The stored flag says that formatting is disabled, so "stored on" holds false. A missing value
  // and one of the wrong type both end as disabled.
  const Case cases[] = {
      {"never stored: formatting is off, as in every copy", std::nullopt, true},
      {"stored on", kf::PlistValue(false), false},
      {"stored off", kf::PlistValue(true), true},
      {"not a Boolean", kf::PlistValue(std::string("yes")), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kf::Defaults store{"", "/nonexistent"};  // in memory
    // The key is left out of the store when the case has no value, because an absent key is a case
    // of its own and differs from a stored false.
    if (c.stored) store.set("inlineFormattingDisabled", *c.stored);
    const CopySourceContext context =
        CopySourceContext::fromSettings({}, markup::PrefixMapping::defaultMapping(), store, locale);
    EXPECT_EQ(context.options.inlineFormattingDisabled, c.disabled);
    // The other options come from the store with their fallbacks and the given mapping.
    EXPECT_TRUE(context.options.smartTypography);
    EXPECT_TRUE(context.options.allowRemoteMedia);
    EXPECT_FALSE(context.options.blocksDisabled);
    EXPECT_EQ(context.options.vaultURL, std::nullopt);
  }
}

}  // namespace
}  // namespace kestrow::rendered
