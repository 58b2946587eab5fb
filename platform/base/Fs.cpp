#include "platform/base/Fs.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unistd.h>

namespace kf {

FsError FsError::posix(int error, std::string_view what, const std::filesystem::path& path) {
  std::string message(what);
  message += " ";
  message += path.string();
  message += ": ";
  message += std::error_code(error, std::generic_category()).message();
  return FsError{.domain = FsErrorDomain::posix, .code = error, .message = std::move(message)};
}

namespace {

// Closes the descriptor when the scope ends, unless released.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  // Closes now and reports the error close gives (a delayed write error on some filesystems).
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::string temporaryName(const std::filesystem::path& target) {
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  const uint64_t token = random() ^ (counter.fetch_add(1) << 1);
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%012llx",
                static_cast<unsigned long long>(token & 0xFFFFFFFFFFFFull));
  // "." + stem + "." + 12 hex + ".tmp" must fit the file system's limit on one name, so a long
  // target name is shortened, at a character boundary, for its temporary name only.
  constexpr size_t nameMax = 255;
  constexpr size_t addedBytes = 1 + 1 + 12 + 4;
  std::string stem = target.filename().string();
  if (stem.size() > nameMax - addedBytes) {
    size_t cut = nameMax - addedBytes;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return "." + stem + "." + suffix + ".tmp";
}

// Where a write to `path` lands: `path` itself, or for a symbolic link the file it points to
// (through every link of a chain), so a note linked in from elsewhere stays linked and its
// real file gets the new content. A link loop or a chain too long is left to fail as a write
// to `path` would.
std::filesystem::path writeTarget(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error) return current;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return path;
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

// Makes the rename durable. Best effort: the new content is already in place, and some
// filesystems refuse fsync on folders.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes and syncs the temporary file; on failure it is removed.
Expected<void, FsError> fillTemporary(const std::filesystem::path& temporary, int fd,
                                      std::string_view bytes, std::optional<mode_t> keptMode,
                                      FileSync sync) {
  FileDescriptor file(fd);
  int error = writeAll(file.get(), bytes);
  const char* step = "write";
  if (error == 0 && keptMode && ::fchmod(file.get(), *keptMode) != 0) {
    error = errno;
    step = "chmod";
  }
  if (error == 0 && sync == FileSync::durable && ::fsync(file.get()) != 0) {
    error = errno;
    step = "fsync";
  }
  if (const int closeError = file.close(); error == 0 && closeError != 0) {
    error = closeError;
    step = "close";
  }
  if (error == 0) return {};
  ::unlink(temporary.c_str());
  return unexpected(FsError::posix(error, step, temporary));
}

}  // namespace

Expected<void, FsError> writeFileAtomically(const std::filesystem::path& requested,
                                            std::string_view bytes, ExistingFile existingFile,
                                            FileSync sync) {
  // ExistingFile::keep refuses anything at the name, a link included.
  const std::filesystem::path path =
      existingFile == ExistingFile::keep ? requested : writeTarget(requested);
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::optional<mode_t> keptMode;
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    keptMode = existing.st_mode & 07777;
  }
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = folder / temporaryName(path);
    // 0666 through open() so the process umask applies, as for any new file.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return unexpected(FsError::posix(errno, "create", temporary));
  }
  if (fd < 0) return unexpected(FsError::posix(EEXIST, "create", temporary));
  if (auto filled = fillTemporary(temporary, fd, bytes, keptMode, sync); !filled) return filled;
  if (existingFile == ExistingFile::keep) {
    auto renamed = renameNoReplace(temporary, path);
    if (!renamed) ::unlink(temporary.c_str());
    if (!renamed) return renamed;
  } else if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return unexpected(FsError::posix(error, "rename onto", path));
  }
  if (sync == FileSync::durable) syncFolder(folder);
  return {};
}

