/*
 * Decodes two binary formats over raw bytes: protocol-buffer messages, for the note document and
 * the table object data, and the gzip container that holds compressed table data. The message
 * decoders share one walker, scanFields, which reads each key and hands the field to the decoder's
 * lambda; the lambda either consumes the value or leaves it to skipField. Nested messages are cut
 * out as views by readLengthDelimited and walked the same way, so byte offsets in error details
 * count from the start of the message being walked, not from the outermost input. The first wire
 * fault ends every enclosing walk and reaches the caller unchanged. No state outlives a call, and
 * gunzip's output is plain bytes that the message functions can read in turn.
 */
#include "app/clipboard/NotesClipboardReader.h"

#include <algorithm>
#include <limits>

#include <zlib.h>

namespace kestrow::clipboard::NotesClipboardReader {

namespace {

constexpr uint64_t wireVarint = 0;
constexpr uint64_t wireLengthDelimited = 2;

kf::Unexpected<DecodeError> protobufError(std::string detail) {
  return kf::unexpected(
      DecodeError{.kind = DecodeError::Kind::malformedProtobuf, .detail = std::move(detail)});
}

kf::Unexpected<DecodeError> tableError(std::string detail) {
  return kf::unexpected(
      DecodeError{.kind = DecodeError::Kind::malformedTableData, .detail = std::move(detail)});
}

// An invalid sequence gives none rather than an error, so one bad string does not cost the caller
// the rest of the message. The result owns its bytes and may outlive the input.
std::optional<std::string> utf8(std::string_view bytes) {
  if (!kf::isValidUtf8(bytes)) return std::nullopt;
  return std::string(bytes);
}

// Walks the top-level fields of `bytes`. `visit(number, wireType, offsetAfterKey)` returns the
// offset after the field's value when it decoded the field, or none to have it skipped.
template <typename Visit>
Result<void> scanFields(std::string_view bytes, Visit&& visit) {
  // Each pass moves forward by at least the key's own byte, so the loop ends. An empty message
  // runs no pass and succeeds, leaving the caller's defaults as they were.
  size_t offset = 0;
  while (offset < bytes.size()) {
    auto key = readVarint(bytes, offset);
    if (!key) return kf::unexpected(key.error());
    // A key packs the field number above three bits of wire type: 42 is 5 * 8 + 2, field 5 holding
    // a length-delimited value.
    const uint64_t number = key->value / 8;
    const uint64_t wireType = key->value % 8;
    // Two layers come back: an error stops the walk, an empty optional asks for the field to be
    // skipped, and an offset resumes there. That offset is taken without a check, so a visitor
    // must return the `next` of a read made on these same bytes.
    Result<std::optional<size_t>> handled = visit(number, wireType, key->next);
    if (!handled) return kf::unexpected(handled.error());
    if (*handled) {
      offset = **handled;
      continue;
    }
    auto next = skipField(bytes, key->next, wireType);
    if (!next) return kf::unexpected(next.error());
    offset = *next;
  }
  return {};
}

using Visited = Result<std::optional<size_t>>;

// The defaults equal those of DecodedRun, so a style message that leaves a field out reads the
// same as a run without any style.
struct ParagraphStyle {
  std::optional<NotesClipboardSchema::StyleType> styleType;
  int64_t indentLevel = 0;
  bool isCheckbox = false;
  bool isChecked = false;
};

Result<ParagraphStyle> decodeParagraphStyle(std::string_view bytes) {
  ParagraphStyle style;
  auto scanned = scanFields(bytes, [&](uint64_t number, uint64_t wireType, size_t at) -> Visited {
    if (number == 1 && wireType == wireVarint) {
      auto value = readVarint(bytes, at);
      if (!value) return kf::unexpected(value.error());
      style.styleType = NotesClipboardSchema::styleType(value->value);
      return value->next;
    }
    if (number == 4 && wireType == wireVarint) {
      auto value = readVarint(bytes, at);
      if (!value) return kf::unexpected(value.error());
      // The clamp is done while the value is still unsigned, so the cast cannot turn negative: 200
      // becomes 64, and so does a negative number, which arrives as a huge varint.
      style.indentLevel = static_cast<int64_t>(std::min<uint64_t>(value->value, 64));
      return value->next;
    }
    if (number == 5 && wireType == wireLengthDelimited) {
      auto checklist = readLengthDelimited(bytes, at);
      if (!checklist) return kf::unexpected(checklist.error());
      // The presence of the checklist message alone makes the paragraph a checkbox; without a done
      // field inside, it stays unchecked. Clearing isChecked here keeps a repeated field 5 from
      // inheriting the state of the one before it.
      style.isCheckbox = true;
      style.isChecked = false;
      const std::string_view inner = checklist->bytes;
      // The inner walk has to read from `inner`, since `p` counts from the start of that slice and
      // not from `bytes`.
      auto read = scanFields(inner, [&](uint64_t n, uint64_t w, size_t p) -> Visited {
        if (n != 2 || w != wireVarint) return std::optional<size_t>();
        auto value = readVarint(inner, p);
        if (!value) return kf::unexpected(value.error());
        style.isChecked = value->value != 0;
        return value->next;
      });
      if (!read) return kf::unexpected(read.error());
      return checklist->next;
    }
    return std::optional<size_t>();
  });
  if (!scanned) return kf::unexpected(scanned.error());
  return style;
}

Result<void> decodeAttachmentInfo(std::string_view bytes, DecodedRun& run) {
  // Both are cleared first, so when a run carries this message twice, the identifier of one is
  // never paired with the type of the other.
  run.attachmentIdentifier.reset();
  run.attachmentTypeUTI.reset();
  return scanFields(bytes, [&](uint64_t number, uint64_t wireType, size_t at) -> Visited {
    if ((number != 1 && number != 2) || wireType != wireLengthDelimited) {
      return std::optional<size_t>();
    }
    // Text that is not valid UTF-8 sets the chosen member to none, even if an earlier field of
    // this message had filled it.
    auto value = readLengthDelimited(bytes, at);
    if (!value) return kf::unexpected(value.error());
    (number == 1 ? run.attachmentIdentifier : run.attachmentTypeUTI) = utf8(value->bytes);
    return value->next;
  });
}

Result<DecodedRun> decodeRun(std::string_view bytes) {
  DecodedRun run;
  auto scanned = scanFields(bytes, [&](uint64_t number, uint64_t wireType, size_t at) -> Visited {
    // A known number with an unexpected wire type is not an error: it fails both tests and is
    // skipped by its actual wire type.
    if (wireType == wireVarint && (number == 1 || number == 5)) {
      auto value = readVarint(bytes, at);
      if (!value) return kf::unexpected(value.error());
      if (number == 1) {
        // Capped at the 32-bit maximum, 2147483647, so a hostile or negative length stays a
        // positive int64_t and adding up run lengths has ample headroom.
        run.length = static_cast<int64_t>(
            std::min<uint64_t>(value->value, std::numeric_limits<int32_t>::max()));
      } else {
        run.formatFlags = static_cast<int64_t>(
            std::min<uint64_t>(value->value, std::numeric_limits<int64_t>::max()));
      }
      return value->next;
    }
    if (wireType != wireLengthDelimited || (number != 2 && number != 9 && number != 12)) {
      return std::optional<size_t>();
    }
    auto value = readLengthDelimited(bytes, at);
    if (!value) return kf::unexpected(value.error());
    if (number == 2) {
      // A repeated style field replaces all four members together, including those the later
      // message leaves at their defaults.
      auto style = decodeParagraphStyle(value->bytes);
      if (!style) return kf::unexpected(style.error());
      run.styleType = style->styleType;
      run.indentLevel = style->indentLevel;
      run.isCheckbox = style->isCheckbox;
      run.isChecked = style->isChecked;
    } else if (number == 9) {
      run.link = utf8(value->bytes);
    } else {
      auto info = decodeAttachmentInfo(value->bytes, run);
      if (!info) return kf::unexpected(info.error());
    }
    return value->next;
  });
  if (!scanned) return kf::unexpected(scanned.error());
  return run;
}

}  // namespace

std::string DecodeError::description() const {
  switch (kind) {
    case Kind::malformedProtobuf:
      return "Apple Notes clipboard protobuf malformed: " + detail;
    case Kind::malformedTableData:
      return "Apple Notes table CRDT malformed: " + detail;
    case Kind::missingPasteboardData:
      return "Apple Notes clipboard payload was missing or unrecognized";
  }
  // Reached only if `kind` holds a value outside the enumerators; without a default label the
  // compiler can warn when a new one is not handled.
  return {};
}

Result<Varint> readVarint(std::string_view bytes, size_t offset) {
  uint64_t value = 0;
  // Seven payload bits per byte, lowest group first, so 64 bits need at most ten bytes. The bytes
  // AC 02 give 0x2C + (2 << 7) = 300, with `next` two past the offset.
  for (size_t index = 0; index < 10; ++index) {
    const size_t at = offset + index;
    // `offset` is tested by itself as well because `offset + index` could wrap round for a huge
    // offset and appear to be in range.
    if (offset >= bytes.size() || at >= bytes.size()) {
      return protobufError("varint truncated at byte " + std::to_string(offset));
    }
    const auto byte = static_cast<uint8_t>(bytes[at]);
    if (index == 9) {
      // The tenth byte holds only bit 63; anything larger cannot fit in 64 bits.
      if (byte >= 0x80) return protobufError("varint overflow at byte " + std::to_string(offset));
      value |= static_cast<uint64_t>(byte & 1) << 63;
      return Varint{.value = value, .next = at + 1};
    }
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * index);
    if (byte < 0x80) return Varint{.value = value, .next = at + 1};
  }
  return protobufError("varint overflow at byte " + std::to_string(offset));
}

