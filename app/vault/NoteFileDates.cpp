#include "app/vault/NoteFileDates.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace kestrow::vault {

namespace {

kf::Date fromStatx(const struct statx_timestamp& time) {
  return kf::Date::fromTimespec(timespec{.tv_sec = time.tv_sec, .tv_nsec = time.tv_nsec});
}

}  // namespace

NoteFileDates readNoteFileDates(const std::filesystem::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) != 0) return {};
  NoteFileDates dates;
  if ((info.stx_mask & STATX_MTIME) != 0) dates.modified = fromStatx(info.stx_mtime);
  if ((info.stx_mask & STATX_BTIME) != 0) dates.created = fromStatx(info.stx_btime);
  return dates;
}

}  // namespace kestrow::vault
