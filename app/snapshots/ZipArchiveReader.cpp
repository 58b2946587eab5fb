/*
 * Reads a ZIP archive held in memory. make finds the end record, uses it to locate the central
 * directory and turns that into entries; extract follows one entry to its local header and
 * payload, inflates it if needed and returns the bytes once their size and CRC-32 match the entry.
 * The readerLoad helpers read little-endian fields without checking bounds, so make and extract
 * compare the offset with the data size first. Damaged input comes back as a ZipArchiveError.
 */
#include "app/snapshots/ZipArchiveReader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include <zlib.h>

#include "platform/base/Text.h"

namespace kestrow::snapshots {

namespace {

constexpr size_t readerEndRecordSize = 22;
constexpr size_t readerCentralRecordSize = 46;
constexpr size_t readerLocalHeaderSize = 30;
// The end record stores its comment length in 16 bits, which caps how far back the search in make
// has to go.
constexpr size_t readerLongestComment = 65535;

uint16_t readerLoad16(const std::string& data, size_t at) {
  // The casts stop a byte of 0x80 or more from being sign-extended. Bytes 50 4B load as 0x4B50.
  return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) |
                               (static_cast<unsigned char>(data[at + 1]) << 8));
}

uint32_t readerLoad32(const std::string& data, size_t at) {
  return static_cast<uint32_t>(readerLoad16(data, at)) |
         (static_cast<uint32_t>(readerLoad16(data, at + 2)) << 16);
}

ZipArchiveError readerCorrupt(std::string detail) {
  return ZipArchiveError{.kind = ZipArchiveError::Kind::corruptArchive,
                         .detail = std::move(detail)};
}

ZipArchiveError readerMismatch(const std::string& path) {
  return ZipArchiveError{.kind = ZipArchiveError::Kind::checksumMismatch, .detail = path};
}

const std::array<uint32_t, 256>& readerCrcTable() {
  // Built once, on the first call. Each slot runs one byte value through eight steps of the
  // reflected CRC-32 polynomial: 128 shifts down to 1 in seven steps, and the eighth gives
  // 0xEDB88320.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> values{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t value = i;
      for (int bit = 0; bit < 8; ++bit)
        value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
      values[i] = value;
    }
    return values;
  }();
  return table;
}

// Inflates a raw DEFLATE stream, failing with a size mismatch as soon as the output would pass
// `expected` bytes.
kf::Expected<std::string, ZipArchiveError> readerInflate(std::string_view payload, int64_t expected,
                                                         const std::string& path) {
  z_stream stream{};
  // Negative window bits select raw DEFLATE, since ZIP payloads have no zlib header or checksum;
  // extract checks the CRC itself.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
    return kf::unexpected(
        ZipArchiveError{.kind = ZipArchiveError::Kind::inflateFailed, .detail = "inflateInit2"});
  }
  struct InflateEnd {
    z_stream& stream;
    ~InflateEnd() { inflateEnd(&stream); }
  } end{stream};
  // The output grows as the stream yields it, never past one byte beyond the recorded size:
  // that byte tells a stream that is too long.
  const auto limit = static_cast<uint64_t>(expected) + 1;
  constexpr uint64_t chunk = 1 << 20;
  std::string out;
  uint64_t produced = 0;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
  stream.avail_in = static_cast<uInt>(payload.size());
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (produced >= limit) return kf::unexpected(readerMismatch(path));
    out.resize(static_cast<size_t>(std::min(limit, produced + chunk)));
    // resize may move the buffer, so the output pointer is set again on each pass.
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    stream.avail_out = static_cast<uInt>(out.size() - produced);
    status = inflate(&stream, Z_NO_FLUSH);
    produced = out.size() - stream.avail_out;
    if (status == Z_STREAM_END) break;
    // With no input left and no progress possible, the stream broke off before its end marker. The
    // same status with input remaining just leads to another pass.
    if (status == Z_BUF_ERROR && stream.avail_in == 0) {
      return kf::unexpected(ZipArchiveError{.kind = ZipArchiveError::Kind::inflateFailed,
                                            .detail = "truncated DEFLATE stream"});
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      return kf::unexpected(
          ZipArchiveError{.kind = ZipArchiveError::Kind::inflateFailed,
                          .detail = stream.msg != nullptr ? stream.msg : "DEFLATE stream error"});
    }
  }
  // The extra byte and the end of the stream can arrive in the same call, which leaves the loop
  // before the limit test. Output that is too short passes here and fails the size check in
  // extract.
  if (produced > static_cast<uint64_t>(expected)) return kf::unexpected(readerMismatch(path));
  out.resize(static_cast<size_t>(produced));
  return out;
}

}  // namespace

std::string ZipArchiveError::describe() const {
  switch (kind) {
    case Kind::corruptArchive:
      return "corrupt archive: " + detail;
    case Kind::unsupportedCompressionMethod:
      return "unsupported compression method " + std::to_string(method);
    case Kind::checksumMismatch:
      return "checksum mismatch: " + detail;
    case Kind::notAZipFile:
      return "not a ZIP file";
    case Kind::inflateFailed:
      return "cannot inflate: " + detail;
  }
  return "ZIP error";
}

