#include "platform/base/CoordinatedFileIO.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/Exec.h"

namespace kf {
namespace {

struct VaultRegistry {
  std::mutex mutex;
  std::map<std::filesystem::path, std::shared_ptr<std::shared_mutex>> locks;
};

VaultRegistry& vaultRegistry() {
  static VaultRegistry instance;
  return instance;
}

std::filesystem::path normalised(const std::filesystem::path& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  auto normal = absolute.lexically_normal();
  // "/vault/" and "/vault" name one folder.
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal;
}

std::shared_ptr<std::shared_mutex> registerRoot(const std::filesystem::path& root) {
  auto& state = vaultRegistry();
  std::lock_guard lock(state.mutex);
  auto& slot = state.locks[normalised(root)];
  if (!slot) slot = std::make_shared<std::shared_mutex>();
  return slot;
}

// The targets of background writes queued or running, normalised, one entry per write.
class PendingWrites {
 public:
  void add(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    paths_.insert(path);
  }
  void remove(const std::filesystem::path& path) {
    {
      std::lock_guard lock(mutex_);
      paths_.erase(paths_.find(path));
    }
    finished_.notify_all();
  }
  void waitFor(const std::filesystem::path& path) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return !paths_.contains(path); });
  }
  // Waits for the writes to `folder` itself or anywhere below it.
  void waitForAllUnder(const std::filesystem::path& folder) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] {
      const auto first = paths_.lower_bound(folder);
      return first == paths_.end() || !isWithin(*first, folder);
    });
  }

 private:
  static bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first ==
           folder.end();
  }

  std::mutex mutex_;
  std::condition_variable finished_;
  std::multiset<std::filesystem::path> paths_;
};

PendingWrites& pendingWrites() {
  static PendingWrites instance;
  return instance;
}

// The background writer. Destroyed at exit after running every write already queued, so a
// write handed to it before quitting reaches the file.
SerialQueue& writerQueue() {
  // The writes' echoes are hashed on the writer's thread. OpenSSL is set up here, on the
  // caller's thread, before the queue exists: set up by its first digest on the writer's thread,
  // it would leave that thread error state it never frees, and its exit handler, registered
  // after the queue's destructor, would run before the writer's thread has ended.
  [[maybe_unused]] static const bool digestsReady = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;
  static SerialQueue queue("file writes");
  return queue;
}

// Shared hold on the locks of the vaults of one or two paths. When they are different vaults
// the locks are taken in address order, so two movers cannot deadlock.
class SharedVaultHold {
 public:
  explicit SharedVaultHold(const std::filesystem::path& path,
                           const std::filesystem::path* other = nullptr) {
    auto first = CoordinatedFileIO::lockFor(path);
    auto second = other != nullptr ? CoordinatedFileIO::lockFor(*other) : nullptr;
    if (first == second) second = nullptr;
    if (first && second && second.get() < first.get()) std::swap(first, second);
    if (first) first_ = std::shared_lock(*first);
    if (second) second_ = std::shared_lock(*second);
    mutexes_[0] = std::move(first);
    mutexes_[1] = std::move(second);
  }

 private:
  std::shared_ptr<std::shared_mutex> mutexes_[2];
  std::shared_lock<std::shared_mutex> first_;
  std::shared_lock<std::shared_mutex> second_;
};

// The innermost registered vault folder holding `path` (normalised), if any.
std::optional<std::filesystem::path> registeredRootOf(const std::filesystem::path& path) {
  auto& state = vaultRegistry();
  std::lock_guard lock(state.mutex);
  if (state.locks.empty()) return std::nullopt;
  for (auto folder = path;; folder = folder.parent_path()) {
    if (state.locks.contains(folder)) return folder;
    if (!folder.has_relative_path()) return std::nullopt;
  }
}

// Creates the folders from `root` (which must be there as a folder) down to `folder`, one at a
// time: a vault folder that went away, even while this runs, is never made again.
Expected<void, FsError> createFoldersBelow(const std::filesystem::path& root,
                                           const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return unexpected(FsError::posix(ENOENT, "the vault folder is missing", root));
  }
  std::filesystem::path made = root;
  for (const auto& piece : folder.lexically_relative(root)) {
    if (piece == ".") continue;
    made /= piece;
    if (::mkdir(made.c_str(), 0777) != 0 && errno != EEXIST) {
      return unexpected(FsError::posix(errno, "create folder", made));
    }
  }
  return {};
}

// Creates the missing folders above `path`. Inside a registered vault only those below the
// vault folder: without it the vault is away (renamed, unmounted), and a write must fail rather
// than make an empty vault in its place.
Expected<void, FsError> createParent(const std::filesystem::path& path) {
  const auto parent = path.parent_path();
  if (parent.empty()) return {};
  const std::filesystem::path normalParent = normalised(parent);
  if (const auto root = registeredRootOf(normalParent)) {
    return createFoldersBelow(*root, normalParent);
  }
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return unexpected(FsError::posix(error.value(), "create folder", parent));
  return {};
}

