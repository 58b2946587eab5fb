/*
 * Checks the protobuf bytes that encodeNoteDocument writes for a note's text, its style runs and
 * its attachments. One test compares raw varints, one sends a document back through
 * NotesClipboardReader, and the others pick fields out by number with the ProtoFields helpers. In
 * the document, field 2 is the text, field 5 repeats once per run and field 6 once per attachment.
 * The run lengths given in these tests add up to the length of the text.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "app/clipboard/NotesClipboardReader.h"
#include "app/clipboard/notes/NotesClipboardBuilder.h"
#include "tests/app/clipboard/notes/ProtoFields.h"

namespace kestrow::clipboard {
namespace {

using namespace NotesClipboardBuilder;
using testing::fieldNumbers;
using testing::fieldsNumbered;
using testing::onlyField;

TEST(NotesNoteDocument, varintsAndTheEmptyDocument) {
  // 0x12 is the key of field 2 with a length-delimited value, and the length after it is 0. The
  // explicit size keeps the zero byte, which would otherwise end the literal.
  EXPECT_EQ(encodeNoteDocument(u"", {}), std::string("\x12\x00", 2));
  // A varint holds 7 bits per byte, lowest first, with the high bit set while more follow: 300 is
  // 2 * 128 + 44, so 0x2C becomes 0xAC and 0x02 follows. The products are field keys, number * 8 +
  // wire type, as in 17 * 8 + 1 for a 64-bit field 17.
  const std::vector<std::pair<uint64_t, std::string>> cases{
      {0, std::string(1, '\0')}, {1, "\x01"},          {127, "\x7F"},
      {300, "\xAC\x02"},         {19 * 8, "\x98\x01"}, {20 * 8, "\xA0\x01"},
      {17 * 8 + 1, "\x89\x01"},  {25 * 8, "\xC8\x01"}, {43 * 8 + 1, "\xD9\x02"},
  };
  for (const auto& [value, bytes] : cases) EXPECT_EQ(encodeVarint(value), bytes) << value;
  EXPECT_NE(randomIdentifierBytes(), randomIdentifierBytes());
}

TEST(NotesNoteDocument, runsReadBackThroughTheClipboardReader) {
  const std::vector<NotesClipboardBuilder::Run> runs{
      {.length = 300, .styleType = 0},
      {.length = 4, .styleType = 103, .isChecked = true, .formatFlags = 3, .indentLevel = 2},
      {.length = 1, .link = "https://x"},
  };
  // 300 + 4 + 1 units, so the runs cover the text exactly.
  const kf::Text text(305, u'a');
  const std::string document = encodeNoteDocument(text, runs);
  // The first run's length is the two bytes of 300 after its key.
  EXPECT_NE(document.find("\x08\xAC\x02"), std::string::npos);
  auto decoded = NotesClipboardReader::decodeNoteDocument(document);
  ASSERT_TRUE(decoded) << decoded.error().description();
  EXPECT_EQ(decoded->text, text);
  using Style = NotesClipboardSchema::StyleType;
  // Style 0 comes back as the title and 103 as a checkbox, which the reader also flags with
  // isCheckbox. The last run leaves its style out on both sides.
  EXPECT_EQ(decoded->runs, (std::vector<NotesClipboardReader::DecodedRun>{
                               {.length = 300, .styleType = Style::title},
                               {.length = 4,
                                .styleType = Style::checkbox,
                                .formatFlags = 3,
                                .isCheckbox = true,
                                .isChecked = true,
                                .indentLevel = 2},
                               {.length = 1, .link = "https://x"},
                           }));
}

TEST(NotesNoteDocument, paragraphStylesShareTheChecklistIdentifierOnly) {
  // Two checklist runs with different states and one plain run, so that shared and separate
  // identifiers can be told apart.
  const std::string document =
      encodeNoteDocument(u"abc", {{.length = 1, .styleType = 103, .isChecked = true},
                                  {.length = 1, .styleType = 103, .isChecked = false},
                                  {.length = 1}});
  const auto runs = fieldsNumbered(document, 5);
  ASSERT_EQ(runs.size(), 3U);
  std::vector<std::string> checklists;
  std::vector<std::string> paragraphs;
  for (const auto& run : runs) {
    // Field 2 of a run is its paragraph style. Field 9 in there is a raw 16-byte identifier,
    // present even when the run sets no style.
    const auto style = onlyField(run.bytes, 2).bytes;
    paragraphs.push_back(onlyField(style, 9).bytes);
    EXPECT_EQ(paragraphs.back().size(), 16U);
    // Field 5 of the style is the checklist part, so its absence marks a plain run.
    if (fieldsNumbered(style, 5).empty()) {
      // A plain run's style holds its identifier alone.
      EXPECT_EQ(fieldNumbers(style), (std::vector<uint64_t>{9}));
      continue;
    }
    EXPECT_EQ(fieldNumbers(style), (std::vector<uint64_t>{1, 3, 5, 9}));
    checklists.push_back(onlyField(onlyField(style, 5).bytes, 1).bytes);
  }
  ASSERT_EQ(checklists.size(), 2U);
  // Items of one checklist share the identifier in field 5, while their paragraph identifiers
  // differ.
  EXPECT_EQ(checklists[0], checklists[1]);
  EXPECT_NE(paragraphs[0], paragraphs[1]);
}

TEST(NotesNoteDocument, attachmentRecordsFollowTheRuns) {
  const ImageAttachment sized{
      .identifier = "IMG", .typeUTI = "public.png", .data = "12345", .width = 100, .height = 50};
  const ImageAttachment unsized{.identifier = "RAW", .typeUTI = "public.unknown", .data = "xy"};
  const TableAttachment table{
      .identifier = "TAB", .columns = {u"A", u"B"}, .dataRows = {{u"1", u"2"}}};
  // The placeholder character and its newline make runs of length 2; the last placeholder has no
  // newline, hence 1. The table is put first on purpose: its record still comes after those of the
  // images.
  const std::string document =
      encodeNoteDocument(u"\uFFFC\n\uFFFC\n\uFFFC", {{.length = 2, .tableAttachment = table},
                                                     {.length = 2, .attachment = sized},
                                                     {.length = 1, .attachment = unsized}});
  EXPECT_EQ(fieldNumbers(document), (std::vector<uint64_t>{2, 5, 5, 5, 6, 6, 6}));

  const auto runs = fieldsNumbered(document, 5);
  // Field 12 of a run describes its attachment, and field 2 in there is the type.
  const auto tableInfo = onlyField(runs[0].bytes, 12).bytes;
  EXPECT_EQ(onlyField(tableInfo, 2).bytes, "com.apple.notes.table");

  const auto records = fieldsNumbered(document, 6);
  EXPECT_EQ(fieldNumbers(records[0].bytes), (std::vector<uint64_t>{2, 4, 5, 7, 8, 11, 19, 20}));
  // Field 19 holds 1 and field 20 holds 5, which equals the byte count of "12345".
  EXPECT_NE(records[0].bytes.find("\x98\x01\x01\xA0\x01\x05"), std::string::npos);
  EXPECT_EQ(onlyField(records[0].bytes, 7).bytes, "IMG.png");
  float width = 0;
  // The field is a 4-byte float in raw form; copying it avoids an unaligned read through a cast
  // pointer.
  std::memcpy(&width, onlyField(records[0].bytes, 4).bytes.data(), 4);
  EXPECT_EQ(width, 100.0F);
  const auto mediaFile = onlyField(records[0].bytes, 11).bytes;
  // The media file has its own 36-character identifier, separate from "IMG".
  EXPECT_EQ(onlyField(mediaFile, 1).bytes.size(), 36U);
  EXPECT_EQ(onlyField(mediaFile, 2).bytes, "png");
  EXPECT_EQ(onlyField(mediaFile, 4).bytes, "IMG.png");

  // No size, no fields 4 and 5; an unknown type keeps its identifier but takes ".jpg".
  EXPECT_EQ(fieldNumbers(records[1].bytes), (std::vector<uint64_t>{2, 7, 8, 11, 19, 20}));
  EXPECT_EQ(onlyField(records[1].bytes, 7).bytes, "RAW.jpg");
  EXPECT_EQ(onlyField(records[1].bytes, 8).bytes, "public.unknown");

  const std::string& tableRecord = records[2].bytes;
  EXPECT_EQ(fieldNumbers(tableRecord), (std::vector<uint64_t>{2, 6, 8, 17, 25, 43}));
  // Cells run row by row with the header first, and a newline follows each cell, the last one too.
  EXPECT_EQ(onlyField(tableRecord, 6).bytes, "A\nB\n1\n2\n");
  // Both fields carry the same 8-byte time, so the clock mustn't be read separately for each.
  EXPECT_EQ(onlyField(tableRecord, 17).bytes, onlyField(tableRecord, 43).bytes);
  EXPECT_EQ(onlyField(tableRecord, 25).varint, 2U);
  double written = 0;
  std::memcpy(&written, onlyField(tableRecord, 17).bytes.data(), 8);
  EXPECT_GT(written, 7.0e8);  // since 2001, so after 2023
  EXPECT_NE(tableRecord.find("\xC8\x01\x02"), std::string::npos);
}

}  // namespace
}  // namespace kestrow::clipboard
