/*
 * Checks the text side of image export: turning file URLs in Markdown image links into relative
 * paths, listing the names of local images, and reading yes/no words. Link rewriting takes the
 * Markdown, a media base folder and the note's depth below that base, and returns text with
 * unmatched links unchanged. No image file has to exist, since the functions work on the text
 * alone.
 */
#include <gtest/gtest.h>

#include "app/export/folder/ExportImageLinks.h"
#include "platform/base/Log.h"

namespace kestrow::exporting {
namespace {

TEST(ExportImageLinks, relativizesLinksUnderTheMediaBase) {
  struct Case {
    kf::Text markdown;
    std::string base;
    int64_t depth;
    kf::Text expected;
  };
  // Depth is the number of "../" steps put before the path below the base: depth 2 turns
  // "/Media/a%20b.png" into "../../a b.png". Percent escapes are decoded, and a trailing slash on
  // the base makes no difference. A web link, or a file URL with a raw space, stays as it was.
  const Case cases[] = {
      {.markdown = u"![cat](file:///Media/a%20b.png)",
       .base = "/Media",
       .depth = 2,
       .expected = u"![cat](../../a b.png)"},
      {.markdown = u"![cat](file:///Media/a%20b.png)",
       .base = "/Media/",
       .depth = 2,
       .expected = u"![cat](../../a b.png)"},
      {.markdown = u"![cat](file:///Media/a%20b.png)",
       .base = "/Media",
       .depth = 0,
       .expected = u"![cat](a b.png)"},
      {.markdown = u"x ![](file:///Media/sub/c.png) y",
       .base = "/Media",
       .depth = 1,
       .expected = u"x ![](../sub/c.png) y"},
      {.markdown = u"![a](file:///Media/c.png) and ![b](file:///Media/c.png)",
       .base = "/Media",
       .depth = 1,
       .expected = u"![a](../c.png) and ![b](../c.png)"},
      {.markdown = u"![web](https://example.com/c.png)",
       .base = "/Media",
       .depth = 1,
       .expected = u"![web](https://example.com/c.png)"},
      {.markdown = u"![bad](file:///Media/a b.png)",
       .base = "/Media",
       .depth = 1,
       .expected = u"![bad](file:///Media/a b.png)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.markdown));
    EXPECT_EQ(relativizeImagePaths(c.markdown, c.base, c.depth), c.expected);
  }
}

TEST(ExportImageLinks, leavesAnImageOutsideTheBaseWithOneLogLine) {
  const kf::LogCapture capture;
  const kf::Text markdown = u"![x](file:///Other/x.png)";
  EXPECT_EQ(relativizeImagePaths(markdown, "/Media/", 1), markdown);
  const auto messages = capture.messages();
  ASSERT_EQ(messages.size(), 1U);
  // The line must name the base folder as well, so that a reader of the log can see which folder
  // the image was compared with.
  EXPECT_NE(messages[0].find("Image path not relativized"), std::string::npos);
  EXPECT_NE(messages[0].find("/Media/"), std::string::npos);
}

TEST(ExportImageLinks, collectsTheNamesOfLocalImagesInOrder) {
  const kf::Text markdown =
      u"![a](file:///m/one%20two.png)\n![w](https://x.org/w.png)\n![b](file:///m/one%20two.png)"
      u"\n![c](file:///m/d/three.jpg)\n![ref][id]";
  // Names are the decoded last path components. Duplicates stay, giving one entry per link, while
  // web images and reference-style images add none.
  EXPECT_EQ(collectLocalImageNames(markdown),
            (std::vector<kf::Text>{u"one two.png", u"one two.png", u"three.jpg"}));
  EXPECT_TRUE(collectLocalImageNames(u"no images").empty());
}

TEST(ExportImageLinks, readsYesAndNoWords) {
  struct Case {
    kf::Text text;
    std::optional<bool> expected;
  };
  // Letter case is ignored and outer spaces and tabs are trimmed, but a newline is not, so "yes\n"
  // is no word. An unknown word gives no value, which a caller can tell apart from a clear "no".
  const Case cases[] = {
      {.text = u" Yes ", .expected = true},
      {.text = u"TRUE", .expected = true},
      {.text = u"\t1", .expected = true},
      {.text = u"on", .expected = true},
      {.text = u"OFF", .expected = false},
      {.text = u"no", .expected = false},
      {.text = u"0", .expected = false},
      {.text = u"False", .expected = false},
      {.text = u"y", .expected = std::nullopt},
      {.text = u"", .expected = std::nullopt},
      {.text = u"yes\n", .expected = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(parseBoolWord(c.text), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::exporting
