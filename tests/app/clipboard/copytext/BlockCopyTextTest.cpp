/*
 * Checks the text that whole blocks copy as: named blocks, callouts, footnotes, math blocks and
 * code blocks, across the copy formats. Most tests are tables: a list of cases pairs the inputs
 * with the exact expected string, and one loop runs them against the same items. Tests that copy
 * blocks create a CopySettings first, because the copies read a shared settings store, and that
 * object clears its known keys before and after the test. Results are compared as UTF-8 strings,
 * so a mismatch prints as readable text.
 */
#include "app/clipboard/copytext/BlockCopyText.h"

#include <gtest/gtest.h>

#include "core/document/ItemNode.h"
#include "tests/app/clipboard/copytext/CopyTextTesting.h"

namespace kestrow::clipboard {
namespace {

using markup::ItemType;
using test::makeItem;
using test::utf8;

std::vector<ItemNodePtr> items(ItemType type, std::initializer_list<const char16_t*> texts) {
  std::vector<ItemNodePtr> made;
  int64_t line = 1;
  for (const char16_t* text : texts) made.push_back(makeItem({.type = type, .line = line++, .text = text}));
  return made;
}

TEST(NamedBlockCopyText, writesTheNameLineThenEachItemUnindentedAsTheCardNumbersIt) {
  const test::CopySettings settings;
  // A comment copies as nothing: it leaves no line.
  const std::vector<ItemNodePtr> tasks = {
      makeItem({.type = ItemType::task, .line = 1, .text = u"milk"}),
      makeItem({.type = ItemType::comment, .line = 2, .text = u"not copied"}),
      makeItem({.type = ItemType::task, .line = 3, .text = u"eggs"})};
  // Numbers count per indent level, from the block's first item, as the card shows them.
  const std::vector<ItemNodePtr> steps = {
      makeItem({.type = ItemType::numbered, .line = 1, .text = u"one"}),
      makeItem({.type = ItemType::numbered, .line = 2, .text = u"sub", .indent = 1}),
      makeItem({.type = ItemType::numbered, .line = 3, .text = u"two"}),
      makeItem({.type = ItemType::numbered, .line = 4, .text = u"three"})};
  // The steps cases trace the numbering: "sub" at indent 1 starts its own count at 1, and "two"
  // then goes on with 2 at the outer level. Setting deeper turns "##" into "###". Plain text drops
  // heading marks, list markers, numbers and indentation alike.
  const struct {
    const char* name;
    // Holds a reference, so the vectors above must outlive the table of cases.
    const std::vector<ItemNodePtr>& items;
    bool deeper;
    CopyFormat format;
    std::string expected;
  } cases[] = {
      {"Groceries", tasks, false, CopyFormat::markdown, "## Groceries\n- [ ] milk\n- [ ] eggs"},
      {"Groceries", tasks, true, CopyFormat::html, "### Groceries\n- [ ] milk\n- [ ] eggs"},
      {"Groceries", tasks, true, CopyFormat::plainText, "Groceries\nmilk\neggs"},
      {"Steps", steps, false, CopyFormat::markdown, "## Steps\n1. one\n  1. sub\n2. two\n3. three"},
      {"Steps", steps, false, CopyFormat::plainText, "Steps\none\nsub\ntwo\nthree"},
  };
  for (const auto& c : cases) {
    // Adds the expected text to any failure message, which tells the cases of the loop apart.
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(utf8(namedBlockCopyText(kf::toUtf16(c.name), c.items, c.deeper, {}, std::nullopt,
                                      c.format)),
              c.expected);
  }
}

TEST(NamedBlockCopyText, writesPicturesAsTheirImageTextAndCalloutsInTheBuiltInStyle) {
  const test::CopySettings settings;
  // The user made highlights regular and deleted the quotation: copies keep the built-ins'.
  settings.store().set(
      "calloutDefinitions",
      std::string(R"([{"id":"highlight","name":"","icon":"star","paletteColorId":"blue",)"
                  R"("fontWeight":"regular","isItalic":false,"isBuiltIn":true}])"));
  // This local vector hides the items() helper for the rest of the test; the helper could not mix
  // types anyway.
  const std::vector<ItemNodePtr> items = {
      makeItem({.type = ItemType::media, .line = 1, .text = u"pic.png"}),
      makeItem({.type = ItemType::highlight, .line = 2, .text = u"look"}),
      makeItem({.type = ItemType::quotation, .line = 3, .text = u"said"})};
  // The highlight is expected in bold although its stored weight is regular, and the quotation is
  // still quoted although the stored list lacks it. The picture is matched by its beginning alone,
  // because the address after the bracket is not fixed by this test.
  const struct {
    CopyFormat format;
    std::string picture;
    std::string highlight;
    std::string quotation;
  } cases[] = {
      {CopyFormat::markdown, "![pic.png](", "> **look**", "> said"},
      {CopyFormat::kestrow, "@ pic.png", "! look", "\" said"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.highlight);
    const std::string text =
        utf8(namedBlockCopyText(u"Board", items, false, {}, std::nullopt, c.format));
    std::vector<std::string> lines;
    // Splits the text at line breaks. On the last line end is npos, so the length passed to substr
    // exceeds what is left and the rest is taken. The loop must break before end + 1, which would
    // wrap round to 0 and start over.
    for (size_t start = 0;;) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // One name line and three items make four lines. This has to be an ASSERT, since the checks
    // below index up to lines[3].
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_TRUE(lines[1].starts_with(c.picture)) << lines[1];
    EXPECT_EQ(lines[2], c.highlight);
    EXPECT_EQ(lines[3], c.quotation);
  }
}

TEST(CalloutBlockCopyText, quotesEachLineUnderANameOfTheGroupsDepth) {
  const test::CopySettings settings;
  const auto lines = items(ItemType::highlight, {u"one", u"two"});
  // Without a name the text starts directly with the first quoted line. With one, deeper chooses
  // between "##" and "###", and plain text loses both the heading marks and the "> " of each line.
  const struct {
    std::optional<kf::Text> name;
    bool deeper;
    CopyFormat format;
    std::string expected;
  } cases[] = {
      {std::nullopt, false, CopyFormat::markdown, "> one\n> two"},
      {std::nullopt, false, CopyFormat::plainText, "one\ntwo"},
      {u"Box", true, CopyFormat::markdown, "### Box\n> one\n> two"},
      {u"Box", false, CopyFormat::html, "## Box\n> one\n> two"},
      {u"Box", false, CopyFormat::kestrow, "## Box\n> one\n> two"},
      {u"Box", true, CopyFormat::plainText, "Box\none\ntwo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(utf8(calloutBlockCopyText(lines, c.name, c.deeper, {}, c.format)), c.expected);
  }
  // Unnamed footnote definitions come out as their bare texts, one per line, with no marker in
  // these three formats.
  for (CopyFormat format : {CopyFormat::markdown, CopyFormat::plainText, CopyFormat::kestrow}) {
    EXPECT_EQ(utf8(footnoteBlockCopyText(items(ItemType::footnoteDefinition, {u"a", u"b"}),
                                         std::nullopt, false, {}, format)),
              "a\nb");
  }
}

TEST(MathBlockCopyText, copiesResultsWithoutRepeatingTheExpressions) {
  const test::CopySettings settings;
  // The second line uses the variable set by the first, so the lines must be evaluated together
  // and in order: 900 * 12 = 10800. The assignment is copied as written, while the plain
  // expression is replaced by its result.
  const auto budget = items(ItemType::math, {u"rent = 900", u"rent * 12"});
  EXPECT_EQ(utf8(mathBlockCopyText(budget, u"Budget", std::nullopt, CopyFormat::markdown)),
            "## Budget\nrent = 900\n10800");
  // In the application's markup the name stands bare, without the "## " that Markdown puts before
  // it.
  EXPECT_EQ(utf8(mathBlockCopyText(budget, u"Budget", std::nullopt, CopyFormat::kestrow)),
            "Budget\nrent = 900\n10800");
  // The aggregate adds a last line after the results: 3 + 4 + 5 = 12 over 3 values.
  EXPECT_EQ(utf8(mathBlockCopyText(items(ItemType::math, {u"3", u"4", u"5"}), std::nullopt,
                                   u"sum", CopyFormat::plainText)),
            "3\n4\n5\nsum = 12 (3 values)");
  // An expression that cannot be evaluated keeps its source and gets the message in parentheses
  // after it. Only the frame is checked, so the wording of the message may change freely.
  const kf::Text error =
      mathBlockCopyText(items(ItemType::math, {u"2 +"}), std::nullopt, std::nullopt,
                        CopyFormat::markdown);
  EXPECT_TRUE(error.starts_with(u"2 + (") && error.ends_with(u")")) << utf8(error);
}

TEST(MathAggregateLine, namesTheFunctionTheResultAndTheCount) {
  using Aggregate = math::MathEvaluator::AggregateResult;
  // The results are built by hand, so only the wording of the line is tested here and no
  // expression is evaluated.
  EXPECT_EQ(utf8(mathAggregateLine({Aggregate::Scalar{.name = "sum", .value = 12, .count = 3}})),
            "sum = 12 (3 values)");
  // A currency unit goes before the number, giving "$2.5".
  EXPECT_EQ(utf8(mathAggregateLine(
                {Aggregate::Quantity{.name = "avg", .value = 2.5, .unit = "$", .count = 2}})),
            "avg = $2.5 (2 values)");
  // An error has no count to show: the function's name is followed by a colon and the message.
  EXPECT_EQ(utf8(mathAggregateLine({Aggregate::Error{.name = "max", .message = "no values"}})),
            "max: no values");
}

TEST(EffectiveCodeFormat, forcesPlainOrMarkdownElseFollowsTheDocument) {
  // The first argument decides unless it is matchDocument; only then does the document's format
  // come through unchanged.
  EXPECT_EQ(effectiveCodeFormat(CodeCopyFormat::plain, CopyFormat::kestrow), CopyFormat::plainText);
  EXPECT_EQ(effectiveCodeFormat(CodeCopyFormat::markdown, CopyFormat::html), CopyFormat::markdown);
  EXPECT_EQ(effectiveCodeFormat(CodeCopyFormat::matchDocument, CopyFormat::kestrow),
            CopyFormat::kestrow);
}

TEST(CodeBlockCopyText, followsTheCodeFormatOrTheDocument) {
  const test::CopySettings settings;
  const auto code = items(ItemType::code, {u"import os", u"print(1)"});
  // The code format also governs the name line: "Demo" copied as plain from an html document loses
  // its "## ", its language and its fences. In the application's markup the name or the language
  // shares the line of the opening marker, with a space before the name but none before the
  // language.
  const struct {
    std::optional<kf::Text> language;
    std::optional<kf::Text> name;
    CodeCopyFormat codeFormat;
    CopyFormat format;
    std::string expected;
  } cases[] = {
      {u"python", std::nullopt, CodeCopyFormat::matchDocument, CopyFormat::markdown,
       "```python\nimport os\nprint(1)\n```"},
      {u"python", u"Demo", CodeCopyFormat::matchDocument, CopyFormat::html,
       "## Demo\n```python\nimport os\nprint(1)\n```"},
      {u"python", u"Demo", CodeCopyFormat::plain, CopyFormat::html, "Demo\nimport os\nprint(1)"},
      {std::nullopt, std::nullopt, CodeCopyFormat::plain, CopyFormat::html, "import os\nprint(1)"},
      {std::nullopt, std::nullopt, CodeCopyFormat::markdown, CopyFormat::plainText,
       "```\nimport os\nprint(1)\n```"},
      {std::nullopt, u"Demo", CodeCopyFormat::matchDocument, CopyFormat::kestrow,
       "`` Demo\nimport os\nprint(1)\n``"},
      {u"swift", std::nullopt, CodeCopyFormat::matchDocument, CopyFormat::kestrow,
       "``swift\nimport os\nprint(1)\n``"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(utf8(codeBlockCopyText(code, c.language, c.name, false, {}, c.codeFormat, c.format)),
              c.expected);
  }
  // Only the heading is compared here: "### Demo" and its line break are nine characters.
  EXPECT_EQ(utf8(codeBlockCopyText(code, std::nullopt, u"Demo", true, {},
                                   CodeCopyFormat::matchDocument, CopyFormat::markdown))
                .substr(0, 9),
            "### Demo\n");
}

TEST(CodeBlockCopyText, keepsTheLinesSpacingAndMarkersUnderTypography) {
  const test::CopySettings settings;
  // CopySettings switches typography off, and inline formatting counts as disabled while its key
  // is absent. Both must be turned on here, or the code would stay unchanged whether or not the
  // block protects it.
  settings.store().set("smartTypography", true);
  settings.store().set("inlineFormattingDisabled", false);
  // The lines hold what typography or inline formatting could alter: leading spaces, a tab, double
  // spaces, asterisks, an arrow and straight quotes.
  const auto code = items(ItemType::code, {u"def f(x):", u"    return x * 2", u"\tif a  and  *b*:",
                                           u"        -> \"done\""});
  const std::string body = "def f(x):\n    return x * 2\n\tif a  and  *b*:\n        -> \"done\"";
  for (const CopyFormat format :
       {CopyFormat::markdown, CopyFormat::plainText, CopyFormat::html, CopyFormat::richText}) {
    SCOPED_TRACE(static_cast<int>(format));
    const std::string copied = utf8(codeBlockCopyText(code, u"python", std::nullopt, false, {},
                                                      CodeCopyFormat::matchDocument, format));
    // Searches for the body instead of comparing the whole text, because the fences around it
    // depend on the format.
    EXPECT_NE(copied.find(body), std::string::npos) << copied;
  }
}

}  // namespace
}  // namespace kestrow::clipboard
