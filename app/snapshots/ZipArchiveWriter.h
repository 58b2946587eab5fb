#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/Expected.h"
#include "platform/base/Fs.h"

namespace kestrow::snapshots {

// Writes a ZIP archive of plain 32-bit records: files compressed with raw DEFLATE (method 8),
// folders stored as empty entries ending in "/", every name flagged as UTF-8 (bit 11), sizes and
// CRC-32 (zlib's) in the local headers, no data descriptors, no ZIP64, no encryption. Archives
// past the 32-bit format's reach (more than 65535 entries, or any size or offset beyond
// 0xFFFFFFFF bytes) fail instead of being written wrong.
//
// The archive is written to a hidden temporary file beside `destination`, synced and renamed
// over it, so a failed write leaves whatever was at `destination` untouched and no temporary
// file behind. Any thread; one writer per archive.
class ZipArchiveWriter {
 public:
  struct Entry {
    // The name inside the archive, "/"-separated UTF-8; a folder's ends in "/".
    std::string name;
    // The file whose bytes the entry holds; empty for a folder.
    std::filesystem::path source;
    // Seconds since 1970 (UTC), written as the entry's MS-DOS date and time in local time.
    int64_t modifiedUnixTime = 0;
    bool operator==(const Entry&) const = default;
  };

  static constexpr uint64_t maximumEntries = 0xFFFF;
  static constexpr uint64_t maximumFieldValue = 0xFFFFFFFF;

  // Writes `entries` in order. Fails with the OS error of the step that failed, EFBIG when the
  // archive would exceed the 32-bit limits, EINVAL for a name that is empty, longer than 65535
  // bytes or not UTF-8.
  [[nodiscard]] static kf::Expected<void, kf::FsError> write(
      const std::filesystem::path& destination, const std::vector<Entry>& entries);

  // The entries of an archive of `folder`: the folder itself as the one top-level entry named
  // after its last component, then everything below it (files and folders, symbolic links
  // not followed and left out), names sorted byte-wise. Fails when `folder` is not a folder
  // or cannot be walked.
  [[nodiscard]] static kf::Expected<std::vector<Entry>, kf::FsError> folderEntries(
      const std::filesystem::path& folder);
};

}  // namespace kestrow::snapshots