namespace {

bool occupied(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// For filesystems without RENAME_NOREPLACE: a second name for a file, then the old name gone.
Expected<void, FsError> linkThenUnlink(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    struct stat info {};
    const bool linkable = error != EPERM && error != EOPNOTSUPP && error != ENOSYS;
    if (linkable || ::lstat(from.c_str(), &info) != 0) {
      return unexpected(FsError::posix(error, "move", from));
    }
    // A folder, or a filesystem without hard links: the name check is the best there is.
    if (occupied(to)) return unexpected(FsError::posix(EEXIST, "move onto", to));
    if (::rename(from.c_str(), to.c_str()) != 0) {
      return unexpected(FsError::posix(errno, "move", from));
    }
    return {};
  }
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return unexpected(FsError::posix(error, "remove", from));
  }
  return {};
}

}  // namespace

Expected<void, FsError> renameNoReplace(const std::filesystem::path& from,
                                        const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int error = errno;
  if (error == EEXIST) return unexpected(FsError::posix(error, "move onto", to));
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
    return unexpected(FsError::posix(error, "move", from));
  }
  return linkThenUnlink(from, to);
}

Expected<int, FsError> openRegularFile(const std::filesystem::path& path, struct stat* info) {
  // Without O_NONBLOCK, opening a named pipe waits for a writer and a device may wait for its
  // hardware: the open must return at once whatever the name stands for.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return unexpected(FsError::posix(errno, "open", path));
  struct stat own {};
  struct stat& status = info != nullptr ? *info : own;
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    return unexpected(FsError::posix(error, "examine", path));
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    return unexpected(FsError::posix(S_ISDIR(status.st_mode) ? EISDIR : EINVAL,
                                     "read a file that is not a regular file", path));
  }
  // Reads of a regular file then behave as without the flag.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

Expected<std::string, FsError> readFile(const std::filesystem::path& path) {
  struct stat info {};
  auto opened = openRegularFile(path, &info);
  if (!opened) return unexpected(std::move(opened.error()));
  FileDescriptor file(*opened);
  std::string bytes;
  if (info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return unexpected(FsError::posix(errno, "read", path));
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<size_t>(count));
  }
  return bytes;
}

Expected<Text, FileReadError> decodeUtf8File(std::string_view bytes,
                                             const std::filesystem::path& path) {
  if (!isValidUtf8(bytes)) {
    return unexpected(FsError{.domain = FsErrorDomain::file,
                              .code = FsError::fileReadInapplicableStringEncoding,
                              .message = "not UTF-8: " + path.string()});
  }
  return toUtf16(bytes);
}

Expected<Text, FileReadError> readTextFile(const std::filesystem::path& path) {
  auto bytes = readFile(path);
  if (!bytes) return unexpected(bytes.error());
  return decodeUtf8File(*bytes, path);
}

namespace {

std::optional<icu::UnicodeString> nfcOf(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::nullopt;
  const auto text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  icu::UnicodeString normal = nfc->normalize(text, status);
  if (U_FAILURE(status)) return std::nullopt;
  return normal;
}

}  // namespace

std::optional<std::filesystem::path> resolveExisting(const std::filesystem::path& dir,
                                                     std::string_view nfcName) {
  const auto direct = dir / std::string(nfcName);
  struct stat info {};
  if (::lstat(direct.c_str(), &info) == 0) return direct;
  const auto wanted = nfcOf(nfcName);
  if (!wanted) return std::nullopt;
  std::error_code error;
  std::optional<std::string> best;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // A name that is not UTF-8 decodes with U+FFFD and is never equivalent to a valid name.
    if (!isValidUtf8(name)) continue;
    const auto normal = nfcOf(name);
    if (normal && *normal == *wanted && (!best || name < *best)) best = name;
  }
  if (!best) return std::nullopt;
  return dir / *best;
}

Expected<void, FsError> moveToTrash(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const gboolean trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (trashed) return {};
  FsError failure{
      .domain = FsErrorDomain::gio,
      .code = error != nullptr ? error->code : G_IO_ERROR_FAILED,
      .message = "trash " + path.string() + ": " + (error != nullptr ? error->message : "failed")};
  if (error != nullptr && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_NOT_FOUND) {
    failure = FsError::posix(ENOENT, "trash", path);
  }
  g_clear_error(&error);
  return unexpected(std::move(failure));
}

}  // namespace kf