Result<Slice> readLengthDelimited(std::string_view bytes, size_t offset) {
  auto length = readVarint(bytes, offset);
  if (!length) return kf::unexpected(length.error());
  // Compared by subtraction, since adding a length near 2^64 to `next` would wrap and pass. The
  // subtraction cannot go below zero: a successful readVarint leaves `next` at most at the end of
  // the bytes.
  if (length->value > bytes.size() - length->next) {
    return protobufError("length-delimited truncated at byte " + std::to_string(offset));
  }
  const auto count = static_cast<size_t>(length->value);
  // The slice is a view into `bytes`, so it is valid only as long as the caller's buffer.
  return Slice{.bytes = bytes.substr(length->next, count), .next = length->next + count};
}

Result<size_t> skipField(std::string_view bytes, size_t offset, uint64_t wireType) {
  // An offset past the end counts as nothing left instead of wrapping to a huge remainder, so the
  // fixed-width cases below fail cleanly.
  const size_t left = offset <= bytes.size() ? bytes.size() - offset : 0;
  switch (wireType) {
    case 0:
      return readVarint(bytes, offset).map([](const Varint& varint) { return varint.next; });
    case 1:
      if (left < 8) return protobufError("fixed64 truncated at byte " + std::to_string(offset));
      return offset + 8;
    case 2:
      return readLengthDelimited(bytes, offset).map([](const Slice& slice) { return slice.next; });
    case 5:
      if (left < 4) return protobufError("fixed32 truncated at byte " + std::to_string(offset));
      return offset + 4;
    // Without a known width there is no way to find the next key, so the whole message fails here.
    // The group markers, types 3 and 4, end up here too.
    default:
      return protobufError("unsupported wire type " + std::to_string(wireType) + " at byte " +
                           std::to_string(offset));
  }
}

