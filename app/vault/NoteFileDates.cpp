#include "app/vault/NoteFileDates.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrow::vault {

namespace {

kf::Date fromStatx(const struct statx_timestamp& time) {
  return kf::Date::fromTimespec(timespec{.tv_sec = time.tv_sec, .tv_nsec = time.tv_nsec});
}

NoteFileDates datesOf(const struct statx& info) {
  NoteFileDates dates;
  if ((info.stx_mask & STATX_MTIME) != 0) dates.modified = fromStatx(info.stx_mtime);
  if ((info.stx_mask & STATX_BTIME) != 0) dates.created = fromStatx(info.stx_btime);
  return dates;
}

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() { ::close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

kf::Expected<NoteFileContent, kf::FsError> readNoteFile(const std::filesystem::path& path) {
  // A named pipe or device called "*.kestrow" is no note: it fails here at once, where a plain
  // open() would wait for a writer.
  auto opened = kf::openRegularFile(path);
  if (!opened) return kf::unexpected(std::move(opened.error()));
  const OpenFile file(*opened);
  NoteFileContent content;
  struct statx info {};
  size_t expected = 0;
  if (::statx(file.get(), "", AT_EMPTY_PATH, STATX_MTIME | STATX_BTIME | STATX_SIZE, &info) == 0) {
    content.dates = datesOf(info);
    if ((info.stx_mask & STATX_SIZE) != 0) expected = static_cast<size_t>(info.stx_size);
  }
  // Read straight into the result. A file is read up to the size it had when it was examined,
  // which spares the read that would only meet the end: the bytes and the dates then describe
  // the same moment (notes are replaced by rename, so the open file does not change under
  // us). A file that reports no size is read to its end.
  std::string& bytes = content.bytes;
  bytes.resize(expected > 0 ? expected : 4096);
  size_t used = 0;
  for (;;) {
    if (expected > 0 && used == expected) break;
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t count = ::read(file.get(), bytes.data() + used, bytes.size() - used);
    if (count < 0) {
      if (errno == EINTR) continue;
      return kf::unexpected(kf::FsError::posix(errno, "read", path));
    }
    if (count == 0) break;
    used += static_cast<size_t>(count);
  }
  bytes.resize(used);
  return content;
}

NoteFileDates readNoteFileDates(const std::filesystem::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) != 0) return {};
  return datesOf(info);
}

}  // namespace kestrow::vault
