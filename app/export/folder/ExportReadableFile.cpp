/*
 * Opens a local file only when it lies inside one of the given root folders, then serves its bytes
 * from the descriptor it holds. Opening resolves links, checks the roots, opens the file, inspects
 * the descriptor, and checks the roots again with the path the descriptor really has. A refusal is
 * returned as a cause with a detail. Reading, copying and comparing use pread with offsets of
 * their own, so they leave the descriptor's file position alone and can be repeated in any order.
 */
#include "app/export/folder/ExportReadableFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/media/MediaFiles.h"

namespace kestrow::exporting {

namespace fs = std::filesystem;

namespace {

ExportFileRefusal refusal(ExportFileRefusalCause cause, std::string detail) {
  return ExportFileRefusal{.cause = cause, .detail = std::move(detail)};
}

// Whether `path` is `root` or lies below it, both already free of links and dot components.
bool liesWithin(const fs::path& path, const fs::path& root) {
  // Compares whole components, so "/vault2/a.png" is not within "/vault" although the text begins
  // alike. A path equal to the root counts as within.
  auto at = path.begin();
  for (const auto& component : root) {
    if (component.empty()) continue;  // the empty name after a trailing "/"
    if (at == path.end() || *at != component) return false;
    ++at;
  }
  return true;
}

bool insideAnyRoot(const fs::path& path, const std::vector<fs::path>& roots) {
  for (const fs::path& root : roots) {
    std::error_code error;
    // The path to test is already canonical, so a root reached through a link has to be resolved
    // too or it would not match. A root that cannot be resolved is skipped, and an empty list
    // accepts nothing.
    const fs::path real = fs::canonical(root, error);
    if (!error && liesWithin(path, real)) return true;
  }
  return false;
}

}  // namespace

std::string describe(ExportFileRefusalCause cause) {
  switch (cause) {
    case ExportFileRefusalCause::outside:
      return "outside the vault and media folders";
    case ExportFileRefusalCause::missing:
      return "file not found";
    case ExportFileRefusalCause::notRegularFile:
      return "not a regular file";
    case ExportFileRefusalCause::tooLarge:
      return "too large";
    case ExportFileRefusalCause::unreadable:
      return "cannot be read";
  }
  // Reached only by a value that is none of the enumerators. Leaving out a default label lets
  // compilers warn when a new cause is not handled above.
  return "cannot be read";
}

std::vector<fs::path> exportReadableRoots() {
  std::vector<fs::path> roots;
  const auto vault = media::activeVaultFolder();
  if (vault) roots.push_back(*vault);
  if (auto external = media::externalMediaRoot()) roots.push_back(*external);
  // A folder may appear twice in the list without effect, since one matching root is enough.
  for (fs::path& folder : media::mediaSearchDirectories(vault)) roots.push_back(std::move(folder));
  return roots;
}

ExportReadableFile::ExportReadableFile(int fd, fs::path resolvedPath, uint64_t size,
                                       std::optional<uint64_t> limit, uint64_t device,
                                       uint64_t inode)
    : fd_(fd),
      resolvedPath_(std::move(resolvedPath)),
      size_(size),
      limit_(limit),
      device_(device),
      inode_(inode) {}

ExportReadableFile::ExportReadableFile(ExportReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      resolvedPath_(std::move(other.resolvedPath_)),
      size_(other.size_),
      limit_(other.limit_),
      device_(other.device_),
      inode_(other.inode_) {}

ExportReadableFile& ExportReadableFile::operator=(ExportReadableFile&& other) noexcept {
  // Without this check, a self-assignment would close the descriptor and then keep its stale
  // number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    resolvedPath_ = std::move(other.resolvedPath_);
    size_ = other.size_;
    limit_ = other.limit_;
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

ExportReadableFile::~ExportReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

kf::Expected<ExportReadableFile, ExportFileRefusal> ExportReadableFile::open(
    const fs::path& path, std::optional<uint64_t> limit, const std::vector<fs::path>& roots) {
  std::error_code error;
  // Resolving needs an existing file, so a missing one ends here as `missing`, before the roots
  // are looked at, even when its path lies outside them.
  const fs::path real = fs::canonical(path, error);
  if (error) {
    const auto cause = error == std::errc::no_such_file_or_directory
                           ? ExportFileRefusalCause::missing
                           : ExportFileRefusalCause::unreadable;
    return kf::unexpected(refusal(cause, error.message()));
  }
  if (!insideAnyRoot(real, roots)) {
    return kf::unexpected(refusal(ExportFileRefusalCause::outside, real.string()));
  }
  // The resolved path had no link at its end, so a link found now was put there afterwards and
  // fails with ELOOP. O_NOFOLLOW covers only the last component; the folders before it are the
  // reason for the second root check below.
  const int fd = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because building the refusal may change errno.
    const int cause = errno;
    return kf::unexpected(refusal(cause == ELOOP ? ExportFileRefusalCause::notRegularFile
                                                 : ExportFileRefusalCause::unreadable,
                                  std::strerror(cause)));
  }
  // Takes ownership of the descriptor right away, so that the early returns below close it. Size,
  // device and inode are placeholders until the checks have passed.
  ExportReadableFile file(fd, real, 0, limit, 0, 0);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return kf::unexpected(refusal(ExportFileRefusalCause::unreadable, std::strerror(errno)));
  }
  if (!S_ISREG(status.st_mode)) {
    return kf::unexpected(refusal(ExportFileRefusalCause::notRegularFile, real.string()));
  }
  // A folder of the path may have been swapped for a link since it was resolved: what was
  // opened must still lie inside.
  const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (error || !insideAnyRoot(opened, roots)) {
    return kf::unexpected(refusal(ExportFileRefusalCause::outside, opened.string()));
  }
  const auto size = static_cast<uint64_t>(status.st_size);
  // The limit is inclusive: a file of exactly `limit` bytes is accepted.
  if (limit && size > *limit) {
    return kf::unexpected(refusal(ExportFileRefusalCause::tooLarge, std::to_string(size)));
  }
  // Reads block from here on; a regular file never stalls.
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.size_ = size;
  file.device_ = static_cast<uint64_t>(status.st_dev);
  file.inode_ = static_cast<uint64_t>(status.st_ino);
  return file;
}

kf::Expected<std::string, ExportFileRefusal> ExportReadableFile::readAll() const {
  std::string bytes;
  std::array<char, 64 * 1024> buffer{};
  uint64_t offset = 0;
  // Reads until pread reports the end instead of stopping at the size found on opening, so a file
  // that grew is noticed.
  for (;;) {
    const ssize_t count = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (count < 0) {
      if (errno == EINTR) continue;
      return kf::unexpected(refusal(ExportFileRefusalCause::unreadable, std::strerror(errno)));
    }
    if (count == 0) return bytes;
    offset += static_cast<uint64_t>(count);
    // Tested before the piece is appended, so the string never holds more than the limit. With a
    // limit of 100000, a first piece of 65536 passes; a second of 40000 makes 105536 and ends the
    // read as `tooLarge`.
    if (limit_ && offset > *limit_) {
      return kf::unexpected(refusal(ExportFileRefusalCause::tooLarge, std::to_string(offset)));
    }
    bytes.append(buffer.data(), static_cast<size_t>(count));
  }
}

bool ExportReadableFile::copyTo(int outputFd) const {
  std::array<char, 64 * 1024> buffer{};
  uint64_t offset = 0;
  for (;;) {
    const ssize_t count = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) return true;
    offset += static_cast<uint64_t>(count);
    // write may take only part of a piece: if 40000 of 65536 bytes go out, the next step starts at
    // byte 40000 with the remaining 25536.
    for (ssize_t written = 0; written < count;) {
      const ssize_t step =
          ::write(outputFd, buffer.data() + written, static_cast<size_t>(count - written));
      if (step < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      written += step;
    }
  }
}

bool ExportReadableFile::hasSameContent(int otherFd) const {
  std::array<char, 64 * 1024> ours{};
  std::array<char, 64 * 1024> theirs{};
  for (uint64_t offset = 0;;) {
    const ssize_t count = ::pread(fd_, ours.data(), ours.size(), static_cast<off_t>(offset));
    // A failed read counts as a difference, so true means the bytes were compared, while false can
    // also mean they could not be.
    if (count < 0) return false;
    ssize_t matched = 0;
    // The other file may deliver fewer bytes per read, so its piece is gathered to the same length
    // before comparing. A read of 0 here means it ended earlier.
    while (matched < count) {
      const ssize_t step =
          ::pread(otherFd, theirs.data() + matched, static_cast<size_t>(count - matched),
                  static_cast<off_t>(offset + static_cast<uint64_t>(matched)));
      if (step <= 0) return false;
      matched += step;
    }
    if (std::memcmp(ours.data(), theirs.data(), static_cast<size_t>(count)) != 0) return false;
    if (count == 0) {
      // Both ended together only when the other file has nothing more either.
      char extra = 0;
      return ::pread(otherFd, &extra, 1, static_cast<off_t>(offset)) == 0;
    }
    offset += static_cast<uint64_t>(count);
  }
}

kf::Expected<std::string, ExportFileRefusal> exportReadableFile(const fs::path& path,
                                                                uint64_t limit) {
  // The file is read only if opening succeeded; otherwise the refusal passes through. The
  // descriptor is closed when the temporary result goes at the end of this statement.
  return ExportReadableFile::open(path, limit, exportReadableRoots())
      .and_then([](const ExportReadableFile& file) { return file.readAll(); });
}

}  // namespace kestrow::exporting
