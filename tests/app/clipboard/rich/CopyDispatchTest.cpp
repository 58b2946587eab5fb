/*
 * Checks which flavours a copy puts on the pasteboard, in which order, and what they contain. Some
 * tests send the copy through writeCopyToPasteboard into a recording writer; others call
 * copyFlavours and read the RTF back with RtfReader, so they compare text, fonts and attachments
 * and not RTF source. The installed writer is state shared by the whole process, so the test that
 * sets it also clears it.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/clipboard/RtfReader.h"
#include "app/clipboard/rich/CopyDispatch.h"
#include "app/clipboard/rich/MarkdownRichText.h"

namespace kestrow::clipboard {
namespace {

// Keeps each write call as its own entry, so a test can tell one write with two flavours from two
// writes.
class RecordingWriter final : public PasteboardWriter {
 public:
  std::vector<std::vector<PasteboardFlavour>> writes;
  void write(std::vector<PasteboardFlavour> flavours) override {
    writes.push_back(std::move(flavours));
  }
};

class OnePicture final : public EmbeddedPictureSource {
 public:
  [[nodiscard]] std::optional<EmbeddedPicture> picture(std::string_view url) const override {
    // Other URLs count as missing, which lets a test see that the source was asked for the right
    // one.
    if (url != "file:///v/p.png") return std::nullopt;
    // The smallest PNG signature and header a size can be read from.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x04\xb0\0\0\x03\x20", 24);
    // The size agrees with the header above: 0x04B0 is 1200 and 0x0320 is 800. The explicit 24
    // there keeps the zero bytes, which would otherwise cut the string short.
    return EmbeddedPicture{.bytes = png, .fileName = "image.png", .width = 1200, .height = 800};
  }
};

std::vector<std::string> mimeTypes(const std::vector<PasteboardFlavour>& flavours) {
  std::vector<std::string> out;
  for (const auto& flavour : flavours) out.push_back(flavour.mimeType);
  return out;
}

TEST(WriteCopyToPasteboard, writesTheFormatsFlavoursRichFirstAndTheTextLast) {
  const std::string rtf(rtfMimeType);
  const std::string html(htmlMimeType);
  const std::string plain(plainTextMimeType);
  struct Case {
    CopyFormat format;
    std::vector<std::string> mimeTypes;
  };
  // Formats without a rich flavour offer the plain text alone. Where there is a rich one it comes
  // first, since the order of flavours is part of what is compared.
  const Case cases[] = {
      {CopyFormat::markdown, {plain}},      {CopyFormat::plainText, {plain}},
      {CopyFormat::richText, {rtf, plain}}, {CopyFormat::rtfd, {rtf, plain}},
      {CopyFormat::html, {html, plain}},    {CopyFormat::appleNotes, {plain}},
      {CopyFormat::kestrow, {plain}},
  };
  const std::string text = "# Steps \u00E9\n- **first**";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(rendered::rawValue(c.format)));
    RecordingWriter writer;
    writeCopyToPasteboard(text, c.format, writer, nullptr);
    // The flavours must arrive together in a single write.
    ASSERT_EQ(writer.writes.size(), 1u);
    const auto& flavours = writer.writes.front();
    EXPECT_EQ(mimeTypes(flavours), c.mimeTypes);
    // The plain flavour is the Markdown source itself, with its markers, whatever the format.
    EXPECT_EQ(flavours.back().bytes, text);
  }
}

TEST(WriteCopyToPasteboard, theRichFlavoursHoldTheConvertedMarkdown) {
  // The braces are there because they are syntax in RTF and have to survive the round trip as
  // text.
  const std::string text = "# Steps \u00E9\n> **q** {x}\n- **first**";
  const auto rich = copyFlavours(text, CopyFormat::richText, nullptr);
  const auto read = RtfReader::read(rich.front().bytes);
  ASSERT_TRUE(read.has_value()) << rich.front().bytes;
  ASSERT_NE(read->runAt(0), nullptr);
  EXPECT_EQ(read->runAt(0)->font, MarkdownRichTextFonts::heading1);
  // The last character belongs to the list item, so its run shows whether the item's bold markers
  // were converted.
  const RichTextRun* first = read->runAt(static_cast<int64_t>(read->text.size()) - 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->font, MarkdownRichTextFonts::bold);
  EXPECT_EQ(kf::toUtf8(read->text), "Steps \u00E9\nq {x}\n\u2022 first");
  // Position 10 is the opening brace: the heading takes 0 to 6, its line break 7, and the
  // quotation starts at 8.
  EXPECT_EQ(read->paragraphStyleAt(10).headIndent, 20);

  const auto html = copyFlavours(text, CopyFormat::html, nullptr);
  EXPECT_TRUE(html.front().bytes.starts_with("<!DOCTYPE html>\n<html><head>"));
  // HTML differs from the RTF here: the list item keeps its asterisks, while the quotation becomes
  // strong as a whole.
  EXPECT_NE(html.front().bytes.find("<body>\n<h1>Steps &#233;</h1>\n<blockquote><strong>q "
                                    "{x}</strong></blockquote>\n<li>**first**</li>\n</body>"),
            std::string::npos);
}

TEST(WriteCopyToPasteboard, rtfdEmbedsThePicturesItsSourceReads) {
  const std::string text = "before\n![p](file:///v/p.png)";
  OnePicture pictures;
  const auto withPictures = copyFlavours(text, CopyFormat::rtfd, &pictures);
  const auto read = RtfReader::read(withPictures.front().bytes);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->attachments.size(), 1u);
  EXPECT_EQ(read->attachments[0].fileName, "image.png");
  // The picture is shown at half size, 1200 to 600 and so 800 to 400, but its bytes are embedded
  // unchanged.
  EXPECT_EQ(read->attachments[0].displaySize, (RichTextSize{.width = 600, .height = 400}));
  EXPECT_EQ(read->attachments[0].contents, pictures.picture("file:///v/p.png")->bytes);

  // Without a source the references stay text.
  const auto without = RtfReader::read(copyFlavours(text, CopyFormat::rtfd, nullptr).front().bytes);
  ASSERT_TRUE(without.has_value());
  EXPECT_TRUE(without->attachments.empty());
  EXPECT_EQ(kf::toUtf8(without->text), text);
}

TEST(WriteCopyToPasteboard, goesThroughTheInstalledWriterOnly) {
  // With no writer installed the copy is dropped. The same holds for the copy after the writer is
  // removed, so only the middle one is recorded.
  writeCopyToPasteboard("nowhere", CopyFormat::plainText);
  RecordingWriter writer;
  installCopyPasteboard(&writer, nullptr);
  EXPECT_EQ(installedPasteboardWriter(), &writer);
  writeCopyToPasteboard("x", CopyFormat::html);
  // The installed writer is a plain pointer to a local object. It must be removed before this test
  // ends, or later copies would use a dead writer.
  installCopyPasteboard(nullptr, nullptr);
  writeCopyToPasteboard("after", CopyFormat::plainText);
  ASSERT_EQ(writer.writes.size(), 1u);
  EXPECT_EQ(mimeTypes(writer.writes[0]),
            (std::vector<std::string>{std::string(htmlMimeType), std::string(plainTextMimeType)}));
}

}  // namespace
}  // namespace kestrow::clipboard