// Clears the way for rename(2): it replaces files itself, but not a folder in the way of a file
// or a file in the way of a folder. A non-empty folder is never removed.
Expected<void, FsError> clearDestination(const std::filesystem::path& source,
                                         const std::filesystem::path& destination) {
  struct stat target {};
  if (::lstat(destination.c_str(), &target) != 0) return {};
  if (S_ISDIR(target.st_mode)) {
    if (::rmdir(destination.c_str()) != 0) {
      return unexpected(FsError::posix(errno, "remove folder", destination));
    }
    return {};
  }
  struct stat moving {};
  if (::lstat(source.c_str(), &moving) == 0 && S_ISDIR(moving.st_mode) &&
      ::unlink(destination.c_str()) != 0) {
    return unexpected(FsError::posix(errno, "remove", destination));
  }
  return {};
}

// A move across filesystems: copy the file's bytes atomically, then remove the source.
Expected<void, FsError> copyThenRemove(const std::filesystem::path& source,
                                       const std::filesystem::path& destination,
                                       ExistingFile existing) {
  auto bytes = readFile(source);
  if (!bytes) return unexpected(bytes.error());
  if (auto written = writeFileAtomically(destination, *bytes, existing); !written) return written;
  if (::unlink(source.c_str()) != 0) return unexpected(FsError::posix(errno, "remove", source));
  return {};
}

}  // namespace

void CoordinatedFileIO::registerVault(const std::filesystem::path& vaultRoot) {
  registerRoot(vaultRoot);
}

std::shared_ptr<std::shared_mutex> CoordinatedFileIO::lockFor(const std::filesystem::path& path) {
  auto& state = vaultRegistry();
  std::lock_guard lock(state.mutex);
  if (state.locks.empty()) return nullptr;
  for (auto folder = normalised(path);; folder = folder.parent_path()) {
    if (auto it = state.locks.find(folder); it != state.locks.end()) return it->second;
    if (!folder.has_relative_path()) return nullptr;
  }
}

namespace {

Expected<void, FsError> writeNow(std::string_view data, const std::filesystem::path& target,
                                 ExistingFile existing,
                                 const std::function<void(std::string_view)>& beforeWrite = {}) {
  SharedVaultHold hold(target);
  if (auto created = createParent(target); !created) return created;
  if (beforeWrite) beforeWrite(data);
  return writeFileAtomically(target, data, existing);
}

}  // namespace

Expected<void, FsError> CoordinatedFileIO::write(std::string_view data,
                                                 const std::filesystem::path& target,
                                                 ExistingFile existing) {
  waitForBackgroundWrites(target);
  return writeNow(data, target, existing);
}

std::shared_future<CoordinatedFileIO::WriteResult> CoordinatedFileIO::writeInBackground(
    std::string data, std::filesystem::path target, BackgroundWriteHooks hooks) {
  auto promise = std::make_shared<std::promise<WriteResult>>();
  std::shared_future<WriteResult> result = promise->get_future().share();
  const std::filesystem::path key = normalised(target);
  // Registered before the job is queued: an operation on the path that starts after this call
  // returns waits for the write.
  pendingWrites().add(key);
  writerQueue().submit([data = std::move(data), target = std::move(target), key,
                        hooks = std::move(hooks), promise = std::move(promise)] {
    WriteResult written = writeNow(data, target, ExistingFile::replace, hooks.beforeWrite);
    if (hooks.finished) hooks.finished(written);
    promise->set_value(std::move(written));
    pendingWrites().remove(key);
  });
  return result;
}

void CoordinatedFileIO::waitForBackgroundWrites(const std::filesystem::path& path) {
  pendingWrites().waitFor(normalised(path));
}

Expected<std::string, FileReadError> CoordinatedFileIO::readData(const std::filesystem::path& url) {
  waitForBackgroundWrites(url);
  SharedVaultHold hold(url);
  return readFile(url);
}

Expected<Text, FileReadError> CoordinatedFileIO::readString(const std::filesystem::path& url) {
  auto bytes = readData(url);
  if (!bytes) return unexpected(bytes.error());
  return decodeUtf8File(*bytes, url);
}

Expected<void, FsError> CoordinatedFileIO::move(const std::filesystem::path& source,
                                                const std::filesystem::path& destination,
                                                ExistingFile existing) {
  waitForBackgroundWrites(source);
  waitForBackgroundWrites(destination);
  SharedVaultHold hold(source, &destination);
  if (normalised(source) == normalised(destination)) return {};
  if (auto created = createParent(destination); !created) return created;
  int error = 0;
  if (existing == ExistingFile::keep) {
    auto renamed = renameNoReplace(source, destination);
    if (renamed || renamed.error().code != EXDEV) return renamed;
    error = EXDEV;
  } else {
    if (auto cleared = clearDestination(source, destination); !cleared) return cleared;
    if (::rename(source.c_str(), destination.c_str()) == 0) return {};
    error = errno;
  }
  struct stat moving {};
  if (error == EXDEV && ::lstat(source.c_str(), &moving) == 0 && S_ISREG(moving.st_mode)) {
    return copyThenRemove(source, destination, existing);
  }
  return unexpected(FsError::posix(error, "move", source));
}

namespace {

std::shared_ptr<std::shared_mutex> registerAfterPendingWrites(const std::filesystem::path& root) {
  pendingWrites().waitForAllUnder(normalised(root));
  return registerRoot(root);
}

}  // namespace

ExclusiveVaultAccess::ExclusiveVaultAccess(const std::filesystem::path& vaultRoot)
    : mutex_(registerAfterPendingWrites(vaultRoot)), lock_(*mutex_) {}

}  // namespace kf
