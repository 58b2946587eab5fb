/*
 * Follows a note's HTML through its conversion to rich text for Apple Notes, first step by step
 * and then as a whole. The early tests cover list nesting, tag rewriting and picture embedding,
 * which work on HTML text. Check boxes travel as private-use characters that a later pass turns
 * into list styles once the HTML has been read. The closing tests run everything together, reading
 * the RTF back to check its structure and making sure that a lost picture does not cost the text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/clipboard/HtmlReader.h"
#include "app/clipboard/RtfReader.h"
#include "app/export/formats/AppleNotesRichText.h"
#include "platform/base/Base64.h"
#include "tests/app/export/folder/FolderTestFiles.h"

namespace kestrow::exporting {
namespace {

using clipboard::ListMarker;
using clipboard::RichText;
using testing::TemporaryFolder;

// A 1 x 1 PNG.
std::string onePixelPNG() {
  return *kf::base64Decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJg"
      "gg==");
}

// Joins the parts with line breaks between them and none at the end, so "a" and "b" give "a\nb".
// The break depends on text already being there, so an empty first part would add no line.
kf::Text lines(std::initializer_list<const char16_t*> parts) {
  kf::Text text;
  for (const char16_t* part : parts) {
    if (!text.empty()) text += u'\n';
    text += part;
  }
  return text;
}

TEST(AppleNotesRichText, nestsIndentedListItemsAndLeavesTheRestAlone) {
  struct Case {
    const char* name;
    kf::Text html;
    kf::Text expected;
  };
  // An indent of 19 px is still level 0, and the list must come back with its style attribute
  // untouched.
  const kf::Text flat =
      lines({u"<ul>", u"<li style=\"padding-left:19px;\">A</li>", u"<li>B</li>", u"</ul>"});
  // A level is the number of whole 20 px steps: 39 / 20 gives 1 and 40 / 20 gives 2. In the second
  // case no level 0 item comes first, so the inner list sits directly inside the outer one. Where
  // nesting happens, the padding style goes and each closing item tag moves to its own line, after
  // any deeper list. Without a closing list tag the input is returned as it was.
  const Case cases[] = {
      {"A at 0, B at 20, C at 0",
       lines({u"<p>x</p>", u"<ul>", u"<li>A</li>", u"<li style=\"padding-left:20px;\">B</li>",
              u"<li>C</li>", u"</ul>"}),
       lines({u"<p>x</p>", u"<ul>", u"<li>A", u"<ul>", u"<li>B", u"</li>", u"</ul>", u"</li>",
              u"<li>C", u"</li>", u"</ul>"})},
      {"39 px is level 1, 40 px level 2",
       lines({u"<ul>", u"<li style=\"padding-left:39px;\">B</li>",
              u"<li style=\"padding-left:40px;\">C</li>", u"</ul>"}),
       lines({u"<ul>", u"<ul>", u"<li>B", u"<ul>", u"<li>C", u"</li>", u"</ul>", u"</li>", u"</ul>",
              u"</li>", u"</ul>"})},
      {"no indent anywhere", lines({u"<ul>", u"<li>A</li>", u"</ul>"}),
       lines({u"<ul>", u"<li>A</li>", u"</ul>"})},
      {"every item at level 0", flat, flat},
      {"an unclosed list stops the walk",
       lines({u"<ul>", u"<li style=\"padding-left:20px;\">B</li>"}),
       lines({u"<ul>", u"<li style=\"padding-left:20px;\">B</li>"})},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(nestListsByIndent(test.html), test.expected);
  }
}

TEST(AppleNotesRichText, rewritesHeadingsQuotationsAndBoxesForTheNotesDialect) {
  const kf::Text html =
      lines({u"<h1>One</h1>", u"<h2>Two</h2>", u"<h5>Five</h5>", u"<blockquote>a</blockquote>",
             u"<blockquote>b</blockquote>",
             u"<li style=\"text-decoration:line-through;color:#999;\"><input type=\"checkbox\" "
             u"checked disabled> done</li>",
             u"<hr>", u"<p class=\"kw-calc\">1 + 1 = 2</p>"});
  const kf::Text rewritten = convertToAppleNotesHTML(html);
  // Headings move down one level, so h1 becomes h2 and h5 becomes h6. The first also gains an
  // underline and a line break before it.
  EXPECT_TRUE(rewritten.starts_with(u"<br>\n<h2 style=\"text-decoration:underline;\">One</h2>"))
      << kf::toUtf8(rewritten);
  EXPECT_NE(rewritten.find(u"<h3 style=\"font-size:18px;\">Two</h3>"), kf::Text::npos);
  EXPECT_NE(rewritten.find(u"<h6>Five</h6>"), kf::Text::npos);
  // Two quotations in a row must share one list rather than make two lists of one item.
  EXPECT_NE(rewritten.find(u"<ul>\n<li>a</li>\n<li>b</li>\n</ul>"), kf::Text::npos)
      << kf::toUtf8(rewritten);
  // The ticked input becomes U+E001 and the item loses its inline style. Strike and grey come back
  // later from the marker, in applyChecklistStyles.
  EXPECT_NE(rewritten.find(u"<li>\uE001 done</li>"), kf::Text::npos);
  EXPECT_NE(rewritten.find(u"<p style=\"font-family:Menlo,monospace;\">1 + 1 = 2</p>"),
            kf::Text::npos);
  EXPECT_EQ(rewritten.find(u"<hr>"), kf::Text::npos);
  // Spacing added around blocks may not pile up to three breaks in a row.
  EXPECT_EQ(rewritten.find(u"<br>\n<br>\n<br>"), kf::Text::npos);
}

TEST(AppleNotesRichText, embedsReadablePicturesAndReportsTheOthersInOrder) {
  TemporaryFolder vault;
  testing::writeFile(vault / "photo.JPG", "\xff\xd8\xff\xe0jpeg");
  testing::writeFile(vault / "scan.tiff", "II*\0tiff");
  // One byte over the limit is the smallest size that must be refused.
  testing::writeFile(vault / "big.png", std::string(appleNotesImageLimit + 1, 'x'));
  TemporaryFolder outside;
  // This picture is valid and present, so its folder is the one reason left to drop it.
  testing::writeFile(outside / "away.png", onePixelPNG());
  const std::string root = vault.path().string();
  const kf::Text html = kf::toUtf16("<p><img src=\"file://" + root +
                                    "/gone.png\" alt=\"g\" /></p>\n"
                                    "<p><img src=\"file://" +
                                    root +
                                    "/photo.JPG\" alt=\"p\" /></p>\n"
                                    "<p><img src=\"file://" +
                                    root +
                                    "/scan.tiff\" alt=\"s\" /></p>\n"
                                    "<p><img src=\"file://" +
                                    root +
                                    "/big.png\" alt=\"b\" /></p>\n"
                                    "<p><img src=\"file://" +
                                    outside.path().string() + "/away.png\" alt=\"a\" /></p>");
  // Only the vault is passed as a readable root; the second temporary folder is not.
  const EmbeddedImages embedded = embedLocalImages(html, {vault.path()});
  // A dropped picture keeps its file address in the HTML instead of losing its tag.
  EXPECT_NE(embedded.html.find(u"file://" + kf::toUtf16(root) + u"/gone.png"), kf::Text::npos);
  EXPECT_NE(embedded.html.find(u"<img src=\"data:image/jpeg;base64,"), kf::Text::npos);
  // The TIFF goes out under the PNG fallback type with its leading bytes unchanged: "II*" is 49 49
  // 2A in hex, which is "SUkq" in Base64.
  EXPECT_NE(embedded.html.find(u"<img src=\"data:image/png;base64,SUkq"), kf::Text::npos);
  EXPECT_NE(embedded.html.find(u"\" alt=\"p\" />"), kf::Text::npos);
  // Drops follow the order of the pictures in the HTML, not their reason. The two embedded
  // pictures between them leave no entry.
  const std::vector<MediaDrop> expected{
      {.filename = u"gone.png", .reason = MediaDrop::Reason::missingFile},
      {.filename = u"big.png", .reason = MediaDrop::Reason::oversized},
      {.filename = u"away.png", .reason = MediaDrop::Reason::noFolderAccess}};
  EXPECT_EQ(embedded.drops, expected);
}

TEST(AppleNotesRichText, mimeTypesFollowTheExtensionWhateverItsCase) {
  EXPECT_EQ(embeddedImageMimeType("JPG"), "image/jpeg");
  EXPECT_EQ(embeddedImageMimeType("jpeg"), "image/jpeg");
  EXPECT_EQ(embeddedImageMimeType("Gif"), "image/gif");
  EXPECT_EQ(embeddedImageMimeType("webp"), "image/webp");
  EXPECT_EQ(embeddedImageMimeType("heic"), "image/heic");
  // An extension outside the known ones, or none at all, falls back to PNG instead of failing.
  EXPECT_EQ(embeddedImageMimeType("tiff"), "image/png");
  EXPECT_EQ(embeddedImageMimeType(""), "image/png");
}

TEST(AppleNotesRichText, checkListPassesTickStrikeAndDropEmptyItems) {
  // The escapes are the UTF-8 forms of U+E001 for a ticked box and U+E000 for an open one. The
  // third item holds nothing but its marker and a space, and the last marker stands outside any
  // list.
  const std::string html =
      "<ul>\n<li>\xee\x80\x81 done</li>\n<li>\xee\x80\x80 open</li>\n"
      "<li>\xee\x80\x80 </li>\n<li>plain</li>\n</ul>\n<p>stray \xee\x80\x80 mark</p>";
  auto read = clipboard::HtmlReader::read(html, {.inlineStyles = true});
  ASSERT_TRUE(read.has_value());
  RichText text = std::move(*read);
  applyChecklistStyles(text);
  removeEmptyListParagraphs(text);
  // The item without words is gone together with its line. The stray marker is removed too,
  // leaving the two spaces that stood around it.
  EXPECT_EQ(text.text, u" done\n open\nplain\nstray  mark");
  // The offsets fall inside words: " done" fills 0 to 4 and its break 5, " open" 6 to 10 and its
  // break 11, and "plain" starts at 12. So 1, 7 and 13 each land in a different item.
  EXPECT_EQ(text.paragraphStyleAt(1).listMarker, ListMarker::check);
  EXPECT_EQ(text.paragraphStyleAt(7).listMarker, ListMarker::check);
  EXPECT_EQ(text.paragraphStyleAt(13).listMarker, ListMarker::other);
  ASSERT_NE(text.runAt(1), nullptr);
  EXPECT_TRUE(text.runAt(1)->isStrikethrough);
  // This is the #999 grey of ticked items: hex 99 is 153, and 153 / 255 = 0.6.
  EXPECT_EQ(text.runAt(1)->colour, (kf::Rgba{.red = 0.6, .green = 0.6, .blue = 0.6}));
  EXPECT_FALSE(text.runAt(7)->isStrikethrough);
  EXPECT_FALSE(text.runAt(7)->colour.has_value());
}

TEST(AppleNotesRichText, theWholePipelineGivesRtfWithTheNoteStructure) {
  TemporaryFolder vault;
  testing::writeFile(vault / "dot.png", onePixelPNG());
  // The body has a ticked, an open and an empty check item, a code block and a picture that can be
  // read, so each stage has something to do.
  const kf::Text body = kf::toUtf16(
      "<h1>Plan</h1>\n<ul>\n<li style=\"text-decoration:line-through;color:#999;\"><input "
      "type=\"checkbox\" checked disabled> milk</li>\n<li><input type=\"checkbox\" disabled> "
      "bread</li>\n<li><input type=\"checkbox\" disabled> </li>\n</ul>\n<pre><code>x = "
      "1</code></pre>\n<p><img src=\"file://" +
      vault.path().string() + "/dot.png\" alt=\"dot\" /></p>");
  const AppleNotesRichText result = appleNotesRTFD(u"Groceries", body, {vault.path()});
  ASSERT_TRUE(result.data.has_value());
  EXPECT_TRUE(result.drops.empty());
  const std::string& rtf = *result.data;
  // The braces are literal text in the RTF, so they appear escaped.
  EXPECT_NE(rtf.find("\\{check\\}"), std::string::npos);
  EXPECT_NE(rtf.find("\\strike"), std::string::npos);
  EXPECT_NE(rtf.find("\\red153\\green153\\blue153"), std::string::npos);
  EXPECT_NE(rtf.find("\\pngblip"), std::string::npos);
  EXPECT_NE(rtf.find("\\ul"), std::string::npos);
  // The check-box markers (U+E000 and U+E001 as signed \u numbers) never survive.
  EXPECT_EQ(rtf.find("\\u-8192?"), std::string::npos);
  // RTF writes a UTF-16 unit as a signed 16-bit number: U+E001 is 57345, and 57345 - 65536 =
  // -8191.
  EXPECT_EQ(rtf.find("\\u-8191?"), std::string::npos);

  // Reading the result back tests the list structure itself. Positions are searched for, since the
  // title and heading before the list shift them.
  auto read = clipboard::RtfReader::read(rtf);
  ASSERT_TRUE(read.has_value());
  const kf::Text& text = read->text;
  const size_t milk = text.find(u"milk");
  const size_t bread = text.find(u"bread");
  ASSERT_NE(milk, kf::Text::npos);
  ASSERT_NE(bread, kf::Text::npos);
  EXPECT_EQ(read->paragraphStyleAt(static_cast<int64_t>(milk)).listMarker, ListMarker::check);
  EXPECT_EQ(read->paragraphStyleAt(static_cast<int64_t>(bread)).listMarker, ListMarker::check);
  EXPECT_TRUE(text.starts_with(u"Groceries")) << kf::toUtf8(text);
  EXPECT_NE(text.find(u"Plan"), kf::Text::npos);
  EXPECT_NE(text.find(u"x = 1"), kf::Text::npos);
}

TEST(AppleNotesRichText, aMissingPictureStillGivesTextAndItsDrop) {
  // No readable root is given, yet the reason is a missing file and not a lack of access. The test
  // above gets noFolderAccess for a file that does exist. The name is reported decoded, with %20
  // as a space.
  const AppleNotesRichText result = appleNotesRTFD(
      u"", u"<p>see</p>\n<p><img src=\"file:///nowhere/a%20b.png\" alt=\"x\" /></p>", {});
  ASSERT_TRUE(result.data.has_value());
  ASSERT_EQ(result.drops.size(), 1U);
  EXPECT_EQ(result.drops[0].filename, u"a b.png");
  EXPECT_EQ(result.drops[0].reason, MediaDrop::Reason::missingFile);
}

}  // namespace
}  // namespace kestrow::exporting
