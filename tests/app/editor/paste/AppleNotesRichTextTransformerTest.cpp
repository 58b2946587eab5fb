/*
 * Checks how decoded Apple Notes paragraphs turn into Markdown-style lines, and how images and
 * tables inside them are handled. Most cases build a Payload by hand, as UTF-16 text plus runs
 * whose lengths divide it up, and pass it through paragraphs() and markdown(). Tables need real
 * compressed bytes, so varint, lfield and gzipTable assemble them one layer at a time. The last
 * two tests call transform() itself, once with a stored archive and once with bytes that are not
 * one. FakeGateway takes the place of media storage and gives predictable names.
 */
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "app/editor/paste/AppleNotesRichTextTransformer.h"
#include "app/editor/services/MediaStorageGateway.h"

namespace kestrow::editor {
namespace {

using clipboard::NotesClipboardReader::DecodedRun;
using clipboard::NotesClipboardReader::Payload;
using Style = clipboard::NotesClipboardSchema::StyleType;

// Stores images under "image<N>.<extension>"; fails for the bytes "broken".
class FakeGateway : public MediaStorageGateway {
 public:
  // Fails on each call, so a transform that came to rely on copying files would get no name here.
  media::MediaResult<std::string> copyMedia(const std::filesystem::path&,
                                            const std::optional<std::string>&) override {
    return kf::unexpected(
        media::MediaStorageError{.domain = "test", .code = 1, .description = "no"});
  }
  media::MediaResult<std::string> saveImageData(std::string_view bytes, std::string_view extension,
                                                const std::optional<std::string>&) override {
    if (bytes == "broken") {
      return kf::unexpected(
          media::MediaStorageError{.domain = "test", .code = 2, .description = "disk full"});
    }
    // The number goes up before use and after the check for "broken", so the first name is image1
    // and a refused image takes no number.
    return "image" + std::to_string(++stored) + "." + std::string(extension);
  }
  std::vector<std::string> reserveMediaNames(int64_t) override { return {}; }
  int stored = 0;
};

// One "& " line per row, cells joined with " | ", standing in for the dispatcher's writer.
std::vector<kf::Text> fakeTableLines(const markup::TableRows& rows, markup::TableFormat) {
  std::vector<kf::Text> lines;
  for (const auto& row : rows) {
    kf::Text line = u"&";
    // Each cell adds a space and its text, so a row holding A and B gives "& A B". The format
    // argument is ignored.
    for (const auto& cell : row) line += u" " + cell;
    lines.push_back(line);
  }
  return lines;
}

// The table writer and the format are both passed in as callables, so these tests need no
// dispatcher. A new transformer is built per call, which keeps state from passing between cases.
AppleNotesRichTextTransformer transformer() {
  return {fakeTableLines, [] { return markup::TableFormat::kestrow; }};
}

// Takes the image names as an argument because paragraphs() stores nothing itself; storeImages()
// is what produces such a map. With the default empty map no image has a name.
kf::Text markdownOf(const Payload& payload, const std::map<std::string, std::string>& names = {}) {
  return AppleNotesRichTextTransformer::markdown(transformer().paragraphs(payload, names));
}

// Base-128 encoding, lowest seven bits first, with the high bit set on each byte except the last.
// 300 becomes 0xAC 0x02: the low bits 0x2C with the high bit added, then 300 >> 7 = 2. The push
// after the loop makes 0 come out as one zero byte.
std::string varint(uint64_t value) {
  std::string out;
  for (; value >= 0x80; value >>= 7) out.push_back(static_cast<char>((value & 0x7F) | 0x80));
  out.push_back(static_cast<char>(value));
  return out;
}
// A length-delimited protobuf field: the key is the field number times 8 plus wire type 2, then
// the byte count, then the bytes. lfield(3, "") is therefore 0x1A 0x00. Nesting the calls nests
// the messages.
std::string lfield(uint64_t number, const std::string& bytes) {
  return varint(number * 8 + 2) + varint(bytes.size()) + bytes;
}
// Takes the table by columns, not rows: {{"A", "1"}, {"B", "2"}} reads back as the rows "A B" and
// "1 2". An empty field 6 entry comes first, and another stands before the cells of each column,
// so the entries stay in one flat sequence.
std::string gzipTable(const std::vector<std::vector<std::string>>& columns) {
  std::string data = lfield(3, lfield(6, ""));
  for (const auto& column : columns) {
    data += lfield(3, lfield(6, ""));
    for (const auto& cell : column) data += lfield(3, lfield(10, lfield(2, cell)));
  }
  const std::string document = lfield(2, lfield(3, data));
  z_stream stream{};
  // Negative window bits give a raw deflate stream without zlib's own header and checksum, because
  // the gzip header and trailer are added by hand below.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives a size large enough for the whole output, which lets a single deflate call
  // with Z_FINISH complete. The string is then cut down to total_out, since spare bytes would push
  // the trailer out of place.
  std::string body(deflateBound(&stream, document.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(document.data()));
  stream.avail_in = static_cast<uInt>(document.size());
  stream.next_out = reinterpret_cast<Bytef*>(body.data());
  stream.avail_out = static_cast<uInt>(body.size());
  deflate(&stream, Z_FINISH);
  body.resize(stream.total_out);
  deflateEnd(&stream);
  const auto checksum = static_cast<uint32_t>(crc32(
      0, reinterpret_cast<const Bytef*>(document.data()), static_cast<uInt>(document.size())));
  // A gzip trailer is the CRC-32 of the uncompressed data and then its size, four bytes each,
  // lowest byte first.
  std::string trailer;
  for (int index = 0; index < 4; ++index)
    trailer.push_back(static_cast<char>(checksum >> (8 * index)));
  for (int index = 0; index < 4; ++index)
    trailer.push_back(static_cast<char>(document.size() >> (8 * index)));
  // The length 10 must be given, because the header contains zero bytes and a plain C string would
  // end after the third byte.
  return std::string("\x1f\x8b\x08\0\0\0\0\0\0\0", 10) + body + trailer;
}

TEST(AppleNotesRichTextTransformer, writesMarkdownStyleLines) {
  struct Case {
    const char* name;
    Payload payload;
    std::map<std::string, std::string> names;
    kf::Text markdown;
  };
  // Run lengths count UTF-16 units and include the newline: "Milk\n" is 5 and "Eggs" is 4. One
  // indent level is two spaces, so a numbered item at level 2 starts with four, while the
  // subheading at level 3 gets none. Format flag 1 is bold, 2 is italic and 3 is both. Text inside
  // a fence is still escaped here, as "a*b" shows. In the last case the 40-unit run is cut to the
  // two units present, so the bold run after it adds nothing.
  const std::vector<Case> cases{
      {.name = "checklist items keep state and indentation",
       .payload = {.text = u"Milk\nEggs",
                   .runs = {{.length = 5,
                             .styleType = Style::checkbox,
                             .isCheckbox = true,
                             .isChecked = true,
                             .indentLevel = 1},
                            {.length = 4, .styleType = Style::checkbox, .isCheckbox = true}}},
       .names = {},
       .markdown = u"  - [x] Milk\n- [ ] Eggs"},
      {.name = "consecutive monospaced paragraphs share a fence",
       .payload = {.text = u"a*b\nc", .runs = {{.length = 5, .styleType = Style::monospaced}}},
       .names = {},
       .markdown = u"```\na\\*b\nc\n```"},
      {.name = "a title between monospaced paragraphs splits the fence",
       .payload = {.text = u"a\nT\nb",
                   .runs = {{.length = 2, .styleType = Style::monospaced},
                            {.length = 2, .styleType = Style::title},
                            {.length = 1, .styleType = Style::monospaced}}},
       .names = {},
       .markdown = u"```\na\n```\n# T\n```\nb\n```"},
      {.name = "image with a caption, then an image alone",
       .payload =
           {.text = u"\uFFFC Cat\n\uFFFC",
            .runs =
                {{.length = 1, .attachmentIdentifier = "I1", .attachmentTypeUTI = "public.png"},
                 {.length = 5},
                 {.length = 1, .attachmentIdentifier = "I2", .attachmentTypeUTI = "public.jpeg"}}},
       .names = {{"I1", "image1.png"}, {"I2", "image2.jpg"}},
       .markdown = u"![](image1.png)\nCat\n![](image2.jpg)"},
      {.name = "bold link, styles and emphasis",
       .payload = {.text = u"Go\nH\nS\nn\nb\nd",
                   .runs = {{.length = 3, .formatFlags = 1, .link = "https://a.example/"},
                            {.length = 2, .styleType = Style::heading},
                            {.length = 2, .styleType = Style::subheading, .indentLevel = 3},
                            {.length = 2, .styleType = Style::numbered, .indentLevel = 2},
                            {.length = 2, .styleType = Style::bulletDashed, .formatFlags = 3},
                            {.length = 1, .styleType = Style::bulletDotted, .formatFlags = 2}}},
       .names = {},
       .markdown = u"[**Go**](https://a.example/)\n# H\n## S\n    1. n\n- ***b***\n- *d*"},
      {.name = "a run longer than the text is cut at its end",
       .payload = {.text = u"ab", .runs = {{.length = 40}, {.length = 3, .formatFlags = 1}}},
       .names = {},
       .markdown = u"ab"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(kf::toUtf8(markdownOf(testCase.payload, testCase.names)),
              kf::toUtf8(testCase.markdown));
  }
}

// The second T1 sits behind "after ", so that text is ended as its own line, trailing space kept,
// before the table begins. T2 does not decode, and its paragraph stays as the empty last line.
// Using T1 twice also shows that one table can be written more than once.
TEST(AppleNotesRichTextTransformer, tablesStartAtAnEmptyParagraphAndUndecodableOnesAreDropped) {
  const Payload payload{
      .text = u"\uFFFC\nafter \uFFFC\n\uFFFC",
      .runs = {{.length = 2,
                .attachmentIdentifier = "T1",
                .attachmentTypeUTI = "com.apple.notes.table"},
               {.length = 6},
               {.length = 2,
                .attachmentIdentifier = "T1",
                .attachmentTypeUTI = "com.apple.notes.table"},
               {.length = 1,
                .attachmentIdentifier = "T2",
                .attachmentTypeUTI = "com.apple.notes.table"}},
      .attachments = {},
      .tableMergeableData = {{"T1", gzipTable({{"A", "1"}, {"B", "2"}})}, {"T2", "not gzip"}}};
  EXPECT_EQ(kf::toUtf8(markdownOf(payload)), "& A B\n& 1 2\nafter \n& A B\n& 1 2\n");
}

// P is a plain success, and U has an unknown type and falls back to the jpg extension. B is
// refused by the gateway and M has no bytes among the attachments. Both are left out of the map
// without making the call fail.
TEST(AppleNotesRichTextTransformer, storesImagesItCanAndLogsTheRest) {
  const Payload payload{
      .text = u"\uFFFC\uFFFC\uFFFC\uFFFC",
      .runs = {{.length = 1, .attachmentIdentifier = "P", .attachmentTypeUTI = "public.png"},
               {.length = 1, .attachmentIdentifier = "U", .attachmentTypeUTI = "public.unknown"},
               {.length = 1, .attachmentIdentifier = "B", .attachmentTypeUTI = "public.png"},
               {.length = 1, .attachmentIdentifier = "M", .attachmentTypeUTI = "public.png"}},
      .attachments = {{"P", "png bytes"}, {"U", "raw"}, {"B", "broken"}},
      .tableMergeableData = {}};
  FakeGateway gateway;
  const auto names = AppleNotesRichTextTransformer::storeImages(payload, gateway);
  EXPECT_EQ(names, (std::map<std::string, std::string>{{"P", "image1.png"}, {"U", "image2.jpg"}}));
}

TEST(AppleNotesRichTextTransformer, transformsAnArchivedNoteWithItsImage) {
  std::ifstream in(std::string(KESTROW_SOURCE_DIR) + "/tests/app/clipboard/data/image-note.bplist",
                   std::ios::binary);
  // The stream iterators copy raw bytes without skipping whitespace, which a binary archive needs.
  const std::string archive{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  FakeGateway gateway;
  auto result = transformer().transform(archive, gateway);
  ASSERT_TRUE(result) << result.error().description();
  EXPECT_EQ(gateway.stored, 1);
  EXPECT_NE(kf::toUtf8(*result).find("image1.png"), std::string::npos) << kf::toUtf8(*result);
}

TEST(AppleNotesRichTextTransformer, unreadableItemsFailTheTransform) {
  FakeGateway gateway;
  auto result = transformer().transform("not an archive", gateway);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().description(),
            "Apple Notes clipboard payload was missing or unrecognized");
  // canTransform says yes to arbitrary bytes, so unreadable input is found out in transform() and
  // has to be reported there.
  EXPECT_TRUE(transformer().canTransform("anything"));
}

}  // namespace
}  // namespace kestrow::editor
