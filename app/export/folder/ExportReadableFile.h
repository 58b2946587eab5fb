#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Expected.h"

namespace kestrow::exporting {

// Reads of a note's local files into memory stop here unless a caller asks for less.
inline constexpr uint64_t exportReadCap = 20ULL * 1024 * 1024;

// Why the local-file rule turned a path down. Callers report `outside` as no folder access,
// `missing` as a missing file, and the others with their own drop reasons.
enum class ExportFileRefusalCause { outside, missing, notRegularFile, tooLarge, unreadable };

struct ExportFileRefusal {
  ExportFileRefusalCause cause = ExportFileRefusalCause::unreadable;
  // For logs: the OS error or the size found.
  std::string detail;

  bool operator==(const ExportFileRefusal&) const = default;
};

// "outside the vault and media folders", "not a regular file", "too large", …
[[nodiscard]] std::string describe(ExportFileRefusalCause cause);

// The folders whose files a note may carry out of the application: the open vault folder, the
// external media folder and the media search folders. Main thread.
[[nodiscard]] std::vector<std::filesystem::path> exportReadableRoots();

// A local file the rule accepted, held open: reading it reads what was checked, whatever
// happens to the path afterwards. Move-only; closes on destruction.
class ExportReadableFile {
 public:
  ExportReadableFile(ExportReadableFile&& other) noexcept;
  ExportReadableFile& operator=(ExportReadableFile&& other) noexcept;
  ExportReadableFile(const ExportReadableFile&) = delete;
  ExportReadableFile& operator=(const ExportReadableFile&) = delete;
  ~ExportReadableFile();

  // `path` (links followed) inside one of `roots`, a regular file of at most `limit` bytes
  // (none: any size). It is opened without following a final link and without blocking (a
  // FIFO cannot stall the caller), checked on the open descriptor, and the descriptor's real
  // path is checked against the roots again.
  [[nodiscard]] static kf::Expected<ExportReadableFile, ExportFileRefusal> open(
      const std::filesystem::path& path, std::optional<uint64_t> limit,
      const std::vector<std::filesystem::path>& roots);

  // The whole content; `tooLarge` when the file grew past the limit while being read.
  [[nodiscard]] kf::Expected<std::string, ExportFileRefusal> readAll() const;
  // Streams the content to `outputFd`; false (errno set) when a read or write fails.
  [[nodiscard]] bool copyTo(int outputFd) const;
  // Whether the file open at `otherFd` holds the same bytes, compared a piece at a time.
  [[nodiscard]] bool hasSameContent(int otherFd) const;

  [[nodiscard]] const std::filesystem::path& resolvedPath() const { return resolvedPath_; }
  [[nodiscard]] uint64_t size() const { return size_; }
  [[nodiscard]] uint64_t device() const { return device_; }
  [[nodiscard]] uint64_t inode() const { return inode_; }

 private:
  ExportReadableFile(int fd, std::filesystem::path resolvedPath, uint64_t size,
                     std::optional<uint64_t> limit, uint64_t device, uint64_t inode);

  int fd_ = -1;
  std::filesystem::path resolvedPath_;
  uint64_t size_ = 0;
  std::optional<uint64_t> limit_;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
};

// The bytes of the local file at `path` when the rule accepts it against
// `exportReadableRoots()`, read with at most `limit` bytes. Main thread.
[[nodiscard]] kf::Expected<std::string, ExportFileRefusal> exportReadableFile(
    const std::filesystem::path& path, uint64_t limit = exportReadCap);

}  // namespace kestrow::exporting
