/*
 * Lists the media files directly inside a folder, copies them into another folder without
 * replacing anything, and clears the internal folder of files that can be spared. Copying and
 * clearing both start from listMediaFiles, so they agree on what counts as a media file. A copy
 * becomes visible under its final name only after its bytes are synced. Clearing weighs each file
 * against the external copy and the referenced names before handing it to the trash callback.
 * Failures end up in the returned counts and do not stop the loop.
 */
#include "app/settings/data/MediaFolderCopy.h"

#include <array>
#include <atomic>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/media/MediaFiles.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace kestrow::settings::data {

namespace fs = std::filesystem;

namespace {

// Closes its descriptor on every path.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  // A copy would close the same descriptor number twice, the second time perhaps hitting a file
  // opened since.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

bool syncPath(const fs::path& path) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return file.get() >= 0 && ::fsync(file.get()) == 0;
}

// For target "a.png" this gives something like ".a.png.4711.0.tmp": the process id separates
// processes, the counter separates calls. Staying in the target's folder keeps the later rename on
// one file system.
fs::path temporaryBeside(const fs::path& target) {
  static std::atomic<int> counter{0};
  return target.parent_path() / ("." + target.filename().string() + "." +
                                 std::to_string(::getpid()) + "." +
                                 std::to_string(counter.fetch_add(1)) + ".tmp");
}

// Looks at the entry itself, so a dangling link also counts as existing and blocks a copy of that
// name.
bool entryExists(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  return !error && status.type() != fs::file_type::not_found;
}

enum class Placed { copied, present, failed };

// `source` copied to `target` unless `target` exists, through a synced temporary beside it.
Placed copyWithoutReplacing(const fs::path& source, const fs::path& target) {
  if (entryExists(target)) return Placed::present;
  const fs::path temporary = temporaryBeside(target);
  std::error_code error;
  fs::copy_file(source, temporary, fs::copy_options::none, error);
  auto discard = [&] {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  };
  if (error || !syncPath(temporary)) {
    discard();
    return Placed::failed;
  }
  // An entry may have appeared since the check at the top; the rename then fails with EEXIST,
  // which is counted as present rather than failed.
  auto renamed = kf::renameNoReplace(temporary, target);
  if (!renamed) {
    discard();
    return renamed.error().domain == kf::FsErrorDomain::posix && renamed.error().code == EEXIST
               ? Placed::present
               : Placed::failed;
  }
  (void)syncPath(target.parent_path());
  return Placed::copied;
}

// Composed form, so "é" stored as "e" plus a combining accent matches a referenced name holding
// the single character.
std::string nfcName(const fs::path& file) {
  return kf::toUtf8(kf::nfc(kf::toUtf16(file.filename().string())));
}

}  // namespace

bool isMediaFileEntry(const fs::directory_entry& entry) {
  std::error_code error;
  const auto status = entry.symlink_status(error);
  if (error || status.type() != fs::file_type::regular) return false;
  const std::string extension = media::lowercasedExtension(entry.path());
  return !extension.empty() && media::visualMediaExtensions().contains(extension);
}

std::vector<fs::path> listMediaFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return files;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    if (isMediaFileEntry(*it)) files.push_back(it->path());
  }
  return files;
}

bool isSameFolder(const fs::path& first, const fs::path& second) {
  std::error_code error;
  const bool same = fs::equivalent(first, second, error);
  return !error && same;
}

bool areEqualDistinctFiles(const fs::path& first, const fs::path& second) {
  const FileDescriptor one(::open(first.c_str(), O_RDONLY | O_CLOEXEC));
  const FileDescriptor two(::open(second.c_str(), O_RDONLY | O_CLOEXEC));
  if (one.get() < 0 || two.get() < 0) return false;
  struct stat a{};
  struct stat b{};
  if (::fstat(one.get(), &a) != 0 || ::fstat(two.get(), &b) != 0) return false;
  // Two names of one inode are no second copy: losing the data through one would lose it for both.
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return false;
  if (!S_ISREG(a.st_mode) || !S_ISREG(b.st_mode) || a.st_size != b.st_size) return false;
  std::array<char, 64 * 1024> left{};
  std::array<char, 64 * 1024> right{};
  for (;;) {
    const ssize_t read = ::read(one.get(), left.data(), left.size());
    if (read < 0) return false;
    // A read may return fewer bytes than asked for, so the second file is read until it matches
    // the first one's chunk.
    ssize_t filled = 0;
    while (filled < read) {
      const ssize_t more = ::read(two.get(), right.data() + filled, read - filled);
      if (more <= 0) return false;
      filled += more;
    }
    // The first file has ended; the one-byte probe makes sure the second did not grow after the
    // size check. Two empty files arrive here at once and are equal.
    if (read == 0) {
      char extra = 0;
      return ::read(two.get(), &extra, 1) == 0;
    }
    if (std::string_view(left.data(), read) != std::string_view(right.data(), read)) return false;
  }
}

MediaCopyCounts copyMediaFiles(const fs::path& from, const fs::path& to) {
  MediaCopyCounts counts;
  if (!entryExists(from)) return counts;
  for (const fs::path& file : listMediaFiles(from)) {
    switch (copyWithoutReplacing(file, to / file.filename())) {
      case Placed::copied:
        ++counts.copied;
        break;
      case Placed::present:
        ++counts.alreadyPresent;
        break;
      case Placed::failed:
        ++counts.failed;
        break;
    }
  }
  return counts;
}

MediaClearCounts clearMediaFiles(const MediaClearRequest& request) {
  MediaClearCounts counts;
  for (const fs::path& file : listMediaFiles(request.internalFolder)) {
    const bool copiedOutside =
        request.externalFolder &&
        areEqualDistinctFiles(file, *request.externalFolder / file.filename());
    // Without a set of names nothing counts as unused, so an equal external copy is then the sole
    // ground for clearing.
    const bool unused = request.referencedNames && !request.referencedNames->contains(nfcName(file));
    if (!copiedOutside && !unused) {
      ++counts.kept;
      continue;
    }
    // An empty callback counts the file as failed and leaves it in place.
    if (request.trash && request.trash(file)) {
      ++counts.deleted;
    } else {
      ++counts.failed;
    }
  }
  return counts;
}

}  // namespace kestrow::settings::data
