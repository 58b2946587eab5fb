/*
 * Tracks the temporary vault folders of this run and deletes them on termination.
 * makeVaultManagerForLaunch hands registerVault to the vault manager as a callback; each
 * registration adds an entry and makes sure the termination observer exists, which later calls
 * cleanUp. The deletion works on folder descriptors rather than on full paths below the vault's
 * root.
 */
#include "app/shell/EphemeralVaultRegistry.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/vault/VaultManager.h"
#include "platform/base/Fs.h"
#include "platform/base/Paths.h"

namespace kestrow::shell {

namespace fs = std::filesystem;

namespace {

// Removes the entries of the open folder `dirFd` and everything below them, never following a
// symbolic link: links are unlinked like files, and each folder is opened O_NOFOLLOW relative to
// its parent, so a link swapped in meanwhile cannot lead the deletion elsewhere. Takes `dirFd`.
int removeContents(int dirFd) {
  // On success the stream owns `dirFd`, which stays usable for the calls below until closedir
  // closes it. On failure it is still ours to close, and errno is saved first because close may
  // overwrite it.
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(dirFd);
    return error;
  }
  // Deletion goes on past a failure to remove as much as possible; the first error is the one
  // reported.
  int firstError = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    // Trying unlinkat first saves a stat for files and links. A folder is refused with EISDIR on
    // Linux or EPERM under POSIX. EPERM can also concern a file; the O_DIRECTORY open below then
    // fails and that error is recorded.
    if (::unlinkat(dirFd, entry->d_name, 0) == 0) continue;
    if (errno != EISDIR && errno != EPERM) {
      if (firstError == 0) firstError = errno;
      continue;
    }
    const int childFd =
        ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (childFd < 0) {
      if (firstError == 0) firstError = errno;
      continue;
    }
    if (int error = removeContents(childFd); error != 0 && firstError == 0) firstError = error;
    // If something inside could not be deleted, this fails too, but firstError already holds the
    // underlying cause.
    if (::unlinkat(dirFd, entry->d_name, AT_REMOVEDIR) != 0 && firstError == 0) {
      firstError = errno;
    }
  }
  ::closedir(dir);
  return firstError;
}

// Deletes `path` and everything in it; a symbolic link at `path` is removed itself.
kf::Expected<void, kf::FsError> removeTree(const fs::path& path) {
  struct stat status {};
  // A folder that is already gone is an error here (ENOENT), not a success.
  if (::lstat(path.c_str(), &status) != 0)
    return kf::unexpected(kf::FsError::posix(errno, "remove", path));
  if (!S_ISDIR(status.st_mode)) {
    if (::unlink(path.c_str()) != 0)
      return kf::unexpected(kf::FsError::posix(errno, "remove", path));
    return {};
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return kf::unexpected(kf::FsError::posix(errno, "remove", path));
  if (int error = removeContents(fd); error != 0) {
    return kf::unexpected(kf::FsError::posix(error, "remove", path));
  }
  if (::rmdir(path.c_str()) != 0) return kf::unexpected(kf::FsError::posix(errno, "remove", path));
  return {};
}

}  // namespace

const std::shared_ptr<EphemeralVaultRegistry>& EphemeralVaultRegistry::shared() {
  // The pointer is never deleted, so the registry remains valid while other static objects are
  // destroyed at exit.
  static const auto* registry =
      new std::shared_ptr<EphemeralVaultRegistry>(std::make_shared<EphemeralVaultRegistry>());
  return *registry;
}

EphemeralVaultRegistry::EphemeralVaultRegistry(kf::NotificationCenter* center) : center_(center) {}

fs::path EphemeralVaultRegistry::markerURL(std::string_view instanceID) {
  return kf::cacheFolder() / markerFolderName / (std::string(instanceID) + ".path");
}

void EphemeralVaultRegistry::registerVault(const fs::path& vaultURL,
                                           const std::optional<std::string>& instanceID) {
  std::optional<fs::path> marker;
  // The identifier becomes part of a file name, so it is checked before markerURL builds the path.
  // Without an identifier, neither branch runs and the vault is registered with no marker.
  if (instanceID && vault::isFileNameSafeInstanceID(*instanceID)) {
    marker = markerURL(*instanceID);
    std::error_code ignored;
    fs::create_directories(marker->parent_path(), ignored);
    (void)kf::writeFileAtomically(*marker, vaultURL.string());
  } else if (instanceID) {
    logger_.error("Instance identifier {} is unfit for a file name; no marker for {}", *instanceID,
                  kf::pub(vaultURL));
  }
  registered_.push_back(Entry{.vaultURL = vaultURL, .markerURL = std::move(marker)});
  installObserver();
}

void EphemeralVaultRegistry::installObserver() {
  if (observerInstalled_) return;
  observerInstalled_ = true;
  kf::NotificationCenter& center = center_ ? *center_ : kf::NotificationCenter::shared();
  // The registry must already be owned by a shared_ptr here; otherwise weak_from_this is empty and
  // the notification does nothing. A strong capture would let the observer keep the registry that
  // holds its token alive.
  terminationObserver_ = center.addObserver(std::string(willTerminateNotification),
                                            [weak = weak_from_this()](const kf::Notification&) {
                                              if (auto registry = weak.lock()) registry->cleanUp();
                                            });
}

void EphemeralVaultRegistry::cleanUp() {
  // The list is emptied before the first deletion, so a second call finds nothing to do, and a
  // folder that failed is not tried again.
  for (const Entry& entry : std::exchange(registered_, {})) {
    if (auto removed = removeTree(entry.vaultURL); !removed) {
      const std::string reason =
          std::error_code(removed.error().code, std::generic_category()).message();
      logger_.error("Failed to clean up ephemeral vault {}: {}", kf::pub(entry.vaultURL),
                    kf::pub(reason));
    }
    if (entry.markerURL) ::unlink(entry.markerURL->c_str());
  }
}

kf::Expected<std::unique_ptr<vault::VaultManager>, kf::FsError> makeVaultManagerForLaunch(
    const LaunchConfig& config) {
  return vault::VaultManager::makeForLaunch(
      config.vaultLaunchRequest(),
      [](const fs::path& vaultURL, const std::optional<std::string>& instanceID) {
        EphemeralVaultRegistry::shared()->registerVault(vaultURL, instanceID);
      });
}

}  // namespace kestrow::shell
