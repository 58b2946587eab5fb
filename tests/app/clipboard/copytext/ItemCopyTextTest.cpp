/*
 * Checks how a single item becomes one line of copied text, and the helpers that escape Markdown,
 * write math results and format quantities. The item tests go through copied(), which builds an
 * item from its spec, calls itemCopyText and converts the result, keeping "no line" apart from "an
 * empty line". Tests that copy items or math create a CopySettings first, so that stored settings
 * from elsewhere cannot change the expected texts.
 */
#include "app/clipboard/copytext/ItemCopyText.h"

#include <gtest/gtest.h>

#include "core/document/ItemNode.h"
#include "core/markup/CalloutStore.h"
#include "tests/app/clipboard/copytext/CopyTextTesting.h"

namespace kestrow::clipboard {
namespace {

using markup::ItemType;
using test::ItemSpec;
using test::makeItem;
using test::utf8;

// Returns nullopt when the item leaves no line at all, and an empty string when it leaves an empty
// one. The ordinal is the number a numbered item shows; a single item cannot count its siblings,
// so it is passed in.
std::optional<std::string> copied(const ItemSpec& spec, CopyFormat format, int64_t ordinal = 1,
                                  const markup::CalloutStore& store =
                                      markup::CalloutStore::defaultStore()) {
  const auto text = itemCopyText(*makeItem(spec), ordinal, {}, store, format);
  if (!text) return std::nullopt;
  return utf8(*text);
}

TEST(ItemCopyText, itemsBecomeMarkdownLinesOrTheirDisplayText) {
  const test::CopySettings settings;
  struct Case {
    ItemSpec item;
    CopyFormat format;
    int64_t ordinal;
    std::optional<std::string> expected;
  };
  // Each indent level adds two spaces: indent 2 with ordinal 3 gives four spaces and "3. text". A
  // horizontal rule in plain text is an empty line, not a missing one, whereas timers, comments,
  // metadata and media give nullopt. Text that would start a tag or a numbered list gets a
  // backslash, but "12a" does not.
  const Case cases[] = {
      {{.type = ItemType::task, .text = u"milk"}, CopyFormat::markdown, 1, "- [ ] milk"},
      {{.type = ItemType::task, .text = u"milk"}, CopyFormat::plainText, 1, "milk"},
      {{.type = ItemType::completion, .text = u"milk"}, CopyFormat::html, 1, "- [x] milk"},
      {{.type = ItemType::bullet, .text = u"b", .indent = 1}, CopyFormat::richText, 1, "  - b"},
      {{.type = ItemType::numbered, .text = u"text", .indent = 2}, CopyFormat::markdown, 3,
       "    3. text"},
      {{.type = ItemType::plainText, .text = u"#tag"}, CopyFormat::markdown, 1, "\\#tag"},
      {{.type = ItemType::escape, .text = u"12. x"}, CopyFormat::markdown, 1, "\\12. x"},
      {{.type = ItemType::plainText, .text = u"12a"}, CopyFormat::markdown, 1, "12a"},
      {{.type = ItemType::horizontalRule, .text = u""}, CopyFormat::markdown, 1, "---"},
      {{.type = ItemType::horizontalRule, .text = u""}, CopyFormat::plainText, 1, ""},
      {{.type = ItemType::quotation, .text = u"said"}, CopyFormat::markdown, 1, "> said"},
      {{.type = ItemType::highlight, .text = u"note"}, CopyFormat::plainText, 1, "note"},
      {{.type = ItemType::heading, .text = u"Title"}, CopyFormat::markdown, 1, "Title"},
      {{.type = ItemType::timer, .text = u"5m"}, CopyFormat::markdown, 1, std::nullopt},
      {{.type = ItemType::comment, .text = u"aside"}, CopyFormat::plainText, 1, std::nullopt},
      {{.type = ItemType::metadata, .text = u"due: today"}, CopyFormat::html, 1, std::nullopt},
      {{.type = ItemType::media, .text = u"cat.png"}, CopyFormat::markdown, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf8(c.item.text) + " in " + std::string(rendered::rawValue(c.format)));
    EXPECT_EQ(copied(c.item, c.format, c.ordinal), c.expected);
  }
}

TEST(ItemCopyText, theApplicationsMarkupCopiesEveryItemAsWritten) {
  const test::CopySettings settings;
  EXPECT_EQ(copied({.type = ItemType::task, .text = u"milk"}, CopyFormat::kestrow), "+ milk");
  // A timer, which no other format copies, keeps its line.
  EXPECT_EQ(copied({.type = ItemType::timer, .text = u"5m"}, CopyFormat::kestrow), ": 5m");
}

TEST(ItemCopyText, calloutsCarryTheEmphasisOfTheirDefinition) {
  const test::CopySettings settings;
  // A store of the test's own, passed in explicitly: the built-in definitions plus the two added
  // below.
  markup::CalloutStore store(markup::CalloutStore::builtInDefinitions());
  // A medium weight is already written as bold, so together with italics it gives three asterisks,
  // and alone, as in the next definition, two.
  store.add({.id = u"warn", .name = u"Warning", .fontWeight = u"medium", .isItalic = true});
  store.add({.id = u"bold", .name = u"Bold", .fontWeight = u"medium"});
  // An id that the store does not know still copies as a quoted line, only without emphasis.
  const struct {
    ItemSpec item;
    std::string expected;
  } cases[] = {
      {{.type = ItemType::callout, .text = u"text", .calloutId = u"warn"}, "> ***text***"},
      {{.type = ItemType::callout, .text = u"text", .calloutId = u"bold"}, "> **text**"},
      {{.type = ItemType::callout, .text = u"text", .calloutId = u"unknown"}, "> text"},
      {{.type = ItemType::quotation, .text = u"text"}, "> text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(copied(c.item, CopyFormat::markdown, 1, store), c.expected);
  }
}

TEST(EscapeMarkdownLine, escapesOnlyWhatWouldReadAsMarkdown) {
  const struct {
    kf::Text text;
    std::string expected;
  } cases[] = {
      {u"", ""},           {u"#tag", "\\#tag"},  {u"- x", "\\- x"},    {u"~ y", "\\~ y"},
      {u"12. x", "\\12. x"}, {u"12a", "12a"},   {u"12", "12"},        {u"\u0663. x", "\\\u0663. x"},
      {u"plain", "plain"}, {u"a#b", "a#b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf8(c.text));
    EXPECT_EQ(utf8(escapeMarkdownLine(c.text)), c.expected);
  }
}

TEST(MathItemCopyText, writesTheResultAfterTheExpression) {
  const test::CopySettings settings;
  EXPECT_EQ(utf8(mathItemCopyText(u"2 + 3")), "2 + 3 = 5");
  EXPECT_EQ(utf8(mathItemCopyText(u"$5 + $7")), "$5 + $7 = $12");
  EXPECT_EQ(utf8(mathItemCopyText(u"2 km + 3 km")), "2 km + 3 km = 5 km");
  // For a conversion the target is dropped from the left side, since the result already carries
  // the unit: "1 km to m" becomes "1 km = 1000 m".
  EXPECT_EQ(utf8(mathItemCopyText(u"1 km to m")), "1 km = 1000 m");
  // An incomplete expression is returned alone, without the message that a math block adds after
  // it.
  EXPECT_EQ(utf8(mathItemCopyText(u"2 +")), "2 +");
  // A math item copies its result in every format but the application's markup.
  EXPECT_EQ(copied({.type = ItemType::math, .text = u"2 + 3"}, CopyFormat::plainText),
            "2 + 3 = 5");
}

TEST(CurrencyFromSymbol, namesTheFourCurrencySymbols) {
  for (const kf::Text unit : {u"$", u"€", u"£", u"¥"}) {
    EXPECT_EQ(currencyFromSymbol(unit), unit);
  }
  EXPECT_EQ(currencyFromSymbol(u"km"), std::nullopt);
  // A currency symbol goes directly before the number, while other units follow it after a space.
  // The number is shortened: 12.5 gets no trailing zeros, and a third is cut to 0.333333.
  EXPECT_EQ(utf8(copyQuantityText(12.5, "€")), "€12.5");
  EXPECT_EQ(utf8(copyQuantityText(1.0 / 3.0, "kg")), "0.333333 kg");
}

}  // namespace
}  // namespace kestrow::clipboard
