// A table in Notes' replicated table format: a map of the table, ordered sets of rows and
// columns named by UUID objects, and one dictionary per column from row to cell text, all in
// one object list; compressed into a gzip stream.
#include <algorithm>

#include <zlib.h>

#include "app/clipboard/notes/NotesClipboardBuilder.h"
#include "app/clipboard/notes/NotesWire.h"

namespace kestrow::clipboard::NotesClipboardBuilder {

namespace {

// Map items name their key by its position here, so the order is part of the format: 0 is
// "identity", 3 is "crRows" and 6 is "cellColumns".
constexpr std::array<std::string_view, 7> tableKeyNames{
    "identity",   "crTableColumnDirection", "self", "crRows", "UUIDIndex", "crColumns",
    "cellColumns"};

// Also used by position: mapObject is called with 1 for the string type, 2 for the UUID type and
// 16 for the table itself. Inserting or reordering names would change the type of the objects
// written.
constexpr std::array<std::string_view, 17> tableTypeNames{
    "com.apple.CRDT.NSNumber",
    "com.apple.CRDT.NSString",
    "com.apple.CRDT.NSUUID",
    "com.apple.CRDT.CRTuple",
    "com.apple.CRDT.CRRegisterMultiValueLeast",
    "com.apple.CRDT.CRRegisterMultiValue",
    "com.apple.CRDT.CRTree",
    "com.apple.CRDT.CRTreeNode",
    "com.apple.CRDT.NSData",
    "com.apple.CRDT.NSDate",
    "com.apple.notes.ICCloudSyncingObjectActivityEvent",
    "com.apple.notes.ICFastSyncSelectionState",
    "com.apple.notes.ICTTAudioRecording",
    "com.apple.notes.ICTTAudioRecording.Fragment",
    "com.apple.notes.ICTTTranscriptSegment",
    "com.apple.notes.CRTable",
    "com.apple.notes.ICTable"};

// The largest 32-bit unsigned value; it marks the closing span of a shared text.
constexpr uint64_t endClock = 4294967295ULL;

ProtoMessage replicaClock(uint64_t replica, uint64_t clock) {
  ProtoMessage message;
  message.varint(1, replica).varint(2, clock);
  return message;
}

ProtoMessage baseClockHolder() {
  ProtoMessage message;
  message.message(1, replicaClock(0, 1));
  return message;
}

// The number is a zero-based position in the entry list that encodeTableDocument builds, so
// entries must be pushed in exactly the order its arithmetic assumes.
ProtoMessage entryRef(uint64_t entry) {
  ProtoMessage message;
  message.varint(6, entry);
  return message;
}

ProtoMessage numberRef(uint64_t number) {
  ProtoMessage message;
  message.varint(2, number);
  return message;
}

ProtoMessage textRef(std::string_view text) {
  ProtoMessage message;
  message.bytes(4, text);
  return message;
}

// The object's kind is the field number of its entry.
enum ObjectKind : uint64_t {
  registerKind = 1,
  dictionaryKind = 6,
  textKind = 10,
  mapKind = 13,
  orderedSetKind = 16
};

ProtoMessage entryOf(ObjectKind kind, const ProtoMessage& object) {
  ProtoMessage entry;
  entry.message(kind, object);
  return entry;
}

struct MapItem {
  uint64_t key = 0;
  ProtoMessage value;
};

// The type is a position in tableTypeNames, and each item's key is a position in tableKeyNames.
ProtoMessage mapObject(uint64_t type, const std::vector<MapItem>& items) {
  ProtoMessage map;
  map.varint(1, type);
  for (const MapItem& item : items) {
    ProtoMessage entry;
    entry.varint(1, item.key).message(2, item.value);
    map.message(3, entry);
  }
  return map;
}

// The argument is a position in the identifier list, not in the entry list.
ProtoMessage uuidMap(uint64_t identifierIndex) {
  return mapObject(2, {{.key = 4, .value = numberRef(identifierIndex)}});
}

// Both halves of a pair are entry positions, and each is written as a reference.
ProtoMessage dictionaryObject(const std::vector<std::pair<uint64_t, uint64_t>>& items) {
  ProtoMessage dictionary;
  for (const auto& [key, value] : items) {
    ProtoMessage item;
    item.message(1, entryRef(key)).message(2, entryRef(value)).message(3, baseClockHolder());
    dictionary.message(1, item);
  }
  return dictionary;
}

ProtoMessage textSpan(const ProtoMessage& clock, uint64_t length, std::optional<uint64_t> next) {
  ProtoMessage span;
  span.message(1, clock).varint(2, length).message(3, clock);
  if (next) span.varint(5, *next);
  return span;
}

// Three spans chained by index: an empty start, the whole text and an empty end, with next values
// 1, 2 and none. The units are UTF-16 units, not bytes: for "é" the text takes 2 bytes but the
// length is 1.
ProtoMessage sharedText(std::string_view utf8, uint64_t units,
                        const std::vector<ProtoMessage>& runs) {
  ProtoMessage text;
  text.bytes(2, utf8)
      .message(3, textSpan(replicaClock(0, 0), 0, 1))
      .message(3, textSpan(replicaClock(1, 0), units, 2))
      .message(3, textSpan(replicaClock(0, endClock), 0, std::nullopt));
  for (const ProtoMessage& run : runs) text.message(5, run);
  return text;
}

// A single run covers the whole cell, so its length must equal the units given to sharedText. An
// empty cell still gets its run, with length 0.
ProtoMessage cellText(kf::TextView cell) {
  ProtoMessage style;
  style.identifier(9, randomIdentifierBytes());
  ProtoMessage run;
  run.varint(1, cell.size()).message(2, style);
  return sharedText(kf::toUtf8(cell), cell.size(), {run});
}

// The key and value are entry positions of two UUID objects that stand for one row or column.
struct Member {
  uint64_t key = 0;
  uint64_t value = 0;
  uint64_t slot = 0;  // identifier index
};

// The order is kept as a text with one placeholder character per member, each with a run of length
// 1, followed by the UUID for each place. Two dictionaries follow: the first maps each member's
// key to its value, the second maps each key to itself.
ProtoMessage orderedSet(const std::vector<Member>& members,
                        const std::vector<std::array<uint8_t, 16>>& identifiers) {
  std::string replacement;
  std::vector<ProtoMessage> runs;
  for (size_t index = 0; index < members.size(); ++index) {
    // The UTF-8 bytes of U+FFFC: three bytes but one UTF-16 unit, which is why the text length
    // below is the member count and not the byte count.
    replacement += "\xEF\xBF\xBC";
    ProtoMessage run;
    run.varint(1, 1);
    runs.push_back(std::move(run));
  }
  ProtoMessage array;
  array.message(1, sharedText(replacement, members.size(), runs));
  std::vector<std::pair<uint64_t, uint64_t>> contents;
  std::vector<std::pair<uint64_t, uint64_t>> elements;
  for (size_t index = 0; index < members.size(); ++index) {
    ProtoMessage position;
    position.varint(1, index).identifier(2, identifiers[members[index].slot]);
    array.message(2, position);
    contents.emplace_back(members[index].key, members[index].value);
    elements.emplace_back(members[index].key, members[index].key);
  }
  ProtoMessage ordering;
  ordering.message(1, array).message(2, dictionaryObject(contents));
  ProtoMessage set;
  set.message(1, ordering).message(2, dictionaryObject(elements));
  return set;
}

}  // namespace

// The first zlib call, with a null buffer, returns the starting value, so empty input is handled
// without entering the loop.
uint32_t crc32(std::string_view bytes) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  // zlib takes the length as uInt; feed large inputs in pieces.
  size_t offset = 0;
  while (offset < bytes.size()) {
    const size_t piece = std::min<size_t>(bytes.size() - offset, 1U << 30);
    // The leading colons select zlib's function; the plain name would find this one, which takes a
    // single argument.
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + offset),
                  static_cast<uInt>(piece));
    offset += piece;
  }
  return static_cast<uint32_t>(crc);
}