Result<NoteDocument> decodeNoteDocument(std::string_view bytes) {
  NoteDocument document;
  auto scanned = scanFields(bytes, [&](uint64_t number, uint64_t wireType, size_t at) -> Visited {
    if (wireType != wireLengthDelimited || (number != 2 && number != 5 && number != 6)) {
      return std::optional<size_t>();
    }
    auto value = readLengthDelimited(bytes, at);
    if (!value) return kf::unexpected(value.error());
    if (number == 2) {
      // Invalid text is passed over but its bytes are still consumed; when the field repeats, the
      // last valid one wins.
      if (kf::isValidUtf8(value->bytes)) document.text = kf::toUtf16(value->bytes);
    } else if (number == 5) {
      auto run = decodeRun(value->bytes);
      if (!run) return kf::unexpected(run.error());
      // Runs keep the order of the message. They carry lengths and no positions, so that order is
      // what places them in the text.
      document.runs.push_back(std::move(*run));
    }
    return value->next;
  });
  if (!scanned) return kf::unexpected(scanned.error());
  return document;
}

Result<std::string> gunzip(std::string_view bytes) {
  constexpr size_t headerSize = 10;
  constexpr size_t trailerSize = 8;
  // At least one body byte is required, so 19 bytes is the minimum. This also makes the fixed
  // offsets used below valid, from both the front and the back.
  if (bytes.size() < headerSize + trailerSize + 1) {
    return tableError("gzip too short (" + std::to_string(bytes.size()) + " bytes)");
  }
  if (static_cast<uint8_t>(bytes[0]) != 0x1F || static_cast<uint8_t>(bytes[1]) != 0x8B) {
    return tableError("not a gzip stream");
  }
  // The last four bytes give the uncompressed size, lowest byte first: 00 10 00 00 is 4096. It
  // must be checked against the limit before it sizes the buffer.
  uint64_t declared = 0;
  for (size_t index = 0; index < 4; ++index) {
    declared |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[bytes.size() - 4 + index]))
                << (8 * index);
  }
  if (declared > maxGunzipSize) {
    return tableError("gzip declares implausible size " + std::to_string(declared));
  }
  const std::string_view body = bytes.substr(headerSize, bytes.size() - headerSize - trailerSize);
  // Inflation runs in one call, so the buffer must hold everything at once. The spare room lets a
  // stream that yields somewhat more than it declares show its real length, which the size check
  // then rejects; a declared 10 gets 64 + 8192 bytes.
  std::string output(std::max<uint64_t>(declared, 64) + 8192, '\0');

  z_stream stream{};
  // Negative window bits select raw DEFLATE. zlib then neither expects a header nor verifies a
  // checksum, which is why both trailer values are compared by hand further down.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return tableError("zlib decode produced 0 bytes");
  // zlib's interface is not const-correct; it only reads the input.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  stream.next_out = reinterpret_cast<Bytef*>(output.data());
  stream.avail_out = static_cast<uInt>(output.size());
  const int status = inflate(&stream, Z_FINISH);
  // Read before inflateEnd, which comes ahead of every later return so that zlib's state is freed
  // on the failing paths too.
  const size_t produced = stream.total_out;
  inflateEnd(&stream);
  // A stream that yields nothing is an error even when it declares size 0, so a successful result
  // is never empty.
  if (produced == 0) return tableError("zlib decode produced 0 bytes");
  // Cuts off the zero padding; the checksum below covers output.size() bytes and would not match
  // with it.
  output.resize(produced);
  // A cut or damaged stream must not pass for a whole table: the body must end where the
  // trailer begins, and the trailer's checksum and size must be those of the output.
  if (status != Z_STREAM_END) return tableError("gzip stream truncated");
  uint32_t checksum = 0;
  for (size_t index = 0; index < 4; ++index) {
    checksum |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[bytes.size() - 8 + index]))
                << (8 * index);
  }
  const auto computed = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                                    reinterpret_cast<const Bytef*>(output.data()),
                                                    static_cast<uInt>(output.size())));
  if (computed != checksum) return tableError("gzip checksum mismatch");
  // The trailer holds the size modulo 2^32, hence the mask on the produced count.
  if ((produced & 0xFFFFFFFFU) != declared) return tableError("gzip size mismatch");
  return output;
}