uint32_t ZipArchiveReader::crc32(std::string_view bytes) {
  const auto& table = readerCrcTable();
  // Starting from all ones and inverting at the end is part of standard CRC-32; empty input gives
  // 0.
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

kf::Expected<ZipArchiveReader, ZipArchiveError> ZipArchiveReader::make(std::string bytes) {
  const auto data = std::make_shared<const std::string>(std::move(bytes));
  const std::string& d = *data;
  // A shorter input can't hold an end record, and the subtractions below would wrap.
  if (d.size() < readerEndRecordSize) return kf::unexpected(ZipArchiveError{});
  std::optional<size_t> end;
  const size_t lowest = d.size() > readerEndRecordSize + readerLongestComment
                            ? d.size() - readerEndRecordSize - readerLongestComment
                            : 0;
  // Searches backwards, because a comment of unknown length may follow the record. For 70000 bytes
  // it runs from 69978 down to 4443. The break at lowest comes before the decrement, so the index
  // can't wrap below 0.
  for (size_t at = d.size() - readerEndRecordSize;; --at) {
    if (readerLoad32(d, at) == 0x06054B50u) {
      end = at;
      break;
    }
    if (at == lowest) break;
  }
  if (!end) return kf::unexpected(ZipArchiveError{});
  const uint16_t count = readerLoad16(d, *end + 10);
  const uint64_t size = readerLoad32(d, *end + 12);
  const uint64_t offset = readerLoad32(d, *end + 16);
  // Both values come from 32-bit fields, so their 64-bit sum can't wrap.
  if (offset + size > d.size())
    return kf::unexpected(readerCorrupt("central directory out of bounds"));

  std::vector<Entry> entries;
  entries.reserve(count);
  uint64_t at = offset;
  for (uint16_t i = 0; i < count; ++i) {
    if (at + readerCentralRecordSize > d.size() || readerLoad32(d, at) != 0x02014B50u) {
      return kf::unexpected(readerCorrupt("bad central directory entry"));
    }
    const uint16_t nameLength = readerLoad16(d, at + 28);
    const uint16_t extraLength = readerLoad16(d, at + 30);
    const uint16_t commentLength = readerLoad16(d, at + 32);
    if (at + readerCentralRecordSize + nameLength > d.size()) {
      return kf::unexpected(readerCorrupt("truncated entry name"));
    }
    std::string name = d.substr(at + readerCentralRecordSize, nameLength);
    if (!kf::isValidUtf8(name)) return kf::unexpected(readerCorrupt("non-UTF-8 entry name"));
    // A NUL would cut the name short wherever it becomes a file path.
    if (name.find('\0') != std::string::npos) {
      return kf::unexpected(readerCorrupt("NUL in entry name"));
    }
    entries.push_back(Entry{.path = std::move(name),
                            .method = readerLoad16(d, at + 10),
                            .crc = readerLoad32(d, at + 16),
                            .compressedSize = readerLoad32(d, at + 20),
                            .uncompressedSize = readerLoad32(d, at + 24),
                            .localHeaderOffset = readerLoad32(d, at + 42)});
    // The extra field and comment are skipped unread. If their lengths lead past the data, the
    // test at the start of the next pass catches it.
    at += readerCentralRecordSize + nameLength + extraLength + commentLength;
  }
  return ZipArchiveReader(data, std::move(entries));
}

kf::Expected<std::string, ZipArchiveError> ZipArchiveReader::extract(const Entry& entry) const {
  const std::string& d = *data_;
  const auto local = static_cast<uint64_t>(entry.localHeaderOffset);
  if (local + readerLocalHeaderSize > d.size() || readerLoad32(d, local) != 0x04034B50u) {
    return kf::unexpected(readerCorrupt("bad local header for " + entry.path));
  }
  // The local header has its own name and extra lengths, which may differ from the central ones.
  // With the header at 0, a name of 8 bytes and an extra field of 4, the payload starts at 42.
  const uint64_t start =
      local + readerLocalHeaderSize + readerLoad16(d, local + 26) + readerLoad16(d, local + 28);
  const auto length = static_cast<uint64_t>(entry.compressedSize);
  if (start + length > d.size()) {
    return kf::unexpected(readerCorrupt("truncated payload for " + entry.path));
  }
  const std::string_view payload(d.data() + start, length);
  std::string result;
  if (entry.method == 8) {
    auto inflated = readerInflate(payload, entry.uncompressedSize, entry.path);
    if (!inflated) return kf::unexpected(std::move(inflated.error()));
    result = std::move(*inflated);
  } else if (entry.method == 0) {
    result.assign(payload);
  } else {
    return kf::unexpected(ZipArchiveError{
        .kind = ZipArchiveError::Kind::unsupportedCompressionMethod, .method = entry.method});
  }
  // Applies to stored entries too: one whose compressed and uncompressed sizes differ fails here.
  if (static_cast<int64_t>(result.size()) != entry.uncompressedSize || crc32(result) != entry.crc) {
    return kf::unexpected(readerMismatch(entry.path));
  }
  return result;
}

}  // namespace kestrow::snapshots
