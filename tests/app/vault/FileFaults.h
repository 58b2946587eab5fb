#pragma once

#include <filesystem>
#include <optional>

namespace kestrow::vault::testing {

// The steps of an atomic write (a temporary file beside the target, renamed over it) that a
// test can make fail. The linker routes this test program's calls of open, write, fsync,
// rename and renameat2 through FileFaults.cpp, which fails the armed step on a temporary file
// (a name ending in ".tmp") and passes every other call through.
enum class FileStep { temporaryOpen, write, fsync, rename };

// Arms `step` on this thread for the lifetime of the object.
class ScopedFileFault {
 public:
  explicit ScopedFileFault(FileStep step);
  ~ScopedFileFault();
  ScopedFileFault(const ScopedFileFault&) = delete;
  ScopedFileFault& operator=(const ScopedFileFault&) = delete;
};

// Makes renameat2 report that the filesystem has no RENAME_NOREPLACE, for the lifetime of the
// object, so callers take their fallback.
class ScopedNoRenameNoReplace {
 public:
  ScopedNoRenameNoReplace();
  ~ScopedNoRenameNoReplace();
  ScopedNoRenameNoReplace(const ScopedNoRenameNoReplace&) = delete;
  ScopedNoRenameNoReplace& operator=(const ScopedNoRenameNoReplace&) = delete;
};

// Makes the next open of `folder` as a folder (O_DIRECTORY) on this thread fail with EACCES,
// as an unreadable folder does for a user other than root; later opens pass through.
class ScopedFolderOpenFault {
 public:
  explicit ScopedFolderOpenFault(const std::filesystem::path& folder);
  ~ScopedFolderOpenFault();
  ScopedFolderOpenFault(const ScopedFolderOpenFault&) = delete;
  ScopedFolderOpenFault& operator=(const ScopedFolderOpenFault&) = delete;
};

}  // namespace kestrow::vault::testing
