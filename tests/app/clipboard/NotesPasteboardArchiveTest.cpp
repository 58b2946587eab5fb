/*
 * Checks how Notes pasteboard archives, and the binary property lists beneath them, are decoded
 * from fixture files and from bytes built in place. The archive tests hand raw bytes to
 * unarchivePayload and compare the text, runs and two maps, or the error when the bytes are
 * refused. The list tests assemble header, object, offset table and trailer by hand to probe the
 * limits, then write a list and read it back. Success is asserted before a result is dereferenced,
 * since a failed read holds an error instead of a value.
 */
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "app/clipboard/BinaryPropertyList.h"
#include "app/clipboard/NotesClipboardReader.h"

namespace kestrow::clipboard {
namespace {

using NotesClipboardReader::DecodeError;

std::string fixture(const std::string& name) {
  // Binary mode keeps the bytes unchanged on platforms that translate line endings. A file that
  // cannot be opened gives an empty string, not an exception.
  std::ifstream in(std::string(KESTROW_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NotesPasteboardArchive, unarchivesTheDocumentAndThePersistedData) {
  auto payload = NotesClipboardReader::unarchivePayload(fixture("payload.bplist"));
  ASSERT_TRUE(payload) << payload.error().description();
  EXPECT_EQ(payload->text, u"Hi");
  ASSERT_EQ(payload->runs.size(), 1U);
  EXPECT_EQ(payload->runs[0],
            (NotesClipboardReader::DecodedRun{
                .length = 2, .styleType = NotesClipboardSchema::StyleType::heading}));
  // Preview copies, keys without a known suffix and values that are not data are left out;
  // only the one appended suffix is removed.
  EXPECT_EQ(payload->attachments, (std::map<std::string, std::string>{
                                      {"IMG", "\x89PNG image"}, {"X_media", "nested suffix"}}));
  // The value still begins with the gzip signature 1f 8b, so it is handed over without being
  // decompressed.
  EXPECT_EQ(payload->tableMergeableData,
            (std::map<std::string, std::string>{{"T1", "\x1f\x8b table"}}));
}

TEST(NotesPasteboardArchive, bareDataWithoutPersisterGivesEmptyMaps) {
  auto payload = NotesClipboardReader::unarchivePayload(fixture("bare-document.bplist"));
  ASSERT_TRUE(payload) << payload.error().description();
  EXPECT_EQ(payload->text, u"Plain");
  EXPECT_TRUE(payload->attachments.empty());
  EXPECT_TRUE(payload->tableMergeableData.empty());
}

TEST(NotesPasteboardArchive, unreadableArchivesAreMissingPasteboardData) {
  const std::string valid = fixture("payload.bplist");
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The damaged trailer loses its last nine bytes: the eight of the offset table's position and
  // the low byte of the top object index before them.
  const std::vector<Case> cases{
      {.name = "no document", .bytes = fixture("no-document.bplist")},
      {.name = "root of another class", .bytes = fixture("other-root.bplist")},
      {.name = "persister of a class not allowed", .bytes = fixture("forbidden-class.bplist")},
      {.name = "not a property list", .bytes = "hello, clipboard"},
      {.name = "empty", .bytes = ""},
      {.name = "truncated", .bytes = valid.substr(0, valid.size() / 2)},
      {.name = "trailer damaged",
       .bytes = valid.substr(0, valid.size() - 9) + std::string(9, '\xff')},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    auto payload = NotesClipboardReader::unarchivePayload(testCase.bytes);
    ASSERT_FALSE(payload);
    EXPECT_EQ(payload.error().kind, DecodeError::Kind::missingPasteboardData);
    EXPECT_EQ(payload.error().description(),
              "Apple Notes clipboard payload was missing or unrecognized");
  }
}

TEST(NotesPasteboardArchive, documentFaultsPassThrough) {
  auto payload = NotesClipboardReader::unarchivePayload(fixture("bad-document.bplist"));
  ASSERT_FALSE(payload);
  // The protobuf fault keeps its own wording and position instead of turning into the missing data
  // error of unreadable archives.
  EXPECT_EQ(payload.error().description(),
            "Apple Notes clipboard protobuf malformed: varint truncated at byte 1");
}

// A list whose trailer claims more objects than the bytes could hold, or points every offset
// at one large object, is refused before it is materialised.
TEST(BinaryPropertyList, refusesCountsAndOverlapsTheBytesCannotHold) {
  // Builds the 32-byte trailer: six zero bytes, the offset width, a reference width of 1, then the
  // object count, top object 0 and the offset table's position as big-endian 64-bit numbers.
  auto trailer = [](uint8_t offsetSize, uint64_t count, uint64_t table) {
    std::string out(6, '\0');
    out += static_cast<char>(offsetSize);
    out += '\x01';
    for (uint64_t value : {count, uint64_t{0}, table}) {
      for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
    }
    return out;
  };
  // 4F marks data whose count follows as an integer, and 10 C8 is that integer, 200. The object
  // takes 203 bytes in all, so the offset table begins at 8 + 203 = 211.
  const std::string data = "\x4F\x10\xC8" + std::string(200, 'd');  // one 200-byte data object
  // The 200 one-byte offsets all point at byte 8, just past the header, so a list of 443 bytes
  // would unfold into 40000 bytes of data.
  const std::string overlapping =
      "bplist00" + data + std::string(200, '\x08') + trailer(1, 200, 8 + data.size());
  EXPECT_FALSE(BinaryPropertyList::read(overlapping));
  const std::string huge =
      "bplist00" + data + "\x08" + trailer(1, uint64_t{1} << 40, 8 + data.size());
  EXPECT_FALSE(BinaryPropertyList::read(huge));
  // The same object with a count that matches its one offset is accepted, so the refusals above
  // come from the counts and not from the data.
  auto single =
      BinaryPropertyList::read("bplist00" + data + "\x08" + trailer(1, 1, 8 + data.size()));
  ASSERT_TRUE(single) << single.error().message;
  EXPECT_EQ(std::get<BinaryPropertyList::Data>(single->object(0)).bytes, std::string(200, 'd'));
}

}  // namespace
}  // namespace kestrow::clipboard

namespace kestrow::clipboard {
namespace {

// Every kind of object, narrow and wide counts, references and strings, reads back as written.
TEST(BinaryPropertyList, writtenListsReadBack) {
  using List = BinaryPropertyList;
  // The values are picked by encoded size: 300 data bytes do not fit the count in the marker byte,
  // and the emoji needs a surrogate pair in UTF-16.
  std::vector<List::Object> objects{
      List::Null{},
      true,
      false,
      int64_t{5},
      int64_t{70000},
      int64_t{5000000000},
      int64_t{-3},
      2.5,
      List::Data{.bytes = std::string(300, '\x01')},
      List::String{.utf8 = "plain"},
      List::String{.utf8 = "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      List::Uid{.value = 7},
      List::Uid{.value = 300},
  };
  List::Array all;
  for (size_t index = 0; index < objects.size(); ++index) all.members.push_back(index);
  objects.emplace_back(all);
  // Entries pair a key index with a value index: "plain" (9) maps to the integer 5 (3), and the
  // accented string (10) to the array (13). The dictionary itself is object 14, the top one.
  objects.emplace_back(List::Dictionary{.entries = {{9, 3}, {10, 13}}});
  const std::string bytes = List::make(objects, objects.size() - 1).write();
  EXPECT_EQ(bytes.substr(0, 8), "bplist00");
  auto read = List::read(bytes);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->objects(), objects);
  EXPECT_EQ(read->topObject(), objects.size() - 1);
  // The lookup gives the index of the value, not the value.
  EXPECT_EQ(read->lookup(read->topObject(), "plain"), std::optional<size_t>(3));
}

}  // namespace
}  // namespace kestrow::clipboard
