#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/Expected.h"

namespace kestrow::snapshots {

// Why an archive or one of its entries could not be read.
struct ZipArchiveError {
  enum class Kind {
    // The structure is damaged; `detail` says where.
    corruptArchive,
    // An entry compressed with a method other than stored (0) or DEFLATE (8): `method`.
    unsupportedCompressionMethod,
    // An entry's bytes do not match its recorded size or CRC-32; `detail` is its path.
    checksumMismatch,
    // No end-of-central-directory record.
    notAZipFile,
    // The DEFLATE stream cannot be decoded; `detail` is zlib's message.
    inflateFailed,
  };
  Kind kind = Kind::notAZipFile;
  std::string detail;
  uint16_t method = 0;

  bool operator==(const ZipArchiveError&) const = default;
  // For logs and the restore's failure text.
  [[nodiscard]] std::string describe() const;
};

// A read-only reader of a ZIP archive held whole in memory: the end record, the central
// directory and the local headers of entries stored or compressed with raw DEFLATE, each
// extracted entry checked against the size and CRC-32 of the central directory (so entries
// written with data descriptors read correctly). No ZIP64, encryption or multi-volume archives.
// An immutable value once made; any thread.
class ZipArchiveReader {
 public:
  struct Entry {
    // The name as stored, UTF-8; folder entries keep their trailing "/".
    std::string path;
    uint16_t method = 0;
    uint32_t crc = 0;
    int64_t compressedSize = 0;
    int64_t uncompressedSize = 0;
    int64_t localHeaderOffset = 0;
    bool operator==(const Entry&) const = default;
  };

  // Parses the end record and the central directory of `data`. Names that are not UTF-8 or hold
  // a NUL make the archive corrupt.
  [[nodiscard]] static kf::Expected<ZipArchiveReader, ZipArchiveError> make(std::string data);

  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  // The entry's uncompressed bytes. Inflating stops as soon as the output passes the recorded
  // size, so a small entry that claims to inflate to gigabytes costs no more than its claim.
  [[nodiscard]] kf::Expected<std::string, ZipArchiveError> extract(const Entry& entry) const;

  // The standard reflected CRC-32 (IEEE 802.3) of `bytes`.
  [[nodiscard]] static uint32_t crc32(std::string_view bytes);

 private:
  ZipArchiveReader(std::shared_ptr<const std::string> data, std::vector<Entry> entries)
      : data_(std::move(data)), entries_(std::move(entries)) {}

  std::shared_ptr<const std::string> data_;
  std::vector<Entry> entries_;
};

}  // namespace kestrow::snapshots
