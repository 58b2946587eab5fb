#pragma once

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "platform/base/Expected.h"
#include "platform/base/Text.h"

namespace kf {

enum class FsErrorDomain {
  // `code` is an errno value.
  posix,
  // `code` is one of the file-reading codes below.
  file,
  // `code` is a GIOErrorEnum value.
  gio,
};

struct FsError {
  // No bytes were captured by a read.
  static constexpr int fileReadUnknown = 256;
  // The bytes read are not valid UTF-8.
  static constexpr int fileReadInapplicableStringEncoding = 261;

  FsErrorDomain domain = FsErrorDomain::posix;
  int code = 0;
  // For logs: what failed and on which path.
  std::string message;

  bool operator==(const FsError&) const = default;
  [[nodiscard]] bool isNotFound() const { return domain == FsErrorDomain::posix && code == ENOENT; }
  [[nodiscard]] static FsError posix(int error, std::string_view what,
                                     const std::filesystem::path& path);
};

// Errors of the text reads: the OS error of the read (ENOENT for a missing file), or the file
// domain's fileReadInapplicableStringEncoding / fileReadUnknown.
using FileReadError = FsError;

// Whether writeFileAtomically may replace a file already at the target.
enum class ExistingFile {
  replace,
  // Fails with EEXIST when anything is at the target, leaving it as it was (the
  // temporary file is removed).
  keep,
};

// Whether writeFileAtomically waits for the bytes to reach the disk.
enum class FileSync {
  // The temporary file and then the folder are synced: once the call returns, a crash keeps
  // the new content. Each sync can wait for the disk for hundreds of milliseconds.
  durable,
  // Nothing is synced: a crash soon after may bring back the previous file (never a part of
  // either), for state whose loss is harmless, like where the caret was.
  unsynced,
};

// Replaces the file at `path` with `bytes` in one step: the bytes go to a temporary file in the
// same folder (a hidden name ending in ".tmp", never ".kestrow", so listings and the watcher
// skip it), which is synced, renamed over `path`, and the folder synced (no syncs with
// FileSync::unsynced). A new file gets 0666 & ~umask; an existing file keeps its permission
// bits. On failure the previous file is untouched and the temporary file removed. The parent
// folder must exist. A symbolic link at `path` is written through: the file it points to is
// replaced the same way, in that file's own folder, and the link stays. A name too long for the
// temporary name's additions gets a shortened temporary name.
[[nodiscard]] Expected<void, FsError> writeFileAtomically(
    const std::filesystem::path& path, std::string_view bytes,
    ExistingFile existing = ExistingFile::replace, FileSync sync = FileSync::durable);

// Opens `path` for reading when it is a regular file (a symbolic link to one counts), without
// ever waiting in open(): a named pipe, socket or device fails with EINVAL, a folder with
// EISDIR. `info`, when given, receives the open file's status. The caller closes the result.
[[nodiscard]] Expected<int, FsError> openRegularFile(const std::filesystem::path& path,
                                                     struct stat* info = nullptr);

// The whole file's bytes; fails as openRegularFile does for anything but a regular file.
[[nodiscard]] Expected<std::string, FsError> readFile(const std::filesystem::path& path);

// The whole file decoded as UTF-8 (a BOM stays as U+FEFF): readFile's errors, or
// FsError::fileReadInapplicableStringEncoding (261) for bytes that are not UTF-8.
[[nodiscard]] Expected<Text, FileReadError> readTextFile(const std::filesystem::path& path);

// `bytes` read from `path` decoded as UTF-8, failing as readTextFile does; `path` only names
// the file in the error.
[[nodiscard]] Expected<Text, FileReadError> decodeUtf8File(std::string_view bytes,
                                                           const std::filesystem::path& path);

// Renames `from` to `to` unless something already exists at `to`: then fails with EEXIST and
// both stay as they were. Atomic through renameat2(RENAME_NOREPLACE); on a filesystem without
// it a file is linked to its new name and then unlinked from the old one (a crash in between
// leaves both names on one file, never a lost one), and a folder is renamed after a check for
// the name (a race with another creator of that name is possible there only).
[[nodiscard]] Expected<void, FsError> renameNoReplace(const std::filesystem::path& from,
                                                      const std::filesystem::path& to);

// The entry of `dir` named `nfcName` (UTF-8, NFC), else an entry whose name is canonically
// equivalent to it (a file written by a tool that decomposes names), else nullopt. Among
// several equivalent entries the byte-wise smallest name wins, so the answer is stable.
[[nodiscard]] std::optional<std::filesystem::path> resolveExisting(const std::filesystem::path& dir,
                                                                   std::string_view nfcName);

// Moves a file or folder to the user's trash (the freedesktop.org trash of its volume).
[[nodiscard]] Expected<void, FsError> moveToTrash(const std::filesystem::path& path);

}  // namespace kf
