/*
 * Stands between the test program and the C library's file calls, so that a test can make a chosen
 * one fail. The Scoped objects set thread-local switches, and the __wrap_ functions read them on
 * each call, either setting errno and returning -1 or handing over to the matching __real_
 * function. The open wrapper also notes the descriptor of a temporary file, which the write and
 * fsync wrappers need because they are given no path.
 */
#include "tests/app/vault/FileFaults.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace kestrow::vault::testing {
namespace {

// One slot per thread: arming a second step replaces the first, and the end of either object
// disarms it.
thread_local std::optional<FileStep> armedStep;
thread_local int temporaryDescriptor = -1;
thread_local bool withoutRenameNoReplace = false;
thread_local std::optional<std::string> unopenableFolder;

bool isTemporary(const char* path) {
  return path != nullptr && std::string_view(path).ends_with(".tmp");
}

// An empty optional equals no step, so nothing fails while no fault is armed.
bool fails(FileStep step) { return armedStep == step; }

// True once for the armed folder, which is then disarmed.
bool failsFolderOpen(const char* path, int flags) {
  // Compared as text, so the path must be spelled as it was armed. With nothing armed the optional
  // is empty, differs from any path, and the call passes through.
  if ((flags & O_DIRECTORY) == 0 || path == nullptr || unopenableFolder != path) return false;
  unopenableFolder.reset();
  return true;
}

}  // namespace

ScopedFileFault::ScopedFileFault(FileStep step) { armedStep = step; }
ScopedFileFault::~ScopedFileFault() {
  armedStep.reset();
  // The system hands out closed descriptor numbers again, so a number left here could match some
  // other file under a later fault.
  temporaryDescriptor = -1;
}

ScopedNoRenameNoReplace::ScopedNoRenameNoReplace() { withoutRenameNoReplace = true; }
ScopedNoRenameNoReplace::~ScopedNoRenameNoReplace() { withoutRenameNoReplace = false; }

ScopedFolderOpenFault::ScopedFolderOpenFault(const std::filesystem::path& folder) {
  unopenableFolder = folder.string();
}
ScopedFolderOpenFault::~ScopedFolderOpenFault() { unopenableFolder.reset(); }

}  // namespace kestrow::vault::testing

using kestrow::vault::testing::fails;
using kestrow::vault::testing::failsFolderOpen;
using kestrow::vault::testing::FileStep;
using kestrow::vault::testing::isTemporary;
using kestrow::vault::testing::temporaryDescriptor;
using kestrow::vault::testing::withoutRenameNoReplace;

extern "C" {

// The linker's --wrap option supplies these names for the original functions; calling plain open
// in here would come back to the wrapper.
int __real_open(const char* path, int flags, ...);
ssize_t __real_write(int fd, const void* buffer, size_t count);
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);
int __real_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (failsFolderOpen(path, flags)) {
    errno = EACCES;
    return -1;
  }
  if (isTemporary(path) && fails(FileStep::temporaryOpen)) {
    errno = EACCES;
    return -1;
  }
  const int fd = __real_open(path, flags, mode);
  // Noted whether or not a fault is armed. A failed open stores -1, which the fd >= 0 checks below
  // keep from matching.
  if (isTemporary(path)) temporaryDescriptor = fd;
  return fd;
}

ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
  if (fd >= 0 && fd == temporaryDescriptor && fails(FileStep::write)) {
    errno = ENOSPC;
    return -1;
  }
  return __real_write(fd, buffer, count);
}

int __wrap_fsync(int fd) {
  if (fd >= 0 && fd == temporaryDescriptor && fails(FileStep::fsync)) {
    errno = EIO;
    return -1;
  }
  return __real_fsync(fd);
}

int __wrap_rename(const char* from, const char* to) {
  // The source name is tested, since the target of an atomic write is the real file and has no
  // ".tmp" ending.
  if (isTemporary(from) && fails(FileStep::rename)) {
    errno = EXDEV;
    return -1;
  }
  return __real_rename(from, to);
}

int __wrap_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  // Asked first and for any path. With a rename fault armed as well, this call gives EINVAL and a
  // fallback to rename then meets EXDEV.
  if (withoutRenameNoReplace) {
    errno = EINVAL;
    return -1;
  }
  if (isTemporary(from) && fails(FileStep::rename)) {
    errno = EXDEV;
    return -1;
  }
  return __real_renameat2(fromDir, from, toDir, to, flags);
}

}  // extern "C"
