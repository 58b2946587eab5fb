/*
 * Checks the gzip stream and the table message that encodeTableDocument produces. tableData
 * unpacks the compressed document down to the table message, which is then read back with
 * decodeTable or taken apart field by field with the ProtoFields helpers. The field-level checks
 * pin entry positions, identifier order and text lengths, which a successful decode alone would
 * not show.
 */
#include <gtest/gtest.h>

#include "app/clipboard/NotesClipboardReader.h"
#include "app/clipboard/notes/NotesClipboardBuilder.h"
#include "tests/app/clipboard/notes/ProtoFields.h"

namespace kestrow::clipboard {
namespace {

using namespace NotesClipboardBuilder;
using testing::fieldsNumbered;
using testing::onlyField;

// The table object data message inside the compressed document.
std::string tableData(const std::string& compressed) {
  auto document = NotesClipboardReader::gunzip(compressed);
  // EXPECT is used because ASSERT can't return from a function that has a result. The explicit
  // check below keeps a failed result from being dereferenced.
  EXPECT_TRUE(document) << document.error().description();
  if (!document) return {};
  const auto object = onlyField(*document, 2).bytes;
  return onlyField(object, 3).bytes;
}

TEST(NotesTableData, gzipStreamsAndChecksums) {
  EXPECT_EQ(crc32(""), 0U);
  // This is the standard check value of CRC-32 for the digits 1 to 9.
  EXPECT_EQ(crc32("123456789"), 0xCBF43926U);
  const std::string input(5000, 'x');
  const std::string stream = gzip(input);
  // The length is given because the header contains zero bytes, which would otherwise end the
  // string after four bytes.
  EXPECT_EQ(stream.substr(0, 10), std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x00", 10));
  // A gzip stream ends with the input's length, lowest byte first: 5000 is 0x1388, so the bytes
  // are 88 13 00 00.
  EXPECT_EQ(stream.substr(stream.size() - 4), std::string("\x88\x13\x00\x00", 4));
  auto inflated = NotesClipboardReader::gunzip(stream);
  ASSERT_TRUE(inflated) << inflated.error().description();
  EXPECT_EQ(*inflated, input);
}

TEST(NotesTableData, theWorkedExampleReadsBack) {
  const std::string data = tableData(encodeTableDocument({u"A", u"B"}, {{u"1", u"2"}}));
  auto table = NotesClipboardReader::decodeTable(data);
  ASSERT_TRUE(table) << table.error().description();
  EXPECT_EQ(table->grid, (std::vector<std::vector<std::string>>{{"A", "B"}, {"1", "2"}}));

  const auto entries = fieldsNumbered(data, 3);
  // The sum used for the single cell below also fits here: 2 * 2 + 2 * 2 + 6 + 2 * 3 = 20. The
  // count is asserted because entries are indexed further down.
  ASSERT_EQ(entries.size(), 20U);
  const auto identifiers = fieldsNumbered(data, 6);
  ASSERT_EQ(identifiers.size(), 9U);
  for (const auto& identifier : identifiers) EXPECT_EQ(identifier.bytes.size(), 16U);
  EXPECT_EQ(fieldsNumbered(data, 4).size(), 7U);
  EXPECT_EQ(fieldsNumbered(data, 5).size(), 17U);

  // The columns' ordered set (entry 8) carries the key identifiers rotated: 8, then 6.
  const auto set = onlyField(entries[8].bytes, 16).bytes;
  // The order sits several messages deep: field 16 of the entry, then field 1 twice, then one
  // field 2 per slot, whose own field 2 holds the identifier.
  const auto ordering = onlyField(onlyField(set, 1).bytes, 1).bytes;
  const auto slots = fieldsNumbered(ordering, 2);
  ASSERT_EQ(slots.size(), 2U);
  EXPECT_EQ(onlyField(slots[0].bytes, 2).bytes, identifiers[8].bytes);
  EXPECT_EQ(onlyField(slots[1].bytes, 2).bytes, identifiers[6].bytes);
  // The rows' slots are not rotated: identifiers 2 and 4.
  const auto rowSlots = fieldsNumbered(
      onlyField(onlyField(onlyField(entries[3].bytes, 16).bytes, 1).bytes, 1).bytes, 2);
  EXPECT_EQ(onlyField(rowSlots[0].bytes, 2).bytes, identifiers[2].bytes);
  EXPECT_EQ(onlyField(rowSlots[1].bytes, 2).bytes, identifiers[4].bytes);

  const auto version = onlyField(onlyField(data, 7).bytes, 1).bytes;
  // The version names the first identifier. Row slots use 2 and 4 and column slots 6 and 8, so a
  // change in the order in which identifiers are handed out breaks these checks.
  EXPECT_EQ(onlyField(version, 1).bytes, identifiers[0].bytes);
  const auto counters = fieldsNumbered(version, 2);
  ASSERT_EQ(counters.size(), 2U);
  EXPECT_EQ(onlyField(counters[0].bytes, 1).varint, 8U);
  EXPECT_EQ(onlyField(counters[1].bytes, 1).varint, 1U);
}

TEST(NotesTableData, shapesAndCellLengths) {
  // A header alone: one row, and the single column's slot is its own key identifier.
  {
    const std::string data = tableData(encodeTableDocument({u"Only"}, {}));
    auto table = NotesClipboardReader::decodeTable(data);
    ASSERT_TRUE(table) << table.error().description();
    EXPECT_EQ(table->rows, 1);
    EXPECT_EQ(table->columns, 1);
    const auto entries = fieldsNumbered(data, 3);
    // One row and one column give 2 + 2 + 6 + 2 = 12 entries.
    EXPECT_EQ(entries.size(), 2U * 1 + 2 * 1 + 6 + 1 * 2);
    const auto identifiers = fieldsNumbered(data, 6);
    const auto columnSlots = fieldsNumbered(
        onlyField(onlyField(onlyField(entries[6].bytes, 16).bytes, 1).bytes, 1).bytes, 2);
    ASSERT_EQ(columnSlots.size(), 1U);
    // With one row fewer and one column fewer than above, the column's key identifier moves from
    // index 6 to 4, and its entry from 8 to 6.
    EXPECT_EQ(onlyField(columnSlots[0].bytes, 2).bytes, identifiers[4].bytes);
  }
  struct Case {
    kf::Text cell;
    size_t bytes;
    uint64_t units;
  };
  // Text is stored as UTF-8, but lengths count UTF-16 units. The emoji takes 4 bytes and, as a
  // surrogate pair, 2 units.
  for (const Case& c : {Case{u"\u00E9", 2, 1}, Case{u"\U0001F600", 4, 2}, Case{u"", 0, 0}}) {
    const std::string data = tableData(encodeTableDocument({c.cell}, {}));
    const auto entries = fieldsNumbered(data, 3);
    // The header's only cell is the table's last entry.
    const auto cell = onlyField(entries.back().bytes, 10).bytes;
    EXPECT_EQ(onlyField(cell, 2).bytes.size(), c.bytes);
    const auto spans = fieldsNumbered(cell, 3);
    ASSERT_EQ(spans.size(), 3U);
    // The middle span carries the text's length. For the empty cell the zero must be written out,
    // since onlyField fails when the field is absent.
    EXPECT_EQ(onlyField(spans[1].bytes, 2).varint, c.units);
    const auto run = onlyField(cell, 5).bytes;
    EXPECT_EQ(onlyField(run, 1).varint, c.units);
    EXPECT_EQ(onlyField(onlyField(run, 2).bytes, 9).bytes.size(), 16U);
  }
}

}  // namespace
}  // namespace kestrow::clipboard
