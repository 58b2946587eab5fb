/*
 * Turns inotify's records for a folder tree into batches of numbered changes for one handler. A
 * watch covers a single folder, so folders_ maps watch numbers to paths and is kept in step as
 * folders come and go. The main loop calls readable, which drains the descriptor into feed; feed
 * gathers changes in pending_ and hands them to deliverOrWait. The first batch goes out at once
 * and opens a window in which later changes collect. A refused watch or an overflowed queue turns
 * into a rescan request for the root.
 */
#include "app/vault/linux/InotifyEventSource.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <glib-unix.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace kestrow::platform {
namespace {

// The last three flags are options, not events: refuse anything but a folder, do not follow a
// symbolic link, and stop reporting files that were unlinked but are still open.
constexpr uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                               IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF | IN_DELETE_SELF |
                               IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// Hidden folders hold other programs' data (version control, a sync client's history) and
// would only add noise; the vault's own ".kestrow" is watched.
bool watchesFolderNamed(std::string_view name) {
  return !name.starts_with('.') || name == ".kestrow";
}

}  // namespace

InotifyEventSource::InotifyEventSource(double latencySeconds) : latency_(latencySeconds) {}

InotifyEventSource::~InotifyEventSource() {
  // The timer and the loop source both hold a bare `this`, so they go first, and the source goes
  // before its descriptor is closed.
  window_.cancel();
  if (sourceId_ != 0) g_source_remove(sourceId_);
  if (fd_ >= 0) ::close(fd_);
}

bool InotifyEventSource::start(const std::filesystem::path& root, uint64_t startAfterId,
                               Handler handler) {
  if (fd_ >= 0) return false;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  root_ = root.string();
  handler_ = std::move(handler);
  // Numbering continues after the caller's last id: 41 makes the first change 42.
  nextId_ = startAfterId + 1;
  const bool complete = watchTree(root_);
  // No entry means that even the root got no watch. Resetting fd_ lets start be tried again.
  if (folders_.empty()) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  if (!complete) {
    // A watch refused below the root: changes there would go unseen, so the owner rescans.
    rescanAfterLimit(/*overflow=*/false);
    // Due at once, so the pending rescan goes out through the timer instead of waiting for the
    // next file change.
    window_ = kf::MainTimer(kf::mainLoopNow(), [this] { windowEnded(); });
  }
  sourceId_ = g_unix_fd_add(fd_, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&readable), this);
  return true;
}

int InotifyEventSource::readable(int fd, unsigned, void* self) {
  auto* source = static_cast<InotifyEventSource*>(self);
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The descriptor does not block, so an empty queue ends the loop through an error return.
    // inotify hands over whole records only, so none is split between two reads.
    if (n <= 0) break;
    source->feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
  return G_SOURCE_CONTINUE;
}

bool InotifyEventSource::watchTree(const std::string& folder) {
  bool complete = true;
  const auto watchOne = [&](const std::string& path) {
    const int wd = ::inotify_add_watch(fd_, path.c_str(), watchMask);
    if (wd >= 0) {
      // Watching a folder again yields the same number, so a repeated walk updates the entry
      // instead of doubling it.
      folders_[wd] = path;
    } else if (errno == ENOSPC || errno == ENOMEM) {
      complete = false;
    }
  };
  // Watched before it is listed: a subfolder created in between is then listed or reported,
  // perhaps both, but not missed.
  watchOne(folder);
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, error);
  if (error) return complete;
  for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    std::error_code typeError;
    // is_directory follows links, so the second test is what keeps out a link to a folder.
    if (!it->is_directory(typeError) || it->is_symlink(typeError)) continue;
    if (!watchesFolderNamed(it->path().filename().string())) {
      it.disable_recursion_pending();
      continue;
    }
    watchOne(it->path().string());
  }
  return complete;
}

