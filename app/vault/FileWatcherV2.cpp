#include "app/vault/FileWatcherV2.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <set>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/vault/VaultStateStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Fs.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Sha256.h"

namespace kestrow::vault {
namespace {

using Kind = FileWatcherV2Event::Kind;

constexpr std::string_view noteExtension = ".kestrow";
constexpr std::string_view mediaFolderName = "kestrow-media";

std::string standardised(const std::filesystem::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

std::string lastComponent(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Times measured on the main loop's clock, so tests under a fake clock see fixed values.
uint64_t elapsedSince(int64_t start) {
  const int64_t now = kf::mainLoopNow();
  return now > start ? static_cast<uint64_t>(now - start) : 0;
}

// Whether the folder `folderFd` (taken over: closed here) or a folder below it that a scan
// enters holds a note file: a regular "*.kestrow" file, or a link to one.
bool holdsANote(int folderFd) {
  DIR* folder = ::fdopendir(folderFd);
  if (folder == nullptr) {
    ::close(folderFd);
    return false;
  }
  bool found = false;
  while (const dirent* item = ::readdir(folder)) {
    const std::string_view name = item->d_name;
    if (name == "." || name == ".." || name.starts_with('.') || name == mediaFolderName) continue;
    struct stat info {};
    if (::fstatat(::dirfd(folder), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      const int child =
          ::openat(::dirfd(folder), item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0 && holdsANote(child)) {
        found = true;
        break;
      }
      continue;
    }
    if (name.size() <= noteExtension.size() || !name.ends_with(noteExtension)) continue;
    if (S_ISLNK(info.st_mode) && ::fstatat(::dirfd(folder), item->d_name, &info, 0) != 0) continue;
    if (S_ISREG(info.st_mode)) {
      found = true;
      break;
    }
  }
  ::closedir(folder);
  return found;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const FileWatcherV2Event& event) {
  static constexpr const char* names[] = {"added",
                                          "modified",
                                          "deleted",
                                          "renamed",
                                          "themesChanged",
                                          "mediaChanged",
                                          "conflictDetected",
                                          "settingsChanged",
                                          "pinsChanged",
                                          "spellingIgnoreChanged",
                                          "requiresFullRescan",
                                          "vaultUnavailable",
                                          "vaultAvailable"};
  out << names[static_cast<size_t>(event.kind)] << "(";
  if (event.kind == Kind::renamed) out << event.oldVaultPath << " -> ";
  if (!event.vaultPath.empty()) out << event.vaultPath << ", ";
  out << event.path;
  if (event.group) {
    out << event.group->baseName << ":";
    for (const auto& copy : event.group->conflicts) out << " " << copy.filename;
  }
  return out << ")";
}

struct FileWatcherV2::Batch {
  std::vector<FileWatcherV2Event> events;
  std::vector<RenameDetector::Candidate> deleted;
  std::vector<RenameDetector::Candidate> added;
  // Paths diffed already in this batch through a folder's expansion.
  std::set<std::string> expanded;
};

FileWatcherV2::FileWatcherV2(const std::filesystem::path& vaultURL,
                             std::shared_ptr<WriteEchoTracker> echoTracker,
                             std::shared_ptr<VaultStateStore> stateStore,
                             std::unique_ptr<FileEventSource> source)
    : vaultPath_(standardised(vaultURL)),
      mediaPrefix_(vaultPath_ + "/" + std::string(mediaFolderName) + "/"),
      echoTracker_(std::move(echoTracker)),
      stateStore_(std::move(stateStore)),
      source_(std::move(source)) {
  if (stateStore_) lastEventId_ = stateStore_->load().lastEventId;
}

FileWatcherV2::~FileWatcherV2() = default;

void FileWatcherV2::start() {
  if (isRunning_) return;
  isRunning_ = true;
  // Folders are watched before they are scanned, so nothing falls between scan and watch.
  const bool started =
      source_ && source_->start(vaultPath_, lastEventId_.value_or(0),
                                [this](const std::vector<FileEventSource::Record>& batch,
                                       int64_t instant) { handleEventBatch(batch, instant); });
  if (!started) {
    isRunning_ = false;
    return;
  }
  vaultFolderIdentity_ = readFileResourceIdentifier(vaultPath_);
  snapshot_ = scanNotes();
  mediaSnapshot_ = scanMedia();
  logger_.info("FileWatcherV2 started; resume cursor = {}",
               kf::pub(lastEventId_ ? std::to_string(*lastEventId_) : std::string("since-now")));
}

std::optional<std::string> FileWatcherV2::readFileResourceIdentifier(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return identityOf(info);
}

std::string FileWatcherV2::identityOf(const struct stat& info) {
  const auto device = static_cast<int64_t>(info.st_dev);
  const auto inode = static_cast<uint64_t>(info.st_ino);
  std::string bytes(16, '\0');
  // Little-endian, the machine's own order on the platforms this runs on.
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<char>((static_cast<uint64_t>(device) >> (8 * i)) & 0xff);
    bytes[8 + i] = static_cast<char>((inode >> (8 * i)) & 0xff);
  }
  return bytes;
}

std::optional<FileWatcherV2::Entry> FileWatcherV2::makeEntry(const std::string& path) {
  return makeEntryAt(AT_FDCWD, path.c_str());
}

std::optional<FileWatcherV2::Entry> FileWatcherV2::makeEntryAt(int folderFd, const char* name) {
  const int64_t started = kf::mainLoopNow();
  struct Tally {
    PerfTally& tally;
    int64_t started;
    ~Tally() { tally.record(0, static_cast<int64_t>(elapsedSince(started))); }
  } tally{perfStats_.entryHash, started};

  // One path lookup per file: the open file's own status gives the dates, size and identity
  // (a vault of 10,000 notes is scanned at every start).
  struct stat info {};
  std::string head;
  const int fd = ::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0 ? ::fstat(fd, &info) != 0 : ::fstatat(folderFd, name, &info, 0) != 0) {
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  // Only regular files are notes or media: a named pipe, socket or device is passed over.
  if (!S_ISREG(info.st_mode)) {
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  Entry entry{.mtime = kf::Date::fromUnix(static_cast<double>(info.st_mtim.tv_sec) +
                                          static_cast<double>(info.st_mtim.tv_nsec) / 1e9),
              .size = static_cast<int64_t>(info.st_size)};
  if (fd >= 0) {
    head.resize(hashedPrefixBytes);
    size_t filled = 0;
    while (filled < head.size()) {
      const ssize_t n = ::read(fd, head.data() + filled, head.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      filled += static_cast<size_t>(n);
    }
    head.resize(filled);
    ::close(fd);
  }
  entry.hash4kb = kf::sha256(head);
  entry.fileResourceIdentifier = identityOf(info);
  return entry;
}

std::string FileWatcherV2::vaultPathForFile(std::string_view path) const {
  std::string_view q = path;
  const std::string name = lastComponent(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) q.remove_suffix(name.size() - dot);
  const std::string prefix = vaultPath_ + "/";
  if (q.starts_with(prefix)) return std::string(q.substr(prefix.size()));
  return lastComponent(q);
}

bool FileWatcherV2::isNoteBelowSkippedFolder(std::string_view path) const {
  const std::string prefix = vaultPath_ + "/";
  if (!path.starts_with(prefix)) return false;
  std::string_view rest = path.substr(prefix.size());
  // Every folder between the vault and the file, as the scan skips them.
  for (size_t slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
    const std::string_view folder = rest.substr(0, slash);
    if (folder.starts_with('.') || folder == mediaFolderName) return true;
    rest.remove_prefix(slash + 1);
  }
  return false;
}

// Every note below `folderFd` (taken over: closed here), whose path is `folderPath`. Hidden
// folders and media folders are not entered, folder links not followed. Files are opened
// relative to their folder, so that no path is looked up twice.
void FileWatcherV2::scanNoteFolder(int folderFd, const std::string& folderPath, Snapshot& out) {
  DIR* folder = ::fdopendir(folderFd);
  if (folder == nullptr) {
    ::close(folderFd);
    return;
  }
  while (const dirent* item = ::readdir(folder)) {
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    bool isFolder = item->d_type == DT_DIR;
    if (item->d_type == DT_UNKNOWN) {
      struct stat info {};
      isFolder = ::fstatat(::dirfd(folder), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISDIR(info.st_mode);
    }
    if (isFolder) {
      if (name.starts_with('.') || name == mediaFolderName) continue;
      const int child =
          ::openat(::dirfd(folder), item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) scanNoteFolder(child, folderPath + "/" + std::string(name), out);
      continue;
    }
    // "<name>.kestrow" with a name: a file called ".kestrow" has no extension.
    if (name.size() <= noteExtension.size() || !name.ends_with(noteExtension)) continue;
    // A named pipe, socket or device is not opened at all.
    if (item->d_type != DT_REG && item->d_type != DT_LNK && item->d_type != DT_UNKNOWN) continue;
    if (auto entry = makeEntryAt(::dirfd(folder), item->d_name)) {
      out.emplace(folderPath + "/" + std::string(name), std::move(*entry));
    }
  }
  ::closedir(folder);
}

FileWatcherV2::Snapshot FileWatcherV2::scanNotes() {
  Snapshot result;
  const int root = ::open(vaultPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root >= 0) scanNoteFolder(root, vaultPath_, result);
  return result;
}

FileWatcherV2::Snapshot FileWatcherV2::scanMedia() {
  Snapshot result;
  std::error_code error;
  const std::string root = mediaPrefix_.substr(0, mediaPrefix_.size() - 1);
  std::filesystem::recursive_directory_iterator it(root, error);
  if (error) return result;
  for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    if (name.starts_with('.')) {
      if (it->is_directory(typeError)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory(typeError)) continue;
    const std::string path = it->path().string();
    if (auto entry = makeEntry(path)) result.emplace(path, std::move(*entry));
  }
  return result;
}

void FileWatcherV2::recordEditToCallback(kf::Date mtime) {
  const double d = kf::Date::now().secondsSince(mtime);
  if (d >= 0 && d < 3600) perfStats_.editToCallback.record(0, static_cast<int64_t>(d * 1e9));
}

void FileWatcherV2::stateFileChanged(const std::string& path, FileWatcherV2Event event,
                                     Batch& batch) {
  const auto bytes = kf::readFile(path);
  if (bytes && echoTracker_ && echoTracker_->isEcho(path, std::string_view(*bytes))) return;
  batch.events.push_back(std::move(event));
}

void FileWatcherV2::handleMediaPath(const std::string& path, Batch& batch) {
  const auto old = mediaSnapshot_.find(path);
  std::optional<Entry> entry = exists(path) ? makeEntry(path) : std::nullopt;
  if (entry) {
    if (old != mediaSnapshot_.end() && old->second == *entry) return;
    recordEditToCallback(entry->mtime);
    mediaSnapshot_.insert_or_assign(path, std::move(*entry));
  } else {
    if (old == mediaSnapshot_.end()) return;
    mediaSnapshot_.erase(old);
  }
  if (bumpMediaGeneration) bumpMediaGeneration(path);
  batch.events.push_back(FileWatcherV2Event::file(Kind::mediaChanged, path));
}

namespace {

// The same file with the same size and first 4096 bytes: only its dates may differ.
bool hasSameHead(const FileWatcherV2::Entry& before, const FileWatcherV2::Entry& now) {
  // A file that could not be opened has the digest of no bytes: its content is not known.
  static const std::string nothingRead = kf::sha256("");
  return before.size == now.size && before.hash4kb == now.hash4kb &&
         (now.size == 0 || now.hash4kb != nothingRead) &&
         before.fileResourceIdentifier == now.fileResourceIdentifier;
}

}  // namespace

bool FileWatcherV2::isSameBytes(const Entry& before, const Entry& now) {
  return hasSameHead(before, now) && now.size <= hashedPrefixBytes;
}

bool FileWatcherV2::isSameHead(const Entry& before, const Entry& now) {
  return hasSameHead(before, now) && now.size > hashedPrefixBytes;
}

void FileWatcherV2::diffNote(const std::string& path, Batch& batch) {
  const auto old = snapshot_.find(path);
  // Something that is no regular file (a folder, a named pipe) where a note was is its removal.
  if (auto entry = exists(path) ? makeEntry(path) : std::nullopt) {
    if (old != snapshot_.end() && old->second == *entry) return;
    const bool appearing = old == snapshot_.end();
    if (appearing && echoTracker_ && echoTracker_->hasRecentPathEvent(path)) {
      snapshot_.insert_or_assign(path, std::move(*entry));
      return;
    }
    // The bytes as read: our writes record the UTF-8 they wrote, and bytes that are not UTF-8
    // can match no record, so decoding first would only cost a copy of the note.
    const auto bytes = kf::readFile(path);
    if (bytes && echoTracker_ && echoTracker_->isEcho(path, std::string_view(*bytes))) {
      snapshot_.insert_or_assign(path, std::move(*entry));
      return;
    }
    if (!appearing && isSameBytes(old->second, *entry)) {
      // A touch of a note its first 4096 bytes hold whole: nothing about the note changed.
      snapshot_.insert_or_assign(path, std::move(*entry));
      return;
    }
    recordEditToCallback(entry->mtime);
    if (appearing) {
      batch.added.push_back({.path = path,
                             .fileResourceIdentifier = entry->fileResourceIdentifier,
                             .hash4kb = entry->hash4kb,
                             .size = entry->size,
                             .mtime = entry->mtime});
    } else {
      FileWatcherV2Event event =
          FileWatcherV2Event::note(Kind::modified, vaultPathForFile(path), path);
      event.onlyDatesMoved = isSameHead(old->second, *entry);
      batch.events.push_back(std::move(event));
    }
    snapshot_.insert_or_assign(path, std::move(*entry));
    return;
  }
  if (old == snapshot_.end()) return;
  const Entry gone = old->second;
  snapshot_.erase(old);
  if (echoTracker_ && echoTracker_->hasRecentPathEvent(path)) return;
  batch.deleted.push_back({.path = path,
                           .fileResourceIdentifier = gone.fileResourceIdentifier,
                           .hash4kb = gone.hash4kb,
                           .size = gone.size,
                           .mtime = gone.mtime});
}

// A folder that appeared, went or moved: every note known below it and every note now below
// it is diffed, so that a folder moved within the vault gives one rename per note.
void FileWatcherV2::expandFolder(const std::string& folder, Batch& batch) {
  const std::string prefix = folder + "/";
  const bool media = folder.starts_with(mediaPrefix_) || folder + "/" == mediaPrefix_;
  Snapshot& known = media ? mediaSnapshot_ : snapshot_;
  std::set<std::string> paths;
  for (auto it = known.lower_bound(prefix); it != known.end() && it->first.starts_with(prefix);
       ++it) {
    paths.insert(it->first);
  }
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, error);
  if (!error) {
    for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(error)) {
      if (error) break;
      std::error_code typeError;
      const std::string name = it->path().filename().string();
      if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
        if (name.starts_with('.') || (!media && name == mediaFolderName)) {
          it.disable_recursion_pending();
        }
        continue;
      }
      if (media || it->path().extension() == noteExtension) paths.insert(it->path().string());
    }
  }
  for (const auto& path : paths) {
    if (!batch.expanded.insert(path).second) continue;
    if (media) {
      handleMediaPath(path, batch);
    } else if (!isNoteBelowSkippedFolder(path)) {
      diffNote(path, batch);
    }
  }
}

void FileWatcherV2::classify(const std::string& p, Batch& batch) {
  if (p.ends_with(".kestrow/settings.json")) {
    stateFileChanged(p, FileWatcherV2Event::plain(Kind::settingsChanged), batch);
  } else if (p.ends_with(".kestrow/pins.json")) {
    stateFileChanged(p, FileWatcherV2Event::plain(Kind::pinsChanged), batch);
  } else if (p.ends_with(".kestrow/spelling.json")) {
    stateFileChanged(p, FileWatcherV2Event::plain(Kind::spellingIgnoreChanged), batch);
  } else if (p.ends_with(".json") && p.find("/.kestrow/themes/") != std::string::npos) {
    stateFileChanged(p, FileWatcherV2Event::file(Kind::themesChanged, p), batch);
  } else if (p.starts_with(mediaPrefix_)) {
    handleMediaPath(p, batch);
  } else if (p.ends_with(noteExtension) && !isNoteBelowSkippedFolder(p)) {
    diffNote(p, batch);
  }
}

bool FileWatcherV2::isVaultFolderReachable() const {
  struct stat info {};
  if (::stat(vaultPath_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (readFileResourceIdentifier(vaultPath_) == vaultFolderIdentity_) return true;
  const std::string stateFolder = vaultPath_ + "/.kestrow";
  if (::stat(stateFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  // Made again from its notes alone (a sync client downloading the folder anew, notes restored
  // by hand): the vault, whose state folder is made again. An empty folder (an unmounted drive's
  // mount point) is not.
  const int folder = ::open(vaultPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return folder >= 0 && holdsANote(folder);
}

void FileWatcherV2::vaultWentAway() {
  if (!vaultUnavailable_) {
    vaultUnavailable_ = true;
    logger_.notice("The vault folder {} is unavailable; its notes are kept until it returns",
                   vaultPath_);
    emit({FileWatcherV2Event::plain(Kind::vaultUnavailable)});
  }
  if (!availabilityPoll_.isPending()) {
    availabilityPoll_ =
        kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(availabilityPollInterval),
                      [this] { checkVaultAvailability(); });
  }
}

void FileWatcherV2::checkVaultAvailability() {
  if (!vaultUnavailable_) return;
  availabilityPoll_.cancel();
  if (!isVaultFolderReachable()) {
    vaultWentAway();
    return;
  }
  vaultUnavailable_ = false;
  vaultFolderIdentity_ = readFileResourceIdentifier(vaultPath_);
  logger_.notice("The vault folder {} is available again", vaultPath_);
  if (source_) source_->rewatch();
  // Notes edited while the folder was away are told as modified; what came and went is the
  // rescan's business.
  Snapshot before = std::move(snapshot_);
  snapshot_ = scanNotes();
  mediaSnapshot_ = scanMedia();
  std::vector<FileWatcherV2Event> events{FileWatcherV2Event::plain(Kind::vaultAvailable),
                                         FileWatcherV2Event::plain(Kind::requiresFullRescan)};
  for (const auto& [path, entry] : snapshot_) {
    const auto old = before.find(path);
    if (old == before.end()) continue;
    // A folder copied back gives every file new dates and identities: only a file whose
    // content differs, or that was written in place meanwhile, changed.
    const Entry& known = old->second;
    const bool sameFile = known.fileResourceIdentifier == entry.fileResourceIdentifier;
    if (known.size != entry.size || known.hash4kb != entry.hash4kb ||
        (sameFile && known.mtime != entry.mtime)) {
      events.push_back(FileWatcherV2Event::note(Kind::modified, vaultPathForFile(path), path));
    }
  }
  emit(std::move(events));
}

void FileWatcherV2::emit(std::vector<FileWatcherV2Event> events) {
  perfStats_.eventsEmitted += static_cast<int64_t>(events.size());
  if (onEvents) onEvents(events);
}

void FileWatcherV2::handleEventBatch(const std::vector<FileEventSource::Record>& records,
                                     int64_t instantNs) {
  if (vaultUnavailable_) {
    // The folder may be back (moved back gives an event); what the batch holds is covered by
    // the comparison that follows its return.
    checkVaultAvailability();
    return;
  }
  if (!isVaultFolderReachable()) {
    // Nothing below a missing vault folder can be told apart from a deletion: the batch is
    // dropped and the snapshot kept until the folder is back.
    vaultWentAway();
    return;
  }
  uint64_t batchMaximum = lastEventId_.value_or(0);
  Batch batch;
  for (const auto& record : records) {
    const std::string p = standardised(record.path);
    batchMaximum = std::max(batchMaximum, record.id);
    if (record.mustScanSubDirs) {
      batch.events.push_back(FileWatcherV2Event::plain(Kind::requiresFullRescan));
      // The source has watched every folder again; what is on disk now is the new base, so
      // that changes after the rescan are told against it.
      const int64_t started = kf::mainLoopNow();
      snapshot_ = scanNotes();
      mediaSnapshot_ = scanMedia();
      perfStats_.rescan.record(0, static_cast<int64_t>(elapsedSince(started)));
      continue;
    }
    if (record.isFolder) {
      if (!isNoteBelowSkippedFolder(p + "/x")) {
        expandFolder(p, batch);
      } else if ((p + "/").find("/.kestrow/themes/") != std::string::npos) {
        // Theme documents that came with a new folder have no events of their own.
        std::error_code error;
        std::filesystem::recursive_directory_iterator it(p, error);
        for (const std::filesystem::recursive_directory_iterator end; !error && it != end;
             it.increment(error)) {
          std::error_code typeError;
          if (!it->is_directory(typeError)) classify(it->path().string(), batch);
        }
      }
      continue;
    }
    if (batch.expanded.contains(p)) continue;
    classify(p, batch);
  }

  if (!batch.added.empty() || !batch.deleted.empty()) {
    std::vector<std::string> names;
    // Names borne by at least one file the application did not copy itself.
    std::set<std::string> foreignNames;
    const auto addName = [&](const std::string& path) {
      names.push_back(lastComponent(path));
      if (!echoTracker_ || !echoTracker_->isOwnCopy(path)) foreignNames.insert(names.back());
    };
    for (const auto& candidate : batch.added) addName(candidate.path);
    for (const auto& [path, entry] : snapshot_) addName(path);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::set<std::string> conflictNames;
    for (auto& group : conflictDetector_.detect(names)) {
      for (const auto& copy : group.conflicts) conflictNames.insert(copy.filename);
      // The application's own copies are still kept out of rename pairing below, but they are
      // no sync conflict to report.
      std::erase_if(group.conflicts, [&](const ConflictDetector::DetectedConflict& copy) {
        return !foreignNames.contains(copy.filename);
      });
      if (!group.conflicts.empty()) {
        batch.events.push_back(FileWatcherV2Event::conflict(std::move(group)));
      }
    }
    std::vector<RenameDetector::Candidate> copies;
    std::erase_if(batch.added, [&](const RenameDetector::Candidate& candidate) {
      if (!conflictNames.contains(lastComponent(candidate.path))) return false;
      copies.push_back(candidate);
      return true;
    });
    const auto renames = RenameDetector::detect(batch.deleted, batch.added);
    for (const auto& pair : renames.pairs) {
      batch.events.push_back(FileWatcherV2Event::renamed(
          vaultPathForFile(pair.oldPath), vaultPathForFile(pair.newPath), pair.newPath));
    }
    for (const auto& gone : renames.unpairedDeleted) {
      batch.events.push_back(
          FileWatcherV2Event::note(Kind::deleted, vaultPathForFile(gone.path), gone.path));
    }
    for (const std::vector<RenameDetector::Candidate>* list :
         std::initializer_list<const std::vector<RenameDetector::Candidate>*>{
             &renames.unpairedAdded, &copies}) {
      for (const auto& added : *list) {
        batch.events.push_back(
            FileWatcherV2Event::note(Kind::added, vaultPathForFile(added.path), added.path));
      }
    }
  }

  lastEventId_ = batchMaximum;
  if (stateStore_) {
    VaultState state = stateStore_->load();
    state.lastEventId = batchMaximum;
    (void)stateStore_->save(state);  // a failure is retried by the next batch
  }

  ++perfStats_.batches;
  perfStats_.eventsEmitted += static_cast<int64_t>(batch.events.size());
  if (batch.events.empty()) return;
  for (const auto& event : batch.events) {
    switch (event.kind) {
      case Kind::added:
        ++perfStats_.added;
        break;
      case Kind::modified:
        ++perfStats_.modified;
        break;
      case Kind::deleted:
        ++perfStats_.deleted;
        break;
      case Kind::renamed:
        ++perfStats_.renamed;
        break;
      case Kind::requiresFullRescan:
        break;
      default:
        ++perfStats_.sidecarEvents;
        break;
    }
  }
  const int64_t handlerStarted = kf::mainLoopNow();
  if (onEvents) onEvents(batch.events);
  perfStats_.handler.record(0, static_cast<int64_t>(elapsedSince(handlerStarted)));
  perfStats_.batchTotal.record(0, static_cast<int64_t>(elapsedSince(instantNs)));
}

}  // namespace kestrow::vault