// Falls back to returning the input uncompressed when it is above 1 GiB or when deflate fails, so
// a caller cannot assume that the result is a gzip stream.
std::string gzip(std::string_view bytes) {
  if (bytes.size() > (1U << 30)) return std::string(bytes);
  z_stream stream{};
  // Negative window bits ask for raw deflate data without zlib's own header and trailer, because
  // the gzip ones are added by hand below.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return std::string(bytes);
  }
  // Room for the worst case, so the single deflate call with Z_FINISH can complete without a loop.
  const size_t area =
      std::max<size_t>(bytes.size() + 512, deflateBound(&stream, static_cast<uLong>(bytes.size())));
  std::string compressed(area, '\0');
  // zlib's interface is not const-correct; it only reads the input.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_out = static_cast<uInt>(compressed.size());
  const int status = deflate(&stream, Z_FINISH);
  const size_t produced = stream.total_out;
  deflateEnd(&stream);
  // Anything short of the stream's end is a cut stream that no reader could inflate.
  if (status != Z_STREAM_END || produced == 0) return std::string(bytes);
  compressed.resize(produced);

  // The length is passed explicitly because the header holds zero bytes, at which a plain C string
  // would end.
  std::string out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x00", 10);
  out += compressed;
  const auto appendLittleEndian = [&out](uint32_t value) {
    for (int index = 0; index < 4; ++index) {
      out.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
    }
  };
  // The trailer covers the uncompressed input: first its checksum, then its size, both with the
  // lowest byte first.
  appendLittleEndian(crc32(bytes));
  appendLittleEndian(static_cast<uint32_t>(bytes.size() & 0xFFFFFFFFU));
  return out;
}

