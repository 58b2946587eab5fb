#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/clipboard/NotesClipboardSchema.h"
#include "platform/base/Expected.h"
#include "platform/base/Text.h"

namespace kestrow::clipboard {

// Decoding of the Notes rich clipboard item: the note document (protocol-buffer wire format)
// and the gzip-compressed table data. Every operation is a pure function of its bytes; nothing
// is trusted: lengths are checked against the bytes present and no size read from the input
// makes an allocation beyond the fixed limits below.
namespace NotesClipboardReader {

// One attribute run as read from the note document.
struct DecodedRun {
  int64_t length = 0;  // UTF-16 code units of the note text
  std::optional<NotesClipboardSchema::StyleType> styleType;
  int64_t formatFlags = 0;  // 1 bold, 2 italic
  bool isCheckbox = false;
  bool isChecked = false;
  int64_t indentLevel = 0;  // 0 to 64
  std::optional<std::string> link;
  std::optional<std::string> attachmentIdentifier;
  std::optional<std::string> attachmentTypeUTI;

  bool operator==(const DecodedRun&) const = default;
};

struct DecodeError {
  enum class Kind { malformedProtobuf, malformedTableData, missingPasteboardData };
  Kind kind = Kind::missingPasteboardData;
  std::string detail;

  // The text users see, e.g. "Apple Notes table CRDT malformed: derived column count is 0".
  [[nodiscard]] std::string description() const;

  bool operator==(const DecodeError&) const = default;
};

template <typename T>
using Result = kf::Expected<T, DecodeError>;

struct NoteDocument {
  kf::Text text;
  std::vector<DecodedRun> runs;

  bool operator==(const NoteDocument&) const = default;
};

struct DecodedTable {
  int64_t rows = 0;
  int64_t columns = 0;
  std::vector<std::vector<std::string>> grid;  // rows × columns cell texts (UTF-8)

  bool operator==(const DecodedTable&) const = default;
};

// The Notes rich clipboard item as unarchived: the note document decoded, the image bytes by
// image identifier and the compressed table data by table identifier.
struct Payload {
  kf::Text text;
  std::vector<DecodedRun> runs;
  std::map<std::string, std::string> attachments;
  std::map<std::string, std::string> tableMergeableData;

  bool operator==(const Payload&) const = default;
};

// Reads the keyed archive (a binary property list) whose root object is the pasteboard data
// class, admitting only the archived classes the item may hold. Bytes that are not a keyed
// archive, a root of another class or an object of a class not admitted where it is found fail
// with `missingPasteboardData` (after one error-level log line); the note document's own faults
// pass through unchanged.
[[nodiscard]] Result<Payload> unarchivePayload(std::string_view bytes);

// Largest size a gzip stream may declare.
inline constexpr uint64_t maxGunzipSize = 64ULL * 1024 * 1024;

// The whole note document. Invalid UTF-8 never fails (the text keeps its previous value, a
// link or identifier becomes none); wire faults fail with `malformedProtobuf`.
[[nodiscard]] Result<NoteDocument> decodeNoteDocument(std::string_view bytes);

// The table data container: ten header bytes, a raw DEFLATE body, an eight-byte trailer. The
// header's flags are not examined; the body must end at the trailer, whose CRC-32 and size
// must match the output. Output beyond the declared size (at least 64) plus 8192 bytes is cut
// off, and then fails the size check.
[[nodiscard]] Result<std::string> gunzip(std::string_view bytes);

// The bytes of the first top-level length-delimited field `number` of a message.
[[nodiscard]] Result<std::string_view> field(std::string_view message, uint64_t number);

// The grid of a table object data message, read from the order of its object entries alone:
// one dictionary maps the columns and each other is a column; the shared texts are the cells,
// column by column, each column in row order.
[[nodiscard]] Result<DecodedTable> decodeTable(std::string_view bytes);

// Wire primitives, exposed for the decoders' tests. Offsets count from the message's start.
struct Varint {
  uint64_t value = 0;
  size_t next = 0;
};
struct Slice {
  std::string_view bytes;
  size_t next = 0;
};
[[nodiscard]] Result<Varint> readVarint(std::string_view bytes, size_t offset);
[[nodiscard]] Result<Slice> readLengthDelimited(std::string_view bytes, size_t offset);
[[nodiscard]] Result<size_t> skipField(std::string_view bytes, size_t offset, uint64_t wireType);

}  // namespace NotesClipboardReader

}  // namespace kestrow::clipboard
