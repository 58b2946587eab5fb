/*
 * Checks the conversion of Markdown to rich text and the variant that embeds pictures. Results are
 * mostly compared through describe, which turns runs, fonts and attachment numbers into one short
 * string. It writes a slash only for a run made of line breaks alone, so the expected strings also
 * fix that breaks are runs apart from the text. Pictures come from a fake source that records the
 * URLs it is asked for.
 */
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/clipboard/rich/MarkdownRichText.h"
#include "tests/app/clipboard/rich/RichTextDescription.h"

namespace kestrow::clipboard {
namespace {

using test::describe;

TEST(MarkdownToRichText, convertsEachLineByTheFirstRuleThatMatches) {
  struct Case {
    const char* markdown;
    std::string runs;
  };
  // Unlike in HTML, an empty line stays as a line break. Lines are trimmed and the spaces after a
  // list number shrink to one, but code keeps its spaces and asterisks. A table row needs a bar at
  // both ends, so "|x" is plain text, and "| | |" is two empty cells joined by a tab. A separator
  // line vanishes even when it comes first.
  const Case cases[] = {
      {"", ""},
      {"```\n```", ""},
      {"a\n\nb", "[a]14//[b]14"},
      {"**x** y **", "[x]14b[ y **]14"},
      {"a**b**c", "[a]14[b]14b[c]14"},
      {"# One **two**", "[One two]24b"},
      {"## Two", "[Two]20b"},
      {"### Three", "[Three]17b"},
      {"#### x", "[#### x]14"},
      {"#x", "[#x]14"},
      {"- [x] done **now**", "[\u2611 done ]14[now]14b"},
      {"- [ ] open", "[\u2610 open]14"},
      {"- [X] t", "[\u2022 [X] t]14"},
      {"- item", "[\u2022 item]14"},
      {"1.   x", "[1. x]14"},
      {"12. **b**", "[12. ]14[b]14b"},
      {"1.5", "[1.5]14"},
      {"  padded  ", "[padded]14"},
      // Header, separator, row: the separator vanishes with its line break.
      {"| A | B |\n|---|---|\n| 1 | 2 |", "[A\tB]14/[1\t2]14"},
      {"|:--|--:|\n| x |", "[x]14"},
      // A cell holding "---" is data; an empty cell keeps its column.
      {"| a | --- |\n|a||b|", "[a\t---]14/[a\t\tb]14"},
      {"| | |", "[\t]14"},
      {"|x", "[|x]14"},
      {"```python\n  **x** \n```\nafter", "[  **x** ]12m/[after]14"},
      {"```\nopen", "[open]12m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    EXPECT_EQ(describe(markdownToRichText(kf::toUtf16(c.markdown))), c.runs);
  }
}

TEST(MarkdownToRichText, quotationsTakeTheirEmphasisForTheWholeLineAndAreIndented) {
  struct Case {
    const char* markdown;
    std::string runs;
  };
  // Emphasis covers the whole line once a pair of markers is found. In "> **a** 2*3" the pair
  // makes everything bold, and the single asterisk is neither removed nor read as italic.
  const Case cases[] = {
      {"> **a** *b*", "[a b]14bi"},
      {"> **a**", "[a]14b"},
      {"> *a*", "[a]14i"},
      {"> plain", "[plain]14"},
      // Markers go in pairs only: a lone one stays, and never pairs with half of a "**".
      {"> 2*3", "[2*3]14"},
      {"> a ** b", "[a ** b]14"},
      {"> **a** 2*3", "[a 2*3]14b"},
      {"> ***a***", "[a]14bi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    const RichText text = markdownToRichText(kf::toUtf16(c.markdown));
    EXPECT_EQ(describe(text), c.runs);
    // Both indents are equal, so the first line and any wrapped lines start at the same place.
    const RichTextParagraphStyle style = text.paragraphStyleAt(0);
    EXPECT_EQ(style.headIndent, 20);
    EXPECT_EQ(style.firstLineHeadIndent, 20);
  }
  const RichText mixed = markdownToRichText(u"> q\nplain");
  EXPECT_EQ(mixed.paragraphStyleAt(0).headIndent, 20);
  // Position 2 is the p of "plain", after q and the line break: the indent must end with its own
  // line.
  EXPECT_EQ(mixed.paragraphStyleAt(2).headIndent, 0);
}

TEST(AppendBoldRuns, keepsAnUnpairedMarkerAndUsesTheGivenFonts) {
  RichText text;
  const RichTextFont regular{.pointSize = 9};
  // The bold font is also italic, so the result shows that the given font is used as it is and not
  // derived from the regular one.
  const RichTextFont bold{.pointSize = 9, .isBold = true, .isItalic = true};
  appendBoldRuns(u"**a** b ** c", text, regular, bold);
  EXPECT_EQ(describe(text), "[a]9bi[ b ** c]9");
  RichText empty;
  // Two markers with nothing between them are removed and leave no text.
  appendBoldRuns(u"****", empty, regular, bold);
  EXPECT_EQ(describe(empty), "");
}

// Pictures by URL; every other URL reads as missing.
class FakePictures final : public EmbeddedPictureSource {
 public:
  std::map<std::string, EmbeddedPicture> pictures;
  // Holds failed requests too. It is mutable because picture is const but has to record each call.
  mutable std::vector<std::string> asked;

  [[nodiscard]] std::optional<EmbeddedPicture> picture(std::string_view url) const override {
    asked.emplace_back(url);
    const auto found = pictures.find(std::string(url));
    if (found == pictures.end()) return std::nullopt;
    return found->second;
  }
};

class MarkdownToRTFDText : public ::testing::Test {
 protected:
  // One picture is wider than the page and one is not. Their contents are single letters, so a
  // conversion that tried to decode them would fail: sizes come from width and height.
  void SetUp() override {
    pictures_.pictures["file:///v/wide.png"] = {
        .bytes = "W", .fileName = "image.png", .width = 1200, .height = 800};
    pictures_.pictures["file:///v/small.jpg"] = {
        .bytes = "S", .fileName = "image.jpg", .width = 300, .height = 200};
  }
  FakePictures pictures_;
};

TEST_F(MarkdownToRTFDText, withoutFileReferencesItIsTheRichText) {
  for (const char* markdown : {"# a\n- b\n| x |", "![web](https://x/y.png)", ""}) {
    SCOPED_TRACE(markdown);
    // The results are compared whole, not through describe, so differences that describe leaves
    // out, such as indents, count as well.
    EXPECT_EQ(markdownToRTFDText(kf::toUtf16(markdown), pictures_),
              markdownToRichText(kf::toUtf16(markdown)));
  }
  // A web picture is not even requested.
  EXPECT_TRUE(pictures_.asked.empty());
}

TEST_F(MarkdownToRTFDText, embedsEveryLoadedReferenceAndKeepsTheTextAroundIt) {
  const RichText text = markdownToRTFDText(
      u"- see ![w](file:///v/wide.png) and ![s](file:///v/small.jpg) **end**", pictures_);
  // Each picture stands on a line of its own as the placeholder U+FFFC, and the spaces around the
  // reference are dropped. The text after it still gets its bold run. Attachments are numbered in
  // order of appearance.
  EXPECT_EQ(describe(text), "[\u2022 see]14/[\uFFFC]14#0/[and]14/[\uFFFC]14#1/[end]14b");
  ASSERT_EQ(text.attachments.size(), 2u);
  EXPECT_EQ(text.attachments[0].contents, "W");
  EXPECT_EQ(text.attachments[0].fileName, "image.png");
  EXPECT_EQ(text.attachments[0].displaySize, (RichTextSize{.width = 600, .height = 400}));
  // A picture no wider than the page keeps its own size.
  EXPECT_EQ(text.attachments[1].displaySize, std::nullopt);
}

TEST_F(MarkdownToRTFDText, aReferenceThatDoesNotLoadStaysText) {
  struct Case {
    const char* markdown;
    std::string runs;
  };
  // In the last case the missing picture takes no attachment number, so the one that loads is #0.
  // A reference inside a code fence is left as code.
  const Case cases[] = {
      {"![m](file:///v/missing.png)", "[![m](file:///v/missing.png)]14"},
      // Not a URL as written: never asked for.
      {"![m](file:///v/with space.png)", "[![m](file:///v/with space.png)]14"},
      {"```\n![w](file:///v/wide.png)\n```", "[![w](file:///v/wide.png)]12m"},
      {"![m](file:///v/missing.png) ![w](file:///v/wide.png)",
       "[![m](file:///v/missing.png)]14/[\uFFFC]14#0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    EXPECT_EQ(describe(markdownToRTFDText(kf::toUtf16(c.markdown), pictures_)), c.runs);
  }
  // The list has grown over all the cases, so this covers the URL with a space whichever case
  // might have asked for it.
  for (const std::string& url : pictures_.asked) EXPECT_EQ(url.find(' '), std::string::npos);
}

TEST(ShownPictureSize, scalesOnlyWhatIsWiderThanThePage) {
  EXPECT_EQ(shownPictureSize(1200, 800), (RichTextSize{.width = 600, .height = 400}));
  // The limit itself is not scaled, and height plays no part: 600 by 900 stays as it is.
  EXPECT_EQ(shownPictureSize(600, 900), (RichTextSize{.width = 600, .height = 900}));
  EXPECT_EQ(shownPictureSize(10, 5), (RichTextSize{.width = 10, .height = 5}));
}

}  // namespace
}  // namespace kestrow::clipboard