// Builds one flat entry list whose members refer to each other by position. The order is root map,
// direction register, direction string, row set, 2R row objects, column set, 2C column objects,
// the dictionary of columns, then for each column a dictionary and its R cell texts. Changing any
// push means changing the formulas too.
std::string encodeTableDocument(const std::vector<kf::Text>& columns,
                                const std::vector<std::vector<kf::Text>>& dataRows) {
  std::vector<std::vector<kf::Text>> rows;
  rows.reserve(dataRows.size() + 1);
  rows.push_back(columns);
  rows.insert(rows.end(), dataRows.begin(), dataRows.end());
  // R counts the header as a row, so it is at least 1.
  const uint64_t R = rows.size();
  const uint64_t C = columns.size();
  std::vector<std::array<uint8_t, 16>> identifiers;
  // Slot 0 is kept for the version record at the end; slots 1 to 2R belong to the rows and the
  // next 2C to the columns.
  for (uint64_t index = 0; index < 2 * R + 2 * C + 1; ++index) {
    identifiers.push_back(randomIdentifierBytes());
  }

  std::vector<ProtoMessage> entries;
  // With R = 2 and C = 2 the column set is entry 8 and the dictionary of columns entry 13. The
  // first column's dictionary is then 14 with cells 15 and 16, and the second's is 17 with cells
  // 18 and 19.
  const uint64_t columnsSet = 2 * R + 4;
  const uint64_t cellColumns = 2 * R + 2 * C + 5;
  entries.push_back(entryOf(
      mapKind, mapObject(16, {{.key = 0, .value = textRef("00000000-0000-0000-0000-000000000000")},
                              {.key = 1, .value = entryRef(1)},
                              {.key = 3, .value = entryRef(3)},
                              {.key = 5, .value = entryRef(columnsSet)},
                              {.key = 6, .value = entryRef(cellColumns)}})));
  {
    ProtoMessage registerObject;
    registerObject.message(1, replicaClock(0, 1)).message(2, entryRef(2));
    entries.push_back(entryOf(registerKind, registerObject));
  }
  entries.push_back(entryOf(
      mapKind, mapObject(1, {{.key = 2, .value = textRef("CRTableColumnDirectionLeftToRight")}})));

  std::vector<Member> rowMembers;
  for (uint64_t i = 0; i < R; ++i) {
    // The row objects start at entry 4, two per row. Row 0 has value 4 and key 5, which hold
    // identifiers 1 and 2, so slot 2 is the identifier of its key.
    rowMembers.push_back({.key = 2 * i + 5, .value = 2 * i + 4, .slot = 2 * i + 2});
  }
  entries.push_back(entryOf(orderedSetKind, orderedSet(rowMembers, identifiers)));
  for (uint64_t k = 1; k <= 2 * R; ++k) entries.push_back(entryOf(mapKind, uuidMap(k)));

  // The columns' ordering slots are rotated by one place, as Notes writes them.
  std::vector<Member> columnMembers;
  for (uint64_t i = 0; i < C; ++i) {
    // For two columns and R = 2, column 0 gets slot 8 and column 1 gets slot 6.
    columnMembers.push_back({.key = 2 * R + 6 + 2 * i,
                             .value = 2 * R + 5 + 2 * i,
                             .slot = 2 * R + 2 + 2 * ((i + 1) % C)});
  }
  entries.push_back(entryOf(orderedSetKind, orderedSet(columnMembers, identifiers)));
  for (uint64_t m = 1; m <= 2 * C; ++m) entries.push_back(entryOf(mapKind, uuidMap(2 * R + m)));

  std::vector<std::pair<uint64_t, uint64_t>> columnItems;
  for (uint64_t j = 0; j < C; ++j) {
    // Uses the column's value entry, not its key, as the dictionary key; the cells below use the
    // row's value entry in the same way.
    columnItems.emplace_back(2 * R + 5 + 2 * j, cellColumns + 1 + j * (R + 1));
  }
  entries.push_back(entryOf(dictionaryKind, dictionaryObject(columnItems)));
  for (uint64_t j = 0; j < C; ++j) {
    // Each column takes R + 1 entries, its dictionary and then one text per row, so the next block
    // starts that far on.
    const uint64_t dictionaryAt = cellColumns + 1 + j * (R + 1);
    std::vector<std::pair<uint64_t, uint64_t>> cellItems;
    for (uint64_t r = 0; r < R; ++r) cellItems.emplace_back(2 * r + 4, dictionaryAt + 1 + r);
    entries.push_back(entryOf(dictionaryKind, dictionaryObject(cellItems)));
    for (uint64_t r = 0; r < R; ++r) {
      const auto& row = rows[r];
      // A missing cell is written as empty text. Skipping it would shift all later entries away
      // from the positions already referred to.
      const kf::Text cell = j < row.size() ? row[j] : kf::Text();
      entries.push_back(entryOf(textKind, cellText(cell)));
    }
  }

  ProtoMessage data;
  data.message(1, baseClockHolder());
  for (const ProtoMessage& entry : entries) data.message(3, entry);
  for (std::string_view name : tableKeyNames) data.bytes(4, name);
  for (std::string_view name : tableTypeNames) data.bytes(5, name);
  for (const auto& identifier : identifiers) data.identifier(6, identifier);
  {
    ProtoMessage counter;
    // Equals the index of the last identifier, since the list holds one more than this.
    counter.varint(1, 2 * R + 2 * C);
    ProtoMessage one;
    one.varint(1, 1);
    ProtoMessage version;
    version.identifier(1, identifiers[0]).message(2, counter).message(2, one);
    ProtoMessage holder;
    holder.message(1, version);
    data.message(7, holder);
  }
  ProtoMessage object;
  object.varint(1, 0).varint(2, 0).message(3, data);
  ProtoMessage document;
  document.varint(1, 0).message(2, object);
  return gzip(document.data());
}

}  // namespace kestrow::clipboard::NotesClipboardBuilder
