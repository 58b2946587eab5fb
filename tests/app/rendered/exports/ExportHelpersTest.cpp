/*
 * Checks the small text helpers that the exports share: group titles, Obsidian callout headers,
 * math and aggregate lines, HTML headings, named block lines and front matter. The inputs are
 * built by hand and not parsed from a note, so a failure points at the helper and not at sync or
 * rebuild. Where a helper has many cases they stand in a table, and each row's name is traced so
 * that a failing row can be told apart. Title tests share groupOf and a local list of callout
 * definitions that a test may change.
 */
#include <gtest/gtest.h>

#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/exports/ExportHelpers.h"
#include "core/markup/CalloutStore.h"

namespace kestrow::rendered {
namespace {

using markup::CalloutDefinition;
using markup::ItemType;
using BlockLine = math::MathEvaluator::BlockLineResult;

// Builds a group from the three fields these tests vary; the id is fixed and the run index and
// source position stay empty. Leaving out the last argument gives a group without a callout id,
// which is a case of its own in the tables below.
CategoryGroup groupOf(ItemType type, SortTier tier, std::optional<kf::Text> calloutId = {}) {
  return CategoryGroup({.id = u"g",
                        .type = type,
                        .runIndex = std::nullopt,
                        .sourcePosition = std::nullopt,
                        .sortTier = tier,
                        .calloutId = std::move(calloutId)});
}

TEST(ExportHelpers, groupHeaderTitles) {
  CalloutDefinition warning = CalloutDefinition::placeholder();
  warning.id = u"warning";
  // The empty name is deliberate input: a definition that is found but has no name must give an
  // empty title, while an id that is not found falls back to "Callout".
  warning.name = u"";
  std::vector<CalloutDefinition> definitions = markup::CalloutStore::builtInDefinitions();
  definitions.push_back(warning);
  struct Case {
    const char* name;
    ItemType type;
    SortTier tier;
    std::optional<kf::Text> calloutId;
    // An empty optional means the group has no header at all, which differs from a header whose
    // text is empty.
    std::optional<kf::Text> expected;
  };
  const Case cases[] = {
      {"inline groups have none", ItemType::task, SortTier::inline_, {}, std::nullopt},
      {"tasks", ItemType::task, SortTier::summary, {}, u"Tasks"},
      {"a quotation without id", ItemType::quotation, SortTier::summary, {}, u"Quote"},
      {"a highlight without id", ItemType::highlight, SortTier::downcast, {}, u"Important"},
      {"an unknown callout id", ItemType::callout, SortTier::summary, u"nope", u"Callout"},
      {"a callout without id", ItemType::callout, SortTier::summary, {}, u"Callout"},
      {"a custom callout without a name", ItemType::callout, SortTier::summary, u"warning", u""},
      {"plain text", ItemType::plainText, SortTier::summary, {}, u"Plaintext"},
      {"write-to", ItemType::writeTo, SortTier::summary, {}, u"Writeto"},
      {"bullet", ItemType::bullet, SortTier::downcast, {}, u"Bullet"},
      {"footnote definitions",
       ItemType::footnoteDefinition,
       SortTier::downcast,
       {},
       u"Footnote-Definition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The definitions are still unchanged here. The rename further down must stay after this loop,
    // or the row that expects "Quote" would fail.
    EXPECT_EQ(headerTitle(groupOf(c.type, c.tier, c.calloutId), definitions), c.expected);
  }
  // A named built-in uses its own name.
  definitions[1].name = u"Said";
  // The group carries no callout id, yet the renamed definition reaches it, so the title comes
  // from the definition that belongs to the quotation type. The test depends on that definition
  // being at index 1 of the built-in list.
  EXPECT_EQ(headerTitle(groupOf(ItemType::quotation, SortTier::summary), definitions),
            std::optional<kf::Text>(u"Said"));
}

TEST(ExportHelpers, obsidianCalloutHeaders) {
  CalloutDefinition warning = CalloutDefinition::placeholder();
  warning.id = u"warning";
  std::vector<CalloutDefinition> definitions = markup::CalloutStore::builtInDefinitions();
  definitions.push_back(warning);
  // The definition's id goes between the brackets, not its name, and the title follows after one
  // space.
  EXPECT_EQ(obsidianCalloutHeader(groupOf(ItemType::callout, SortTier::summary, u"warning"),
                                  u"Title", definitions),
            u"> [!warning] Title");
  // Without a title the line ends at the bracket, with no trailing space. A bullet has no callout
  // of its own and gets "note". The inline tier does not suppress this header, although
  // headerTitle gives none for such a group.
  EXPECT_EQ(obsidianCalloutHeader(groupOf(ItemType::bullet, SortTier::inline_), std::nullopt,
                                  definitions),
            u"> [!note]");
  EXPECT_EQ(obsidianCalloutHeader(groupOf(ItemType::highlight, SortTier::summary), std::nullopt,
                                  definitions),
            u"> [!important]");
  EXPECT_EQ(
      obsidianCalloutHeader(groupOf(ItemType::quotation, SortTier::summary), u"Q", definitions),
      u"> [!quote] Q");
}

TEST(ExportHelpers, mathLines) {
  const ExportTexts& texts = builtInExportTexts();
  using F = RenderedMarkupFlavor;
  struct Case {
    const char* name;
    BlockLine line;
    F flavor;
    const char16_t* markdown;
    // One HTML text per row is enough because mathLineHTML takes no flavour; only the Markdown
    // depends on it.
    const char16_t* html;
  };
  // The rows also fix the number format: 1.0 / 3 is written as 0.333333 and a date is padded to
  // 2024-03-07. A unit such as kg follows its number after a space, while a currency sign goes
  // directly before it. The converted row drops the source value, so 1 mi appears only as 1.609344
  // km.
  const Case cases[] = {
      {"a priced assignment in obsidian",
       {BlockLine::AssignmentQuantity{"price", 12.5, "$"}},
       F::obsidian,
       u"$price = $12.5$",
       u"price = $12.5"},
      {"a quantity in plain", {BlockLine::ExpressionQuantity{3, "kg"}}, F::plain, u"3 kg", u"3 kg"},
      {"an error is never wrapped",
       {BlockLine::Error{"2 +", "Unexpected end"}},
       F::iaWriter,
       u"2 + (Unexpected end)",
       u"2 + <span style=\"color:red\">(Unexpected end)</span>"},
      {"display math in ulysses",
       {BlockLine::Expression{1.0 / 3}},
       F::ulysses,
       u"$$0.333333$$",
       u"0.333333"},
      {"a converted assignment shows the target",
       {BlockLine::AssignmentConverted{"d", 1, "mi", 1.609344, "km"}},
       F::bear,
       u"d = 1.609344 km",
       u"d = 1.609344 km"},
      {"a date",
       {BlockLine::ExpressionDate{*math::FormulaDate::make(2024, 3, 7)}},
       F::plain,
       u"2024-03-07",
       u"2024-03-07"},
      {"names are escaped in HTML",
       {BlockLine::Assignment{"a<b", 1}},
       F::notion,
       u"a<b = 1",
       u"a&lt;b = 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mathLineMarkdown(c.line, c.flavor, texts), c.markdown);
    EXPECT_EQ(mathLineHTML(c.line, texts), c.html);
  }
}

TEST(ExportHelpers, aggregateTexts) {
  using Aggregate = math::MathEvaluator::AggregateResult;
  const ExportTexts& texts = builtInExportTexts();
  // The count chooses the word: 2 gives "values" and 1 gives "value".
  EXPECT_EQ(texts.aggregateResultText({Aggregate::Scalar{"sum", 7, 2}}), u"sum = 7 (2 values)");
  EXPECT_EQ(texts.aggregateResultText({Aggregate::Scalar{"sum", 7, 1}}), u"sum = 7 (1 value)");
  // The currency sign goes before the number here as well, as it does in the math lines.
  EXPECT_EQ(texts.aggregateResultText({Aggregate::Quantity{"avg", 2.5, "€", 4}}),
            u"avg = €2.5 (4 values)");
  // An error puts a colon after the name instead of an equals sign and carries no count.
  EXPECT_EQ(texts.aggregateResultText({Aggregate::Error{"max", "No values"}}), u"max: No values");
}

TEST(ExportHelpers, headingsClampTheirLevelAndEscape) {
  // Levels outside 1 to 6 move to the nearest end, so 0 gives h1 and 9 gives h6. Double quotes are
  // escaped along with the ampersand.
  EXPECT_EQ(headingHTML(u"A & \"B\"", 0), u"<h1>A &amp; &quot;B&quot;</h1>");
  EXPECT_EQ(headingHTML(u"x", 9), u"<h6>x</h6>");
  EXPECT_EQ(headingHTML(u"x", 3), u"<h3>x</h3>");
}

TEST(ExportHelpers, namedBlockLines) {
  std::vector<kf::Text> lines;
  // Both calls append to the same list, so the helper must not clear it. Plain adds one line that
  // ends in two spaces, a Markdown hard break; Ulysses adds the bare name and then an empty line,
  // which makes three lines in all.
  namedBlockMarkdownLine(u"N", RenderedMarkupFlavor::plain, lines);
  namedBlockMarkdownLine(u"N", RenderedMarkupFlavor::ulysses, lines);
  EXPECT_EQ(lines, (std::vector<kf::Text>{u"**N**  ", u"**N**", u""}));
}

TEST(ExportHelpers, frontMatterLines) {
  // The tags value is split at the comma, and the space inside "to do" becomes a hyphen, which
  // gives the two tags to-do and x.
  const markup::MetadataValues tagged =
      markup::MetadataValues::parseLines({u"tags=to do, x", u"title=Plan"});
  using interchange::InlineTagSyntax;
  // Tags only: the closed hash line and an empty line.
  EXPECT_EQ(frontMatterLines(tagged, {.inlineTagSyntax = InlineTagSyntax::hashClosed}, false),
            (std::vector<kf::Text>{u"#to-do# #x#", u""}));
  // Tags that all sanitize to nothing and no YAML: none.
  const markup::MetadataValues punctuation = markup::MetadataValues::parseLines({u"tags=!!, ??"});
  // The result is an empty optional and not an empty list, so a caller has to test for it before
  // using the lines.
  EXPECT_EQ(frontMatterLines(punctuation, {.inlineTagSyntax = InlineTagSyntax::hash}, false),
            std::nullopt);
  // YAML, then an empty line, the tag line and an empty line; appending to a daily note keeps
  // only the tags.
  const auto lines =
      frontMatterLines(tagged, {.frontmatter = 1, .inlineTagSyntax = InlineTagSyntax::hash}, false);
  ASSERT_TRUE(lines.has_value());
  // The indexes below count back from the end, and size() - 4 would wrap around on a shorter list.
  // Five is also the least that keeps the opening and the closing "---" on separate lines: at size
  // 5 they are at 0 and 1.
  ASSERT_GE(lines->size(), 5u);
  EXPECT_EQ(lines->front(), u"---");
  // Counting from the end leaves open how many YAML lines stand between the two markers.
  EXPECT_EQ((*lines)[lines->size() - 4], u"---");
  EXPECT_EQ((*lines)[lines->size() - 3], u"");
  EXPECT_EQ((*lines)[lines->size() - 2], u"#to-do #x");
  EXPECT_EQ(lines->back(), u"");
  EXPECT_EQ(
      frontMatterLines(tagged, {.frontmatter = 2, .inlineTagSyntax = InlineTagSyntax::hash}, true),
      (std::vector<kf::Text>{u"#to-do #x", u""}));
  // With front matter 0 and the tag syntax left at its default nothing is written, although the
  // metadata holds both tags and a title.
  EXPECT_EQ(frontMatterLines(tagged, {.frontmatter = 0}, false), std::nullopt);
}

}  // namespace
}  // namespace kestrow::rendered
