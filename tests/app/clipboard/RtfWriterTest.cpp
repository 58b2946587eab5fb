/*
 * Checks RtfWriter mainly by a round trip: a RichText is built, written as RTF and read back with
 * RtfReader, and the two are compared. Searches in the written string cover what the round trip
 * alone would not show, such as units, colour numbers and list boxes. A mismatch can therefore
 * come from the writer or from the reader.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/clipboard/RtfReader.h"
#include "app/clipboard/RtfWriter.h"

namespace kestrow::clipboard {
namespace {

RichText sample() {
  RichText text;
  text.append(u"Title", {.font = {.pointSize = 24, .isBold = true}});
  text.append(u"\n", {});
  text.append(u"a\\b{c}\td \u00E9\u2014\U0001F600 ", {.font = {.pointSize = 14}});
  text.append(u"it", {.font = {.pointSize = 14, .isItalic = true}});
  text.append(u"\n", {});
  text.append(u"\n", {});
  // Taken before the append, so it is the offset of the first quoted character in UTF-16 units, as
  // paragraph style ranges expect.
  const auto quote = static_cast<int64_t>(text.text.size());
  text.append(u"quoted", {.font = {.pointSize = 14, .isBold = true, .isItalic = true}});
  text.paragraphStyles.push_back(
      {.start = quote, .length = 6, .style = {.headIndent = 20, .firstLineHeadIndent = 20}});
  text.append(u"\n", {});
  // RTF readers swallow one space after a control word, so the two leading spaces show whether the
  // writer keeps its delimiter apart from the text.
  text.append(u"  code", {.font = {.pointSize = 12, .isFixedPitch = true}});
  return text;
}

TEST(RtfWriter, writesWhatTheReaderReadsBack) {
  const std::string rtf = RtfWriter::write(sample());
  EXPECT_TRUE(rtf.starts_with("{\\rtf1"));
  // RTF measures indents in twentieths of a point: 20 points become 400.
  EXPECT_NE(rtf.find("\\li400"), std::string::npos);
  // Only printable ASCII in the document itself.
  for (const char c : rtf) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
  const auto read = RtfReader::read(rtf);
  ASSERT_TRUE(read.has_value()) << rtf;
  const RichText expected = sample();
  EXPECT_EQ(read->text, expected.text);
  for (int64_t index = 0; index < static_cast<int64_t>(expected.text.size()); ++index) {
    // Line breaks were appended with default attributes, and their font and style are not
    // compared; the text comparison above already covers their positions.
    if (expected.text[static_cast<size_t>(index)] == u'\n') continue;
    SCOPED_TRACE(index);
    ASSERT_NE(read->runAt(index), nullptr);
    EXPECT_EQ(read->runAt(index)->font, expected.runAt(index)->font);
    EXPECT_EQ(read->paragraphStyleAt(index).headIndent,
              expected.paragraphStyleAt(index).headIndent);
    EXPECT_EQ(read->paragraphStyleAt(index).firstLineHeadIndent,
              expected.paragraphStyleAt(index).firstLineHeadIndent);
  }
}

TEST(RtfWriter, writesPicturesAtTheirDisplaySize) {
  // A PNG header of 1200 by 800 pixels is all the writer reads of the picture.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x04\xb0\0\0\x03\x20", 24);
  RichText text;
  text.append(u"see", {.font = {.pointSize = 14}});
  text.append(u"\n", {});
  text.attachments.push_back(
      {.contents = png, .fileName = "image.png", .displaySize = RichTextSize{600, 400}});
  // The run's attachment number is an index into text.attachments, here the entry just added.
  text.append(u"\uFFFC", {.font = {.pointSize = 14}, .attachment = 0});
  text.append(u"\n", {});
  text.attachments.push_back({.contents = "\xff\xd8\xff", .fileName = "image.jpg"});
  text.append(u"\uFFFC", {.font = {.pointSize = 14}, .attachment = 1});
  // Nothing RTF can carry: left out.
  text.attachments.push_back({.contents = "GIF89a", .fileName = "image.gif"});
  text.append(u"\uFFFC", {.font = {.pointSize = 14}, .attachment = 2});

  const std::string rtf = RtfWriter::write(text);
  // picw and pich carry the pixels from the PNG header, while the goals carry the display size in
  // twentieths of a point: 600 * 20 = 12000 and 400 * 20 = 8000.
  EXPECT_NE(rtf.find("\\pngblip\\picw1200\\pich800\\picwgoal12000\\pichgoal8000"),
            std::string::npos);
  EXPECT_NE(rtf.find("\\jpegblip"), std::string::npos);
  const auto read = RtfReader::read(rtf);
  ASSERT_TRUE(read.has_value()) << rtf;
  // The GIF is dropped together with its placeholder character, so the text read back ends at the
  // JPEG's.
  ASSERT_EQ(read->attachments.size(), 2u);
  EXPECT_EQ(read->attachments[0].contents, png);
  EXPECT_EQ(read->attachments[0].fileName, "image.png");
  EXPECT_EQ(read->attachments[0].displaySize, (RichTextSize{600, 400}));
  EXPECT_EQ(read->attachments[1].contents, "\xff\xd8\xff");
  // No display size was set for the JPEG, and none is made up on the way through.
  EXPECT_EQ(read->attachments[1].displaySize, std::nullopt);
  EXPECT_EQ(read->text, u"see\n\uFFFC\n\uFFFC");
}

TEST(RtfWriter, writesListsStrikeThroughAndColoursTheReaderKnows) {
  RichText text;
  text.append(u"done", {.font = {.pointSize = 14},
                        .isStrikethrough = true,
                        .colour = kf::Rgba{.red = 0.6, .green = 0.6, .blue = 0.6}});
  text.append(u"\n", {});
  text.append(u"open", {.font = {.pointSize = 14}});
  text.append(u"\n", {});
  text.append(u"dot", {.font = {.pointSize = 14}, .isUnderlined = true});
  // The first range takes in "done", "open" and both line breaks, 4 + 1 + 4 + 1 = 10. Both items
  // have the same check marker, so the ticked state has to come from the strikethrough or colour
  // of the run.
  text.paragraphStyles = {{.start = 0, .length = 10, .style = {.listMarker = ListMarker::check}},
                          {.start = 10, .length = 3, .style = {.listMarker = ListMarker::other}}};
  const std::string rtf = RtfWriter::write(text);
  // Each channel is scaled to 255: 0.6 * 255 = 153. The empty entry before the first semicolon is
  // colour 0, so the grey is \cf1.
  EXPECT_NE(rtf.find("{\\colortbl;\\red153\\green153\\blue153;}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\strike\\cf1 done"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\ul dot"), std::string::npos) << rtf;
  // The ticked item shows a ticked box, the open one an empty box.
  EXPECT_NE(rtf.find("{\\listtext \\u9745?\\tab}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\listtext \\u9744?\\tab}"), std::string::npos) << rtf;
  const auto read = RtfReader::read(rtf);
  ASSERT_TRUE(read.has_value()) << rtf;
  // The boxes stand in listtext groups, which the reader skips, so they do not leak into the text;
  // the markers come back as paragraph styles instead.
  EXPECT_EQ(read->text, u"done\nopen\ndot");
  EXPECT_EQ(read->paragraphStyleAt(0).listMarker, ListMarker::check);
  EXPECT_EQ(read->paragraphStyleAt(5).listMarker, ListMarker::check);
  EXPECT_EQ(read->paragraphStyleAt(10).listMarker, ListMarker::other);
}

TEST(RtfWriter, withoutListsOrColoursTheDocumentHasNoTablesForThem) {
  RichText text;
  text.append(u"plain", {.font = {.pointSize = 14}});
  const std::string rtf = RtfWriter::write(text);
  EXPECT_EQ(rtf.find("colortbl"), std::string::npos);
  EXPECT_EQ(rtf.find("listtable"), std::string::npos);
}

TEST(RtfWriter, anEmptyTextIsAnEmptyDocument) {
  // The writer still has to produce an RTF group here, since the reader refuses an empty string.
  const auto read = RtfReader::read(RtfWriter::write(RichText{}));
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->text.empty());
}

}  // namespace
}  // namespace kestrow::clipboard