Result<std::string_view> field(std::string_view message, uint64_t number) {
  std::optional<std::string_view> found;
  auto scanned = scanFields(message, [&](uint64_t n, uint64_t wireType, size_t at) -> Visited {
    // Once found, later fields of the same number are skipped but still walked, so a wire fault
    // after the match fails the call as well.
    if (found || n != number || wireType != wireLengthDelimited) return std::optional<size_t>();
    auto value = readLengthDelimited(message, at);
    if (!value) return kf::unexpected(value.error());
    found = value->bytes;
    return value->next;
  });
  if (!scanned) return kf::unexpected(scanned.error());
  if (!found) return tableError("missing field " + std::to_string(number) + " at this level");
  // A view into `message`, not a copy. A field that is present but empty succeeds with an empty
  // view, unlike a missing one.
  return *found;
}

Result<DecodedTable> decodeTable(std::string_view bytes) {
  int64_t dictionaries = 0;
  std::vector<std::string> cells;
  auto scanned = scanFields(bytes, [&](uint64_t number, uint64_t wireType, size_t at) -> Visited {
    if (number != 3 || wireType != wireLengthDelimited) return std::optional<size_t>();
    auto entry = readLengthDelimited(bytes, at);
    if (!entry) return kf::unexpected(entry.error());
    const std::string_view object = entry->bytes;
    if (object.empty()) return entry->next;
    // Only the first key of an object decides its kind: 50 (field 6) counts as a dictionary, 82
    // (field 10) as a cell text. Objects that start with another key, or are empty, are passed
    // over.
    auto key = readVarint(object, 0);
    if (!key) return kf::unexpected(key.error());
    if (key->value == 6 * 8 + wireLengthDelimited) {
      ++dictionaries;
    } else if (key->value == 10 * 8 + wireLengthDelimited) {
      auto sharedText = readLengthDelimited(object, key->next);
      if (!sharedText) return kf::unexpected(sharedText.error());
      const std::string_view message = sharedText->bytes;
      std::optional<std::string_view> text;
      auto read = scanFields(message, [&](uint64_t n, uint64_t w, size_t p) -> Visited {
        if (text || n != 2 || w != wireLengthDelimited) return std::optional<size_t>();
        auto value = readLengthDelimited(message, p);
        if (!value) return kf::unexpected(value.error());
        text = value->bytes;
        return value->next;
      });
      if (!read) return kf::unexpected(read.error());
      // A text that is missing or not valid UTF-8 still adds an empty cell. Dropping it would
      // shift every later cell and upset the division by columns.
      cells.push_back(text ? utf8(*text).value_or(std::string()) : std::string());
    }
    return entry->next;
  });
  if (!scanned) return kf::unexpected(scanned.error());
  if (dictionaries < 1) return tableError("no column-mapping ops found");
  const int64_t columns = dictionaries - 1;
  // Must come before the remainder below, which would otherwise divide by zero.
  if (columns == 0) return tableError("derived column count is 0");
  const auto cellCount = static_cast<int64_t>(cells.size());
  if (cellCount % columns != 0) {
    return tableError("cell count " + std::to_string(cellCount) + " not divisible by columns " +
                      std::to_string(columns));
  }
  // No cells at all is accepted: 0 divides evenly, giving zero rows and an empty grid while
  // `columns` keeps its count.
  DecodedTable table{.rows = cellCount / columns, .columns = columns, .grid = {}};
  table.grid.assign(static_cast<size_t>(table.rows),
                    std::vector<std::string>(static_cast<size_t>(columns)));
  // Cells arrive column by column, so the quotient by `rows` is the column and the remainder the
  // row. Three dictionaries and six cells make 2 columns of 3 rows, and index 4 lands in row 1,
  // column 1.
  for (int64_t index = 0; index < cellCount; ++index) {
    table.grid[static_cast<size_t>(index % table.rows)][static_cast<size_t>(index / table.rows)] =
        std::move(cells[static_cast<size_t>(index)]);
  }
  return table;
}

}  // namespace kestrow::clipboard::NotesClipboardReader
