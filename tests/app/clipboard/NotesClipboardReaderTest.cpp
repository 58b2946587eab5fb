/*
 * Checks the decoding of note documents, gzip containers and tables against byte strings assembled
 * here, mostly field by field. varint(), key(), vfield() and lfield() write protocol-buffer
 * fields, and gzipOf() wraps bytes in a container whose header or declared size can be falsified.
 * Broken inputs are judged by the description of their error, which fixes both the kind and the
 * detail. The last test follows the whole path: inflate, step through two nested fields, then
 * decode the table.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "app/clipboard/NotesClipboardReader.h"

namespace kestrow::clipboard {
namespace {

using namespace std::string_literals;
using NotesClipboardReader::DecodedRun;
using NotesClipboardReader::DecodeError;
using Style = NotesClipboardSchema::StyleType;

// A small protocol-buffer writer for building inputs.
std::string varint(uint64_t value) {
  std::string out;
  // Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
  // Zero skips the loop and still takes one byte.
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
  return out;
}
// The low three bits hold the wire type: field 2 of type 2 is 2 * 8 + 2 = 0x12, the byte that
// opens several literals below.
std::string key(uint64_t number, uint64_t wireType) { return varint(number * 8 + wireType); }
std::string vfield(uint64_t number, uint64_t value) { return key(number, 0) + varint(value); }
// The length counts bytes, so the result of one call can be the content of another; that is how
// nested messages are built.
std::string lfield(uint64_t number, const std::string& bytes) {
  return key(number, 2) + varint(bytes.size()) + bytes;
}

std::string rawDeflate(const std::string& input) {
  z_stream stream{};
  // Negative window bits ask for a bare deflate stream without zlib's header and checksum, since
  // gzipOf() adds the gzip ones.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets a single deflate() call with Z_FINISH complete the stream; the
  // surplus is cut off afterwards.
  std::string out(deflateBound(&stream, input.size()), '\0');
  // zlib only reads the input, but its field is a pointer to non-const bytes unless configured
  // otherwise.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}
std::string le32(uint32_t value) {
  std::string out;
  // Lowest byte first, as gzip stores its trailer: 67108865, or 0x04000001, becomes 01 00 00 04.
  for (int index = 0; index < 4; ++index) out.push_back(static_cast<char>(value >> (8 * index)));
  return out;
}
// The s suffix keeps the header's zero bytes; as a plain C string it would stop after the third
// byte. A declared size replaces only the size in the trailer, while the checksum stays that of
// the input.
std::string gzipOf(const std::string& input, std::string header = "\x1f\x8b\x08\x00\0\0\0\0\0\0"s,
                   std::optional<uint32_t> declared = std::nullopt) {
  const auto crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
  return header + rawDeflate(input) + le32(crc) +
         le32(declared.value_or(static_cast<uint32_t>(input.size())));
}

DecodeError protobufError(std::string detail) {
  return {.kind = DecodeError::Kind::malformedProtobuf, .detail = std::move(detail)};
}
DecodeError tableError(std::string detail) {
  return {.kind = DecodeError::Kind::malformedTableData, .detail = std::move(detail)};
}

// An empty input is a valid, empty document, and unknown fields are stepped over. Text or a link
// that is not valid UTF-8 is dropped without an error, so the earlier "kept" survives the bad text
// after it.
TEST(NotesClipboardReader, decodesNoteDocuments) {
  // Field 2 with the value 1 is what makes the item checked; another case has a checklist without
  // it, which is a checkbox but not checked.
  const std::string checklist = lfield(5, lfield(1, std::string(16, 'c')) + vfield(2, 1));
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
    std::vector<DecodedRun> runs;
  };
  // Run lengths count UTF-16 units: the first styled text is six UTF-8 bytes but has length 5.
  // Numbers that are too large are capped, not refused: 2^40 becomes 2147483647 and an indent of
  // 100 becomes 64. A second paragraph style replaces the first as a whole, so its checkbox is
  // gone too.
  const std::vector<Case> cases{
      {.name = "empty text", .bytes = "\x12\x00"s, .text = u"", .runs = {}},
      {.name = "no bytes", .bytes = "", .text = u"", .runs = {}},
      {.name = "styled checked run",
       .bytes = lfield(2, "Milk\xC3\xA9") +
                lfield(5, vfield(1, 5) +
                              lfield(2, vfield(1, 103) + vfield(3, 1) + checklist + vfield(4, 2) +
                                            lfield(9, std::string(16, 'r'))) +
                              vfield(5, 3) + lfield(9, "https://a.example/")) +
                lfield(6, lfield(2, "ignored")),
       .text = u"Milk\u00e9",
       .runs = {{.length = 5,
                 .styleType = Style::checkbox,
                 .formatFlags = 3,
                 .isCheckbox = true,
                 .isChecked = true,
                 .indentLevel = 2,
                 .link = "https://a.example/"}}},
      {.name = "capped numbers, unknown style, checklist without state",
       .bytes = lfield(
           5, vfield(1, 1ULL << 40) + lfield(2, vfield(1, 3) + vfield(4, 100) + lfield(5, ""))),
       .text = u"",
       .runs = {{.length = 2147483647, .isCheckbox = true, .indentLevel = 64}}},
      {.name = "attachment, invalid UTF-8 link and text, unknown fields skipped",
       .bytes = lfield(2, "kept") + lfield(2, "\xff") + vfield(7, 9) + key(8, 1) + "12345678" +
                lfield(5, lfield(9, "\xC3") + key(3, 5) + "1234" +
                              lfield(12, lfield(1, "ID-1") + lfield(2, "public.png"))),
       .text = u"kept",
       .runs = {{.attachmentIdentifier = "ID-1", .attachmentTypeUTI = "public.png"}}},
      {.name = "later paragraph style replaces the earlier one",
       .bytes =
           lfield(5, lfield(2, vfield(1, 0) + lfield(5, vfield(2, 1))) + lfield(2, vfield(1, 102))),
       .text = u"",
       .runs = {{.styleType = Style::numbered}}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    auto document = NotesClipboardReader::decodeNoteDocument(testCase.bytes);
    ASSERT_TRUE(document) << document.error().description();
    EXPECT_EQ(document->text, testCase.text);
    EXPECT_EQ(document->runs, testCase.runs);
  }
}

TEST(NotesClipboardReader, wireFaultsNameTheirOffsets) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string detail;
  };
  // The leading 12 00 is an empty text field that moves the faulty key to byte 2 and its value to
  // byte 3. Offsets count from the start of the innermost message: in the last case the value is
  // missing at byte 1 of the paragraph style, though that is byte 5 of the document. A cut-off
  // length is reported where the length itself stands.
  const std::vector<Case> cases{
      {.name = "ten-byte varint with a high last byte",
       .bytes = "\x12\x00"s + key(1, 0) + std::string(9, '\xff') + "\x80",
       .detail = "varint overflow at byte 3"},
      {.name = "varint cut off",
       .bytes = "\x12\x00\x08\x80"s,
       .detail = "varint truncated at byte 3"},
      {.name = "length beyond the bytes left",
       .bytes = "\x12\x00\x2a\x0a"s + std::string(9, 'x'),
       .detail = "length-delimited truncated at byte 3"},
      {.name = "wire type 3",
       .bytes = "\x12\x00"s + key(4, 3),
       .detail = "unsupported wire type 3 at byte 3"},
      {.name = "fixed64 cut off",
       .bytes = key(4, 1) + "1234567",
       .detail = "fixed64 truncated at byte 1"},
      {.name = "fixed32 cut off",
       .bytes = key(4, 5) + "123",
       .detail = "fixed32 truncated at byte 1"},
      {.name = "fault inside a run",
       .bytes = lfield(5, lfield(2, key(4, 0))),
       .detail = "varint truncated at byte 1"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    auto document = NotesClipboardReader::decodeNoteDocument(testCase.bytes);
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().description(), protobufError(testCase.detail).description());
  }
  // The loop builds its expected descriptions with the same DecodeError type, so only this literal
  // pins the words before the detail.
  EXPECT_EQ(protobufError("x").description(), "Apple Notes clipboard protobuf malformed: x");
}

TEST(NotesClipboardReader, tenByteVarintCarriesBit63) {
  // Nine bytes of 0x80 carry 63 zero bits, and the tenth supplies bit 63. Only its lowest bit fits
  // into 64 bits, which is why a tenth byte of 0x80 counts as overflow in the test above.
  auto value = NotesClipboardReader::readVarint(std::string(9, '\x80') + "\x01", 0);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->value, 1ULL << 63);
  EXPECT_EQ(value->next, 10U);
}

TEST(NotesClipboardReader, gunzipReadsTheContainerStrictly) {
  const std::string payload = "table document bytes";
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> output;
    std::string error;
  };
  // Ten header bytes and an eight-byte trailer make 18, which leaves no room for a body, so that
  // size is refused even before the magic is looked at. The limit for a declared size is 64 MiB,
  // 67108864: one more is implausible, while the limit itself passes that check and fails later
  // against the 20 bytes really inflated.
  const std::vector<Case> cases{
      {.name = "round trip", .bytes = gzipOf(payload), .output = payload, .error = ""},
      {.name = "18 bytes",
       .bytes = std::string(18, '\x1f'),
       .output = {},
       .error = "gzip too short (18 bytes)"},
      {.name = "wrong magic",
       .bytes = "\x1f\x8c" + gzipOf(payload).substr(2),
       .output = {},
       .error = "not a gzip stream"},
      {.name = "declared size one past the limit",
       .bytes = gzipOf(payload, "\x1f\x8b\x08\x00\0\0\0\0\0\0"s, 67108865),
       .output = {},
       .error = "gzip declares implausible size 67108865"},
      // A size at the limit is plausible, but must still be the output's own.
      {.name = "declared size at the limit",
       .bytes = gzipOf(payload, "\x1f\x8b\x08\x00\0\0\0\0\0\0"s, 67108864),
       .output = {},
       .error = "gzip size mismatch"},
      {.name = "understated size",
       .bytes = gzipOf(payload, "\x1f\x8b\x08\x00\0\0\0\0\0\0"s, 1),
       .output = {},
       .error = "gzip size mismatch"},
      {.name = "body cut short",
       .bytes =
           [&] {
             // The first 251 bytes all differ, so the compressed body is long enough to be cut in
             // half.
             std::string varied;
             for (int index = 0; index < 4000; ++index)
               varied.push_back(static_cast<char>(index * 7919 % 251));
             const std::string whole = gzipOf(varied);
             // The eight trailer bytes are put back after the cut. The declared size and checksum
             // are still right, and the missing part of the body is the only fault.
             return whole.substr(0, whole.size() / 2) + whole.substr(whole.size() - 8);
           }(),
       .output = {},
       .error = "gzip stream truncated"},
      {.name = "checksum damaged",
       .bytes =
           [&] {
             std::string whole = gzipOf(payload);
             // The eighth byte from the end is the lowest of the stored checksum. Flipping one bit
             // there leaves the body and the size intact, so the comparison of checksums is what
             // must fail.
             whole[whole.size() - 8] = static_cast<char>(whole[whole.size() - 8] ^ 0x01);
             return whole;
           }(),
       .output = {},
       .error = "gzip checksum mismatch"},
      {.name = "body that inflates to nothing",
       .bytes = gzipOf(""),
       .output = {},
       .error = "zlib decode produced 0 bytes"},
      {.name = "stored uncompressed (no container at all)",
       .bytes = std::string(40, 'a'),
       .output = {},
       .error = "not a gzip stream"},
      // The header's flags are not read: a file name after the header reaches the inflater.
      {.name = "file-name flag",
       .bytes = gzipOf(payload, "\x1f\x8b\x08\x08\0\0\0\0\0\0name\0"s),
       .output = {},
       .error = "zlib decode produced 0 bytes"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    auto output = NotesClipboardReader::gunzip(testCase.bytes);
    if (testCase.output) {
      ASSERT_TRUE(output) << output.error().description();
      EXPECT_EQ(*output, *testCase.output);
    } else {
      ASSERT_FALSE(output);
      EXPECT_EQ(output.error().description(), tableError(testCase.error).description());
    }
  }
}

// Object entries as the table writer orders them: the column mapping, then per column its
// dictionary and its cells in row order.
std::string dictionaryEntry() { return lfield(3, lfield(6, lfield(1, ""))); }
// The text sits in field 2 of the entry's field 10; the decoder is also tried on an entry whose
// field 10 is empty.
std::string cellEntry(const std::string& text) {
  return lfield(3, lfield(10, lfield(2, text) + lfield(3, vfield(2, 0))));
}
std::string tableData(const std::vector<std::vector<std::string>>& columns) {
  // The extra dictionary in front belongs to the column mapping, so a table of n columns has n + 1
  // dictionaries.
  std::string out = lfield(1, lfield(1, vfield(1, 0) + vfield(2, 1))) + dictionaryEntry();
  for (const auto& column : columns) {
    out += dictionaryEntry();
    for (const auto& cell : column) out += cellEntry(cell);
  }
  // Further fields beside the entries, which must not disturb the count of columns or cells.
  return out + lfield(4, "identity") + lfield(6, std::string(16, 'i'));
}

TEST(NotesClipboardReader, decodesTablesFromTheirEntryOrder) {
  using Grid = std::vector<std::vector<std::string>>;
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<NotesClipboardReader::DecodedTable> table;
    std::string error;
  };
  // Columns are the dictionaries less one, and rows are the cells divided by the columns: three
  // dictionaries and four cells give two by two. Cells arrive column by column but the grid is
  // stored by rows, so A, 1, B, 2 becomes {A, B}, {1, 2}. A cell with no text or invalid UTF-8
  // still counts, as an empty string, while entries that are neither dictionary nor cell are
  // passed over. No cells at all is a table of zero rows, not an error.
  const std::vector<Case> cases{
      {.name = "two by two",
       .bytes = tableData({{"A", "1"}, {"B", "2"}}),
       .table = {{.rows = 2, .columns = 2, .grid = Grid{{"A", "B"}, {"1", "2"}}}},
       .error = ""},
      {.name = "invalid UTF-8 cell and a cell without text",
       .bytes = dictionaryEntry() + dictionaryEntry() + cellEntry("\xff") +
                lfield(3, lfield(10, "")) + lfield(3, lfield(1, "register")) + lfield(3, ""),
       .table = {{.rows = 2, .columns = 1, .grid = Grid{{""}, {""}}}},
       .error = ""},
      {.name = "two dictionaries, no cells",
       .bytes = dictionaryEntry() + dictionaryEntry(),
       .table = {{.rows = 0, .columns = 1, .grid = {}}},
       .error = ""},
      {.name = "three dictionaries, five cells",
       .bytes = dictionaryEntry() + dictionaryEntry() + cellEntry("a") + cellEntry("b") +
                cellEntry("c") + dictionaryEntry() + cellEntry("d") + cellEntry("e"),
       .table = {},
       .error = "cell count 5 not divisible by columns 2"},
      {.name = "empty bytes", .bytes = "", .table = {}, .error = "no column-mapping ops found"},
      {.name = "one dictionary",
       .bytes = dictionaryEntry(),
       .table = {},
       .error = "derived column count is 0"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    auto table = NotesClipboardReader::decodeTable(testCase.bytes);
    if (testCase.table) {
      ASSERT_TRUE(table) << table.error().description();
      EXPECT_EQ(*table, *testCase.table);
    } else {
      ASSERT_FALSE(table);
      EXPECT_EQ(table.error().description(), tableError(testCase.error).description());
    }
  }
}

TEST(NotesClipboardReader, readsTheTableThroughItsContainer) {
  // The table data lies in field 3 of the document's field 2, and the number fields in front of
  // each make field() step over something first.
  const std::string document =
      vfield(1, 0) +
      lfield(2, vfield(1, 0) + vfield(2, 0) + lfield(3, tableData({{"A", "1"}, {"B", "2"}})));
  auto inflated = NotesClipboardReader::gunzip(gzipOf(document));
  ASSERT_TRUE(inflated);
  // Each call goes down one level and hands its bytes to the next, so every result is asserted
  // before it is dereferenced.
  auto object = NotesClipboardReader::field(*inflated, 2);
  ASSERT_TRUE(object);
  auto data = NotesClipboardReader::field(*object, 3);
  ASSERT_TRUE(data);
  auto table = NotesClipboardReader::decodeTable(*data);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->grid, (std::vector<std::vector<std::string>>{{"A", "B"}, {"1", "2"}}));

  auto missing = NotesClipboardReader::field(*object, 7);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().description(),
            tableError("missing field 7 at this level").description());
  // Pins the full wording once, as a comparison with tableError() alone would not notice a changed
  // prefix.
  EXPECT_EQ(missing.error().description(),
            "Apple Notes table CRDT malformed: missing field 7 at this level");
  // A varint field with the asked number is not the length-delimited field.
  EXPECT_FALSE(NotesClipboardReader::field(vfield(2, 5), 2));
}

}  // namespace
}  // namespace kestrow::clipboard