void InotifyEventSource::unwatchTree(const std::string& folder) {
  // The slash keeps "notes2" watched when "notes" goes.
  const std::string prefix = folder + "/";
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (it->second == folder || it->second.starts_with(prefix)) {
      ::inotify_rm_watch(fd_, it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
}

void InotifyEventSource::rewatchAll() {
  for (const auto& [wd, path] : folders_) ::inotify_rm_watch(fd_, wd);
  // Built anew because lost events may have left folders out or their paths outdated.
  folders_.clear();
  if (!watchTree(root_)) rescanAfterLimit(/*overflow=*/false);
}

void InotifyEventSource::rewatch() {
  if (fd_ < 0) return;
  rewatchAll();
}

void InotifyEventSource::rescanAfterLimit(bool overflow) {
  // Each kind of limit is logged once per object, but the rescan is requested regardless.
  bool& logged = overflow ? loggedOverflow_ : loggedRefusedWatch_;
  if (!logged) {
    logged = true;
    if (overflow) {
      logger_.notice("inotify's event queue overflowed under {}; rescanning the vault", root_);
    } else {
      logger_.notice(
          "The system refused an inotify watch under {} (fs.inotify.max_user_watches); "
          "rescanning the vault",
          root_);
    }
  }
  // One rescan covers every limit hit since the last record.
  if (pending_.empty() || !pending_.back().mustScanSubDirs) append(root_, true, false);
}

void InotifyEventSource::append(std::string path, bool mustScanSubDirs, bool isFolder) {
  pending_.push_back({.path = std::move(path),
                      .id = nextId_++,
                      .mustScanSubDirs = mustScanSubDirs,
                      .isFolder = isFolder});
}

void InotifyEventSource::feed(std::string_view bytes) {
  size_t offset = 0;
  while (offset + sizeof(inotify_event) <= bytes.size()) {
    inotify_event header;
    // Copied out because the bytes at this offset need not be aligned for the struct.
    std::memcpy(&header, bytes.data() + offset, sizeof header);
    // The length includes NUL padding: "a.md" arrives with a length of 16 after a 16-byte header,
    // 32 bytes in all, and the name is cut at its first NUL.
    const size_t size = sizeof(inotify_event) + header.len;
    if (offset + size > bytes.size()) break;
    std::string_view name(bytes.data() + offset + sizeof(inotify_event), header.len);
    name = name.substr(0, name.find('\0'));
    offset += size;

    // Tested before the folder lookup, since an overflow record belongs to no watch.
    if (header.mask & IN_Q_OVERFLOW) {
      rescanAfterLimit(/*overflow=*/true);
      rewatchAll();
      continue;
    }
    const auto folder = folders_.find(header.wd);
    const bool isRoot = folder != folders_.end() && folder->second == root_;
    if (isRoot && (header.mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT))) {
      // The vault folder itself moved, went or lost its drive: no parent is watched to tell.
      append(root_, false, true);
      continue;
    }
    if (header.mask & IN_IGNORED) {
      // The kernel has already dropped this watch. After unwatchTree the entry is gone as well and
      // the erase does nothing.
      folders_.erase(header.wd);
      continue;
    }
    if (folder == folders_.end() || name.empty()) continue;  // self events: the parent tells
    std::string path = folder->second + "/" + std::string(name);
    const bool isFolder = (header.mask & IN_ISDIR) != 0;
    if (isFolder) {
      if (!watchesFolderNamed(name)) continue;
      // A watch follows the folder itself, so without this a moved folder would go on reporting
      // under its old path. A move within the tree is watched again under the new path by the
      // IN_MOVED_TO that follows.
      if (header.mask & (IN_MOVED_FROM | IN_DELETE)) unwatchTree(path);
      if ((header.mask & (IN_CREATE | IN_MOVED_TO)) && !watchTree(path)) {
        rescanAfterLimit(/*overflow=*/false);
      }
      if (header.mask & (IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE)) {
        append(std::move(path), false, true);
      }
      continue;
    }
    append(std::move(path), false, false);
  }
  deliverOrWait();
}

void InotifyEventSource::deliverOrWait() {
  if (pending_.empty() || window_.isPending()) return;
  // The batch is taken and the window opened before the handler runs, so a call coming back here
  // from the handler finds consistent state.
  const auto batch = std::move(pending_);
  pending_.clear();
  const int64_t instant = kf::mainLoopNow();
  // With a latency of 0.5 s, a change at 0 goes out at once, and changes at 0.1 and 0.3 go out
  // together at 0.5, which opens the next window.
  window_ = kf::MainTimer(instant + kf::mainLoopDuration(latency_), [this] { windowEnded(); });
  if (handler_) handler_(batch, instant);
}

void InotifyEventSource::windowEnded() {
  // A quiet window opens no new one, so the next change is delivered without delay.
  if (pending_.empty()) return;
  deliverOrWait();
}

}  // namespace kestrow::platform
